#pragma once

#include "quon/platform/core/error.hpp"

#include <string>

namespace Quon::Plenthor::Platform::Html {

// A refused edit or an input the document cannot hold (an invalid name, a
// reference node that is not a child, a node of another document, a page of
// 4 GiB or more).
class HtmlException : public Platform::Error {
 public:
  using Platform::Error::Error;
};

// An XPath expression that does not compile, or that yields something other
// than a node set (`count(//a)`). The message names the expression.
class XPathException : public HtmlException {
 public:
  using HtmlException::HtmlException;
};

}  // namespace Quon::Plenthor::Platform::Html
