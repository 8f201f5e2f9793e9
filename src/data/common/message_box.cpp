/*
 * Escapes text in a single pass so that it can stand inside a quoted JavaScript string literal;
 * backslashes added here are not escaped again.
 */
#include "quon/data/common/message_box.hpp"

namespace Quon::Plenthor::DataAccess::Common {

std::string MessageBox::JavaScriptString(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\'': out += "\\'"; break;
      case '"': out += "\\\""; break;
      case '\r': out += "\\r"; break;
      case '\n': out += "\\n"; break;
      // Without this, "</script>" in the text would end the surrounding script element.
      case '<': out += "\\x3C"; break;
      default:
        // U+2028 and U+2029 (E2 80 A8/A9) end a line inside a script.
        if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' && (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
          out += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
          // Together with the loop's own step this passes all three bytes of the character.
          i += 2;
        } else {
          out += c;
        }
    }
  }
  return out;
}

}  // namespace Quon::Plenthor::DataAccess::Common
