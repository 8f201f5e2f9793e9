#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Quon::Plenthor::Platform::Web {

using NameValue = std::pair<std::string, std::string>;
using NameValueList = std::vector<NameValue>;

// application/x-www-form-urlencoded text: query strings and posted forms.
class UrlEncodedForm {
 public:
  // "+" becomes a space and "%XX" (two hex digits) its byte; a "%" not
  // followed by two hex digits stays as written. Decoded bytes are kept as
  // they are (no charset check).
  static std::string Decode(std::string_view text);

  // The pairs of `text` in order: split at "&", each at its first "="
  // (none: the value is empty), both parts decoded. Empty pieces ("a&&b")
  // are skipped; repeated names are kept.
  static NameValueList Parse(std::string_view text);
};

}  // namespace Quon::Plenthor::Platform::Web
