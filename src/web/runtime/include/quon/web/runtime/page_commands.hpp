#pragma once

#include "quon/platform/html/html_document.hpp"
#include "quon/rules/command_engine.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Quon::Plenthor::Web::Business {

// The page commands of one kind in a page's document, and their replacement
// there, for the page steps (keyword boards, content extraction, article
// lists).
//
// Commands are looked for where a page's text can hold them: text nodes (the
// content of script and style included) and attribute values, each read raw,
// as the page wrote it. Comments, declarations and names are not searched. A
// command is found only inside one text or one value: one whose parameters
// hold what starts a tag ("<b", "</") is split by the parser and stays as
// written. Each distinct command text is one command, at its first occurrence
// in document order.
//
// Nodes and attributes that hold no replaced command are never touched, so
// they save byte for byte. The document is used by the calling thread only.
class PageCommands {
 public:
  // At most this many distinct commands of one kind run on one page; the
  // rest stay as written (Limit).
  static constexpr std::size_t MaxCommandsPerKind = 16;

  struct Replacement {
    std::string CommandString;  // a command's whole text
    std::string Text;           // what takes its place (HTML)
  };

  // The distinct commands of `pattern` (a command constant of
  // ReplacePlaceHolder) in `document`, in document order, with their
  // parameters as CommandEngine::ExtractCommands gives them. None: empty.
  // Never throws for page content.
  static std::vector<RulesEngine::Command> Find(const Platform::Html::HtmlDocument& document, std::string_view pattern);

  // The first MaxCommandsPerKind of `commands`. When there are more, the
  // others are dropped (their texts stay in the page) and one log line names
  // `kind` and how many stay.
  static std::vector<RulesEngine::Command> Limit(std::vector<RulesEngine::Command> commands, std::string_view kind);

  // Replaces every copy of each CommandString by its Text, replacement after
  // replacement in the given order, in the texts and values where Find looks
  // (an attribute name met twice in one tag: only its first value). A changed
  // text node in ordinary content is replaced by the nodes of its new text
  // parsed as a fragment, so later steps select the elements a replacement
  // brought; in script and style it stays one text node with the new text. A
  // changed attribute value is set verbatim (HtmlNode::SetAttributeValue's
  // quoting). Saving the document afterwards gives the text that replacing on
  // the saved page would, except for such re-quoted values.
  static void Replace(Platform::Html::HtmlDocument& document, const std::vector<Replacement>& replacements);

  // A parameter read as a 32-bit integer: an optional "+" or "-" and decimal
  // digits, nothing else; nothing for any other text or a value outside int.
  static std::optional<int> Integer(std::string_view text);
};

}  // namespace Quon::Plenthor::Web::Business
