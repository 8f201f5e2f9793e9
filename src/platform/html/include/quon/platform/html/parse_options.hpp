#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace Quon::Plenthor::Platform::Html {

// How the tree builder treats an element name. Flags combine with `|`.
enum class ElementFlag : std::uint8_t {
  None = 0,
  // Content runs raw up to `</name` (any case) followed by white space, `/`
  // or `>`, or to the end of input, and becomes one text child.
  CData = 1,
  // The element never gets children while parsing; what follows its start
  // tag becomes its following siblings.
  Empty = 2,
  // An end tag of this name with none open takes in the siblings after the
  // nearest childless element of the name (`<p>x</p>` nests x), or becomes a
  // childless element itself (`</br>` acts as `<br>`).
  Closed = 4,
  // An end tag of this name with none open is kept as a text node.
  CanOverlap = 8,
};

constexpr ElementFlag operator|(ElementFlag a, ElementFlag b) {
  return static_cast<ElementFlag>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}
constexpr ElementFlag operator&(ElementFlag a, ElementFlag b) {
  return static_cast<ElementFlag>(static_cast<std::uint8_t>(a) & static_cast<std::uint8_t>(b));
}
constexpr bool HasFlag(ElementFlag set, ElementFlag flag) { return (set & flag) != ElementFlag::None; }

// The element-flag table of one parse. A default-constructed value holds the
// default table:
//   CData: script, style;
//   Empty: area, base, br, col, embed, hr, img, input, link, meta, param,
//          source, track, wbr, basefont, bgsound, frame, isindex, keygen,
//          spacer, option;
//   form: Empty and CanOverlap; p and br: Empty and Closed.
// Names not in the table are ordinary elements. The table belongs to the
// value: changing a copy (for example making `form` ordinary for one kind of
// parse) changes no other parse. Copies are cheap (the table is shared until
// a copy is changed). A value may be read by many threads at once.
class ParseOptions {
 public:
  ParseOptions();

  // The shared default table.
  static const ParseOptions& Default();

  // The flags of `name` (compared lower-case); None when it is not listed.
  ElementFlag Flags(std::string_view name) const;

  // Sets the flags of `name` (stored lower-case); None makes it ordinary.
  void SetFlags(std::string_view name, ElementFlag flags);

 private:
  using Table = std::unordered_map<std::string, ElementFlag>;
  std::shared_ptr<const Table> table_;
};

}  // namespace Quon::Plenthor::Platform::Html
