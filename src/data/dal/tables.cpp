#include "quon/data/dal/tables.hpp"

namespace Quon::Plenthor::DataAccess::DAL {

template class Dal<Model::Site>;
template class Dal<Model::SiteSetting>;
template class Dal<Model::DomainSetting>;
template class Dal<Model::MultiSite>;
template class Dal<Model::CacheServer>;
template class Dal<Model::Proxy>;
template class Dal<Model::StaticType>;
template class Dal<Model::NonStaticUrl>;
template class Dal<Model::NotUpdatePage>;
template class Dal<Model::UrlEncodingRule>;
template class Dal<Model::SiteUser>;
template class Dal<Model::UserSite>;
template class Dal<Model::DeleteRule>;
template class Dal<Model::ReplaceRule>;
template class Dal<Model::NodeRule>;
template class Dal<Model::TranslateRule>;
template class Dal<Model::RedirectRule>;
template class Dal<Model::ContentExtractionRule>;
template class Dal<Model::InternalSiteSearch>;
template class Dal<Model::TitleOriginalRule>;
template class Dal<Model::TitleExpression>;
template class Dal<Model::TitlePrefix>;
template class Dal<Model::TitleCategory>;
template class Dal<Model::TitleOriginal>;
template class Dal<Model::OriginalVocabulary>;
template class Dal<Model::PageTitle>;
template class Dal<Model::Article>;
template class Dal<Model::ArticleCategory>;
template class Dal<Model::ArticleContent>;
template class Dal<Model::ArticleTemplate>;
template class Dal<Model::Billboard>;
template class Dal<Model::BillboardExtractionRule>;

}  // namespace Quon::Plenthor::DataAccess::DAL
