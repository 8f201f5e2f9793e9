/*
 * Turns HTML text into index-linked nodes in one forward pass. Run cuts the input into text runs
 * and markup, and Markup hands each piece of markup to a handler that returns the position just
 * after what it consumed. Every new node goes through AppendTo, which grows the node array and the
 * caller's NodeInfo array in step. The stack of open elements decides the parent of new nodes,
 * while per-name lists of stack positions let an end tag find its element without searching the
 * stack. Malformed nesting is no error: unmatched end tags become nodes of their own or close an
 * earlier childless element.
 */
#include "tree_builder.hpp"

#include <algorithm>
#include <cstring>

#include "tag_scanner.hpp"

namespace Quon::Plenthor::Platform::Html::Detail {
namespace {

class Builder {
 public:
  Builder(std::string_view text, const ParseOptions& options, std::vector<NodeInfo>& infos)
      : begin_(text.data()),
        end_(text.data() + text.size()),
        options_(options),
        infos_(infos),
        base_(infos.size() - 1) {
    tree_.nodes.reserve(text.size() / 24 + 4);
    const std::size_t wanted = infos_.size() + text.size() / 24 + 4;
    // infos_ may already hold entries, and reserving exactly what is wanted on each call could
    // copy them all each time. At least doubling keeps growth geometric.
    if (infos_.capacity() < wanted) infos_.reserve(std::max(wanted, infos_.capacity() * 2));
    BuiltNode root;
    // The root counts as open so that CloseEmpty accepts candidates at the top level.
    root.open = 1;
    tree_.nodes.push_back(root);
    // The bottom entry stands for the root and is not listed in openByName_, so it must not reach
    // Pop. Listed depths start at 1, which keeps EndTag above it.
    stack_.push_back(Open{0, 0});
  }

  BuiltTree Run() {
    const char* p = begin_;
    while (p < end_) {
      if (*p == '<' && StartsMarkup(p)) {
        p = Markup(p);
        continue;
      }
      // The byte at p is already known to be text, so the search starts one further on. A `<` that
      // starts no markup stays in the run: `a < b<i>` gives the single text node `a < b`.
      const char* q = p + 1;
      for (;;) {
        q = static_cast<const char*>(std::memchr(q, '<', static_cast<std::size_t>(end_ - q)));
        if (q == nullptr) {
          q = end_;
          break;
        }
        if (StartsMarkup(q)) break;
        ++q;
      }
      Append(HtmlNodeType::Text, p, q);
      p = q;
    }
    // Elements still open here simply get no end tag recorded. The move leaves the builder empty,
    // so a Builder runs once.
    return std::move(tree_);
  }

 private:
  struct Open {
    std::uint32_t node;
    std::uint32_t name;
  };

  // A letter must follow `<` or `</`, so `<3` and `</3` are text. The length checks come first
  // because p may be the last byte of the input.
  bool StartsMarkup(const char* p) const {
    if (end_ - p < 2) return false;
    const char c = p[1];
    if (IsAsciiAlpha(c) || c == '!' || c == '?') return true;
    return c == '/' && end_ - p >= 3 && IsAsciiAlpha(p[2]);
  }

  const char* Find(const char* from, char c) const {
    const auto* hit = static_cast<const char*>(std::memchr(from, c, static_cast<std::size_t>(end_ - from)));
    return hit != nullptr ? hit + 1 : end_;
  }

  // Just after the first `-->` from `from`, or the end of input. (Not
  // memmem: sanitizer builds check its whole haystack on every call.)
  const char* CommentEnd(const char* from) const {
    for (const char* q = from;;) {
      q = static_cast<const char*>(std::memchr(q, '-', static_cast<std::size_t>(end_ - q)));
      // Fewer than three bytes cannot hold `-->`. Stepping one dash at a time below is what finds
      // the end in `--->`.
      if (q == nullptr || end_ - q < 3) return end_;
      if (q[1] == '-' && q[2] == '>') return q + 3;
      ++q;
    }
  }

  // The id of the name, lower-case. Names are few and repeat on every tag:
  // an open-addressed table of (hash, id) found by the hash computed while
  // the name is lowered.
  std::uint32_t Intern(const char* name, const char* nameEnd) {
    // A new name gets the next id, and names, flags_, openByName_ and candidates_ each grow by one
    // entry, so that one id indexes them all.
    lower_.clear();
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (const char* c = name; c < nameEnd; ++c) {
      const char lower = AsciiLower(*c);
      lower_.push_back(lower);
      hash = (hash ^ static_cast<unsigned char>(lower)) * 16777619u;
    }
    std::size_t slot = hash & (slots_.size() - 1);
    // The size is a power of two, so the mask wraps the probe, and the table always keeps empty
    // slots, so the loop ends. The names are compared as well because different names can share a
    // hash.
    for (; slots_[slot].id != kNoNode; slot = (slot + 1) & (slots_.size() - 1)) {
      if (slots_[slot].hash == hash && tree_.names[slots_[slot].id] == lower_) return slots_[slot].id;
    }
    const auto id = static_cast<std::uint32_t>(tree_.names.size());
    tree_.names.push_back(lower_);
    slots_[slot] = Slot{hash, id};
    flags_.push_back(options_.Flags(lower_));
    openByName_.emplace_back();
    candidates_.emplace_back();
    // With 64 slots the 33rd name makes 66 > 64 and doubles the table to 128.
    if (tree_.names.size() * 2 > slots_.size()) GrowSlots();
    return id;
  }

