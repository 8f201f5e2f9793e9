#pragma once

#include "quon/platform/core/error.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace Quon::Plenthor::Platform::Uri {

// Text that is no strict Base64.
class Base64Exception : public Platform::Error {
 public:
  using Platform::Error::Error;
};

// Standard Base64 with padding (RFC 4648 §4), read strictly: the length is a
// multiple of 4, only the 64 alphabet characters occur, "=" only as one or
// two final characters, the unused bits of the last character are zero, and
// no white space or line breaks. So a text decodes only if encoding the
// result gives the same text back ("YR==" is refused: "YQ==" is "a").
// Thread-safe.
class Base64 {
 public:
  static std::string Encode(std::string_view bytes);

  // The bytes `text` encodes. Throws Base64Exception when it is not strict
  // Base64 as above.
  static std::string Decode(std::string_view text);

  // Decode(text), or std::nullopt instead of the exception.
  static std::optional<std::string> TryDecode(std::string_view text);
};

}  // namespace Quon::Plenthor::Platform::Uri
