#pragma once

// The data access class of every table, named like its record.

#include "quon/data/dal/dal.hpp"

namespace Quon::Plenthor::DataAccess::DAL {

using Site = Dal<Model::Site>;
using SiteSetting = Dal<Model::SiteSetting>;
using DomainSetting = Dal<Model::DomainSetting>;
using MultiSite = Dal<Model::MultiSite>;
using CacheServer = Dal<Model::CacheServer>;
using Proxy = Dal<Model::Proxy>;
using StaticType = Dal<Model::StaticType>;
using NonStaticUrl = Dal<Model::NonStaticUrl>;
using NotUpdatePage = Dal<Model::NotUpdatePage>;
using UrlEncodingRule = Dal<Model::UrlEncodingRule>;
using SiteUser = Dal<Model::SiteUser>;
using UserSite = Dal<Model::UserSite>;
using DeleteRule = Dal<Model::DeleteRule>;
using ReplaceRule = Dal<Model::ReplaceRule>;
using NodeRule = Dal<Model::NodeRule>;
using TranslateRule = Dal<Model::TranslateRule>;
using RedirectRule = Dal<Model::RedirectRule>;
using ContentExtractionRule = Dal<Model::ContentExtractionRule>;
using InternalSiteSearch = Dal<Model::InternalSiteSearch>;
using TitleOriginalRule = Dal<Model::TitleOriginalRule>;
using TitleExpression = Dal<Model::TitleExpression>;
using TitlePrefix = Dal<Model::TitlePrefix>;
using TitleCategory = Dal<Model::TitleCategory>;
using TitleOriginal = Dal<Model::TitleOriginal>;
using OriginalVocabulary = Dal<Model::OriginalVocabulary>;
using PageTitle = Dal<Model::PageTitle>;
using Article = Dal<Model::Article>;
using ArticleCategory = Dal<Model::ArticleCategory>;
using ArticleContent = Dal<Model::ArticleContent>;
using ArticleTemplate = Dal<Model::ArticleTemplate>;
using Billboard = Dal<Model::Billboard>;
using BillboardExtractionRule = Dal<Model::BillboardExtractionRule>;

// Instantiated once, in the library.
extern template class Dal<Model::Site>;
extern template class Dal<Model::SiteSetting>;
extern template class Dal<Model::DomainSetting>;
extern template class Dal<Model::MultiSite>;
extern template class Dal<Model::CacheServer>;
extern template class Dal<Model::Proxy>;
extern template class Dal<Model::StaticType>;
extern template class Dal<Model::NonStaticUrl>;
extern template class Dal<Model::NotUpdatePage>;
extern template class Dal<Model::UrlEncodingRule>;
extern template class Dal<Model::SiteUser>;
extern template class Dal<Model::UserSite>;
extern template class Dal<Model::DeleteRule>;
extern template class Dal<Model::ReplaceRule>;
extern template class Dal<Model::NodeRule>;
extern template class Dal<Model::TranslateRule>;
extern template class Dal<Model::RedirectRule>;
extern template class Dal<Model::ContentExtractionRule>;
extern template class Dal<Model::InternalSiteSearch>;
extern template class Dal<Model::TitleOriginalRule>;
extern template class Dal<Model::TitleExpression>;
extern template class Dal<Model::TitlePrefix>;
extern template class Dal<Model::TitleCategory>;
extern template class Dal<Model::TitleOriginal>;
extern template class Dal<Model::OriginalVocabulary>;
extern template class Dal<Model::PageTitle>;
extern template class Dal<Model::Article>;
extern template class Dal<Model::ArticleCategory>;
extern template class Dal<Model::ArticleContent>;
extern template class Dal<Model::ArticleTemplate>;
extern template class Dal<Model::Billboard>;
extern template class Dal<Model::BillboardExtractionRule>;

}  // namespace Quon::Plenthor::DataAccess::DAL
