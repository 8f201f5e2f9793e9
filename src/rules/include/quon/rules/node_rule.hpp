#pragma once

#include <string>

#include "quon/rules/rule_priority.hpp"

namespace Quon::Plenthor::RulesEngine {

// What a node rule does to each processed node (v = OperationValue,
// a = the attribute named by the trimmed AttributeName). Member names are
// the stored vocabulary and keep their spelling.
enum class NodeRuleOperationType : int {
  DeleteNode = 0,               // the node is removed with everything inside it
  ReplaceNodeContent = 1,       // inner HTML becomes v
  InsertBeforeNodeContent = 2,  // inner HTML becomes v + old inner HTML
  AppendAfterNodeContent = 3,   // inner HTML becomes old inner HTML + v
  AddNewAttribute = 4,          // a gets v; added as last attribute when absent
  ChangeAttributeValue = 5,     // when present: a gets v
  DeleteAttibute = 6,           // when present: a is removed
  ChangeAttributeName = 7,      // when present and v not empty: a renamed to v (moved last)
  SwapNode = 8,                 // the first node and the first node of XPath v trade places
  ReplaceNode = 9,              // the node is replaced by the nodes of v
  InsertBeforNode = 10,         // the nodes of v are inserted before the node
  AppendAfterNode = 11,         // the nodes of v are inserted after the node
  InsertBeforAttribute = 12,    // when present: a becomes v + old value
  AppendAfterAttribute = 13,    // when present: a becomes old value + v
};

// Changes elements and attributes that an XPath expression selects
// (NodeEngine). A plain value; a new rule has empty texts, OperationIndex 0,
// OperationType DeleteNode and Priority 0.
class NodeRule {
 public:
  std::string Expression;      // XPath expression that selects the nodes
  std::string AttributeName;   // for attribute operations (trimmed before use)
  std::string OperationValue;  // HTML, attribute value, new name, or (SwapNode) an XPath
  // n > 0: only the n-th selected node (from 1, document order); 0: every
  // one; negative: none. SwapNode ignores it.
  int OperationIndex = 0;
  NodeRuleOperationType OperationType = NodeRuleOperationType::DeleteNode;
  int Priority = 0;  // order of application, lowest first
  int Id = 0;        // the stored rule's id, named when the rule fails; 0 for a rule made in code
};

// Orders node rules by Priority (as DeleteRuleComparer).
struct NodeRuleComparer {
  static int Compare(const NodeRule& x, const NodeRule& y) { return ComparePriority(x.Priority, y.Priority); }
  bool operator()(const NodeRule& x, const NodeRule& y) const { return Compare(x, y) < 0; }
};

}  // namespace Quon::Plenthor::RulesEngine
