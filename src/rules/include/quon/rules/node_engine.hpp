#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "quon/platform/html/html_document.hpp"
#include "quon/rules/node_rule.hpp"

namespace Quon::Plenthor::RulesEngine {

// Applies node rules to a parsed page. Stateless; a document is edited by
// its owner's thread only.
//
// Expression selects from the document root with the HTML library's XPath:
// names compare lower-case (`//DIV` matches nothing) and an attribute step
// selects its element (`//img/@src` with DeleteNode deletes the img).
//
// SwapNode takes the first selected node and the first node that
// OperationValue selects; when both exist, both have a parent and neither is
// or contains the other, each is replaced in its parent by a deep copy of
// the other; otherwise nothing happens. Every other operation walks the
// selection in document order: with OperationIndex n > 0 only the n-th node
// is processed, with 0 every node, with a negative value none. HTML values
// (ReplaceNode, InsertBeforNode, AppendAfterNode, and the content
// operations) are parsed afresh for each node with the default flags and
// their top-level nodes inserted in order. ReplaceNodeContent sets the inner
// HTML by re-parsing; InsertBeforeNodeContent and AppendAfterNodeContent put
// the nodes of v before / after an element's old children, which saves as
// the joined inner HTML would, and keep those children (on a text or
// comment node they change its text). With
// OperationIndex 0 the selection may hold nodes inside one that the same
// rule removed or emptied before (nested `//div`): those handles are dead,
// and the operation skips them. Attribute names are trimmed first.
class NodeEngine {
 public:
  using Document = Platform::Html::HtmlDocument;

  // Applies `rule` to `document`. Throws Platform::Html::XPathException for
  // an invalid expression, and Platform::Html::HtmlException for an edit the
  // document refuses (an attribute name with white space, an attribute edit
  // on a text node, a node operation on a node without parent); what the
  // rule changed before the failure stays.
  static void ExecuteRule(Document& document, const NodeRule& rule);

  // "" for empty content; else the page parsed (default flags), edited by
  // `rule` and saved. Throws as the document form.
  static std::string ExecuteRule(std::string_view content, const NodeRule& rule);

  // The page parsed, edited by the rules in ascending Priority (equal
  // priorities in list order) and saved, also when nothing changed. A rule
  // that fails is abandoned where it failed (what it changed stays), reported
  // with its Id (SetErrorReporter), and the next one runs. `rules` is not
  // changed.
  static std::string ExecuteRules(std::string_view content, const std::vector<NodeRule>& rules);

  // The same rules on a parsed page, edited in place (nothing saved).
  static void ExecuteRules(Document& document, const std::vector<NodeRule>& rules);
};

}  // namespace Quon::Plenthor::RulesEngine
