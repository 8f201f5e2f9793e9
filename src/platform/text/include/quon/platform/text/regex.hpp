#pragma once

#include "quon/platform/core/error.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Quon::Plenthor::Platform::Text {

// A pattern that does not compile: .NET refuses it too (an unknown escape,
// a nested quantifier such as "a++" or "a*+", an undefined group), or it
// uses a form of the list below. Callers that fall back to plain text on a
// bad pattern catch this.
class RegexException : public Platform::Error {
 public:
  using Platform::Error::Error;
};

// The forms that .NET accepts and this engine cannot run the way .NET runs
// them. Each is refused with a RegexUnsupportedException whose Form() is
// one of these names; this is the whole list.
inline constexpr std::string_view kRegexFormClassSubtraction = "character-class subtraction";  // [a-z-[aeiou]]
inline constexpr std::string_view kRegexFormBalancingGroup = "balancing group";                 // (?<a-b>x), (?<-b>x)
inline constexpr std::string_view kRegexFormRightToLeft = "RightToLeft option";
inline constexpr std::string_view kRegexFormECMAScript = "ECMAScript option";
// \uD800-\uDFFF, \p{IsHighSurrogates} and the other surrogate blocks: .NET
// matches halves of UTF-16 pairs, which UTF-8 text does not have.
inline constexpr std::string_view kRegexFormSurrogate = "UTF-16 surrogate code unit";
// A lookbehind whose text matches strings of different lengths runs
// leftwards by itself; inside it, these cannot take part:
inline constexpr std::string_view kRegexFormLookbehindCapture = "capturing group in a variable-length lookbehind";
inline constexpr std::string_view kRegexFormLookbehindContent =
    "back-reference, lookaround, conditional, \\G or inline option in a variable-length lookbehind";

class RegexUnsupportedException : public RegexException {
 public:
  RegexUnsupportedException(std::string form, std::size_t offset)
      : RegexException("regex: " + form + " is not supported (at offset " + std::to_string(offset) + ")"),
        form_(std::move(form)) {}
  // One of the kRegexForm… names.
  const std::string& Form() const { return form_; }

 private:
  std::string form_;
};

// A match that ran into a resource limit (backtracking steps, heap memory or
// the per-thread JIT stack): the pattern is valid but too costly on this
// input. Deliberately not a RegexException, so that code which falls back on
// a bad pattern does not silently swallow a runaway one.
class RegexLimitException : public Platform::Error {
 public:
  using Platform::Error::Error;
};

// .NET's option values, so stored option numbers keep their meaning.
enum class RegexOptions : std::uint32_t {
  None = 0,
  IgnoreCase = 1,                // case-insensitive by Unicode simple folding
  Multiline = 2,                 // ^ and $ match at every line
  ExplicitCapture = 4,           // only named groups capture
  Compiled = 8,                  // accepted; every pattern is JIT-compiled anyway
  Singleline = 16,               // "." matches "\n" too
  IgnorePatternWhitespace = 32,  // white space and "#" comments in the pattern ignored
  RightToLeft = 64,              // not supported: RegexUnsupportedException
  ECMAScript = 256,              // not supported: RegexUnsupportedException
  CultureInvariant = 512,        // accepted; matching never depends on a locale
};

constexpr RegexOptions operator|(RegexOptions a, RegexOptions b) {
  return static_cast<RegexOptions>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}
constexpr bool HasOption(RegexOptions options, RegexOptions flag) {
  return (static_cast<std::uint32_t>(options) & static_cast<std::uint32_t>(flag)) != 0;
}

// One group of a match. Index and Length are byte offsets into the input.
// A group that did not take part has Success false and an empty Value.
struct RegexGroup {
  bool Success = false;
  std::size_t Index = 0;
  std::size_t Length = 0;
  std::string Value;
};

class RegexMatch;

