#include "quon/network/http.hpp"

#include "declared_charset.hpp"
#include "quon/platform/text/encoding.hpp"

namespace Quon::Plenthor::Network {

using Platform::Text::Encoding;

namespace {

bool IsUtf16(const Encoding& encoding) {
  return encoding.WebName() == "UTF-16LE" || encoding.WebName() == "UTF-16BE";
}

}  // namespace

std::string Http::GetString(std::string_view contentBytes, const std::string& encoding, HttpResponse& httpResponse) {
  const bool fromHeader = !httpResponse.CharacterSet.empty();
  // A UTF-8, UTF-16LE or UTF-16BE byte-order mark wins over the header and
  // the page's declaration; the mark is not part of the text.
  Platform::Text::DecodedText decoded =
      Platform::Text::DecodeWithBom(contentBytes, Encoding::FindOrUtf8(fromHeader ? httpResponse.CharacterSet : encoding));
  Encoding used = decoded.Encoding;
  std::string text = std::move(decoded.Text);
  if (!fromHeader && !decoded.ByteOrderMark) {
    // A charset from the response header always wins; only without one does
    // the document's own declaration count.
    const std::string declared = Detail::DeclaredCharset(text);
    if (!declared.empty()) {
      if (auto found = Encoding::Find(declared)) {
        // A UTF-16 declaration read in an 8-bit decoding cannot be true (the
        // text that holds it is not UTF-16): browsers take it as UTF-8.
        if (IsUtf16(*found) && !IsUtf16(used)) found = Encoding::Utf8();
        if (!(*found == used)) {
          used = *found;
          text = used.Decode(contentBytes);
        }
      }
    }
  }
  httpResponse.CharacterSet = used.BodyName();
  return text;
}

}  // namespace Quon::Plenthor::Network
