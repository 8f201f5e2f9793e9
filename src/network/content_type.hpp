#pragma once

#include <string>
#include <string_view>

namespace Quon::Plenthor::Network::Detail {

// The charset parameter of a Content-Type value: the parameter name compared
// ignoring case, blanks around the value and one pair of surrounding double
// quotes removed, letter case kept. "" when there is none. Never throws.
std::string CharsetParameter(std::string_view contentType);

}  // namespace Quon::Plenthor::Network::Detail
