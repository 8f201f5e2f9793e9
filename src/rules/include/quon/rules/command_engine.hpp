#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Quon::Plenthor::RulesEngine {

// One command found in a page or template.
struct Command {
  // The command's whole text, character for character as written.
  std::string CommandString;
  // Its parameters in order (each trimmed).
  std::vector<std::string> Parameters;
};

// Finds page commands such as "[*Billboard<12,5>*]". A command pattern is
// literal text with the placeholder "{0}" where the parameter list stands
// ("[*Billboard{0}*]"); in a page the placeholder is written as "<", the
// parameters separated by ",", and ">". Parameters match as little as
// possible within one line, so a command never runs past its own closing
// "<...>" and its pattern's rest ("[*ArticleList<//li[position()>2]>*]"
// has the one parameter "//li[position()>2]"). The same texts are used by
// the site runtime, the templates and the console's help. Stateless;
// safe on any number of threads.
class CommandEngine {
 public:
  static constexpr std::string_view PARAMETER_PLACEHOLDER = "{0}";
  static constexpr std::string_view PARAMETER_START = "<";
  static constexpr std::string_view PARAMETER_END = ">";
  static constexpr char PARAMETER_SEPARATOR = ',';
  // Lazy and one line: "." does not match a line feed.
  static constexpr std::string_view PARAMETER_EXPRESSION = ".*?";

  // The commands of `commandExpression` in `content`, left to right, each
  // distinct command text once (at its first occurrence). Apart from its
  // placeholder the pattern matches only its own text, with case, whatever
  // regular-expression symbols it holds. The parameter text lies between the
  // first "<" and the last ">" of the match; it is cut at every ",", empty
  // pieces are dropped and the rest trimmed (a blank piece gives ""). Never
  // throws: on a failure (a pattern that does not compile, a match over the
  // regex engine's limits) the commands found so far are returned.
  static std::vector<Command> ExtractCommands(std::string_view content, std::string_view commandExpression);
};

}  // namespace Quon::Plenthor::RulesEngine
