#pragma once

#include "quon/rules/extract_rule.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace Quon::Plenthor::Web::Business {

// The fields of one result item of a content-extraction rule or a search
// source, and the layout of the items they find.
//
// A child expression is a list of items separated by "||"
// (Constants::SEARCH_CHILD_EXPRESSION_DELIMITER), each a field name, ";"
// (SEARCH_CHILD_EXPRESSION_KEY_DELIMITER), an XPath and optionally ";" and an
// attribute name. Both splits run left to right and keep empty pieces
// ("a;//x||||b;//y;href" is three items, the middle one empty).
class ChildExpression {
 public:
  // One child rule per valid item, in order: DataType Html, RuleName the
  // field name, Expression the XPath, AttributeName the third piece when
  // the item has exactly three pieces (else empty: the inner HTML is taken).
  // Items with fewer than two pieces are left out. Never throws.
  static std::vector<RulesEngine::ExtractRule> Parse(std::string_view childExpression);

  // The items of `result` (an extraction whose rule had the child rules of
  // Parse) laid out by `itemTemplate`, joined without separator. Items are
  // the entries of ChildResults in key order (the positions of the selected
  // elements; Values may differ from them when an attribute is read). In
  // each, every field placeholder SEARCH_CONTENT_VALUE ("[*ContentValue(
  // name)*]") of a child result's name is replaced by that field's first
  // value, or by "" when the field found nothing, fields in rule order. An
  // item whose fields are all empty is left out, so a rule without valid
  // child items gives "".
  static std::string BuildItems(const RulesEngine::ExtractResult& result, std::string_view itemTemplate);

  // SEARCH_CONTENT_VALUE with `name` in place of "{0}".
  static std::string FieldPlaceholder(std::string_view name);
};

}  // namespace Quon::Plenthor::Web::Business
