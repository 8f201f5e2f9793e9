#pragma once

#include <string_view>

namespace Quon::Plenthor::Platform::Web {

// Content types of files by extension, for files served from disk.
class MimeMap {
 public:
  // The type of `extension` ("css", ".CSS": case and a leading dot do not
  // matter); "application/octet-stream" when it is unknown.
  static std::string_view ForExtension(std::string_view extension);

  // The type of the extension of the last segment of `path` ("/a/b.png");
  // "application/octet-stream" when it has none.
  static std::string_view ForPath(std::string_view path);
};

}  // namespace Quon::Plenthor::Platform::Web
