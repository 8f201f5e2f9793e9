#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Quon::Plenthor::Platform::Config {
class Configuration;
}

namespace Quon::Plenthor::Web::Upgrade {

// An upgrade that did not run; the message names the script and the
// database's message, never the connection string.
class UpgradeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The upgrade package of the console's upgrade page (/manage/upgrade):
// DataFolder/upgrade/, holding version scripts named
// "<kind>_v<version>.<extension>" (kind "sqlite" or "postgresql", version
// digits with dots, extension letters), each UTF-8 SQL (a byte-order mark is
// dropped) whose statements are cut at SiteDataScript::DataStatementSeparator.
class Index {
 public:
  static constexpr std::string_view Infix = "_v";
  static constexpr std::string_view Folder = "upgrade";

  // The number of a version text: every "." removed, the rest read as a
  // decimal number ("1.10" is 110, "1.0.2" is 102); nothing for a text that
  // is empty or holds anything but digits and dots, or a number past 18 digits.
  static std::optional<std::int64_t> VersionNumber(std::string_view version);

  // The scripts of `kind` in `folder` that the upgrade from `currentVersion`
  // runs, in ascending order of their numbers. Every file whose name begins
  // "<kind>_v" counts: a name whose rest is not
  // [0-9]+(\.[0-9]+)*\.[A-Za-z]+, or two scripts above `currentVersion` with
  // the same number, throw UpgradeError naming the file before anything runs.
  // A missing folder has no scripts.
  static std::vector<std::filesystem::path> Scripts(const std::filesystem::path& folder, std::string_view kind,
                                                    std::int64_t currentVersion);

  // Runs `scripts` on `connectionString` in one transaction (SQLite: BEGIN
  // IMMEDIATE), every non-blank statement in order: all of them, or, when
  // one fails, none (UpgradeError naming the script and the database's
  // message). Throws UpgradeError also for a script that cannot be read.
  static void RunScripts(const std::string& connectionString, const std::vector<std::filesystem::path>& scripts);

  // After the scripts: "Version" set to the running program's version, and
  // "UploadFolder" ("/quon_upload/"), "ArticleLinkExpression"
  // ("/article/{0}_{1}.html") and "BaiduSiteKey" ("") each set when absent
  // or empty, through Configuration::Set (atomic, 0600, reloaded); then
  // `folder` is removed with all it holds (links are removed, not followed).
  // Throws ConfigError or std::filesystem::filesystem_error.
  static void Finish(Platform::Config::Configuration& configuration, const std::filesystem::path& folder);
};

}  // namespace Quon::Plenthor::Web::Upgrade
