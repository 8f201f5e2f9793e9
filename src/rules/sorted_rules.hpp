#pragma once

#include <algorithm>
#include <vector>

namespace Quon::Plenthor::RulesEngine {

// A copy of `rules` in ascending priority; rules of equal priority keep their
// order. The caller's list is never touched, so shared lists stay safe.
template <class Rule, class Comparer>
std::vector<Rule> SortedByPriority(const std::vector<Rule>& rules) {
  std::vector<Rule> sorted = rules;
  std::stable_sort(sorted.begin(), sorted.end(), Comparer{});
  return sorted;
}

}  // namespace Quon::Plenthor::RulesEngine