// A compiled regular expression with .NET semantics on PCRE2 (JIT). The
// pattern is read as .NET reads it and translated:
//
// - Patterns and inputs are UTF-8; offsets are byte offsets. Inputs need not
//   be valid UTF-8: invalid bytes match no character class but never fail.
// - "\uXXXX" is a code point; "." stops at "\n" only (line ends are "\n");
//   "$" matches at the end or before a final "\n".
// - Classes as .NET has them: \w is a letter, non-spacing mark, decimal
//   digit or connector punctuation (not other numbers such as "\u2460");
//   \b and \B see \w plus U+200C and U+200D as word characters; \d is any
//   Unicode decimal digit (Nd). \p{…} takes .NET's general categories and
//   its named blocks (\p{IsCJKUnifiedIdeographs}, \P{IsBasicLatin}, also
//   inside classes); "[[:alpha:]]" is .NET's "[", as .NET reads it.
// - Under Multiline, "^" also matches after a "\n" that ends the input
//   ("^" on "a\nb\n" matches three times).
// - Lookbehinds of any length: one whose text matches strings of different
//   lengths ("(?<=<div[^>]*>)") is matched leftwards from the position, as
//   .NET matches it. Each test costs a match of the lookbehind's text; the
//   first one in a call reverses the input once (linear in its size).
// - Groups are numbered as .NET numbers them: unnamed groups first, left to
//   right; numbered groups ("(?<3>x)", "(?'3'x)") their number; then named
//   groups in order of first appearance, taking the free numbers after the
//   unnamed ones. So in "(?<y>\d{4})-(\d\d)" group 1 is "(\d\d)" and group
//   2 is "y". Names may repeat ("(?<x>a)|(?<x>b)"), and a number may be
//   given to two groups; such a group is the last one that matched.
//   Numbered back-references follow the same numbering: in "(?<y>a)(b)\1",
//   "\1" is "(b)".
// - What .NET refuses is refused: unknown escapes ("\K", "\h"), "a++" and
//   "a*+" (nested quantifiers, not possessive ones), references to groups
//   that do not exist. The forms listed above throw
//   RegexUnsupportedException.
// - Successive matches (Matches, Replace) resume where the previous match
//   ended; after an empty match they resume one character further on, with
//   no retry at the same place ("a*?" on "aaa" gives 4 matches).
//
// Limits: at most 10,000,000 backtracking steps per match attempt, 64 MiB of
// matcher heap, and an 8 MiB JIT stack per thread; exceeding any throws
// RegexLimitException.
//
// A Regex is immutable and cheap to copy (the compiled code is shared); all
// operations may run on any number of threads at once.
class Regex {
 public:
  // Compiles `pattern`. Throws RegexException for a pattern that does not
  // compile or is refused (see above), naming the offset of the error.
  explicit Regex(std::string_view pattern, RegexOptions options = RegexOptions::None);

  // The compiled form of (`pattern`, `options`) from a process-wide cache of
  // at most 512 patterns (least recently used dropped first); compiles and
  // stores it when absent. Throws like the constructor (failures are not
  // cached). Thread-safe.
  static Regex Cached(std::string_view pattern, RegexOptions options = RegexOptions::None);

  // `text` with every character that has a meaning in a pattern escaped by
  // "\", as .NET's Regex.Escape: \ * + ? | { [ ( ) ^ $ . # and space; tab,
  // line feed, carriage return and form feed become \t \n \r \f.
  static std::string Escape(std::string_view text);

  const std::string& Pattern() const;
  RegexOptions Options() const;

  // True when the pattern matches somewhere in `input` at or after byte
  // `startAt` (a `startAt` past the end never matches).
  bool IsMatch(std::string_view input, std::size_t startAt = 0) const;

  // The first match at or after `startAt`; Success() false when none.
  RegexMatch Match(std::string_view input, std::size_t startAt = 0) const;

  // Every successful match, left to right, without overlap.
  std::vector<RegexMatch> Matches(std::string_view input, std::size_t startAt = 0) const;

  // `input` with the first `count` matches (all when count < 0) at or after
  // `startAt` replaced by `replacement`, expanded as .NET expands it:
  //   $n, ${n}   group n (all the digits after "$" make the number; when no
  //              such group exists the text stays literal, so "$10" with one
  //              group is "$10");
  //   ${name}    the named group; literal when there is no group of that name
  //   $$         "$"            $&  the whole match
  //   $`  $'     the input before / after the match
  //   $+         the highest-numbered group     $_  the whole input
  // Any other "$" is literal. A group that did not take part is empty.
  std::string Replace(std::string_view input, std::string_view replacement, int count = -1,
                      std::size_t startAt = 0) const;

  // The same, with each match replaced by what `evaluator` returns for it.
  std::string Replace(std::string_view input, const std::function<std::string(const RegexMatch&)>& evaluator,
                      int count = -1, std::size_t startAt = 0) const;

  // Group names in number order: "0", "1", … for numbered groups, the name
  // for named ones; numbers that no group has are left out.
  // GroupNumberFromName gives the number of a name, or of a number written
  // in decimal ("1") when that group exists; -1 otherwise.
  std::vector<std::string> GetGroupNames() const;
  int GroupNumberFromName(std::string_view name) const;

  struct Compiled;
  struct Scan;

 private:
  friend class RegexMatch;
  explicit Regex(std::shared_ptr<const Compiled> compiled) : compiled_(std::move(compiled)) {}
  bool Run(std::string_view input, std::size_t startAt, RegexMatch* match, Scan& scan) const;

  std::shared_ptr<const Compiled> compiled_;
};

// One match: the whole match is group 0.
class RegexMatch {
 public:
  bool Success() const { return !groups_.empty() && groups_[0].Success; }
  std::size_t Index() const { return Group(0).Index; }
  std::size_t Length() const { return Group(0).Length; }
  const std::string& Value() const { return Group(0).Value; }

  // Every group in .NET numbering, indexed by number (empty for a failed
  // match); a number that no group has holds a failed group.
  const std::vector<RegexGroup>& Groups() const { return groups_; }

  // Group `number`, or a failed empty group when there is no such group.
  const RegexGroup& Group(std::size_t number) const;
  // The group of that name (or of that number written in decimal), or a
  // failed empty group.
  const RegexGroup& Group(std::string_view name) const;

 private:
  friend class Regex;
  std::vector<RegexGroup> groups_;
  std::shared_ptr<const Regex::Compiled> compiled_;
};

}  // namespace Quon::Plenthor::Platform::Text
