#include "quon/web/runtime/common_helper.hpp"

#include "quon/web/runtime/configurations.hpp"

#include "quon/common/log_util.hpp"
#include "quon/common/md5.hpp"
#include "quon/data/business/tables.hpp"
#include "quon/platform/core/ascii.hpp"
#include "quon/platform/cache/object_cache.hpp"
#include "quon/platform/uri/uri.hpp"
#include "quon/rules/html_engine.hpp"
#include "quon/rules/url_parser.hpp"
#include "quon/web/runtime/constants.hpp"
#include "quon/web/runtime/current_site.hpp"
#include "quon/web/runtime/runtime.hpp"
#include "quon/web/runtime/site_resolver.hpp"
#include "selection.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace Quon::Plenthor::Web::Business::Utilities {
namespace {



}  // namespace

std::string CommonHelper::GetCurrentSiteUrlString(const Platform::Web::RequestContext& context) {
  return SiteResolver::SiteUrlString(context);
}

std::optional<DataAccess::Model::Site> CommonHelper::GetCurrentSiteFromDatabase(
    const Platform::Web::RequestContext& context) {
  return SiteResolver::SiteFromDatabase(context);
}

void CommonHelper::LogError(std::string_view message) { Common::Utilities::LogUtil::Log(LoggerName, message); }

void CommonHelper::ReplaceBasicHtmlTagUrl(std::string_view url, Platform::Html::HtmlDocument& document,
                                          const RulesEngine::SiteInfo& selfSite,
                                          const RulesEngine::SiteInfo& targetSite,
                                          const DataAccess::Model::SiteSetting& siteSetting) {
  using RulesEngine::HtmlEngine;
  HtmlEngine::ReplaceCSSUrl(url, document, selfSite, targetSite);
  HtmlEngine::ReplaceScriptUrl(url, document, selfSite, targetSite);
  HtmlEngine::ReplaceLinkUrl(url, document, selfSite, targetSite, siteSetting.StaticExtension.value_or(""));
  if (siteSetting.CollectImage) {
    HtmlEngine::ReplaceImageUrl(url, document, selfSite, targetSite);
    return;
  }
  // Images stay on the target: resolve them against the page's address there,
  // not against its address on this site, or they would point back here.
  std::string rawUrl;
  try {
    rawUrl = RulesEngine::UrlParser::ConvertToRawUrl(url, selfSite, targetSite, "");
  } catch (const std::exception&) {
    return;  // a page address that does not map leaves the images alone
  }
  HtmlEngine::ConvertImageUrlToAbsolute(rawUrl, document);
}

std::string CommonHelper::ReplaceBasicHtmlTagUrl(std::string_view url, std::string_view content,
                                                 const RulesEngine::SiteInfo& selfSite,
                                                 const RulesEngine::SiteInfo& targetSite,
                                                 const DataAccess::Model::SiteSetting& siteSetting) {
  Platform::Html::HtmlDocument document = Platform::Html::HtmlDocument::Parse(std::string(content));
  ReplaceBasicHtmlTagUrl(url, document, selfSite, targetSite, siteSetting);
  return RulesEngine::HtmlEngine::GetContentFromHtmlDocument(document);
}

void CommonHelper::ClearWebCache(Platform::Web::RequestContext& context, bool siteOnly) {
  SiteResolver& sites = Runtime::Current().Sites();
  if (!siteOnly) {
    // Every site's token first: a site this process reads meanwhile is
    // cleared by its token, the others by the loop below.
    std::vector<std::int64_t> siteIds;
    try {
      for (const auto& site : DataAccess::Business::Site{}.GetModelList("")) siteIds.push_back(site.SiteId);
    } catch (const std::exception& failure) {
      LogError(std::string("the other servers are not told of a full web-cache clear: ") + failure.what());
    }
    sites.PublishClear(siteIds);
    auto& cache = Runtime::Current().WebCache();
    for (const std::string& key : cache.Keys()) cache.Remove(key);
    return;
  }
  const std::int64_t siteId = CurrentSite::SiteId(context);
  sites.PublishClear({siteId});
  sites.ClearSite(siteId);
}

