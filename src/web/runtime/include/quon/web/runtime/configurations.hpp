#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace Quon::Plenthor::Web::Business {

// The runtime's application settings, read on every call from the
// process-wide configuration's current snapshot (a changed file is seen
// within a second). With no configuration installed every setting reads as
// absent. Thread-safe; only UploadFolder throws.
class Configurations {
 public:
  // Lifetime in seconds of memcached site and page entries
  // ("MemcachedExpireTime"; 86400 unless configured). A value that is not a
  // whole number, or is outside int, reads 0 (memcached: never expires).
  static int MemcachedExpireTime();

  // Folder below the data folder for uploaded article thumbnails
  // ("UploadFolder"): "/", then one or more segments of ASCII letters,
  // digits, "_" and "-", each followed by "/" ("/quon_upload/"); the same
  // text starts the thumbnails' addresses. Empty when absent or empty.
  // Throws Platform::Config::ConfigError naming the key for any other value.
  static std::string UploadFolder();
  static constexpr std::string_view UploadFolderKey = "UploadFolder";
  static constexpr std::string_view UploadFolderRule =
      "must be \"/\" followed by segments of letters, digits, \"_\" and \"-\", each ending in \"/\"";
  // Whether `folder` has the form UploadFolder asks for (not empty).
  static bool IsUploadFolder(std::string_view folder);

  // Article link format, {0} the article id and {1} the template id
  // ("ArticleLinkExpression"; "/article/{0}_{1}.html" unless configured).
  static std::string ArticleLinkExpression();

  // Folder of the mirrored static files ("StaticFolder"; "<DataFolder>/static"
  // unless configured), absolute and lexically normal; empty with no
  // configuration installed.
  static std::filesystem::path StaticFolder();

  // Automatic child sites one parent may get ("ChildSiteLimit"; 1000 unless
  // configured or with no configuration; 0 or less: none are created).
  static std::int64_t ChildSiteLimit();

  // Bytes one site's static tree may hold ("StaticFolderMaxBytes"; 4 GiB
  // unless configured or with no configuration; 0 or less: no limit).
  static std::uint64_t StaticFolderMaxBytes();

  // The largest fetched text page that is rewritten, in bytes as received
  // ("RewriteMaxBytes"; 8 MiB unless configured or with no configuration; a
  // value below 1 reads as that default).
  static std::uint64_t RewriteMaxBytes();

  // The application's base folder ("DataFolder"), absolute and lexically
  // normal; empty with no configuration installed.
  static std::filesystem::path DataFolder();
};

}  // namespace Quon::Plenthor::Web::Business
