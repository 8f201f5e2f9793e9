#pragma once

namespace Quon::Plenthor::RulesEngine {

// The order of two rule priorities as the rule comparers give it: 0 when
// equal, 1 when `x` is greater, -1 otherwise.
constexpr int ComparePriority(int x, int y) { return x == y ? 0 : (x > y ? 1 : -1); }

}  // namespace Quon::Plenthor::RulesEngine
