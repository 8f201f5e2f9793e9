/*
 * Pins down how Regex behaves towards its callers: byte offsets into UTF-8 text, .NET-style group
 * numbers and replacement strings, options, refused patterns, the match limit and the cache. Most
 * tests walk a table and stream the pattern or replacement into the failure message, so that a
 * failing row can be found. Several check Match, Matches, IsMatch and Replace on the same input,
 * since these must agree on where matches lie.
 */
#include "quon/platform/text/regex.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <type_traits>

namespace Quon::Plenthor::Platform::Text {
namespace {

// The named group stands first but gets the higher number: unnamed groups are counted first, so
// (\d\d) is 1 and y is 2.
constexpr std::string_view kDatePattern = R"((?<y>\d{4})-(\d\d))";

TEST(RegexTest, MatchesUnicodeRangesWithByteOffsets) {
  const Regex regex(R"([\u4e00-\u9fa5]+)");
  // The literal is split before "cd" because a hex escape swallows every hex digit after it, and c
  // and d are hex digits.
  const RegexMatch match = regex.Match("ab\xE4\xB8\xAD\xE6\x96\x87" "cd");  // ab中文cd
  ASSERT_TRUE(match.Success());
  // Offsets count bytes: "ab" takes bytes 0 and 1, and the two characters take three bytes each.
  EXPECT_EQ(match.Index(), 2u);
  EXPECT_EQ(match.Length(), 6u);
  EXPECT_EQ(match.Value(), "\xE4\xB8\xAD\xE6\x96\x87");
}

TEST(RegexTest, NumbersNamedGroupsAfterUnnamedOnes) {
  const Regex regex(kDatePattern);
  // Names come in number order, and an unnamed group is listed under its number as text.
  EXPECT_EQ(regex.GetGroupNames(), (std::vector<std::string>{"0", "1", "y"}));
  EXPECT_EQ(regex.GroupNumberFromName("y"), 2);
  EXPECT_EQ(regex.GroupNumberFromName("1"), 1);
  EXPECT_EQ(regex.GroupNumberFromName("x"), -1);
  const RegexMatch match = regex.Match("on 2024-05");
  EXPECT_EQ(match.Group(1).Value, "05");
  EXPECT_EQ(match.Group(2).Value, "2024");
  EXPECT_EQ(match.Group("y").Value, "2024");
  EXPECT_EQ(match.Group("y").Index, 3u);
  // An unknown number or name gives a group whose Success is false, not an exception.
  EXPECT_FALSE(match.Group(3).Success);
  EXPECT_FALSE(match.Group("nope").Success);
}

// Replace changes only the match and keeps the text around it: in "x2024-05y", "[$`|$']" inserts
// the x before and the y after the match, which gives x[x|y]y. A reference to no existing group
// stays as literal text, even when its number is too large for an integer.
TEST(RegexTest, ReplacementExpansionAsDotNet) {
  // Expected values from .NET's Regex.Replace documentation and its
  // replacement parser (ScanDollar).
  struct {
    std::string_view input, replacement, result;
  } const cases[] = {
      {"2024-05", "$1|${y}", "05|2024"},
      {"2024-05", "$2/$1", "2024/05"},
      {"2024-05", "${1}x", "05x"},
      {"2024-05", "$10", "$10"},       // no group 10: literal
      {"2024-05", "$3", "$3"},
      {"2024-05", "${nope}", "${nope}"},
      {"2024-05", "${y", "${y"},
      {"2024-05", "$$1", "$1"},
      {"2024-05", "[$&]", "[2024-05]"},
      {"2024-05", "$0", "2024-05"},
      {"x2024-05y", "[$`|$']", "x[x|y]y"},
      {"x2024-05y", "$+", "x2024y"},   // highest-numbered group: y
      {"x2024-05y", "<$_>", "x<x2024-05y>y"},
      {"2024-05", "$", "$"},
      {"2024-05", "a$b", "a$b"},
      {"2024-05", "$-", "$-"},
      {"2024-05", "$99999999999999999999", "$99999999999999999999"},
      {"no date", "$1", "no date"},
  };
  const Regex regex(kDatePattern);
  for (const auto& c : cases) EXPECT_EQ(regex.Replace(c.input, c.replacement), c.result) << c.replacement;
}

// After an empty match the search has to move on by itself, or it would find the same place for
// ever. "a*" on "baaa" matches empty at 0, "aaa" at 1 and empty at the end, so three matches and
// "-b--".
TEST(RegexTest, EmptyMatchesAdvanceOneCharacter) {
  struct {
    std::string_view pattern, input;
    std::size_t matches;
    std::string_view replaced;  // every match replaced by "-"
  } const cases[] = {
      {"a*?", "aaa", 4, "-a-a-a-"},
      {"a*", "baaa", 3, "-b--"},
      {"", "\xE4\xB8\xAD" "a", 3, "-\xE4\xB8\xAD-a-"},  // per character, not per byte
      {"x*", "", 1, "-"},
      {"b", "abcb", 2, "a-c-"},
  };
  for (const auto& c : cases) {
    const Regex regex(c.pattern);
    EXPECT_EQ(regex.Matches(c.input).size(), c.matches) << c.pattern;
    EXPECT_EQ(regex.Replace(c.input, "-"), c.replaced) << c.pattern;
  }
  // The third argument caps the number of replacements.
  EXPECT_EQ(Regex("a").Replace("aaaa", "b", 2), "bbaa");
  // A count of -1 sets no cap, and the fourth argument is where the search starts; the text before
  // it is kept.
  EXPECT_EQ(Regex("a").Replace("aaaa", "b", -1, 1), "abbb");
  EXPECT_EQ(Regex(R"(\d)").Replace("a1b2", [](const RegexMatch& m) { return "<" + m.Value() + ">"; }), "a<1>b<2>");
}

// The dot stops at \n only, so "a\rb" matches without Singleline. Without Multiline, ^ holds only
// at the start, while $ also holds before a final \n. \w and \d cover Unicode, and an invalid byte
// must not keep the text around it from matching.
TEST(RegexTest, Options) {
  struct {
    std::string_view pattern;
    RegexOptions options;
    std::string_view input;
    bool matches;
  } const cases[] = {
      {"ABC", RegexOptions::None, "abc", false},
      {"ABC", RegexOptions::IgnoreCase, "abc", true},
      {"\xC3\x89t\xC3\xA9", RegexOptions::IgnoreCase, "\xC3\xA9T\xC3\x89", true},  // Été
      {"^b", RegexOptions::None, "a\nb", false},
      {"^b$", RegexOptions::Multiline, "a\nb\nc", true},
      {"a.b", RegexOptions::None, "a\nb", false},
      {"a.b", RegexOptions::Singleline, "a\nb", true},
      {"a.b", RegexOptions::None, "a\rb", true},
      {"a b # comment", RegexOptions::IgnorePatternWhitespace, "ab", true},
      {"a$", RegexOptions::None, "a\n", true},
      {R"(^\w+$)", RegexOptions::None, "\xC3\xA9t\xC3\xA9", true},
      {R"(\d)", RegexOptions::None, "\xD9\xA3", true},  // Arabic-Indic three
      {"b", RegexOptions::None, "a\xFF" "b", true},       // invalid UTF-8 subject
      {"a", RegexOptions::Compiled | RegexOptions::CultureInvariant, "a", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Regex(c.pattern, c.options).IsMatch(c.input), c.matches) << c.pattern << " on " << c.input;
  }
  EXPECT_EQ(Regex("b").Match("a\xFF" "b").Index(), 2u);
  // Under ExplicitCapture plain parentheses capture nothing, so (a) gets no number.
  const Regex explicitCapture("(a)(?<n>b)", RegexOptions::ExplicitCapture);
  EXPECT_EQ(explicitCapture.GetGroupNames(), (std::vector<std::string>{"0", "n"}));
  // Both branches share the name x, so the lookup must give the one that matched, not the first,
  // unset one.
  EXPECT_EQ(Regex("(?<x>a)|(?<x>b)").Match("b").Group("x").Value, "b");
  // Seventy groups and the whole match make 71 entries; the final z shows that the last group is
  // the right one.
  std::string many;
  for (int i = 0; i < 70; ++i) many += "(.)";
  const RegexMatch wide = Regex(many).Match(std::string(69, 'a') + "z");
  ASSERT_EQ(wide.Groups().size(), 71u);
  EXPECT_EQ(wide.Group(70).Value, "z");
}

// Syntax that cannot be honoured must throw on construction. PCRE2 would otherwise read
// "[a-z-[aeiou]]" as a class followed by a literal "]" and quietly match something else.
TEST(RegexTest, BadPatternsRaiseRegexException) {
  struct {
    std::string_view pattern;
    RegexOptions options;
  } const cases[] = {
      {"(", RegexOptions::None},
      {"[a-z-[aeiou]]", RegexOptions::None},  // .NET class subtraction
      {"[^a-[b]]", RegexOptions::None},
      {"a{2,1}", RegexOptions::None},
      {"(?<a-b>x)", RegexOptions::None},       // balancing group
      {"a", RegexOptions::RightToLeft},
      {"a", RegexOptions::ECMAScript},
  };
  for (const auto& c : cases) EXPECT_THROW(Regex(c.pattern, c.options), RegexException) << c.pattern;
  // Not subtraction: a leading "-", an escaped bracket, consistent numbering.
  EXPECT_TRUE(Regex("[-[]+").IsMatch("-["));
  EXPECT_TRUE(Regex(R"([a\-\[]+)").IsMatch("-["));
  // Here (a) is group 1 whether named groups are counted last or in place, so \1 is clear.
  EXPECT_TRUE(Regex(R"((a)(?<y>b)\1)").IsMatch("aba"));
}

// Counted by position, y in "(?<y>a)(b)" would be 1; here (b) is 1 and y is 2. Where x occurs
// twice, (c) is 1 and both x share number 2, so \2 repeats whichever was set: the b of "bcb".
TEST(RegexTest, BackReferencesUseDotNetNumbering) {
  struct {
    std::string_view pattern, input;
    bool matches;
  } const cases[] = {
      {R"((?<y>a)(b)\1)", "abb", true},    // \1 is (b), the first unnamed group
      {R"((?<y>a)(b)\1)", "aba", false},
      {R"((?<y>a)(b)\2)", "aba", true},    // \2 is y
      {R"((?<y>a)(b)\k<y>)", "aba", true},
      {R"((?<y>a)(b)[\1])", "ab\x01", true},  // in a class: an octal escape
      {R"((?<x>a)|(?<x>b)(c)\2)", "bcb", true},
      {R"((?<x>a)|(?<x>b)(c)\1)", "bcc", true},
  };
  for (const auto& c : cases) EXPECT_EQ(Regex(c.pattern).IsMatch(c.input), c.matches) << c.pattern;
}

TEST(RegexTest, CatastrophicPatternRaisesRegexLimitException) {
  // Code that catches RegexException for bad patterns must not swallow the limit along with it.
  static_assert(!std::is_base_of_v<RegexException, RegexLimitException>);
  // Thirty a's can be split among the nested loops in 2^29 ways, and the "!" makes each fail at $.
  const Regex regex("(a+)+$");
  const std::string input = std::string(30, 'a') + "!";
  EXPECT_THROW(regex.IsMatch(input), RegexLimitException);
  EXPECT_THROW(regex.Replace(input, "x"), RegexLimitException);
}

TEST(RegexTest, LazyLoopOverLargePageFitsTheJitStack) {
  // Fails with "JIT stack limit reached" on PCRE2's default 32 KiB stack.
  std::string page = "<div>";
  while (page.size() < 100 * 1024) page += "some text of a page\n";
  page += "</div>";
  // The lazy group repeats once per character, over 100,000 times here, and each repeat can need
  // room for backtracking.
  const Regex regex(R"(<div>(.|\n)*?</div>)");
  const RegexMatch match = regex.Match(page);
  ASSERT_TRUE(match.Success());
  EXPECT_EQ(match.Length(), page.size());
  std::thread other([&] { EXPECT_TRUE(regex.IsMatch(page)); });  // a stack of its own
  // The thread borrows regex and page by reference, so it must end before they go out of scope.
  other.join();
}

TEST(RegexTest, EscapeMakesEveryCharacterLiteral) {
  EXPECT_EQ(Regex::Escape("a.b*c"), R"(a\.b\*c)");
  EXPECT_EQ(Regex::Escape("\t\n"), R"(\t\n)");
  for (std::string_view text : {"\\.$^{}[]()|*+?# x", "[*Billboard{0}*]", "\xE4\xB8\xAD(1)"}) {
    const Regex regex(Regex::Escape(text));
    // The angle brackets around the text would show up in Value if the escaped pattern matched too
    // much.
    const RegexMatch match = regex.Match(std::string("<") + std::string(text) + ">");
    ASSERT_TRUE(match.Success()) << text;
    EXPECT_EQ(match.Value(), text);
  }
}

TEST(RegexTest, CacheIsBoundedAndSharedAcrossThreads) {
  std::vector<std::thread> threads;
  // One slot per thread needs no lock; the counts are read only after the joins.
  std::vector<int> failures(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 700; ++i) {
        // 7 and 600 share no factor, so 700 rounds take a thread through all 600 words and then
        // 100 of them again, while the other threads ask for the same words in shifted order.
        const std::string word = "w" + std::to_string((i * 7 + t) % 600);
        const Regex regex = Regex::Cached("^" + word + "$", RegexOptions::IgnoreCase);
        // A Regex handed out for the wrong word would fail the first check.
        if (!regex.IsMatch(word) || regex.IsMatch(word + "x")) ++failures[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int f : failures) EXPECT_EQ(f, 0);
  EXPECT_EQ(Regex::Cached("a+", RegexOptions::None).Pattern(), "a+");
  // "a+" was cached without options just above, so the options have to be part of the key.
  EXPECT_EQ(Regex::Cached("a+", RegexOptions::IgnoreCase).Options(), RegexOptions::IgnoreCase);
  EXPECT_THROW(Regex::Cached("("), RegexException);
}

}  // namespace
}  // namespace Quon::Plenthor::Platform::Text
