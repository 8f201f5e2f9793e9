#pragma once

// UTF-16LE bytes of UTF-8 texts, for the digests and ciphers whose old
// format works on UTF-16 text. Internal to this library.

#include <string>
#include <string_view>

namespace Quon::Plenthor::DataAccess::Common::Internal {

// Invalid UTF-8 bytes become U+FFFD.
std::string Utf8ToUtf16Le(std::string_view utf8);
// Unpaired surrogates and a final odd byte become U+FFFD.
std::string Utf16LeToUtf8(std::string_view bytes);

}  // namespace Quon::Plenthor::DataAccess::Common::Internal
