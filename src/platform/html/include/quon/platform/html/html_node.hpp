#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Quon::Plenthor::Platform::Html {

class DocumentState;

enum class HtmlNodeType : std::uint8_t {
  Document,     // the root of a document
  Element,      // a start tag with its content and end tag, if any
  Text,         // text, the content of script and style, a kept `</form>`
  Comment,      // `<!--…-->` and every other `<!…>` (doctype, CDATA section)
  Declaration,  // `<?…>`, `<?xml …?>` with its attributes
  Raw,          // an end tag that closes nothing: kept for its bytes only,
                // not matched by element or text tests, not in InnerText
};

// One attribute as written: `Name` lower-case (as XPath and lookups compare
// it), `OriginalName` as spelled, `Value` raw (no character reference
// decoded, quotes removed).
struct HtmlAttribute {
  std::string Name;
  std::string OriginalName;
  std::string Value;
};

// A handle to one node of an HtmlDocument. Handles are small values; they
// stay valid while their document lives and must not outlive it.
//
// An empty handle (default-constructed, or a result that found nothing) and a
// dead handle (its node was removed, or replaced by SetInnerHtml or
// ReplaceChild) read as empty: no name, no children, empty texts, no matches;
// their edits change nothing and return an empty handle.
//
// Nodes live in one of two places: the document's tree, or the document's
// pool of unattached nodes (made by CreateElement, CreateTextNode,
// ParseFragment and CloneNode, with whatever is inserted into them).
// Inserting a node into a node of the same place moves it; inserting it into
// the other place inserts a deep copy and leaves the original where it was,
// so a created node can be inserted again and again. The insertion
// operations return the inserted node (the copy, where one was made). A
// top-level unattached node has no parent and no siblings; an absolute XPath
// (`//p`) from an unattached node searches all unattached nodes.
//
// Saving writes every node byte for byte as it stood in its source, except
// start tags whose attributes were edited (rebuilt as SetAttributeValue
// says) and created elements. Text given to the editing operations is HTML
// and is stored verbatim; nothing is escaped or decoded.
//
// A handle refers to a node the way a pointer does: a const handle still
// edits its node. A document and its handles are used by one thread at a
// time.
class HtmlNode {
 public:
  HtmlNode() = default;

  // False for an empty or dead handle.
  explicit operator bool() const;
  bool operator==(const HtmlNode& other) const = default;

  // Raw for an empty or dead handle.
  HtmlNodeType NodeType() const;

  // Element: the name lower-case ("div" for `<DIV>`); Declaration: its target
  // lower-case ("xml"); otherwise "#document", "#text", "#comment" or "#raw".
  std::string Name() const;
  // The element name as spelled in its tag; otherwise as Name().
  std::string OriginalName() const;

  // Empty for the document node and for unattached nodes.
  HtmlNode ParentNode() const;
  std::vector<HtmlNode> ChildNodes() const;
  HtmlNode FirstChild() const;
  HtmlNode LastChild() const;
  HtmlNode NextSibling() const;
  HtmlNode PreviousSibling() const;

  // XPath 1.0 with this node as context. Names compare lower-case, so
  // `//DIV` and `//a[@HREF]` never match. An attribute step selects the
  // attribute's element (`//a/@href` gives the `a` elements), each element
  // once. Results come in document order; no match gives an empty list.
  // String values end at a NUL byte. Throws XPathException for an invalid
  // expression or one that yields no node set.
  std::vector<HtmlNode> SelectNodes(std::string_view xpath) const;
  // The first node of SelectNodes, or an empty handle.
  HtmlNode SelectSingleNode(std::string_view xpath) const;

  // Element or declaration attributes in their order, duplicates included.
  std::vector<HtmlAttribute> Attributes() const;
  // Whether an attribute `name` (any case) is present.
  bool HasAttribute(std::string_view name) const;
  // The raw value of the first attribute `name` (any case), or `fallback`
  // when there is none. An attribute without a value reads "".
  std::string GetAttributeValue(std::string_view name, std::string_view fallback = {}) const;

  // Element only. Sets the value of the first attribute `name`; appends
  // ` name="value"` (name as given) before the tag's `>` or `/>` when absent.
  // The value is stored verbatim and written with its attribute's quote (`"`
  // for an unquoted one); a value that holds that quote is written with the
  // other one, or with `"` and `&quot;` when it holds both. Other attributes
  // keep their source text. Throws HtmlException for an empty name or one
  // holding white space, a quote, `=`, `<`, `>`, `/` or NUL, and on a node
  // that is not an element; the node is then unchanged.
  void SetAttributeValue(std::string_view name, std::string_view value) const;
  // Removes the first attribute `name` with its leading white space; false
  // when there is none.
  bool RemoveAttribute(std::string_view name) const;

  // The children as HTML (a leaf: its own text).
  std::string InnerHtml() const;
  // Replaces the children by the nodes of `html`, parsed with the default
  // flags whatever the document's flags; the old children die. On a text or
  // comment node, replaces its text by `html` verbatim.
  void SetInnerHtml(std::string_view html) const;
  // The raw text below the node: text nodes, script and style content, and
  // whole comments with their `<!--`/`-->`. Nothing is decoded.
  std::string InnerText() const;
  // The node as HTML.
  std::string OuterHtml() const;

  // Insert `node` as last child, first child, or before/after `ref` (a child
  // of this node). Return the inserted node (a copy when `node` lives in the
  // other place); an empty or dead `node` inserts nothing and returns an
  // empty handle. Throw HtmlException when `ref` is not a child, `node` is
  // this node or one of its ancestors, `node` is a document node or belongs
  // to another document, or this node cannot hold `node` (a text node holds
  // nothing; a `<?xml?>` of the tree cannot move inside an element, while a
  // copy of one can go there); the tree is then unchanged.
  HtmlNode AppendChild(HtmlNode node) const;
  HtmlNode PrependChild(HtmlNode node) const;
  HtmlNode InsertBefore(HtmlNode node, HtmlNode ref) const;
  HtmlNode InsertAfter(HtmlNode node, HtmlNode ref) const;
  // Puts `node` in the place of the child `old`, which dies with its subtree.
  HtmlNode ReplaceChild(HtmlNode node, HtmlNode old) const;
  // Removes this node from its parent; it and its subtree die. Nothing
  // happens to the document node.
  void Remove() const;
  // An unattached copy: with the whole subtree when `deep`, else the node
  // with its attributes only. A deep copy saves exactly like the original.
  HtmlNode CloneNode(bool deep) const;

 private:
  friend class DocumentState;
  HtmlNode(DocumentState* document, std::uint32_t index) : document_(document), index_(index) {}

  DocumentState* document_ = nullptr;
  std::uint32_t index_ = 0;
};

}  // namespace Quon::Plenthor::Platform::Html
