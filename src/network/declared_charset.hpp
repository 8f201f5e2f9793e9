#pragma once

#include <string>
#include <string_view>

namespace Quon::Plenthor::Network::Detail {

// The charset that the decoded document `text` declares, or "":
// 1. an XML declaration that is the very first node (nothing, not even a
//    byte-order mark or a blank, before it) and has an encoding attribute:
//    that value;
// 2. else, when the document has meta elements whose http-equiv equals
//    Content-Type (ignoring case, untrimmed): of those with a non-empty
//    content attribute, the last whose ";"-separated pieces hold a trimmed
//    "charset=value" pair; "" when none does;
// 3. only when there is no such meta element: the charset attribute of the
//    first meta element that has one.
std::string DeclaredCharset(std::string_view text);

}  // namespace Quon::Plenthor::Network::Detail
