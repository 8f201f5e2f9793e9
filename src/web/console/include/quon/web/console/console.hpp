#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "quon/platform/web/router.hpp"

namespace Quon::Plenthor::Web::Business {
class Runtime;
}

namespace Quon::Plenthor::Web::Management {

// The console's addresses: one constant each, under /manage/.
struct Routes {
  static constexpr std::string_view Default = "/manage/";
  static constexpr std::string_view Login = "/manage/login";
  static constexpr std::string_view Main = "/manage/main";
  static constexpr std::string_view Administrators = "/manage/administrators";
  static constexpr std::string_view NotUpdatePages = "/manage/not-update-pages";
  static constexpr std::string_view MultiSites = "/manage/multi-sites";
  static constexpr std::string_view DomainSettings = "/manage/domain-settings";
  static constexpr std::string_view Proxies = "/manage/proxies";
  static constexpr std::string_view CacheServers = "/manage/cache-servers";
  static constexpr std::string_view StaticTypes = "/manage/static-types";
  static constexpr std::string_view NonStaticUrls = "/manage/non-static-urls";
  // The site page (query "mode": 1 adds a site; "site": the id of the site edited).
  static constexpr std::string_view SiteInfo = "/manage/site-info";
  static constexpr std::string_view AddSite = "/manage/site-info?mode=1";
  // The site's statistics viewer at the web-analytics service.
  static constexpr std::string_view CnzzView = "/manage/statistics";
  // The content pages.
  static constexpr std::string_view Article = "/manage/article";
  static constexpr std::string_view ArticleList = "/manage/article-list";
  static constexpr std::string_view ArticleCategories = "/manage/article-categories";
  static constexpr std::string_view ArticleTemplates = "/manage/article-templates";
  static constexpr std::string_view Billboards = "/manage/billboards";
  static constexpr std::string_view TitleVocabulary = "/manage/title-vocabulary";
  // The tools, the cached-page editor (and its frame) and the help pages.
  static constexpr std::string_view Tools = "/manage/tools";
  static constexpr std::string_view FileManage = "/manage/file-manage";
  static constexpr std::string_view FileManageReal = "/manage/file-manage-real";
  static constexpr std::string_view SystemCodes = "/manage/system-codes";
  static constexpr std::string_view Original = "/manage/original";
  static constexpr std::string_view Service = "/manage/service";
  static constexpr std::string_view BackupDB = "/manage/backup-db";
  static constexpr std::string_view Cloud = "/manage/cloud";
  // The setting profiles and the rule pages.
  static constexpr std::string_view SiteSettings = "/manage/site-settings";
  static constexpr std::string_view DeleteRules = "/manage/delete-rules";
  static constexpr std::string_view ReplaceRules = "/manage/replace-rules";
  static constexpr std::string_view RedirectRules = "/manage/redirect-rules";
  static constexpr std::string_view NodeRules = "/manage/node-rules";
  // The node-rule page in its global mode: the site route and the marker.
  static constexpr std::string_view GlobalNodeRules = "/manage/node-rules/global";
  static constexpr std::string_view GlobalNodeRulesMarker = "/global";
  static constexpr std::string_view TranslateRules = "/manage/translate-rules";
  static constexpr std::string_view UrlEncodingRules = "/manage/url-encoding-rules";
  static constexpr std::string_view ContentExtractionRules = "/manage/content-extraction-rules";
  static constexpr std::string_view InternalSiteSearch = "/manage/internal-site-search";
  static constexpr std::string_view TitleOriginalRules = "/manage/title-original-rules";
  // The replace-rule page's query parameter of the list mode ("true": the
  // global list).
  static constexpr std::string_view GlobalListParameter = "global";
  // The upgrade of an installation.
  static constexpr std::string_view Upgrade = "/manage/upgrade";
  // The console's one stylesheet and script.
  static constexpr std::string_view Stylesheet = "/manage/console.css";
  static constexpr std::string_view Script = "/manage/console.js";
};

// What the console is built with beyond the runtime.
struct ConsoleOptions {
  // The folder holding "www/console" (templates and assets); empty: the
  // share folder (SiteDataScript::ShareFolder()).
  std::filesystem::path ShareFolder;
  // How long the home page's write check keeps its file: 1000 ms unless set.
  std::chrono::milliseconds WriteCheckWait{1000};
  // The installation secret; empty: InstallationSecret::Load().
  std::string Secret;
};

// The installation's secret: the configuration key "InstallationSecret"
// when set, else the 32 bytes of "installation.key" in the data folder,
// made once (random, mode 0600, written atomically) when missing. Throws
// std::runtime_error when neither can be had.
class InstallationSecret {
 public:
  static std::string Load();
  static std::string LoadFrom(const std::filesystem::path& dataFolder);
};

// Reads a decimal int32: an optional sign, digits, and white space (space,
// \t to \r) around them; nothing else, and within the int32 range.
std::optional<std::int32_t> ParseInt32(std::string_view text);

// The console: mounts its pages on `runtime`'s router (exact paths). Reads
// the templates and assets once; throws std::runtime_error when they cannot
// be read. The runtime must have a database and outlive the routes.
void Mount(Business::Runtime& runtime, ConsoleOptions options = {});

}  // namespace Quon::Plenthor::Web::Management
