#pragma once

// The business class of every table, named like its record.

#include "quon/data/business/bll.hpp"
#include "quon/data/dal/tables.hpp"

namespace Quon::Plenthor::DataAccess::Business {

using Site = Bll<Model::Site>;
using SiteSetting = Bll<Model::SiteSetting>;
using DomainSetting = Bll<Model::DomainSetting>;
using MultiSite = Bll<Model::MultiSite>;
using CacheServer = Bll<Model::CacheServer>;
using Proxy = Bll<Model::Proxy>;
using StaticType = Bll<Model::StaticType>;
using NonStaticUrl = Bll<Model::NonStaticUrl>;
using NotUpdatePage = Bll<Model::NotUpdatePage>;
using UrlEncodingRule = Bll<Model::UrlEncodingRule>;
using SiteUser = Bll<Model::SiteUser>;
using UserSite = Bll<Model::UserSite>;
using DeleteRule = Bll<Model::DeleteRule>;
using ReplaceRule = Bll<Model::ReplaceRule>;
using NodeRule = Bll<Model::NodeRule>;
using TranslateRule = Bll<Model::TranslateRule>;
using RedirectRule = Bll<Model::RedirectRule>;
using ContentExtractionRule = Bll<Model::ContentExtractionRule>;
using InternalSiteSearch = Bll<Model::InternalSiteSearch>;
using TitleOriginalRule = Bll<Model::TitleOriginalRule>;
using TitleExpression = Bll<Model::TitleExpression>;
using TitlePrefix = Bll<Model::TitlePrefix>;
using TitleCategory = Bll<Model::TitleCategory>;
using TitleOriginal = Bll<Model::TitleOriginal>;
using OriginalVocabulary = Bll<Model::OriginalVocabulary>;
using PageTitle = Bll<Model::PageTitle>;
using Article = Bll<Model::Article>;
using ArticleCategory = Bll<Model::ArticleCategory>;
using ArticleContent = Bll<Model::ArticleContent>;
using ArticleTemplate = Bll<Model::ArticleTemplate>;
using Billboard = Bll<Model::Billboard>;
using BillboardExtractionRule = Bll<Model::BillboardExtractionRule>;

// Instantiated once, in the library.
extern template class Bll<Model::Site>;
extern template class Bll<Model::SiteSetting>;
extern template class Bll<Model::DomainSetting>;
extern template class Bll<Model::MultiSite>;
extern template class Bll<Model::CacheServer>;
extern template class Bll<Model::Proxy>;
extern template class Bll<Model::StaticType>;
extern template class Bll<Model::NonStaticUrl>;
extern template class Bll<Model::NotUpdatePage>;
extern template class Bll<Model::UrlEncodingRule>;
extern template class Bll<Model::SiteUser>;
extern template class Bll<Model::UserSite>;
extern template class Bll<Model::DeleteRule>;
extern template class Bll<Model::ReplaceRule>;
extern template class Bll<Model::NodeRule>;
extern template class Bll<Model::TranslateRule>;
extern template class Bll<Model::RedirectRule>;
extern template class Bll<Model::ContentExtractionRule>;
extern template class Bll<Model::InternalSiteSearch>;
extern template class Bll<Model::TitleOriginalRule>;
extern template class Bll<Model::TitleExpression>;
extern template class Bll<Model::TitlePrefix>;
extern template class Bll<Model::TitleCategory>;
extern template class Bll<Model::TitleOriginal>;
extern template class Bll<Model::OriginalVocabulary>;
extern template class Bll<Model::PageTitle>;
extern template class Bll<Model::Article>;
extern template class Bll<Model::ArticleCategory>;
extern template class Bll<Model::ArticleContent>;
extern template class Bll<Model::ArticleTemplate>;
extern template class Bll<Model::Billboard>;
extern template class Bll<Model::BillboardExtractionRule>;

}  // namespace Quon::Plenthor::DataAccess::Business
