#pragma once

#include <string>

#include "quon/platform/html/html_document.hpp"

namespace Quon::Plenthor::Platform::Html {

// The tree below `node` in a compact form for expected values written by
// hand: elements as name(children), text as "text", comments as
// #comment[bytes], declarations as ?name, raw nodes as #raw[bytes];
// siblings separated by one space.
inline std::string Shape(const HtmlNode& node) {
  std::string out;
  bool first = true;
  for (const HtmlNode& child : node.ChildNodes()) {
    if (!first) out += ' ';
    first = false;
    switch (child.NodeType()) {
      case HtmlNodeType::Element:
        out += child.Name() + "(" + Shape(child) + ")";
        break;
      case HtmlNodeType::Text:
        out += "\"" + child.InnerHtml() + "\"";
        break;
      case HtmlNodeType::Comment:
        out += "#comment[" + child.OuterHtml() + "]";
        break;
      case HtmlNodeType::Declaration:
        out += "?" + child.Name();
        break;
      case HtmlNodeType::Raw:
        out += "#raw[" + child.OuterHtml() + "]";
        break;
      case HtmlNodeType::Document:
        out += "#document";
        break;
    }
  }
  return out;
}

inline ParseOptions FormOrdinary() {
  ParseOptions options;
  options.SetFlags("form", ElementFlag::None);
  return options;
}

}  // namespace Quon::Plenthor::Platform::Html
