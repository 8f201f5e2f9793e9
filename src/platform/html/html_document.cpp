/*
 * Builds a document from text, saves it, and makes new unattached nodes for it. Parse fills the
 * tree, while CreateElement, CreateTextNode and ParseFragment put their nodes in the pool. Text is
 * handed to Keep before nodes are made from it, because their entries point into the kept buffer.
 */
#include "quon/platform/html/html_document.hpp"

#include <utility>

#include "document_state.hpp"
#include "tag_scanner.hpp"

namespace Quon::Plenthor::Platform::Html {

HtmlDocument::HtmlDocument(std::unique_ptr<DocumentState> state) : state_(std::move(state)) {}
// A move hands over the unique_ptr, so the state keeps its address and the handles that point to
// it still work.
HtmlDocument::HtmlDocument(HtmlDocument&&) noexcept = default;
HtmlDocument& HtmlDocument::operator=(HtmlDocument&&) noexcept = default;
HtmlDocument::~HtmlDocument() = default;

HtmlDocument HtmlDocument::Parse(std::string text, const ParseOptions& options) {
  auto state = std::make_unique<DocumentState>(options);
  const std::string& source = state->Keep(std::move(text));
  state->ParseInto(state->tree, DocumentState::kTreeRoot, source, options);
  return HtmlDocument(std::move(state));
}

HtmlNode HtmlDocument::DocumentNode() const { return state_->Handle(0); }

std::string HtmlDocument::Save() const {
  std::string out;
  // Only an estimate: longer output still grows the string. front() needs a buffer to exist, and
  // Parse keeps one before it builds the document.
  out.reserve(state_->buffers.front().size());
  state_->Write(0, false, out);
  return out;
}

const ParseOptions& HtmlDocument::Options() const { return state_->options; }

HtmlNode HtmlDocument::CreateElement(std::string_view name) {
  ValidateHtmlName(name);
  DocumentState& d = *state_;
  const std::string lower = Detail::Lower(name);
  // The tree gets the lower-case name and the edit record the spelled one: `DIV` is found as `div`
  // but its head is `<DIV`.
  const pugi::xml_node node = d.pool.append_child(lower.c_str());
  Detail::StartTagEdit edit;
  edit.head.push_back('<');
  edit.head.append(name);
  edit.tail.push_back('>');
  edit.name = std::string(name);
  Detail::NodeInfo info;
  info.type = HtmlNodeType::Element;
  // No source bytes exist for this element, so kEdited must come with the record added to `edits`
  // below.
  info.flags = Detail::kCreated | Detail::kInPool | Detail::kEdited;
  info.name = d.elements.Intern(lower);
  const std::uint32_t i = d.Register(node.internal_object(), info);
  d.edits.emplace(i, std::move(edit));
  return d.Handle(i);
}

HtmlNode HtmlDocument::CreateTextNode(std::string_view text) {
  DocumentState& d = *state_;
  const std::string& kept = d.Keep(std::string(text));
  pugi::xml_node node = d.pool.append_child(pugi::node_pcdata);
  node.set_value(kept.data(), kept.size());
  Detail::NodeInfo info;
  info.type = HtmlNodeType::Text;
  info.flags = Detail::kCreated | Detail::kInPool;
  info.begin = kept.data();
  info.length = static_cast<std::uint32_t>(kept.size());
  return d.Handle(d.Register(node.internal_object(), info));
}

std::vector<HtmlNode> HtmlDocument::ParseFragment(std::string_view html) {
  DocumentState& d = *state_;
  const std::string& kept = d.Keep(std::string(html));
  std::vector<HtmlNode> nodes;
  for (std::uint32_t i : d.ParseInto(d.pool, DocumentState::kPoolRoot, kept, ParseOptions::Default())) nodes.push_back(d.Handle(i));
  return nodes;
}

}  // namespace Quon::Plenthor::Platform::Html
