#pragma once

#include <string>
#include <string_view>

namespace Quon::Plenthor::RulesEngine {

// `text` with every occurrence of `from`, found left to right without
// overlap and compared byte for byte, replaced by `to`. An empty `from`
// finds nothing: `text` comes back unchanged.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

}  // namespace Quon::Plenthor::RulesEngine
