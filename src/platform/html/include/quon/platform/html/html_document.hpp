#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "quon/platform/html/html_exception.hpp"
#include "quon/platform/html/html_node.hpp"
#include "quon/platform/html/parse_options.hpp"

namespace Quon::Plenthor::Platform::Html {

// A tolerant HTML document over a pugixml tree.
//
// Parsing accepts any bytes in linear time with bounded stack use, and never
// fails for the content of the page. The tree keeps the page as its author
// wrote it: no implied elements, no reordering (a start tag goes into the
// current element), names compared lower-case with their spelling kept,
// attribute values raw with their quotes, duplicates kept (lookups take the
// first), and NUL bytes and invalid UTF-8 kept as bytes. Element treatment
// comes from the ParseOptions of the parse (see there):
//   - an end tag of an open name closes it and every element opened inside
//     it (those keep no end tag);
//   - an end tag with none open: Closed and CanOverlap names as described at
//     ElementFlag, any other name a Raw node;
//   - comments run to `-->` or the end; `<!…>` and `<?…>` to `>` or the end;
//     an attribute quote left open runs to the end; a `<` that starts no tag
//     is text.
//
// Save() walks the tree and writes every unedited node byte for byte from its
// source, so an unedited document saves exactly as its input. Edited start
// tags keep the source text of their untouched attributes; a parsed element
// without an end tag never gets one; a created element gets `</name>` unless
// it is Empty (in this document's flags) and childless.
//
// The document owns its nodes, its source text and the text of every
// fragment parsed into it. It is movable, not copyable; handles follow a
// moved document, and a moved-from document may only be assigned to or
// destroyed. One thread at a time.
class HtmlDocument {
 public:
  // Parses `text` (moved in: the document keeps it as its source). Throws
  // HtmlException for a text of 4 GiB or more.
  static HtmlDocument Parse(std::string text, const ParseOptions& options = ParseOptions::Default());

  HtmlDocument(HtmlDocument&&) noexcept;
  HtmlDocument& operator=(HtmlDocument&&) noexcept;
  ~HtmlDocument();

  // The root; its children are the top-level nodes.
  HtmlNode DocumentNode() const;

  // The whole document as bytes (in the page's own encoding; callers encode).
  std::string Save() const;

  // The flags this document was parsed with.
  const ParseOptions& Options() const;

  // An unattached element `name` without attributes or children. Throws
  // HtmlException for a name refused by SetAttributeValue's rule.
  HtmlNode CreateElement(std::string_view name);
  // An unattached text node holding `text` verbatim.
  HtmlNode CreateTextNode(std::string_view text);
  // The top-level nodes of `html` in order, unattached, parsed with the
  // default flags.
  std::vector<HtmlNode> ParseFragment(std::string_view html);

 private:
  explicit HtmlDocument(std::unique_ptr<DocumentState> state);
  std::unique_ptr<DocumentState> state_;
};

}  // namespace Quon::Plenthor::Platform::Html
