#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Quon::Plenthor::Platform::Html::Detail {

// The elements of a document's tree by name, each name's list in document
// order, so that `//name` is answered without a walk of the whole tree.
//
// Every element name of the document gets a small id (NodeInfo::name).
// Lists hold node indices; removed nodes stay in them until a lookup drops
// them. A list whose order an edit may have broken (an element of that name
// was inserted or moved inside the tree) is stale and is rebuilt by the next
// lookup of that name, together with every other stale one, in one walk.
// Elements appended at the very end of the document go straight to the end
// of their lists.
class ElementIndex {
 public:
  static constexpr std::uint16_t kNoName = UINT16_MAX;

  // The id of `lowerName`, made on first use; kNoName once 65,535 names
  // have ids (such elements are in no list, and the index stops answering
  // for names it does not know).
  std::uint16_t Intern(std::string_view lowerName);
  // The id of `name`, or kNoName when no element was ever given it.
  std::uint16_t Find(std::string_view name) const;
  // Whether a name without an id may still name elements of the document.
  bool Overflowed() const { return overflowed_; }

  // Appends `node` to its name's list (`node` follows every listed element
  // of the name in document order).
  void Append(std::uint16_t name, std::uint32_t node);
  // The list of `name` may be out of order.
  void MarkStale(std::uint16_t name);
  bool AnyStale() const { return !stale_.empty(); }
  bool IsStale(std::uint16_t name) const { return lists_[name].stale; }
  // Empties every stale list and returns a table, by name id, of those that
  // the caller now refills in document order (through Append).
  std::vector<bool> TakeStale();

  std::vector<std::uint32_t>& Nodes(std::uint16_t name) { return lists_[name].nodes; }

 private:
  struct List {
    std::vector<std::uint32_t> nodes;
    bool stale = false;
  };
  std::unordered_map<std::string, std::uint16_t> ids_;
  std::vector<List> lists_;
  std::vector<std::uint16_t> stale_;
  bool overflowed_ = false;
};

// The selections the index answers: `//name`, `//name[@attribute]` and
// `//name[@attribute='value']` (or with "value"), written without spaces,
// names of ASCII letters, digits, `_`, `-` and `.` starting with a letter or
// `_`. Anything else (other forms, spaces, prefixes, `xmlns`, which XPath
// does not see as an attribute) is nothing and goes to the XPath engine.
struct SimpleSelection {
  std::string_view name;
  std::string_view attribute;         // empty: no predicate
  std::optional<std::string_view> value;
};
std::optional<SimpleSelection> ParseSimpleSelection(std::string_view xpath);

}  // namespace Quon::Plenthor::Platform::Html::Detail
