#pragma once

#include <string>
#include <string_view>

namespace Quon::Plenthor::Platform::Uri {

// The form URL encoding (application/x-www-form-urlencoded) of byte strings,
// as used for query values, routed links and form fields. Thread-safe.
class FormUrlEncoding {
 public:
  // Keeps ASCII letters, digits and "-_.!*()"; writes a space as "+" and
  // every other byte as "%" and two lower-case hex digits.
  static std::string Encode(std::string_view bytes);

  // Reads "+" as a space and "%" with two hex digits (either case) as that
  // byte; a "%" that starts no such escape stays as written. The result is
  // bytes: it need not be valid UTF-8.
  static std::string Decode(std::string_view text);
};

}  // namespace Quon::Plenthor::Platform::Uri
