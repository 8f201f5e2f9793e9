#pragma once

#include "quon/platform/core/error.hpp"

#include <string_view>

#include "quon/platform/html/parse_options.hpp"
#include "quon/rules/extract_rule.hpp"

namespace Quon::Plenthor::RulesEngine {

// Feed content that is not well-formed XML (or too large to parse).
class ExtractException : public Platform::Error {
 public:
  using Platform::Error::Error;
};

// Takes values out of an HTML page or an RSS feed. Stateless; safe on any
// number of threads.
//
// Html content is parsed with ExtractionParseOptions(); RSS content is
// parsed as XML (libxml2, read as UTF-8 whatever its declaration says, no
// network, no external DTD, entities never substituted), and the text of its
// FEED_NODE (text and CDATA in order; references to declared entities add
// nothing) is parsed as HTML the same way; a feed without that node selects
// nothing. Any other DataType selects nothing.
//
// The selected nodes are walked in document order, the first ExtractCount
// of them when it is above 0. For each: without AttributeName its inner HTML
// (raw), or with ExtractText its text (text nodes with character references
// decoded, comments left out); with AttributeName the attribute's raw value
// when present, else nothing. With child rules, each runs on the node's
// inner HTML, and their results go to ChildResults under the node's
// position.
class ExtractEngine {
 public:
  static constexpr std::string_view FEED_NODE = "/rss/channel";

  // Throws ExtractException for RSS content that is not well-formed XML and
  // Platform::Html::XPathException for an invalid Expression (also a child
  // rule's).
  static ExtractResult ExecuteRule(std::string_view content, const ExtractRule& rule);

  // The parse flags of extractions: the default table with `form` an
  // ordinary element, so form fields nest inside it. No other parse uses it.
  static const Platform::Html::ParseOptions& ExtractionParseOptions();
};

}  // namespace Quon::Plenthor::RulesEngine
