#include "quon/rules/command_engine.hpp"

#include <unordered_set>

#include "quon/platform/text/regex.hpp"
#include "quon/platform/text/text_util.hpp"
#include "quon/rules/constants.hpp"
#include "text_replace.hpp"

namespace Quon::Plenthor::RulesEngine {

namespace {

using Platform::Text::Regex;
using Platform::Text::TextUtil;

// `text` with the regex escape character put in front of every occurrence of
// each regex symbol, symbol by symbol in list order (the escape character
// itself first, so no escape added here is escaped again).
std::string EscapeSymbols(std::string_view text) {
  std::string escaped(text);
  for (std::string_view symbol : Constants::RegexSymbols) {
    std::string escapedSymbol(Constants::BACK_SLASH);
    escapedSymbol.append(symbol);
    escaped = ReplaceAll(escaped, symbol, escapedSymbol);
  }
  return escaped;
}

std::vector<std::string> SplitParameters(std::string_view match) {
  std::vector<std::string> parameters;
  std::size_t open = match.find(CommandEngine::PARAMETER_START);
  std::size_t close = match.rfind(CommandEngine::PARAMETER_END);
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return parameters;
  std::string_view list = match.substr(open + CommandEngine::PARAMETER_START.size(),
                                       close - open - CommandEngine::PARAMETER_START.size());
  for (std::string_view piece : TextUtil::Split(list, CommandEngine::PARAMETER_SEPARATOR)) {
    if (!piece.empty()) parameters.emplace_back(TextUtil::Trim(piece));
  }
  return parameters;
}

}  // namespace

std::vector<Command> CommandEngine::ExtractCommands(std::string_view content, std::string_view commandExpression) {
  std::vector<Command> commands;
  try {
    std::string pattern = EscapeSymbols(commandExpression);
    std::string parameterList(PARAMETER_START);
    parameterList.append(PARAMETER_EXPRESSION).append(PARAMETER_END);
    pattern = ReplaceAll(pattern, EscapeSymbols(PARAMETER_PLACEHOLDER), parameterList);
    const Regex regex = Regex::Cached(pattern);

    std::unordered_set<std::string> seen;
    std::size_t from = 0;
    while (from <= content.size()) {
      Platform::Text::RegexMatch match = regex.Match(content, from);
      if (!match.Success()) break;
      if (match.Length() == 0) {  // an empty pattern: no command text
        from = match.Index() + 1;
        continue;
      }
      from = match.Index() + match.Length();
      if (seen.insert(match.Value()).second) commands.push_back(Command{match.Value(), SplitParameters(match.Value())});
    }
  } catch (const Platform::Text::RegexException&) {
    // A pattern that does not compile: no commands.
  } catch (const Platform::Text::RegexLimitException&) {
    // A runaway match: the commands found before it stay.
  }
  return commands;
}

}  // namespace Quon::Plenthor::RulesEngine
