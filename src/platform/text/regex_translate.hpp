#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quon/platform/text/regex.hpp"

namespace Quon::Plenthor::Platform::Text::Detail {

// A lookbehind that PCRE2 cannot run itself (its text matches strings of
// different lengths): the main pattern holds the callout "(?C<n>)" in its
// place, n counting from 1, and `Pattern` is its text reversed, to be run
// anchored on the reversed subject from the callout's position.
struct TranslatedLookbehind {
  std::string Pattern;
  bool Negative = false;
};

// A .NET pattern as PCRE2 must see it to match what .NET matches.
struct TranslatedPattern {
  // Compiled with PCRE2_UTF, PCRE2_UCP, PCRE2_DUPNAMES and the flags of the
  // options the caller maps (IgnoreCase, Multiline, Singleline); white space
  // and comments of IgnorePatternWhitespace are already gone, unnamed groups
  // under ExplicitCapture are already non-capturing.
  std::string Pcre;
  std::vector<TranslatedLookbehind> Lookbehinds;
  // Per .NET group number: the PCRE2 groups behind it (several for a name
  // used twice); empty where .NET has no group of that number. Entry 0 is
  // the whole match.
  std::vector<std::vector<std::uint32_t>> Groups;
  // Per .NET group number: its name ("0", "1", … for numbered groups);
  // empty where there is no group.
  std::vector<std::string> Names;
};

// Throws RegexUnsupportedException for a form of the list in regex.hpp and
// RegexException for a pattern .NET itself refuses.
TranslatedPattern TranslatePattern(std::string_view pattern, RegexOptions options);

}  // namespace Quon::Plenthor::Platform::Text::Detail
