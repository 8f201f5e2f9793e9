/*
 * Implements what a node handle can do: read, navigate, query, edit and move. A handle is a
 * document pointer and an entry index, and the methods test it before use, so a dead one gives an
 * empty result or does nothing. Types and source bytes come from the side table, structure from
 * the pugixml node, and attributes from the source or tree until the first edit, then from the
 * edit record. Edits must keep these in step: SetAttributeValue writes both record and tree, and
 * Insert reports changes in the tree through TreeInserted.
 */
#include "quon/platform/html/html_node.hpp"

#include <algorithm>
#include <string>

#include "document_state.hpp"
#include "quon/platform/html/html_exception.hpp"
#include "tag_scanner.hpp"

namespace Quon::Plenthor::Platform::Html {

using Detail::EditedAttribute;
using Detail::NodeInfo;
using Detail::StartTagEdit;

namespace {

// Where Insert puts a node. Before and After need a reference child; Append and Prepend ignore it.
enum class Place { Append, Prepend, Before, After };

// Leaves are bytes without children: InnerHtml returns those bytes and SetInnerHtml replaces them
// unparsed.
bool IsLeaf(HtmlNodeType type) { return type != HtmlNodeType::Element && type != HtmlNodeType::Document; }

std::string_view Bytes(const NodeInfo& info) { return {info.begin, info.length}; }

// The lower-case name, as the tree holds it.
std::string_view LowerName(const EditedAttribute& a) { return pugi::xml_attribute(a.attribute).name(); }

// A removed attribute keeps its slot with a null pointer, so it has to be skipped here. The
// comparison is exact: callers must lower the name first.
const EditedAttribute* FindEdited(const StartTagEdit& edit, std::string_view lowerName) {
  for (const EditedAttribute& a : edit.attributes) {
    if (a.attribute != nullptr && LowerName(a) == lowerName) return &a;
  }
  return nullptr;
}

// The expression as errors quote it: at most 200 bytes.
std::string Quoted(const std::string& expression) {
  return "\"" + (expression.size() <= 200 ? expression : expression.substr(0, 200) + "...") + "\"";
}

}  // namespace

// These bytes would end the name or break up the tag once written into it, so CreateElement and
// SetAttributeValue call this before they change anything.
void ValidateHtmlName(std::string_view name) {
  if (name.empty()) throw HtmlException("empty HTML name");
  for (char c : name) {
    if (Detail::IsSpace(c) || c == '\v' || c == '\0' || c == '"' || c == '\'' || c == '=' || c == '<' || c == '>' ||
        c == '/') {
      throw HtmlException("invalid HTML name \"" + std::string(name) + "\"");
    }
  }
}

// A dead node's entry stays in the table with a null node pointer, which is what Live tests. The
// document pointer is only compared with null, so a handle must not outlive its document.
HtmlNode::operator bool() const { return document_ != nullptr && document_->Live(index_) != nullptr; }

// A dead handle reports Raw just as a live raw node does; test the handle itself where the
// difference matters.
HtmlNodeType HtmlNode::NodeType() const {
  return *this ? document_->infos[index_].type : HtmlNodeType::Raw;
}

std::string HtmlNode::Name() const {
  if (!*this) return {};
  switch (document_->infos[index_].type) {
    case HtmlNodeType::Element:
    case HtmlNodeType::Declaration:
      return document_->Node(index_).name();
    case HtmlNodeType::Text:
      return "#text";
    case HtmlNodeType::Comment:
      return "#comment";
    case HtmlNodeType::Document:
      return "#document";
    case HtmlNodeType::Raw:
      return "#raw";
  }
  return {};
}

std::string HtmlNode::OriginalName() const {
  if (!*this || document_->infos[index_].type != HtmlNodeType::Element) return Name();
  return std::string(document_->SpelledName(index_));
}

// The hints below are where a node lies in a page parsed in one piece: a
// first child just after its parent, a node just after a previous sibling
// without children.

HtmlNode HtmlNode::ParentNode() const {
  if (!*this) return {};
  const pugi::xml_node parent = document_->Node(index_).parent();
  // The pool's root only holds unattached nodes, so a top-level one reports no parent. The tree's
  // root, entry 0, returns here too, before `index_ - 1` could wrap.
  if (!parent || document_->IsPoolRoot(parent)) return {};
  return document_->HandleOf(parent, index_ - 1);
}

std::vector<HtmlNode> HtmlNode::ChildNodes() const {
  std::vector<HtmlNode> result;
  if (!*this) return result;
  std::uint32_t hint = index_ + 1;
  for (pugi::xml_node c = document_->Node(index_).first_child(); c; c = c.next_sibling()) {
    result.push_back(document_->HandleOf(c, hint));
    hint = DocumentState::IndexOf(result.back()) + 1;
  }
  return result;
}

HtmlNode HtmlNode::FirstChild() const {
  if (!*this) return {};
  const HtmlNode child = document_->HandleOf(document_->Node(index_).first_child(), index_ + 1);
  if (child) document_->walked = child.index_;
  return child;
}

HtmlNode HtmlNode::LastChild() const {
  return *this ? document_->HandleOf(document_->Node(index_).last_child()) : HtmlNode();
}

// A node's next sibling follows its subtree: in a walk of the page in
// document order, that is just after the last node the walk went down to.
HtmlNode HtmlNode::NextSibling() const {
  if (!*this || !document_->HasSiblings(index_)) return {};
  const pugi::xml_node self = document_->Node(index_);
  const pugi::xml_node next = self.next_sibling();
  std::uint32_t hint = index_ + 1;
  // With children, the next sibling lies beyond the subtree, so the last walked node is the better
  // guess. In `<p><b></b></p><i></i>` with `p` at 5 and `b` at 6, FirstChild leaves `walked` at 6
  // and the hint becomes 7, which is `i`. A wrong hint costs a table lookup, not a wrong answer.
  if (self.first_child() || !document_->At(next, hint)) hint = document_->walked + 1;
  const HtmlNode sibling = document_->HandleOf(next, hint);
  if (sibling) document_->walked = sibling.index_;
  return sibling;
}

HtmlNode HtmlNode::PreviousSibling() const {
  if (!*this || !document_->HasSiblings(index_)) return {};
  return document_->HandleOf(document_->Node(index_).previous_sibling(), index_ - 1);
}

std::vector<HtmlNode> HtmlNode::SelectNodes(std::string_view xpath) const {
  std::vector<HtmlNode> result;
  if (!*this) return result;
  // The common `//name` forms from a node of the tree come from the element
  // index: the same nodes, without a walk of the whole tree.
  if (!document_->InPool(index_)) {
    // When SelectSimple answers false, `result` is still empty and the XPath engine can fill it.
    // Which tree node asks makes no difference, since `//name` starts from the root.
    if (const auto simple = Detail::ParseSimpleSelection(xpath); simple && document_->SelectSimple(*simple, result)) {
      return result;
    }
  }
  // pugixml takes a C string, and a view need not end in NUL.
  const std::string expression(xpath);
  try {
    const pugi::xpath_query query(expression.c_str());
    // An expression such as `count(//a)` compiles but gives a number, so it is refused before
    // evaluation.
    if (query.return_type() != pugi::xpath_type_node_set) {
      throw XPathException("XPath expression " + Quoted(expression) + " does not select nodes");
    }
    const pugi::xpath_node_set set = query.evaluate_node_set(document_->Node(index_));
    // An attribute stands for its element.
    std::vector<pugi::xml_node> nodes;
    nodes.reserve(set.size());
    // For an attribute hit, as from `//a/@href`, node() is null and parent() is the owning
    // element.
    for (const pugi::xpath_node& hit : set) nodes.push_back(hit.node() ? hit.node() : hit.parent());
    // A reverse set, as an ancestor axis can give, only needs turning round; the walk of the tree
    // is kept for sets in no known order.
    if (set.type() == pugi::xpath_node_set::type_sorted_reverse) {
      std::reverse(nodes.begin(), nodes.end());
    } else if (set.type() != pugi::xpath_node_set::type_sorted) {
      document_->SortByDocumentOrder(document_->Node(index_).root(), nodes);
    }
    // In document order an element and its attributes are adjacent, so
    // repeats are consecutive.
    result.reserve(nodes.size());
    for (const pugi::xml_node& node : nodes) {
      // From an unattached node, `/` or `..` can reach the pool's root, which must not get out as
      // a handle.
      if (document_->IsPoolRoot(node)) continue;
      const HtmlNode handle = document_->HandleOf(node);
      // `//a/@*` gives one hit for each attribute, so an element with three comes up three times
      // in a row and is kept once.
      if (!handle || (!result.empty() && result.back() == handle)) continue;
      result.push_back(handle);
    }
  } catch (const pugi::xpath_exception& e) {
    throw XPathException("invalid XPath expression " + Quoted(expression) + ": " + e.what());
  }
  return result;
}

// Runs the whole query and takes the first node in document order, so it costs as much as
// SelectNodes and throws the same exceptions.
HtmlNode HtmlNode::SelectSingleNode(std::string_view xpath) const {
  const std::vector<HtmlNode> nodes = SelectNodes(xpath);
  return nodes.empty() ? HtmlNode() : nodes.front();
}

std::vector<HtmlAttribute> HtmlNode::Attributes() const {
  std::vector<HtmlAttribute> result;
  if (!*this) return result;
  const NodeInfo& info = document_->infos[index_];
  if (info.type != HtmlNodeType::Element && info.type != HtmlNodeType::Declaration) return result;
  // Declarations take this path too, since SetAttributeValue refuses them and so starts no edit
  // record for them.
  if (!document_->Edited(index_)) return document_->SourceAttributes(index_);
  for (const EditedAttribute& a : document_->edits.at(index_).attributes) {
    if (a.attribute == nullptr) continue;
    result.push_back(HtmlAttribute{Detail::Lower(a.name), a.name, a.value});
  }
  return result;
}

bool HtmlNode::HasAttribute(std::string_view name) const {
  if (!*this) return false;
  const NodeInfo& info = document_->infos[index_];
  const std::string lower = Detail::Lower(name);
  if (document_->Edited(index_)) return FindEdited(document_->edits.at(index_), lower) != nullptr;
  if (info.type == HtmlNodeType::Element) return static_cast<bool>(document_->Node(index_).attribute(lower.c_str()));
  for (const HtmlAttribute& a : Attributes()) {
    if (a.Name == lower) return true;
  }
  return false;
}

// The fallback stands for a missing attribute or a dead handle; an attribute that is present with
// an empty value gives the empty string.
std::string HtmlNode::GetAttributeValue(std::string_view name, std::string_view fallback) const {
  if (!*this) return std::string(fallback);
  const NodeInfo& info = document_->infos[index_];
  const std::string lower = Detail::Lower(name);
  if (document_->Edited(index_)) {
    const EditedAttribute* a = FindEdited(document_->edits.at(index_), lower);
    return a != nullptr ? a->value : std::string(fallback);
  }
  // pugixml returns values as C strings, so one holding `a`, NUL, `b` would come back as `a`.
  // Elements flagged for this, and declarations, are read through Attributes() below.
  if (info.type == HtmlNodeType::Element && (info.flags & Detail::kNulValue) == 0) {
    const pugi::xml_attribute a = document_->Node(index_).attribute(lower.c_str());
    return a ? std::string(a.value()) : std::string(fallback);
  }
  for (const HtmlAttribute& a : Attributes()) {
    if (a.Name == lower) return a.Value;
  }
  return std::string(fallback);
}

void HtmlNode::SetAttributeValue(std::string_view name, std::string_view value) const {
  if (!*this) return;
  if (document_->infos[index_].type != HtmlNodeType::Element) {
    throw HtmlException("attributes can be set on elements only");
  }
  ValidateHtmlName(name);
  const std::string lower = Detail::Lower(name);
  // EditOf comes after the type and name checks, so a refused call leaves the start tag as it was.
  StartTagEdit& edit = document_->EditOf(index_);
  for (EditedAttribute& a : edit.attributes) {
    if (a.attribute == nullptr || LowerName(a) != lower) continue;
    a.value.assign(value);
    a.hasValue = true;
    a.changed = true;
    // The tree's attribute is set as well because XPath predicates read it, while the start tag is
    // written from the record.
    pugi::xml_attribute(a.attribute).set_value(value.data(), value.size());
    return;
  }
  pugi::xml_attribute added = document_->Node(index_).append_attribute(lower.c_str());
  added.set_value(value.data(), value.size());
  EditedAttribute a;
  a.attribute = added.internal_object();
  // `lead` is a view, so it needs text that lasts as long as the record; a string literal does.
  // The space parts the new attribute from what precedes it.
  a.lead = " ";
  a.name.assign(name);
  a.value.assign(value);
  a.hasValue = true;
  a.changed = true;
  edit.attributes.push_back(std::move(a));
}

bool HtmlNode::RemoveAttribute(std::string_view name) const {
  // Asking HasAttribute first keeps a miss from creating an edit record for a tag that does not
  // change.
  if (!*this || document_->infos[index_].type != HtmlNodeType::Element || !HasAttribute(name)) return false;
  const std::string lower = Detail::Lower(name);
  StartTagEdit& edit = document_->EditOf(index_);
  for (EditedAttribute& a : edit.attributes) {
    if (a.attribute == nullptr || LowerName(a) != lower) continue;
    document_->Node(index_).remove_attribute(pugi::xml_attribute(a.attribute));
    // remove_attribute frees the struct, so the pointer must be dropped at once; the null marks
    // the slot as removed for later searches.
    a.attribute = nullptr;
    return true;
  }
  return false;
}

std::string HtmlNode::InnerHtml() const {
  std::string out;
  if (!*this) return out;
  const NodeInfo& info = document_->infos[index_];
  if (IsLeaf(info.type)) return std::string(Bytes(info));
  document_->Write(index_, false, out);
  return out;
}

void HtmlNode::SetInnerHtml(std::string_view html) const {
  if (!*this) return;
  DocumentState& d = *document_;
  pugi::xml_node node = d.Node(index_);
  // The copy is made before the old children are killed, and the document keeps it because the new
  // nodes point into it.
  const std::string& text = d.Keep(std::string(html));
  if (!IsLeaf(d.infos[index_].type)) {
    d.KillChildren(node, index_);
    d.ParseInto(node, index_, text, ParseOptions::Default());
    return;
  }
  NodeInfo& info = d.infos[index_];
  // A leaf takes the text as it stands, so markup in it makes no child nodes. For text and
  // comments the tree's value is updated too, which keeps XPath in line with the entry.
  info.begin = text.data();
  info.length = static_cast<std::uint32_t>(text.size());
  if (info.type == HtmlNodeType::Text || info.type == HtmlNodeType::Comment) node.set_value(text.data(), text.size());
}

std::string HtmlNode::InnerText() const {
  std::string out;
  if (*this) document_->WriteText(index_, out);
  return out;
}

std::string HtmlNode::OuterHtml() const {
  std::string out;
  if (*this) document_->Write(index_, true, out);
  return out;
}

namespace {

// Shared by the insert methods. If the node and its new parent are both in the tree or both in the
// pool, the node is moved, keeps its index, and the same handle comes back. Otherwise it is
// deep-copied, because pugixml moves nodes only within one document: the result is the copy's
// handle, and the node passed in stays where it was. Callers must therefore go on with the
// returned handle.
HtmlNode Insert(DocumentState* d, std::uint32_t self, HtmlNode node, HtmlNode ref, Place place) {
  if (!node) return {};
  // An index means something only in its own document, so this comes before the node's index is
  // used.
  if (DocumentState::Of(node) != d) throw HtmlException("the node belongs to another document");
  pugi::xml_node parent = d->Node(self);
  const pugi::xml_node moving = d->Node(DocumentState::IndexOf(node));
  if (d->infos[DocumentState::IndexOf(node)].type == HtmlNodeType::Document) {
    throw HtmlException("a document node cannot be inserted");
  }
  pugi::xml_node at;
  if (place == Place::Before || place == Place::After) {
    if (!ref || DocumentState::Of(ref) != d || d->Node(DocumentState::IndexOf(ref)).parent() != parent) {
      throw HtmlException("the reference node is not a child of this node");
    }
    at = d->Node(DocumentState::IndexOf(ref));
    // pugixml refuses to move a node next to itself, which would end in the error below. The test
    // follows the child check, on which ReplaceChild relies.
    if (node == ref) return node;
  }
  if (d->InPool(DocumentState::IndexOf(node)) == d->InPool(self)) {
    pugi::xml_node moved;
    switch (place) {
      case Place::Append: moved = parent.append_move(moving); break;
      case Place::Prepend: moved = parent.prepend_move(moving); break;
      case Place::Before: moved = parent.insert_move_before(moving, at); break;
      case Place::After: moved = parent.insert_move_after(moving, at); break;
    }
    if (!moved) throw HtmlException("the node cannot be moved here (an ancestor, or a type this node cannot hold)");
    // The element lists cover the tree alone, so a move within the pool needs no report.
    if (!d->InPool(self)) d->TreeInserted(moved, DocumentState::IndexOf(node));
    return node;
  }
  // Copy may call this twice: a declaration that the parent refuses is tried again as a processing
  // instruction. A null node means the parent cannot hold the type.
  const std::uint32_t copy = d->Copy(DocumentState::IndexOf(node), true, [&](pugi::xml_node_type type) {
    pugi::xml_node parentCopy = parent;
    switch (place) {
      case Place::Append: return parentCopy.append_child(type);
      case Place::Prepend: return parentCopy.prepend_child(type);
      case Place::Before: return parentCopy.insert_child_before(type, at);
      case Place::After: return parentCopy.insert_child_after(type, at);
    }
    return pugi::xml_node();
  });
  if (copy == Detail::NodeIndex::kNone) throw HtmlException("this node cannot hold a node of that type");
  if (!d->InPool(self)) d->TreeInserted(d->Node(copy), copy);
  return d->Handle(copy);
}

}  // namespace

HtmlNode HtmlNode::AppendChild(HtmlNode node) const {
  return *this ? Insert(document_, index_, node, {}, Place::Append) : HtmlNode();
}

HtmlNode HtmlNode::PrependChild(HtmlNode node) const {
  return *this ? Insert(document_, index_, node, {}, Place::Prepend) : HtmlNode();
}

HtmlNode HtmlNode::InsertBefore(HtmlNode node, HtmlNode ref) const {
  return *this ? Insert(document_, index_, node, ref, Place::Before) : HtmlNode();
}

HtmlNode HtmlNode::InsertAfter(HtmlNode node, HtmlNode ref) const {
  return *this ? Insert(document_, index_, node, ref, Place::After) : HtmlNode();
}

HtmlNode HtmlNode::ReplaceChild(HtmlNode node, HtmlNode old) const {
  if (!*this) return {};
  // A node replaced by itself must not reach Kill below, which would delete the very node to be
  // kept.
  if (node == old) {
    InsertBefore(node, old);  // checks that `old` is a child
    return node;
  }
  const HtmlNode inserted = InsertBefore(node, old);
  // `old` marks the place, so it dies only after the insertion, and a refused insertion throws
  // while it is still there. A node moved from inside `old` has left it by now and survives.
  if (inserted && old) document_->Kill(document_->Node(old.index_), old.index_);
  return inserted;
}

void HtmlNode::Remove() const {
  if (!*this) return;
  const pugi::xml_node node = document_->Node(index_);
  // Kill does not accept the document, so removing it does nothing.
  if (node.type() == pugi::node_document) return;
  document_->Kill(node, index_);
}

HtmlNode HtmlNode::CloneNode(bool deep) const {
  if (!*this) return {};
  if (document_->infos[index_].type == HtmlNodeType::Document) throw HtmlException("a document node cannot be cloned");
  DocumentState* d = document_;
  // The clone goes to the pool even when its source is in the tree, so it starts without a parent.
  // Inserting it into the tree later makes a further copy.
  const std::uint32_t copy =
      d->Copy(index_, deep, [&](pugi::xml_node_type type) { return d->pool.append_child(type); });
  return d->Handle(copy);
}

}  // namespace Quon::Plenthor::Platform::Html
