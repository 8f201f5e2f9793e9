#pragma once

#include <array>
#include <string_view>

namespace Quon::Plenthor::RulesEngine {

// The rules engine's shared vocabulary. All values are compile-time
// constants, so they are ready before any other static object uses them.
class Constants {
 public:
  static constexpr std::string_view DOT = ".";
  static constexpr std::string_view COLON = ":";
  static constexpr std::string_view SLASH = "/";
  static constexpr std::string_view BACK_SLASH = "\\";
  static constexpr std::string_view QUESTION_MARK = "?";
  static constexpr std::string_view EMPTY_CHILD_DOMAIN = "default_";
  static constexpr std::string_view LINE_BREAKER = "\n";
  static constexpr std::string_view QUERY_AND_MARK = "&";
  static constexpr std::string_view QUERY_AND_MARK_ESCAPE = "&amp;";
  static constexpr std::string_view HTTP = "http";
  static constexpr std::string_view HTTPS = "https";
  static constexpr int DEFAULT_HTTP_PORT = 80;
  static constexpr int DEFAULT_HTTPS_PORT = 443;

  // Image file extensions: lower case, without the dot.
  static constexpr std::array<std::string_view, 17> ImageTypes = {
      "jpg", "jpeg", "jpe", "jfif", "pjpeg", "pjp", "gif", "png", "apng",
      "bmp", "ico",  "cur", "tif",  "tiff",  "webp", "avif", "svg",
  };

  // The characters with a meaning in a regular expression, each as a
  // one-character text. The escape character comes first, so that escaping
  // the symbols in list order never escapes an escape added before.
  static constexpr std::array<std::string_view, 15> RegexSymbols = {
      "\\", ".", "$", "^", "{", "}", "[", "]", "(", ")", "|", "*", "+", "?", "#",
  };
};

}  // namespace Quon::Plenthor::RulesEngine