std::map<std::string, std::string> CommonHelper::GetQueryStringCollection(std::string_view url) {
  std::map<std::string, std::string> pairs;
  if (!Platform::Uri::Uri::TryParse(url)) return pairs;
  // The fragment is no part of the query: a "?" in it starts nothing.
  const std::string_view beforeFragment = url.substr(0, url.find('#'));
  const std::size_t question = beforeFragment.find('?');
  if (question == std::string_view::npos) return pairs;
  std::string_view rest = beforeFragment.substr(question + 1);
  while (!rest.empty()) {
    const std::size_t amp = rest.find('&');
    const std::string_view piece = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    if (piece.empty()) continue;
    const std::size_t equal = piece.find('=');
    if (equal == std::string_view::npos || piece.find('=', equal + 1) != std::string_view::npos) continue;
    if (!pairs.emplace(std::string(piece.substr(0, equal)), std::string(piece.substr(equal + 1))).second) break;
  }
  return pairs;
}

Platform::Sql::DataSet CommonHelper::ReadCSV(const std::filesystem::path& path) {
  constexpr std::uintmax_t kMaxBytes = 16u << 20;
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  std::ifstream file(path, std::ios::binary);
  std::ostringstream buffer;
  if (error || !file || size > kMaxBytes || !(buffer << file.rdbuf() || size == 0)) {
    throw std::runtime_error("cannot read the CSV file " + path.string() + " (at most 16 MiB)");
  }
  std::string text = std::move(buffer).str();
  if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);

  // Records of fields; a line break inside quotes belongs to the field.
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string field;
  bool quoted = false;
  bool fieldStarted = false;
  const auto endField = [&] {
    record.push_back(std::move(field));
    field.clear();
    fieldStarted = false;
  };
  const auto endRecord = [&] {
    endField();
    if (!(record.size() == 1 && record[0].empty())) records.push_back(std::move(record));
    record.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == '"' && !fieldStarted) {
      quoted = true;
      fieldStarted = true;
    } else if (c == ',') {
      endField();
    } else if (c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
      if (c == '\r') ++i;
      endRecord();
    } else {
      field += c;
      fieldStarted = true;
    }
  }
  if (quoted) throw std::runtime_error("unclosed quote in the CSV file " + path.string());
  if (fieldStarted || !record.empty()) endRecord();
  if (records.empty()) throw std::runtime_error("the CSV file " + path.string() + " has no header line");

  Platform::Sql::DataTable table(path.stem().string());
  try {
    for (const std::string& name : records.front()) table.AddColumn(name, Platform::Sql::DbType::NVarChar);
  } catch (const std::invalid_argument&) {
    throw std::runtime_error("the CSV file " + path.string() + " has an empty or repeated column name");
  }
  const std::size_t columns = records.front().size();
  for (std::size_t r = 1; r < records.size(); ++r) {
    if (records[r].size() > columns) {
      throw std::runtime_error("line " + std::to_string(r + 1) + " of the CSV file " + path.string() +
                               " has more fields than columns");
    }
    std::vector<Platform::Sql::Value> values;
    for (std::size_t c = 0; c < columns; ++c) values.emplace_back(c < records[r].size() ? records[r][c] : std::string());
    table.AddRow(std::move(values));
  }
  Platform::Sql::DataSet set;
  set.Tables.push_back(std::move(table));
  return set;
}

std::optional<Network::HttpProxy> CommonHelper::GetSiteProxy(Platform::Web::RequestContext& context) {
  return GetSiteProxy(*CurrentSite::CacheObject(context));
}

std::optional<Network::HttpProxy> CommonHelper::GetSiteProxy(const Entities::CacheObject& cacheObject) {
  const auto setting = cacheObject.SiteSetting();
  if (setting == nullptr || !setting->UseProxy) return std::nullopt;
  const auto proxies = cacheObject.Proxies();
  if (proxies->empty()) return std::nullopt;
  std::size_t index = 0;
  if (proxies->size() > 1) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    std::mt19937 generator(static_cast<unsigned>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count() % 1000));
    index = std::uniform_int_distribution<std::size_t>(0, proxies->size() - 1)(generator);
  }
  const auto& stored = (*proxies)[index];
  Network::HttpProxy proxy;
  proxy.Address = stored.Address.value_or("");
  const std::string domain = stored.Domain.value_or("");
  const std::string user = stored.UserName.value_or("");
  const std::string password = stored.Password.value_or("");
  if (!domain.empty() && !user.empty() && !password.empty()) {
    proxy.Domain = domain;
    proxy.UserName = user;
    proxy.Password = password;
  }
  return proxy;
}

