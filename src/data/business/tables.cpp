#include "quon/data/business/tables.hpp"

namespace Quon::Plenthor::DataAccess::Business {

template class Bll<Model::Site>;
template class Bll<Model::SiteSetting>;
template class Bll<Model::DomainSetting>;
template class Bll<Model::MultiSite>;
template class Bll<Model::CacheServer>;
template class Bll<Model::Proxy>;
template class Bll<Model::StaticType>;
template class Bll<Model::NonStaticUrl>;
template class Bll<Model::NotUpdatePage>;
template class Bll<Model::UrlEncodingRule>;
template class Bll<Model::SiteUser>;
template class Bll<Model::UserSite>;
template class Bll<Model::DeleteRule>;
template class Bll<Model::ReplaceRule>;
template class Bll<Model::NodeRule>;
template class Bll<Model::TranslateRule>;
template class Bll<Model::RedirectRule>;
template class Bll<Model::ContentExtractionRule>;
template class Bll<Model::InternalSiteSearch>;
template class Bll<Model::TitleOriginalRule>;
template class Bll<Model::TitleExpression>;
template class Bll<Model::TitlePrefix>;
template class Bll<Model::TitleCategory>;
template class Bll<Model::TitleOriginal>;
template class Bll<Model::OriginalVocabulary>;
template class Bll<Model::PageTitle>;
template class Bll<Model::Article>;
template class Bll<Model::ArticleCategory>;
template class Bll<Model::ArticleContent>;
template class Bll<Model::ArticleTemplate>;
template class Bll<Model::Billboard>;
template class Bll<Model::BillboardExtractionRule>;

}  // namespace Quon::Plenthor::DataAccess::Business
