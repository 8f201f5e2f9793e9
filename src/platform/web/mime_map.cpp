/*
 * Maps a file extension or a request path to a MIME type through a sorted constant table. ForPath
 * cuts a path down to its extension and hands it to ForExtension, which lowers the case and runs a
 * binary search. Unknown or missing extensions end in one fallback type. The returned views point
 * at string literals, so they stay valid for the whole run of the program.
 */
#include "quon/platform/web/mime_map.hpp"

#include "quon/platform/core/ascii.hpp"

#include <algorithm>
#include <cctype>
#include <string>

namespace Quon::Plenthor::Platform::Web {
namespace {

struct Entry {
  std::string_view Extension;
  std::string_view Type;
};

// Sorted by extension for the binary search below.
constexpr Entry kTypes[] = {
    {"7z", "application/x-7z-compressed"},
    {"avif", "image/avif"},
    {"bmp", "image/bmp"},
    {"css", "text/css"},
    {"csv", "text/csv"},
    {"doc", "application/msword"},
    {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
    {"eot", "application/vnd.ms-fontobject"},
    {"flv", "video/x-flv"},
    {"gif", "image/gif"},
    {"gz", "application/gzip"},
    {"htm", "text/html"},
    {"html", "text/html"},
    {"ico", "image/x-icon"},
    {"jpeg", "image/jpeg"},
    {"jpg", "image/jpeg"},
    {"js", "application/javascript"},
    {"json", "application/json"},
    {"m4a", "audio/mp4"},
    {"mp3", "audio/mpeg"},
    {"mp4", "video/mp4"},
    {"ogg", "audio/ogg"},
    {"otf", "font/otf"},
    {"pdf", "application/pdf"},
    {"png", "image/png"},
    {"rar", "application/vnd.rar"},
    {"rss", "application/rss+xml"},
    {"shtml", "text/html"},
    {"svg", "image/svg+xml"},
    {"swf", "application/x-shockwave-flash"},
    {"tar", "application/x-tar"},
    {"tif", "image/tiff"},
    {"tiff", "image/tiff"},
    {"ttf", "font/ttf"},
    {"txt", "text/plain"},
    {"wav", "audio/wav"},
    {"webm", "video/webm"},
    {"webp", "image/webp"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
    {"xhtml", "application/xhtml+xml"},
    {"xls", "application/vnd.ms-excel"},
    {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
    {"xml", "text/xml"},
    {"zip", "application/zip"},
};

constexpr std::string_view kDefault = "application/octet-stream";

}  // namespace

std::string_view MimeMap::ForExtension(std::string_view extension) {
  // One leading dot is dropped, so ".PNG" and "png" give the same type. The table's keys are lower
  // case, hence the lowering before the search.
  if (!extension.empty() && extension.front() == '.') extension.remove_prefix(1);
  const std::string lower = Ascii::ToLower(extension);
  const auto found = std::lower_bound(std::begin(kTypes), std::end(kTypes), lower,
                                      [](const Entry& entry, const std::string& key) { return entry.Extension < key; });
  // lower_bound gives the first key not below the wanted one, so equality still has to be checked:
  // "jpe" lands on "jpeg" and yields the default.
  if (found == std::end(kTypes) || found->Extension != lower) return kDefault;
  return found->Type;
}

std::string_view MimeMap::ForPath(std::string_view path) {
  // The query and fragment go first because they may hold slashes and dots of their own:
  // "/a/b.tar.gz?f=/x.y" becomes "b.tar.gz" and then "gz".
  path = path.substr(0, path.find_first_of("?#"));
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return kDefault;
  return ForExtension(name.substr(dot + 1));
}

}  // namespace Quon::Plenthor::Platform::Web
