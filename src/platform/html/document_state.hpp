#pragma once

#include <pugixml.hpp>

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "element_index.hpp"
#include "node_index.hpp"
#include "quon/platform/html/html_node.hpp"
#include "quon/platform/html/parse_options.hpp"

namespace Quon::Plenthor::Platform::Html {

namespace Detail {

enum NodeFlag : std::uint8_t {
  kCreated = 1,     // made by the API: its end tag is written from its name
  kInPool = 2,      // lives in the pool of unattached nodes
  kFromEndTag = 4,  // an element made from an end tag (`</br>`): no attributes
  kNulValue = 8,    // an attribute value holds a NUL: read values from source
  kEdited = 16,     // the start tag is rebuilt from its edit record
};

// What the tree itself cannot hold for a node: where its bytes are and how
// it was edited (32 bytes a node). `begin`/`length` cover an element's start tag (the whole
// node otherwise); its end tag, if any, lies at `begin + endOffset`.
struct NodeInfo {
  pugi::xml_node_struct* node = nullptr;  // nullptr: the node is dead
  const char* begin = nullptr;
  std::uint32_t length = 0;
  std::uint32_t endOffset = 0;
  std::uint32_t endLength = 0;  // 0: no end tag
  HtmlNodeType type = HtmlNodeType::Document;
  std::uint8_t flags = 0;
  std::uint16_t name = ElementIndex::kNoName;  // an element's name id in the element index
};
static_assert(sizeof(NodeInfo) <= 32, "the side table costs every parse its size per node");

// One attribute of an edited start tag.
struct EditedAttribute {
  pugi::xml_attribute_struct* attribute = nullptr;  // nullptr: removed
  std::string_view source;  // its text as written, leading white space included
  std::string_view lead;    // the leading white space alone (" " for new ones)
  std::string name;         // as spelled
  std::string value;        // raw value
  char quote = 0;
  bool hasValue = false;
  bool changed = false;     // written from name and value, not from `source`
};

// A start tag rebuilt on save: `head` (`<` and the name as spelled), the
// attributes, then `tail` (what followed the last attribute, `>` included).
struct StartTagEdit {
  std::string head;
  std::string tail;
  std::string name;  // as spelled, for a created element's end tag
  std::vector<EditedAttribute> attributes;
};

}  // namespace Detail

// Throws HtmlException for a name that is empty or holds white space, a
// quote, `=`, `<`, `>`, `/` or NUL.
void ValidateHtmlName(std::string_view name);

// Everything one HtmlDocument owns: the tree, the pool of unattached nodes,
// the side table and every source buffer the nodes point into.
class DocumentState {
 public:
  explicit DocumentState(ParseOptions options);

  // The entries of the tree's root and of the pool's.
  static constexpr std::uint32_t kTreeRoot = 0;
  static constexpr std::uint32_t kPoolRoot = 1;

  ParseOptions options;
  pugi::xml_document tree;
  pugi::xml_document pool;
  std::deque<std::string> buffers;
  std::vector<Detail::NodeInfo> infos;
  Detail::ElementIndex elements;
  // The last node FirstChild or NextSibling gave: where a walk through the
  // handles stands, for the next sibling's hint.
  std::uint32_t walked = 0;
  std::unordered_map<std::uint32_t, Detail::StartTagEdit> edits;  // by node index

  // Stores `text` for the life of the document.
  const std::string& Keep(std::string text);
  std::uint32_t Register(pugi::xml_node_struct* node, const Detail::NodeInfo& info);
  // The side-table entry of a tree or pool node; kNone for none. `hint`,
  // when given, is where it probably is (a walk in document order of nodes
  // parsed in one piece finds each next node just after the last one), so
  // that the address table is read only when the hint is wrong.
  std::uint32_t IndexOf(pugi::xml_node node) const { return Find(node.internal_object()); }
  // Whether entry `i` is `node`'s.
  bool At(pugi::xml_node node, std::uint32_t i) const {
    return i < infos.size() && node && infos[i].node == node.internal_object();
  }
  std::uint32_t IndexOf(pugi::xml_node node, std::uint32_t hint) const {
    // The entry after the hint too: the tree's first node comes after the
    // pool's root, and a node often after one removed.
    if (At(node, hint)) return hint;
    if (hint != Detail::NodeIndex::kNone && At(node, hint + 1)) return hint + 1;
    return Find(node.internal_object());
  }
  HtmlNode Handle(std::uint32_t i) { return HtmlNode(this, i); }
  HtmlNode HandleOf(pugi::xml_node node, std::uint32_t hint = Detail::NodeIndex::kNone);
  // Whether node `i` has a parent that gives it siblings (a top-level
  // unattached node has none).
  bool HasSiblings(std::uint32_t i) const;
  static DocumentState* Of(const HtmlNode& node) { return node.document_; }
  static std::uint32_t IndexOf(const HtmlNode& node) { return node.index_; }

  // nullptr for a dead index.
  Detail::NodeInfo* Live(std::uint32_t i) { return infos[i].node != nullptr ? &infos[i] : nullptr; }
  pugi::xml_node Node(std::uint32_t i) const { return pugi::xml_node(infos[i].node); }
  bool IsPoolRoot(pugi::xml_node node) const { return node == pool; }
  bool InPool(std::uint32_t i) const { return (infos[i].flags & Detail::kInPool) != 0; }