  void GrowSlots() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.size() * 2, Slot{});
    // Entries are distinct already, so the stored hash is enough to place them again without
    // comparing names.
    for (const Slot& entry : old) {
      if (entry.id == kNoNode) continue;
      std::size_t slot = entry.hash & (slots_.size() - 1);
      while (slots_[slot].id != kNoNode) slot = (slot + 1) & (slots_.size() - 1);
      slots_[slot] = entry;
    }
  }

  std::uint32_t Append(HtmlNodeType type, const char* from, const char* to) {
    return AppendTo(stack_.back().node, type, from, to);
  }

  // Valid for n >= 1, as the root has no NodeInfo. If infos_ was empty at construction, base_
  // wrapped to the largest size_t and the addition wraps back, putting node 1 at index 0. The
  // reference lasts until the next append.
  NodeInfo& Info(std::uint32_t n) { return infos_[base_ + n]; }

  std::uint32_t AppendTo(std::uint32_t parent, HtmlNodeType type, const char* from, const char* to) {
    const auto n = static_cast<std::uint32_t>(tree_.nodes.size());
    BuiltNode node;
    node.parent = parent;
    tree_.nodes.push_back(node);
    NodeInfo info;
    info.begin = from;
    info.length = static_cast<std::uint32_t>(to - from);
    info.type = type;
    infos_.push_back(info);
    // Taken only after the push, which may move the nodes. Linking through the last child makes an
    // append constant time.
    BuiltNode& up = tree_.nodes[parent];
    if (up.lastChild != kNoNode) tree_.nodes[up.lastChild].next = n;
    up.lastChild = n;
    return n;
  }

  void SetEnd(std::uint32_t n, const char* from, const char* to) {
    NodeInfo& info = Info(n);
    info.endOffset = static_cast<std::uint32_t>(from - info.begin);
    info.endLength = static_cast<std::uint32_t>(to - from);
  }

  // The top of the stack is also the last entry of its name's list, since both are pushed
  // together. Elements popped because an outer one ended get no end tag.
  void Pop() {
    const Open top = stack_.back();
    openByName_[top.name].pop_back();
    tree_.nodes[top.node].open = 0;
    stack_.pop_back();
  }

  const char* Markup(const char* p) {
    switch (p[1]) {
      case '/':
        return EndTag(p);
      case '!': {
        const char* end;
        if (end_ - p >= 4 && p[2] == '-' && p[3] == '-') {
          // The search starts after the opening dashes, so `<!-->` does not close itself and runs
          // on to a later `-->`.
          end = CommentEnd(p + 4);
        } else {
          end = Find(p + 2, '>');
        }
        Append(HtmlNodeType::Comment, p, end);
        return end;
      }
      case '?': {
        const char* end = Find(p + 2, '>');
        const std::uint32_t n = Append(HtmlNodeType::Declaration, p, end);
        tree_.nodes[n].name = Intern(p + 2, ScanName(p + 2, end, true));
        return end;
      }
      default:
        return StartTag(p);
    }
  }

  const char* StartTag(const char* p) {
    const char* nameEnd = ScanName(p + 1, end_, false);
    // The attributes are scanned only to find the real end of the tag: the `>` inside `<a
    // title="x>y">` must not end it.
    const TagEnd tag = ScanAttributes(nameEnd, end_, false, [](const TagAttribute&) {});
    const std::uint32_t id = Intern(p + 1, nameEnd);
    const std::uint32_t n = Append(HtmlNodeType::Element, p, tag.end);
    tree_.nodes[n].name = id;
    const ElementFlag flags = flags_[id];
    if (HasFlag(flags, ElementFlag::Closed)) candidates_[id].push_back(n);
    // These never reach the stack, so what follows becomes a sibling, which CloseEmpty may later
    // move inside.
    if (tag.selfClosed || HasFlag(flags, ElementFlag::Empty)) return tag.end;
    if (HasFlag(flags, ElementFlag::CData)) return RawContent(n, id, tag.end);
    stack_.push_back(Open{n, id});
    openByName_[id].push_back(static_cast<std::uint32_t>(stack_.size() - 1));
    tree_.nodes[n].open = 1;
    return tag.end;
  }

