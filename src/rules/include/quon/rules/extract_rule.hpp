#pragma once

#include <map>
#include <string>
#include <vector>

namespace Quon::Plenthor::RulesEngine {

// How an extraction reads its content.
enum class ExtractDataType : int {
  RSS = 0,   // an XML feed; the HTML worked on is the text of its channel
  Html = 1,  // HTML
};

// Takes values out of an HTML page or a feed (ExtractEngine). A plain value;
// a new rule has empty texts, DataType RSS, ExtractCount 0, no child rules
// and ExtractText false.
class ExtractRule {
 public:
  std::string RuleName;    // copied into the result's Name
  std::string Expression;  // XPath that selects the elements to extract
  ExtractDataType DataType = ExtractDataType::RSS;
  int ExtractCount = 0;    // at most this many elements; 0 or less: all
  // Rules applied to the inner HTML of each used element; empty: none.
  std::vector<ExtractRule> ChildRules;
  // When not empty, this attribute's raw value is extracted instead.
  std::string AttributeName;
  // Extract the element's text instead of its inner HTML.
  bool ExtractText = false;
};

// What one extraction rule found.
class ExtractResult {
 public:
  std::string Name;                 // the rule's RuleName
  std::vector<std::string> Values;  // one per used element that yields one, in document order
  // With child rules: for each used element, under its position among the
  // selected elements (from 0), one result per child rule in rule order.
  std::map<int, std::vector<ExtractResult>> ChildResults;
};

}  // namespace Quon::Plenthor::RulesEngine
