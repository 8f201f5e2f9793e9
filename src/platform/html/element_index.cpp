/*
 * Gives element names small ids, keeps a list of node indices for each id, and recognises the few
 * XPath forms that those lists can answer. An id is the position of its list in `lists_`, so
 * Intern grows `ids_` and `lists_` together. MarkStale queues a list for rebuilding; TakeStale
 * empties the queued lists and tells the caller which to refill through Append.
 * ParseSimpleSelection uses none of this state and returns views into the expression it was given.
 */
#include "element_index.hpp"

namespace Quon::Plenthor::Platform::Html::Detail {

std::uint16_t ElementIndex::Intern(std::string_view lowerName) {
  if (const auto it = ids_.find(std::string(lowerName)); it != ids_.end()) return it->second;
  // With 65,535 lists the last id is 65,534, so an id never equals kNoName.
  if (lists_.size() >= kNoName) {
    overflowed_ = true;
    return kNoName;
  }
  const auto id = static_cast<std::uint16_t>(lists_.size());
  ids_.emplace(std::string(lowerName), id);
  lists_.emplace_back();
  return id;
}

std::uint16_t ElementIndex::Find(std::string_view name) const {
  const auto it = ids_.find(std::string(name));
  return it != ids_.end() ? it->second : kNoName;
}

void ElementIndex::Append(std::uint16_t name, std::uint32_t node) {
  if (name != kNoName) lists_[name].nodes.push_back(node);
}

void ElementIndex::MarkStale(std::uint16_t name) {
  // The flag keeps a name from being queued twice in `stale_`.
  if (name == kNoName || lists_[name].stale) return;
  lists_[name].stale = true;
  stale_.push_back(name);
}

std::vector<bool> ElementIndex::TakeStale() {
  std::vector<bool> taken(lists_.size(), false);
  for (std::uint16_t name : stale_) {
    taken[name] = true;
    lists_[name].stale = false;
    lists_[name].nodes.clear();
  }
  stale_.clear();
  return taken;
}

namespace {

bool IsNameStart(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// The name at the front of `text`, taken off it; empty when there is none.
std::string_view TakeName(std::string_view& text) {
  if (text.empty() || !IsNameStart(text[0])) return {};
  std::size_t n = 1;
  while (n < text.size() && IsNameChar(text[n])) ++n;
  const std::string_view name = text.substr(0, n);
  text.remove_prefix(n);
  return name;
}

}  // namespace

std::optional<SimpleSelection> ParseSimpleSelection(std::string_view xpath) {
  if (!xpath.starts_with("//")) return std::nullopt;
  std::string_view rest = xpath.substr(2);
  SimpleSelection selection;
  selection.name = TakeName(rest);
  if (selection.name.empty()) return std::nullopt;
  if (rest.empty()) return selection;
  if (!rest.starts_with("[@")) return std::nullopt;
  rest.remove_prefix(2);
  selection.attribute = TakeName(rest);
  if (selection.attribute.empty() || selection.attribute == "xmlns") return std::nullopt;
  if (rest == "]") return selection;
  // The shortest text that passes is `='']`: a value that is present but empty, unlike no value at
  // all.
  if (rest.size() < 4 || rest[0] != '=' || (rest[1] != '\'' && rest[1] != '"')) return std::nullopt;
  const char quote = rest[1];
  rest.remove_prefix(2);
  const std::size_t close = rest.find(quote);
  // For `//a[@id='x']`, `rest` is now `x']` and `close` is 1; anything but `]` after the quote,
  // such as a second predicate, is refused.
  if (close == std::string_view::npos || rest.substr(close + 1) != "]") return std::nullopt;
  const std::string_view value = rest.substr(0, close);
  // The XPath engine reads the expression as a C string.
  if (value.find('\0') != std::string_view::npos) return std::nullopt;
  selection.value = value;
  return selection;
}

}  // namespace Quon::Plenthor::Platform::Html::Detail
