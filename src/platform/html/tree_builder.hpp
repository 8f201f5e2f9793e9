#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "quon/platform/html/html_node.hpp"
#include "quon/platform/html/parse_options.hpp"

namespace Quon::Plenthor::Platform::Html::Detail {

constexpr std::uint32_t kNoNode = UINT32_MAX;

// One node as the tree builder sees it. `begin`/`length` as in NodeInfo.
struct BuiltNode {
  const char* begin = nullptr;
  std::uint32_t length = 0;
  std::uint32_t endOffset = 0;
  std::uint32_t endLength = 0;
  std::uint32_t parent = kNoNode;
  std::uint32_t firstChild = kNoNode;
  std::uint32_t lastChild = kNoNode;
  std::uint32_t next = kNoNode;
  std::uint32_t name = 0;  // into BuiltTree::names (elements and declarations)
  HtmlNodeType type = HtmlNodeType::Document;
  bool open = false;
  bool fromEndTag = false;
};

// The shape of one parse. nodes[0] is the root; the other nodes are in
// document order, so every parent comes before its children and siblings
// come in their order.
struct BuiltTree {
  std::vector<BuiltNode> nodes;
  std::deque<std::string> names;  // lower-case
};

// Tokenizes `text` and builds its tree in one pass, in time linear in its
// length. `text` must stay alive while the result is used.
BuiltTree BuildTree(std::string_view text, const ParseOptions& options);

}  // namespace Quon::Plenthor::Platform::Html::Detail
