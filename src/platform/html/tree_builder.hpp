#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "document_state.hpp"
#include "quon/platform/html/html_node.hpp"
#include "quon/platform/html/parse_options.hpp"

namespace Quon::Plenthor::Platform::Html::Detail {

constexpr std::uint32_t kNoNode = UINT32_MAX;

// How the tree builder links one node while it builds; the node's bytes go
// straight into its NodeInfo.
// 16 bytes a node: the builder's own memory is part of every parse's peak.
struct BuiltNode {
  std::uint32_t parent = kNoNode;
  std::uint32_t lastChild = kNoNode;  // kNoNode: no children
  std::uint32_t next = kNoNode;
  std::uint32_t name : 31 = 0;  // into BuiltTree::names (elements and declarations)
  std::uint32_t open : 1 = 0;
};

// The shape of one parse. nodes[0] is the root; node k (k >= 1) is described
// by infos[base + k - 1]. Nodes are in document order, so every parent comes
// before its children and siblings come in their order.
struct BuiltTree {
  std::vector<BuiltNode> nodes;
  std::deque<std::string> names;  // lower-case
};

// Tokenizes `text` and builds its tree in one pass, in time linear in its
// length, appending one NodeInfo per node (without its tree node) to
// `infos`. `text` must stay alive while the result is used.
BuiltTree BuildTree(std::string_view text, const ParseOptions& options, std::vector<NodeInfo>& infos);

}  // namespace Quon::Plenthor::Platform::Html::Detail
