#include "quon/network/http.hpp"

#include "declared_charset.hpp"
#include "quon/platform/text/encoding.hpp"

namespace Quon::Plenthor::Network {

using Platform::Text::Encoding;

std::string Http::GetString(std::string_view contentBytes, const std::string& encoding, HttpResponse& httpResponse) {
  const bool fromHeader = !httpResponse.CharacterSet.empty();
  Encoding used = Encoding::FindOrUtf8(fromHeader ? httpResponse.CharacterSet : encoding);
  std::string text = used.Decode(contentBytes);
  if (!fromHeader) {
    // A charset from the response header always wins; only without one does
    // the document's own declaration count.
    const std::string declared = Detail::DeclaredCharset(text);
    if (!declared.empty()) {
      if (const auto found = Encoding::Find(declared); found && !(*found == used)) {
        used = *found;
        text = used.Decode(contentBytes);
      }
    }
  }
  httpResponse.CharacterSet = used.BodyName();
  return text;
}

}  // namespace Quon::Plenthor::Network