  // Parses `text` (kept by the caller in `buffers`) into `parent` (entry
  // `parentIndex`) after its last child; returns the new top-level nodes.
  std::vector<std::uint32_t> ParseInto(pugi::xml_node parent, std::uint32_t parentIndex, std::string_view text,
                                       const ParseOptions& flags);

  // The subtree at `top` (entry `i`) was just inserted or moved into the tree: the
  // element lists of its names may be out of order.
  void TreeInserted(pugi::xml_node top, std::uint32_t i);
  // The live elements of the tree that `selection` selects, in document
  // order, appended to `out`; false (and nothing appended) when the element
  // index cannot tell.
  bool SelectSimple(const Detail::SimpleSelection& selection, std::vector<HtmlNode>& out);

  // Serialization; `withSelf` false writes the children only.
  void Write(std::uint32_t i, bool withSelf, std::string& out);
  void WriteText(std::uint32_t i, std::string& out);

  bool Edited(std::uint32_t i) const { return (infos[i].flags & Detail::kEdited) != 0; }
  // The start tag's edit record, made from its source on first use.
  Detail::StartTagEdit& EditOf(std::uint32_t i);
  // Attributes of an unedited element read from its source.
  std::vector<HtmlAttribute> SourceAttributes(std::uint32_t i) const;
  std::string_view SpelledName(std::uint32_t i) const;

  // Calls `visit(node, index)` on `top` (entry `topIndex`) and every node
  // below it in document order, without recursion. `visit` may mark the
  // visited node dead, not change the tree.
  template <class Visit>
  void Walk(pugi::xml_node top, std::uint32_t topIndex, Visit&& visit);

  // Puts `nodes` (below `root`) in document order without repeats, by one
  // walk of the tree: comparing two nodes' positions costs their depth and
  // the width of their parents, which makes sorting large sets quadratic.
  void SortByDocumentOrder(pugi::xml_node root, std::vector<pugi::xml_node>& nodes) const;

  // Marks `node` and its subtree dead and frees them bottom-up (no
  // recursion). `node` (entry `i`) must not be the document.
  void Kill(pugi::xml_node node, std::uint32_t i);
  void KillChildren(pugi::xml_node node, std::uint32_t i);

  // Deep (or shallow) copy of node `i` placed by `place(type)`, which creates
  // the copy's top node; returns the copy's index, or kNone when `place`
  // cannot make it.
  template <class Place>
  std::uint32_t Copy(std::uint32_t i, bool deep, Place&& place);

 private:
  // The address table, filled from `infos` on first need: most documents
  // are parsed, edited by attribute and saved by walks that the hints serve.
  std::uint32_t Find(const pugi::xml_node_struct* key) const;
  mutable Detail::NodeIndex index_;
  mutable std::size_t indexed_ = 0;  // infos below this are in index_ (the live ones)

  void WriteStart(std::uint32_t i, std::string& out);
  void WriteEnd(std::uint32_t i, bool childless, std::string& out);
  std::uint32_t CopyOne(std::uint32_t source, pugi::xml_node copy, bool inPool);
};

template <class Visit>
void DocumentState::Walk(pugi::xml_node top, std::uint32_t topIndex, Visit&& visit) {
  pugi::xml_node cur = top;
  std::uint32_t i = topIndex;
  for (;;) {
    visit(cur, i);
    if (pugi::xml_node child = cur.first_child()) {
      cur = child;
      i = IndexOf(cur, i + 1);
      continue;
    }
    while (cur != top && !cur.next_sibling()) cur = cur.parent();
    if (cur == top) return;
    cur = cur.next_sibling();
    i = IndexOf(cur, i + 1);
  }
}

template <class Place>
std::uint32_t DocumentState::Copy(std::uint32_t i, bool deep, Place&& place) {
  const pugi::xml_node sourceTop = Node(i);
  pugi::xml_node top = place(sourceTop.type());
  // The tree holds `<?xml?>` only at the top level; below it, as a
  // processing instruction (its attributes still read from its source).
  if (!top && sourceTop.type() == pugi::node_declaration) top = place(pugi::node_pi);
  if (!top) return Detail::NodeIndex::kNone;
  const bool inPool = (infos[IndexOf(top.parent())].flags & Detail::kInPool) != 0;
  const std::uint32_t topIndex = CopyOne(i, top, inPool);
  if (!deep) return topIndex;
  // Pre-order walk of the source, mirrored on the copy.
  pugi::xml_node from = sourceTop.first_child();
  pugi::xml_node to = top;
  std::uint32_t last = i;
  while (from) {
    pugi::xml_node made = to.append_child(from.type());
    last = IndexOf(from, last + 1);
    CopyOne(last, made, inPool);
    if (from.first_child()) {
      from = from.first_child();
      to = made;
      continue;
    }
    while (from != sourceTop && !from.next_sibling()) {
      from = from.parent();
      if (from != sourceTop) to = to.parent();
    }
    if (from == sourceTop) break;
    from = from.next_sibling();
  }
  return topIndex;
}

}  // namespace Quon::Plenthor::Platform::Html