  // Script and style: everything up to `</name` plus white space, `/` or `>`.
  const char* RawContent(std::uint32_t n, std::uint32_t id, const char* from) {
    const std::string& name = tree_.names[id];
    // `</`, the name and one byte after it, 9 for `script`. This keeps the read of that byte in
    // bounds, and the byte is what tells `</script>` from `</scripts>`.
    const std::size_t need = 2 + name.size() + 1;
    const char* c = from;
    for (;;) {
      c = static_cast<const char*>(std::memchr(c, '<', static_cast<std::size_t>(end_ - c)));
      if (c == nullptr) break;
      if (static_cast<std::size_t>(end_ - c) >= need && c[1] == '/') {
        bool same = true;
        for (std::size_t k = 0; k < name.size() && same; ++k) same = AsciiLower(c[2 + k]) == name[k];
        const char after = c[2 + name.size()];
        if (same && (IsSpace(after) || after == '/' || after == '>')) break;
      }
      ++c;
    }
    const char* contentEnd = c != nullptr ? c : end_;
    // The element was never pushed on the stack, so its text is attached to it by index. Empty
    // content makes no node.
    if (contentEnd > from) AppendTo(n, HtmlNodeType::Text, from, contentEnd);
    if (c == nullptr) return end_;
    const char* end = Find(c, '>');
    SetEnd(n, c, end);
    return end;
  }

  const char* EndTag(const char* p) {
    const char* nameEnd = ScanName(p + 2, end_, false);
    const char* end = Find(nameEnd, '>');
    const std::uint32_t id = Intern(p + 2, nameEnd);
    // The innermost open element of the name is closed along with everything opened inside it. In
    // `<b><i>x</b>` the depth of b is 1, so i is popped first and only b records the end tag.
    if (!openByName_[id].empty()) {
      const std::uint32_t depth = openByName_[id].back();
      while (stack_.size() - 1 > depth) Pop();
      SetEnd(stack_.back().node, p, end);
      Pop();
      return end;
    }
    const ElementFlag flags = flags_[id];
    if (HasFlag(flags, ElementFlag::Closed)) {
      CloseEmpty(p, end, id);
    } else if (HasFlag(flags, ElementFlag::CanOverlap)) {
      Append(HtmlNodeType::Text, p, end);
    } else {
      Append(HtmlNodeType::Raw, p, end);
    }
    return end;
  }

  // An end tag of a Closed name with none open: the nearest childless
  // element of the name without an end tag, among the current element's
  // children, takes in its following siblings; without one the end tag
  // becomes a childless element. Candidates are kept per name in creation
  // order and dropped once they can no longer qualify, so each end tag costs
  // amortized constant time.
  void CloseEmpty(const char* p, const char* end, std::uint32_t id) {
    std::vector<std::uint32_t>& candidates = candidates_[id];
    const std::uint32_t current = stack_.back().node;
    std::uint32_t found = kNoNode;
    while (!candidates.empty()) {
      const BuiltNode& c = tree_.nodes[candidates.back()];
      // None of these conditions can be undone, so dropping the candidate is final. Siblings taken
      // in by an earlier call drop out too, because their new parent is not open.
      if (c.lastChild != kNoNode || Info(candidates.back()).endLength != 0 || !tree_.nodes[c.parent].open) {
        candidates.pop_back();
        continue;
      }
      // Older candidates cannot match either: this one was created before the current element was
      // opened, and they came earlier still.
      if (c.parent == current) found = candidates.back();
      break;  // otherwise it belongs to an open ancestor: none here
    }
    if (found == kNoNode) {
      const std::uint32_t n = Append(HtmlNodeType::Element, p, end);
      tree_.nodes[n].name = id;
      Info(n).flags |= kFromEndTag;
      // It can be closed in turn: for a Closed name x, the second tag in `</x>ab</x>` takes in the
      // text `ab`.
      candidates.push_back(n);
      return;
    }
    BuiltNode& target = tree_.nodes[found];
    const std::uint32_t first = target.next;
    if (first != kNoNode) {
      // The siblings are already chained, so the whole chain moves by changing its ends and
      // parents. In `<x/>a<b></b></x>` nodes 2 and 3 go under node 1, which becomes the root's
      // last child. The current element's last child must be read before it is overwritten below.
      target.lastChild = tree_.nodes[current].lastChild;
      target.next = kNoNode;
      for (std::uint32_t x = first; x != kNoNode; x = tree_.nodes[x].next) tree_.nodes[x].parent = found;
      tree_.nodes[current].lastChild = found;
    }
    SetEnd(found, p, end);
  }

  const char* begin_;
  const char* end_;
  const ParseOptions& options_;
  std::vector<NodeInfo>& infos_;
  std::size_t base_;  // infos_[base_ + k] describes node k (k >= 1)
  BuiltTree tree_;
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t id = kNoNode;
  };
  std::vector<Slot> slots_ = std::vector<Slot>(64);  // at most half full
  std::vector<ElementFlag> flags_;
  // Per name id, the stack_ positions of its open elements, innermost last.
  std::vector<std::vector<std::uint32_t>> openByName_;
  std::vector<std::vector<std::uint32_t>> candidates_;
  std::vector<Open> stack_;
  std::string lower_;
};

}  // namespace

// Empty text gives a tree with just the root and adds nothing to infos. Growth may move existing
// entries, so pointers into infos do not survive the call.
BuiltTree BuildTree(std::string_view text, const ParseOptions& options, std::vector<NodeInfo>& infos) {
  return Builder(text, options, infos).Run();
}

}  // namespace Quon::Plenthor::Platform::Html::Detail
