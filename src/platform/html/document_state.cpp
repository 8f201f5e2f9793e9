/*
 * Holds a parsed HTML document as a pugixml tree plus one NodeInfo entry per node that points at
 * the node's source text, so that untouched markup is written back byte for byte. ParseInto turns
 * text into nodes and entries; Find leads from a node to its entry, and a node's index in infos is
 * its identity. The first change to a start tag goes through EditOf, which splits it into pieces
 * that WriteStart joins again. Name lists in `elements` serve simple selections and are refilled
 * when stale. Kill clears an entry's node pointer but leaves the entry, so other indices stay
 * valid.
 */
#include "document_state.hpp"

#include <cstring>
#include <utility>

#include "quon/platform/html/html_exception.hpp"
#include "tag_scanner.hpp"
#include "tree_builder.hpp"

namespace Quon::Plenthor::Platform::Html {

using Detail::EditedAttribute;
using Detail::NodeInfo;
using Detail::StartTagEdit;

namespace {

// A changed value keeps its quote (`"` when it had none); a value holding
// that quote takes the other one, or `"` with `&quot;` when it holds both.
void AppendQuoted(std::string& out, std::string_view value, char quote) {
  // With `"` as the quote, a value holding only `"` is written in single quotes. One holding both
  // `"` and `'` is written in double quotes, each inner `"` becoming `&quot;`.
  if (quote == 0) quote = '"';
  if (value.find(quote) != std::string_view::npos) {
    const char other = quote == '"' ? '\'' : '"';
    if (value.find(other) == std::string_view::npos) {
      quote = other;
    } else {
      out.push_back('"');
      for (char c : value) {
        if (c == '"') {
          out += "&quot;";
        } else {
          out.push_back(c);
        }
      }
      out.push_back('"');
      return;
    }
  }
  out.push_back(quote);
  out.append(value);
  out.push_back(quote);
}

// Calls `visit` on `top` and every node below it in document order, without
// recursion.
template <class Visit>
void ForSubtree(pugi::xml_node top, Visit&& visit) {
  pugi::xml_node cur = top;
  for (;;) {
    // The links of `cur` are read after the visit, so `visit` must not remove the node.
    visit(cur);
    if (pugi::xml_node child = cur.first_child()) {
      cur = child;
      continue;
    }
    while (cur != top && !cur.next_sibling()) cur = cur.parent();
    // The climb stops at `top` before its next sibling is looked at, so nothing outside the
    // subtree is visited.
    if (cur == top) return;
    cur = cur.next_sibling();
  }
}

// The name starts behind "<", or behind "</" for an element that was made from an end tag.
const char* NameStart(const NodeInfo& info) {
  return info.begin + ((info.flags & Detail::kFromEndTag) != 0 ? 2 : 1);
}

}  // namespace

// Both roots are registered before anything is parsed, the tree's first, because other methods
// address them by the fixed indices kTreeRoot and kPoolRoot.
DocumentState::DocumentState(ParseOptions flags) : options(std::move(flags)) {
  NodeInfo root;
  root.type = HtmlNodeType::Document;
  Register(tree.internal_object(), root);
  NodeInfo poolRoot;
  poolRoot.type = HtmlNodeType::Document;
  poolRoot.flags = Detail::kInPool;
  Register(pool.internal_object(), poolRoot);
}

// Takes the text over into `buffers`; callers go on with the returned reference, since their own
// string has been moved from.
const std::string& DocumentState::Keep(std::string text) {
  if (text.size() >= UINT32_MAX) throw HtmlException("HTML text of 4 GiB or more");
  buffers.push_back(std::move(text));
  return buffers.back();
}

// Appends the entry and returns its position. The lookup index is not touched here; Find adds new
// entries when it is next called.
std::uint32_t DocumentState::Register(pugi::xml_node_struct* node, const NodeInfo& info) {
  const auto i = static_cast<std::uint32_t>(infos.size());
  infos.push_back(info);
  infos.back().node = node;
  return i;
}

// Brings the index up to date before looking up: entries from indexed_ on have not been inserted
// yet, whether Register or a parse added them. The call therefore changes index_ and indexed_
// although it is const.
std::uint32_t DocumentState::Find(const pugi::xml_node_struct* key) const {
  if (key == nullptr) return Detail::NodeIndex::kNone;
  if (indexed_ < infos.size()) {
    index_.Reserve(index_.Size() + (infos.size() - indexed_));
    for (; indexed_ < infos.size(); ++indexed_) {
      // A node killed before it was indexed has a null pointer here and is passed over.
      if (infos[indexed_].node != nullptr) index_.Insert(infos[indexed_].node, static_cast<std::uint32_t>(indexed_));
    }
  }
  return index_.Find(key);
}

HtmlNode DocumentState::HandleOf(pugi::xml_node node, std::uint32_t hint) {
  const std::uint32_t i = IndexOf(node, hint);
  return i == Detail::NodeIndex::kNone ? HtmlNode() : Handle(i);
}

bool DocumentState::HasSiblings(std::uint32_t i) const {
  // Every node of the tree below its root has a parent; only an unattached
  // node can stand at the top of the pool.
  if (i == kTreeRoot || i == kPoolRoot) return false;
  return !InPool(i) || !IsPoolRoot(Node(i).parent());
}

std::vector<std::uint32_t> DocumentState::ParseInto(pugi::xml_node parent, std::uint32_t parentIndex, std::string_view text,
                                                    const ParseOptions& flags) {
  const bool inPool = (infos[parentIndex].flags & Detail::kInPool) != 0;
  const std::size_t base = infos.size() - 1;  // infos[base + k] describes node k of the parse
  // BuildTree appends the entries with their source positions; the loop below creates the tree
  // nodes and fills in each entry's node pointer.
  const Detail::BuiltTree built = Detail::BuildTree(text, flags, infos);
  const std::size_t count = built.nodes.size();
  const bool atTop = parent.type() == pugi::node_document;
  // Nodes parsed into the tree's root follow everything in the document, so
  // they go to the end of their name lists; anywhere else in the tree they
  // make their names' lists stale.
  const bool atEnd = !inPool && atTop;
  // Names are interned once per parse, when the first element of that name turns up. `named`
  // records that this was done, separately from the id it gave.
  std::vector<std::uint16_t> nameIds(built.names.size(), Detail::ElementIndex::kNoName);
  std::vector<bool> named(built.names.size(), false);
  std::vector<std::uint32_t> tops;
  std::string name;
  // Node 0 stands for `parent`, which already exists, so the loop starts at 1.
  for (std::size_t k = 1; k < count; ++k) {
    const Detail::BuiltNode& b = built.nodes[k];
    NodeInfo& info = infos[base + k];
    // A child finds its parent through the entry filled in earlier in this loop, so parents must
    // come before their children in built.nodes.
    pugi::xml_node up = b.parent == 0 ? parent : pugi::xml_node(infos[base + b.parent].node);
    if (inPool) info.flags |= Detail::kInPool;
    pugi::xml_node node;
    const char* end = info.begin + info.length;
    switch (info.type) {
      case HtmlNodeType::Element: {
        node = up.append_child(built.names[b.name].c_str());
        if (!named[b.name]) {
          named[b.name] = true;
          // The tree holds the name up to a NUL, and XPath compares that.
          nameIds[b.name] = elements.Intern(std::string_view(built.names[b.name].c_str()));
        }
        info.name = nameIds[b.name];
        // A list must stay in document order. Appending keeps that order only for nodes behind
        // everything else; other insertions into the tree mark the list for a refill. Nodes in the
        // pool are not listed.
        if (atEnd) {
          elements.Append(info.name, static_cast<std::uint32_t>(base + k));
        } else if (!inPool) {
          elements.MarkStale(info.name);
        }
        // An element made from an end tag gets no attributes.
        if ((info.flags & Detail::kFromEndTag) != 0) break;
        Detail::ScanAttributes(Detail::ScanName(info.begin + 1, end, false), end, false,
                               [&](const Detail::TagAttribute& a) {
                                 name.clear();
                                 Detail::AppendLower(name, {a.name, a.nameLength});
                                 pugi::xml_attribute attribute = node.append_attribute(name.c_str());
                                 if (a.value == nullptr) return;
                                 attribute.set_value(a.value, a.valueLength);
                                 // pugixml values end at the first NUL, so the tree holds such a
                                 // value cut short; the flag marks the element.
                                 if (std::memchr(a.value, 0, a.valueLength) != nullptr) info.flags |= Detail::kNulValue;
                               });
        break;
      }
      case HtmlNodeType::Text:
        node = up.append_child(pugi::node_pcdata);
        node.set_value(info.begin, info.length);
        break;
      case HtmlNodeType::Comment: {
        // "<!--a-->" gives the value "a", and "<!x>" gives "x". Requiring 3 characters behind the
        // opening keeps its dashes from being counted as part of "-->".
        const bool dashes = info.length >= 4 && info.begin[2] == '-' && info.begin[3] == '-';
        const char* from = info.begin + (dashes ? 4 : 2);
        const char* to = end;
        if (dashes && to - from >= 3 && std::memcmp(to - 3, "-->", 3) == 0) {
          to -= 3;
        } else if (!dashes && to > from && to[-1] == '>') {
          --to;
        }
        node = up.append_child(pugi::node_comment);
        node.set_value(from, static_cast<std::size_t>(to - from));
        break;
      }
      case HtmlNodeType::Declaration: {
        const std::string& target = built.names[b.name];
        const char* targetEnd = Detail::ScanName(info.begin + 2, end, true);
        // pugixml takes a declaration node only directly below a document node; elsewhere, and for
        // other targets, a processing instruction is made.
        if (atTop && b.parent == 0 && target == "xml") {
          node = up.append_child(pugi::node_declaration);
          node.set_name(target.c_str());
          Detail::ScanAttributes(targetEnd, end, true, [&](const Detail::TagAttribute& a) {
            name.clear();
            Detail::AppendLower(name, {a.name, a.nameLength});
            pugi::xml_attribute attribute = node.append_attribute(name.c_str());
            if (a.value != nullptr) attribute.set_value(a.value, a.valueLength);
          });
        } else {
          node = up.append_child(pugi::node_pi);
          node.set_name(target.c_str());
          const char* to = end;
          // Cuts a closing "?>" or ">" but never goes in front of the target's end: "<?a b?>" has
          // the value " b", and "<?a>" an empty one.
          if (to > targetEnd && to[-1] == '>') --to;
          if (to > targetEnd && to[-1] == '?') --to;
          node.set_value(targetEnd, static_cast<std::size_t>(to - targetEnd));
        }
        break;
      }
      case HtmlNodeType::Raw:
      case HtmlNodeType::Document:
        // An empty placeholder that gives the entry a position in the tree. For Raw, the text to
        // write stays in the entry's source range.
        node = up.append_child(pugi::node_pi);
        break;
    }
    info.node = node.internal_object();
    if (b.parent == 0) tops.push_back(static_cast<std::uint32_t>(base + k));
  }
  return tops;
}

// Inserted nodes may stand before elements already listed, so the lists of all element names in
// the subtree are marked stale. The next SelectSimple for a stale name refills them.
void DocumentState::TreeInserted(pugi::xml_node top, std::uint32_t i) {
  Walk(top, i, [&](pugi::xml_node, std::uint32_t i) {
    const NodeInfo& info = infos[i];
    if (info.type == HtmlNodeType::Element) elements.MarkStale(info.name);
  });
}

// Answers a selection by element name, with an optional attribute test, from the name lists. A
// result of false means that the lists cannot answer it, and `out` is then unchanged.
bool DocumentState::SelectSimple(const Detail::SimpleSelection& selection, std::vector<HtmlNode>& out) {
  const std::uint16_t id = elements.Find(selection.name);
  if (id == Detail::ElementIndex::kNoName) return !elements.Overflowed();  // no element of that name
  if (elements.IsStale(id)) {
    // One walk in document order refills all lists reported stale, not just the requested one, so
    // several changed names cost a single pass.
    const std::vector<bool> refill = elements.TakeStale();
    Walk(tree, kTreeRoot, [&](pugi::xml_node, std::uint32_t i) {
      const NodeInfo& info = infos[i];
      if (info.type == HtmlNodeType::Element && info.name != Detail::ElementIndex::kNoName && refill[info.name]) {
        elements.Append(info.name, i);
      }
    });
  }
  std::vector<std::uint32_t>& nodes = elements.Nodes(id);
  // Removed nodes leave the list here.
  std::size_t kept = 0;
  for (const std::uint32_t i : nodes) {
    if (infos[i].node == nullptr) continue;
    // Kept before the attribute test, because a node that fails the test still belongs to the
    // name. With entries 4, 9 and 12 where 9 is dead, the list becomes 4, 12; `kept` never passes
    // the read position.
    nodes[kept++] = i;
    if (!selection.attribute.empty()) {
      // The first attribute of the name decides, as in the XPath engine
      // (which compares `[@a='v']` that way), its value read up to a NUL.
      pugi::xml_attribute a = Node(i).first_attribute();
      while (a && selection.attribute != a.name()) a = a.next_attribute();
      if (!a || (selection.value && *selection.value != a.value())) continue;
    }
    out.push_back(Handle(i));
  }
  nodes.resize(kept);
  return true;
}

// Copies an unedited node from its source range. An edited tag is joined from the head, the
// attributes in order and the tail; the document root has no text of its own.
void DocumentState::WriteStart(std::uint32_t i, std::string& out) {
  const NodeInfo& info = infos[i];
  if (info.type == HtmlNodeType::Document) return;
  if ((info.flags & Detail::kEdited) == 0) {
    out.append(info.begin, info.length);
    return;
  }
  const StartTagEdit& edit = edits.at(i);
  out += edit.head;
  for (const EditedAttribute& a : edit.attributes) {
    // An attribute entry with a null pointer is left out together with the text that led up to it.
    if (a.attribute == nullptr) continue;
    // An unchanged attribute keeps its spelling, spacing and quotes, even when others in the same
    // tag have changed.
    if (!a.changed) {
      out += a.source;
      continue;
    }
    out += a.lead;
    out += a.name;
    if (!a.hasValue) continue;
    out.push_back('=');
    AppendQuoted(out, a.value, a.quote);
  }
  out += edit.tail;
}

// Writes the end tag found in the source, if there was one. A parsed element without one stays
// without; only created elements get a tag made up, unless they are childless and their name has
// the Empty flag.
void DocumentState::WriteEnd(std::uint32_t i, bool childless, std::string& out) {
  const NodeInfo& info = infos[i];
  if (info.type != HtmlNodeType::Element) return;
  if (info.endLength != 0) {
    out.append(info.begin + info.endOffset, info.endLength);
  } else if ((info.flags & Detail::kCreated) != 0) {
    const std::string& name = edits.at(i).name;
    if (childless && HasFlag(options.Flags(name), ElementFlag::Empty)) return;
    out += "</";
    out += name;
    out.push_back('>');
  }
}

// Writes the subtree without recursion, so deep nesting does not use up the call stack. `open`
// holds the ancestors of `cur` below `top`, whose end tags are still due.
void DocumentState::Write(std::uint32_t i, bool withSelf, std::string& out) {
  const pugi::xml_node top = Node(i);
  if (withSelf) WriteStart(i, out);
  std::vector<std::uint32_t> open;  // the entries of the elements being written, below `top`
  pugi::xml_node cur = top.first_child();
  std::uint32_t last = i;
  while (cur) {
    // Entries of one parse follow each other in document order, so the entry after the last one is
    // passed as the likely match.
    const std::uint32_t ci = IndexOf(cur, last + 1);
    last = ci;
    WriteStart(ci, out);
    if (pugi::xml_node child = cur.first_child()) {
      open.push_back(ci);
      cur = child;
      continue;
    }
    WriteEnd(ci, true, out);
    while (!cur.next_sibling()) {
      cur = cur.parent();
      if (cur == top) break;
      // For "<b>x</b><i></i>" below `top`, the climb from "x" writes "</b>" and pops it before
      // going on to "<i>". `top` is never in `open`; its end tag is written after the loop.
      WriteEnd(open.back(), false, out);
      open.pop_back();
    }
    if (cur == top) break;
    cur = cur.next_sibling();
  }
  if (withSelf) WriteEnd(i, !top.first_child(), out);
}

// Joins the source text of the text and comment nodes below entry i, itself included. Character
// references stay as written, and comments keep their delimiters.
void DocumentState::WriteText(std::uint32_t i, std::string& out) {
  Walk(Node(i), i, [&](pugi::xml_node, std::uint32_t n) {
    const NodeInfo& info = infos[n];
    if (info.type == HtmlNodeType::Text || info.type == HtmlNodeType::Comment) out.append(info.begin, info.length);
  });
}

// Collects the nodes in a set, then walks from `root` and puts back those it meets. Duplicates
// collapse and nodes outside `root` drop out: {c, a, c} becomes {a, c} when a comes first.
void DocumentState::SortByDocumentOrder(pugi::xml_node root, std::vector<pugi::xml_node>& nodes) const {
  Detail::NodeIndex wanted;
  wanted.Reserve(nodes.size());
  for (const pugi::xml_node& node : nodes) {
    if (wanted.Find(node.internal_object()) == Detail::NodeIndex::kNone) wanted.Insert(node.internal_object(), 0);
  }
  nodes.clear();
  ForSubtree(root, [&](pugi::xml_node node) {
    // Once all wanted nodes are found, the size test spares the lookup for the rest of the walk.
    if (nodes.size() < wanted.Size() && wanted.Find(node.internal_object()) != Detail::NodeIndex::kNone) {
      nodes.push_back(node);
    }
  });
}

// Splits a start tag into editable pieces on the first call and returns the same pieces
// afterwards. "<p class=a>" becomes the head "<p", one attribute " class=a" and the tail ">".
StartTagEdit& DocumentState::EditOf(std::uint32_t i) {
  NodeInfo& info = infos[i];
  if ((info.flags & Detail::kEdited) != 0) return edits.at(i);
  StartTagEdit edit;
  const char* end = info.begin + info.length;
  const char* nameStart = NameStart(info);
  const char* nameEnd = Detail::ScanName(nameStart, end, false);
  edit.head.assign(info.begin, nameEnd);
  edit.name.assign(nameStart, nameEnd);
  if ((info.flags & Detail::kFromEndTag) != 0) {
    edit.tail.assign(nameEnd, end);
  } else {
    // The scan meets the written attributes in the order in which ParseInto added them, so `next`
    // moves along in step. The first call must therefore come before any attribute of the node is
    // added or removed in the tree.
    pugi::xml_attribute next = Node(i).first_attribute();
    std::size_t count = 0;
    for (pugi::xml_attribute a = next; a; a = a.next_attribute()) ++count;
    edit.attributes.reserve(count + 1);  // room for one added attribute
    const Detail::TagEnd tag = Detail::ScanAttributes(nameEnd, end, false, [&](const Detail::TagAttribute& a) {
      EditedAttribute e;
      e.attribute = next.internal_object();
      next = next.next_attribute();
      e.source = std::string_view(a.lead, static_cast<std::size_t>(a.end - a.lead));
      e.lead = std::string_view(a.lead, static_cast<std::size_t>(a.name - a.lead));
      e.name.assign(a.name, a.nameLength);
      e.hasValue = a.value != nullptr;
      if (e.hasValue) e.value.assign(a.value, a.valueLength);
      e.quote = a.quote;
      edit.attributes.push_back(std::move(e));
    });
    edit.tail.assign(tag.attributesEnd, end);
  }
  // The flag and the entry in `edits` belong together: other methods call edits.at(i) whenever the
  // flag is set.
  info.flags |= Detail::kEdited;
  return edits[i] = std::move(edit);
}

// Reads the attributes from the source text, which keeps the written letter case and values
// holding a NUL. Pieces in `edits` are not consulted.
std::vector<HtmlAttribute> DocumentState::SourceAttributes(std::uint32_t i) const {
  std::vector<HtmlAttribute> result;
  const NodeInfo& info = infos[i];
  if ((info.flags & Detail::kFromEndTag) != 0) return result;
  const char* end = info.begin + info.length;
  const bool declaration = info.type == HtmlNodeType::Declaration;
  const char* nameEnd = Detail::ScanName(info.begin + (declaration ? 2 : 1), end, declaration);
  std::size_t count = 0;  // the tree holds one attribute for each written (a `<?…?>` of the tree none)
  for (pugi::xml_attribute a = Node(i).first_attribute(); a; a = a.next_attribute()) ++count;
  result.reserve(count);
  Detail::ScanAttributes(nameEnd, end, declaration, [&](const Detail::TagAttribute& a) {
    HtmlAttribute attribute;
    attribute.OriginalName.assign(a.name, a.nameLength);
    attribute.Name = Detail::Lower(attribute.OriginalName);
    if (a.value != nullptr) attribute.Value.assign(a.value, a.valueLength);
    result.push_back(std::move(attribute));
  });
  return result;
}

// The element name in its written letter case. The view points into the edit or the source text
// and is valid only as long as that is.
std::string_view DocumentState::SpelledName(std::uint32_t i) const {
  const NodeInfo& info = infos[i];
  if ((info.flags & Detail::kEdited) != 0) return edits.at(i).name;
  const char* end = info.begin + info.length;
  const char* nameStart = NameStart(info);
  return {nameStart, static_cast<std::size_t>(Detail::ScanName(nameStart, end, false) - nameStart)};
}

// Removes `top` and everything below it. All entries are marked dead first, while the nodes and
// their links still exist. `top` needs a parent, so it cannot be one of the two roots.
void DocumentState::Kill(pugi::xml_node top, std::uint32_t topIndex) {
  const auto markDead = [&](pugi::xml_node node, std::uint32_t i) {
    if (i == Detail::NodeIndex::kNone) return;
    NodeInfo& info = infos[i];
    info.node = nullptr;
    if ((info.flags & Detail::kEdited) != 0) edits.erase(i);
    // pugixml may give a freed node's address to a new node, which a remaining index entry would
    // then lead to the dead one. Entries from indexed_ on are not in the index yet.
    if (i < indexed_) index_.Erase(node.internal_object());
  };
  Walk(top, topIndex, markDead);
  // The tree frees a node's subtree recursively: take it apart from the
  // leaves up so that no call goes deeper than one level.
  pugi::xml_node cur = top;
  for (;;) {
    while (pugi::xml_node child = cur.first_child()) cur = child;
    if (cur == top) break;
    pugi::xml_node up = cur.parent();
    up.remove_child(cur);
    cur = up;
  }
  top.parent().remove_child(top);
}

void DocumentState::KillChildren(pugi::xml_node node, std::uint32_t i) {
  std::uint32_t hint = i + 1;  // the first child, as parsed
  while (pugi::xml_node child = node.first_child()) {
    Kill(child, IndexOf(child, hint));
    // Only the first child's entry can be guessed from the parent's; the later ones are looked up.
    hint = Detail::NodeIndex::kNone;
  }
}

// Copies one node without its children; the caller has already created `copy`. The new entry
// points at the same source text as the old one, so an unedited copy is written identically.
std::uint32_t DocumentState::CopyOne(std::uint32_t source, pugi::xml_node copy, bool inPool) {
  const pugi::xml_node from = Node(source);
  copy.set_name(from.name());
  copy.set_value(from.value());
  for (pugi::xml_attribute a = from.first_attribute(); a; a = a.next_attribute()) {
    copy.append_attribute(a.name()).set_value(a.value());
  }
  NodeInfo info = infos[source];
  // Only the pool flag is set anew, from where the copy stands; the other flags carry over.
  info.flags = static_cast<std::uint8_t>((info.flags & ~Detail::kInPool) | (inPool ? Detail::kInPool : 0));
  if ((info.flags & Detail::kEdited) == 0) return Register(copy.internal_object(), info);
  StartTagEdit edit = edits.at(source);
  // Point the edited attributes at the copy's own, matched by position.
  pugi::xml_attribute mine = copy.first_attribute();
  for (pugi::xml_attribute theirs = from.first_attribute(); theirs; theirs = theirs.next_attribute()) {
    for (EditedAttribute& e : edit.attributes) {
      if (e.attribute == theirs.internal_object()) e.attribute = mine.internal_object();
    }
    mine = mine.next_attribute();
  }
  // The copied edit is stored under the new entry's index, so later changes to one node do not
  // reach the other.
  const std::uint32_t i = Register(copy.internal_object(), info);
  edits.emplace(i, std::move(edit));
  return i;
}

}  // namespace Quon::Plenthor::Platform::Html