namespace {

// Limits of the static tree, counted from the site folder: whole relative
// path, folder part, and one component.
constexpr std::size_t kMaxRelativePath = 260;
constexpr std::size_t kMaxRelativeFolder = 248;
constexpr std::size_t kMaxComponent = 255;

bool HasLongComponent(std::string_view relative) {
  while (!relative.empty()) {
    const std::size_t slash = relative.find('/');
    if (relative.substr(0, slash).size() > kMaxComponent) return true;
    if (slash == std::string_view::npos) break;
    relative.remove_prefix(slash + 1);
  }
  return false;
}

// True when a visitor's path could name a file of the store's own making or
// share one with another path: a segment "quon_dynamic" or "quon_long" (the
// folders of encoded and hashed names), a ".des" file name (a sidecar), an
// empty segment ("/a//b.css" would share "/a/b.css"'s file) or a segment
// starting with "." (hidden and temporary files). Such pages get no file.
bool IsReservedPath(std::string_view path) {
  using Platform::Ascii::EqualsIgnoreCase;
  if (path.starts_with('/')) path.remove_prefix(1);
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t slash = std::min(path.find('/', start), path.size());
    const std::string_view segment = path.substr(start, slash - start);
    const bool last = slash == path.size();
    if (segment.empty() && !last) return true;
    if (segment.starts_with('.') || EqualsIgnoreCase(segment, Constants::DYNAMIC_FOLDER) ||
        EqualsIgnoreCase(segment, Constants::LONG_FOLDER)) {
      return true;
    }
    if (last && segment.size() >= Constants::DES_FILE_EXTENSION.size() &&
        EqualsIgnoreCase(segment.substr(segment.size() - Constants::DES_FILE_EXTENSION.size()),
                         Constants::DES_FILE_EXTENSION)) {
      return true;
    }
    start = slash + 1;
  }
  return false;
}

// True when `relative` names a path strictly inside its folder: no empty
// name, no "." or ".." component, no NUL.
bool StaysInside(std::string_view relative) {
  if (relative.empty() || relative.find('\0') != std::string_view::npos) return false;
  const std::filesystem::path path(relative);
  if (path.is_absolute()) return false;
  for (const auto& part : path) {
    if (part == "." || part == "..") return false;
  }
  return true;
}

}  // namespace

std::filesystem::path CommonHelper::GetSiteStaticFolder(std::string_view url) {
  const auto uri = Platform::Uri::Uri::TryParse(url);
  if (!uri || uri->Host().empty()) return {};
  const std::filesystem::path root = Configurations::StaticFolder();
  if (root.empty()) return {};
  const std::string host = Platform::Ascii::ToLower(uri->Host());
  return root / (uri->Scheme() + "_" + host + "_" + std::to_string(uri->Port()));
}

std::string CommonHelper::GetFullFileName(std::string_view url, std::string_view fileType) {
  const auto uri = Platform::Uri::Uri::TryParse(url);
  const std::filesystem::path site = GetSiteStaticFolder(url);
  if (!uri || site.empty()) {
    LogError("no static file name for a page address that is no absolute URL on a site");
    return {};
  }
  const std::string pathAndQuery = uri->PathAndQuery();
  // Answered, never kept: such a path could read or replace another page's copy.
  if (IsReservedPath(std::string_view(pathAndQuery).substr(0, pathAndQuery.find('?')))) return {};
  const int k = RulesEngine::UrlParser::GetContentStartIndex(*uri);
  if (k < 0) {
    LogError("no static file name for " + pathAndQuery + ": no folder");
    return {};
  }
  const std::string folder = pathAndQuery.substr(0, static_cast<std::size_t>(k) + 1);
  const std::string rest = pathAndQuery.substr(static_cast<std::size_t>(k) + 1);
  std::string name;
  if (rest.empty()) {
    name = std::string(Constants::DEFAULT_FILE_NAME) + "." + std::string(fileType);
  } else if (rest.find('?') == std::string::npos && rest.find('.') != std::string::npos) {
    name = rest;
  } else {
    name = std::string(Constants::DYNAMIC_FOLDER) + "/" + RulesEngine::UrlParser::EncryptString(rest) + "." +
           std::string(fileType);
  }
  std::string relative = folder.substr(1) + name;
  if (relative.size() >= kMaxRelativePath || folder.size() - 1 >= kMaxRelativeFolder || HasLongComponent(relative)) {
    relative = std::string(Constants::LONG_FOLDER) + "/" + Common::Crypto::MD5::EncryptString(folder + name) + "." +
               std::string(fileType);
  }
  if (!StaysInside(relative)) {
    LogError("refused a static file path outside the site folder for " + pathAndQuery);
    return {};
  }
  return (site / relative).string();
}

std::string CommonHelper::GetDescriptionFileName(std::string_view fileName) {
  return std::string(fileName) + std::string(Constants::DES_FILE_EXTENSION);
}

}  // namespace Quon::Plenthor::Web::Business::Utilities
