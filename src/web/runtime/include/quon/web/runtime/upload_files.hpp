#pragma once

#include "quon/platform/web/request_context.hpp"
#include "quon/platform/web/response.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace Quon::Plenthor::Web::Business {

// The files the console uploads (article thumbnails): kept below
// DataFolder + UploadFolder, and served under the address path UploadFolder
// on every host. UploadFolder is read anew for each request, so the files
// have no fixed route: the not-found route asks Serve first.
class UploadFiles {
 public:
  // The folder on disk of upload folder `uploadFolder` ("/quon_upload/"):
  // DataFolder followed by its segments.
  static std::filesystem::path FolderOf(std::string_view uploadFolder);

  // The file below `uploadFolder` that the raw (escaped) request path
  // `rawPath` names: dot segments ("." and "..", as written, not escaped
  // ones) removed from the escaped path first; then the path must start with
  // `uploadFolder` and each segment after it, unescaped, must be a plain
  // name (not empty, ".", "..", nor holding "/" or NUL). `under` tells
  // whether the path lies under the folder at all.
  struct Lookup {
    bool Under = false;
    std::optional<std::string> RelativePath;  // "20270101/9537.png"; nothing: no plain file name
  };
  static Lookup Find(std::string_view rawPath, std::string_view uploadFolder);

  // Answers the request when its path lies under the current UploadFolder
  // (Configurations::UploadFolder; an empty or invalid one: no folder) and
  // returns true: a GET or HEAD of a regular file (symbolic links are not
  // followed) whose extension has an image type gets the file with that
  // type, "X-Content-Type-Options: nosniff" and
  // "Content-Security-Policy: sandbox"; anything else under it gets 404.
  // False, touching nothing, for every other path.
  static bool Serve(const Platform::Web::RequestContext& context, Platform::Web::Response& response);
};

}  // namespace Quon::Plenthor::Web::Business
