#include "quon/platform/text/regex.hpp"

#include <gtest/gtest.h>

namespace Quon::Plenthor::Platform::Text {
namespace {

constexpr RegexOptions kNone = RegexOptions::None;
constexpr RegexOptions kRule = RegexOptions::IgnoreCase | RegexOptions::Multiline;  // a replace rule without case

// Each result is what .NET's Regex.Replace(input, pattern, replacement,
// options) returns, worked out from the .NET regular-expression
// documentation: lookbehinds match leftwards from the position and may
// have any length ("Grouping constructs"); \w is [\p{L}\p{Mn}\p{Nd}\p{Pc}],
// \d is \p{Nd} and the named blocks are .NET's table ("Character classes";
// \b sees \w plus U+200C/U+200D, per the .NET runtime's definition); under
// Multiline "^" matches at the start and after every "\n", "$" before
// every "\n" and at the end ("Anchors"); unnamed groups are numbered first,
// then named ones; "(?<2>x)" is group 2 ("Grouping constructs").
TEST(RegexDotNetTest, ReplaceAsDotNet) {
  struct {
    const char* name;
    std::string_view pattern;
    RegexOptions options;
    std::string_view input, replacement, result;
  } const cases[] = {
      // Variable-length lookbehind.
      {"text after a div tag", "(?<=<div[^>]*>)text", kNone, "<div class=\"a\">text</div><p>text</p>", "X",
       "<div class=\"a\">X</div><p>text</p>"},
      {"both letters inside b", "(?<=<b>[^<]*)o", kNone, "<b>foo</b> o", "0", "<b>f00</b> o"},
      {"lookbehind into the previous match", "(?<=a\\w*)b", kNone, "abbab", "X", "aXXaX"},
      {"lookbehind ends at the position", "(?<=a+)b", kNone, "abbab", "X", "aXbaX"},
      {"negative lookbehind", "(?<!<a[^>]*>)link", kNone, "<a href=\"x\">link</a> link", "L",
       "<a href=\"x\">link</a> L"},
      {"alternatives of two lengths", "(?<=ab|c)x", kNone, "abx cx dx", "Y", "abY cY dx"},
      {"Chinese label before a number", "(?<=\xE6\xA0\x87\xE9\xA2\x98[:\xEF\xBC\x9A]\\s*)\\d+", kNone,
       "\xE6\xA0\x87\xE9\xA2\x98\xEF\xBC\x9A 12 \xE5\x92\x8C 34", "N",  // 标题： 12 和 34
       "\xE6\xA0\x87\xE9\xA2\x98\xEF\xBC\x9A N \xE5\x92\x8C 34"},
      {"line start in a lookbehind, Multiline", "(?<=^\\s*)-", kRule, "- a\n  - b\nc - d", "X", "X a\n  X b\nc - d"},
      {"line start in a lookbehind, None", "(?<=^\\s*)-", kNone, "- a\n  - b\nc - d", "X", "X a\n  - b\nc - d"},
      {"line end in a lookbehind", "(?<=x$\\n*)y", kRule, "ax\ny\nby", "Y", "ax\nY\nby"},
      {"case in a lookbehind, IgnoreCase", "(?<=<DIV[^>]*>)x", kRule, "<div id=1>x", "Y", "<div id=1>Y"},
      {"case in a lookbehind, None", "(?<=<DIV[^>]*>)x", kNone, "<div id=1>x", "Y", "<div id=1>x"},
      {"lookbehind inside the pattern", "a(?<=\\ba\\w*)b", kNone, "ab cab", "X", "X cab"},
      // Named blocks.
      {"CJK block", "\\p{IsCJKUnifiedIdeographs}+", kNone, "abc\xE4\xB8\xAD\xE6\x96\x87" "def\xE6\xB1\x89\xE5\xAD\x97",
       "<$0>", "abc<\xE4\xB8\xAD\xE6\x96\x87>def<\xE6\xB1\x89\xE5\xAD\x97>"},
      {"not Basic Latin", "\\P{IsBasicLatin}+", kNone, "caf\xC3\xA9 \xE4\xB8\xAD\xE6\x96\x87", "X", "cafX X"},
      {"two blocks in a class", "[\\p{IsBasicLatin}\\p{IsCJKUnifiedIdeographs}]+", kNone,
       "a\xE4\xB8\xAD\xC3\xA9", "#", "#\xC3\xA9"},
      {"negated class of a block", "[^\\p{IsBasicLatin}]", kNone, "a\xE4\xB8\xAD" "b", "#", "a#b"},
      {"negated block in a class", "[\\P{IsBasicLatin}x]+", kNone, "xyz\xC3\xA9\xE4\xB8\xAD", "#", "#yz#"},
      {"older block name", "\\p{IsGreek}+", kNone, "abc \xCE\xB1\xCE\xB2\xCE\xB3", "#", "abc #"},
      {"CJK punctuation block, IgnoreCase", "\\p{IsCJKSymbolsandPunctuation}", kRule,
       "\xE4\xBD\xA0\xE5\xA5\xBD\xE3\x80\x82", "", "\xE4\xBD\xA0\xE5\xA5\xBD"},  // 你好。
      // Numbered and named groups.
      {"two numbered groups", "(?<1>a)(?'2'b)", kNone, "ab", "$2$1", "ba"},
      {"numbered group after an unnamed one", "(?<2>a)(b)", kNone, "ab", "$1$2", "ba"},
      {"named group takes the next free number", "(?<x>a)(b)(?<5>c)", kNone, "abc", "$2|$1|$5|${x}", "a|b|c|a"},
      {"named group below a numbered one", "(?<3>a)(?<y>b)", kNone, "ab", "$1$3", "ba"},
      {"one number for two groups", "(?<1>a)(b)", kNone, "ab", "[$1]", "[b]"},
      {"numbered reference after a named group", "(?<q>\\w)(\\d)\\1\\k<q>", kNone, "xa11ay", "$2$1", "xa1y"},
      {"numbered group reference by name", "(?<4>\\d)-\\k<4>", kNone, "1-1 1-2", "${4}", "1 1-2"},
      // Multi-line anchors.
      {"^ after the final line feed", "^", kRule, "a\nb\n", "X", "Xa\nXb\nX"},
      {"^ without Multiline", "^", kNone, "a\nb\n", "X", "Xa\nb\n"},
      {"$ with Multiline", "$", kRule, "a\nb\n", "X", "aX\nbX\nX"},
      {"$ without Multiline", "$", kNone, "a\nb\n", "X", "a\nbX\nX"},
      {"^ and case, Multiline", "^abc", kRule, "ABC\nabc", "X", "X\nX"},
      {"^ and case, None", "^abc", kNone, "ABC\nabc", "X", "ABC\nabc"},
      // \w, \W, \b, \d as .NET has them.
      {"circled digit is no word character", "\\w+", kNone, "ab\xE2\x91\xA0" "cd", "X", "X\xE2\x91\xA0X"},
      {"ideographic zero is no word character", "\\w+", kNone, "\xE4\xB8\x80\xE3\x80\x87\xE4\xBA\x8C", "X",
       "X\xE3\x80\x87X"},  // 一〇二
      {"combining mark is a word character", "\\w+", kNone, "e\xCC\x81x y", "X", "X X"},
      {"undertie is a word character", "\\w+", kNone, "a\xE2\x80\xBF" "b", "X", "X"},
      {"\\W", "\\W", kNone, "a\xE2\x91\xA0" "b", "X", "aXb"},
      {"\\b before a circled digit", "\\bcat\\b", kNone, "cat concat cat\xE2\x91\xA0", "X", "X concat X\xE2\x91\xA0"},
      {"\\b and a zero-width joiner", "\\b", kNone, "a\xE2\x80\x8D" "b c", "|", "|a\xE2\x80\x8D" "b| |c|"},
      {"\\B", "\\B", kNone, "ab", "|", "a|b"},
      {"\\d is any decimal digit", "\\d+", kNone, "\xD9\xA1\xD9\xA2 12 \xE2\x91\xA0", "X", "X X \xE2\x91\xA0"},
      {"\\W in a class", "[\\W\\d]", kNone, "a1-b", "X", "aXXb"},
      {"\\W in a negated class", "[^\\W\\d]", kNone, "a1-b\xE4\xB8\xAD", "X", "X1-XX"},
      {"Chinese words, IgnoreCase", "\\w+", kRule, "\xE4\xB8\xAD\xE6\x96\x87\xEF\xBC\x8C" "ABC", "[$0]",
       "[\xE4\xB8\xAD\xE6\x96\x87]\xEF\xBC\x8C[ABC]"},  // 中文，ABC
      // Escapes.
      {"\\v is the vertical tab only", "\\v", kNone, "a\x0B" "b\nc", "X", "aXb\nc"},
      {"lazy quantifier", "a+?", kNone, "aaa", "X", "XXX"},
      {"IgnorePatternWhitespace", "a b # c", RegexOptions::IgnorePatternWhitespace, "ab a b", "X", "X a b"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Regex(c.pattern, c.options).Replace(c.input, c.replacement), c.result) << c.name;
  }
}

TEST(RegexDotNetTest, GroupNamesInNumberOrder) {
  const Regex regex("(?<x>a)(b)(?<5>c)");
  EXPECT_EQ(regex.GetGroupNames(), (std::vector<std::string>{"0", "1", "x", "5"}));
  EXPECT_EQ(regex.GroupNumberFromName("x"), 2);
  EXPECT_EQ(regex.GroupNumberFromName("5"), 5);
  EXPECT_EQ(regex.GroupNumberFromName("3"), -1);  // no group 3
  EXPECT_EQ(regex.Replace("abc", "$3"), "$3");
}

TEST(RegexDotNetTest, FormsDotNetRefuses) {
  // Each is an ArgumentException in .NET: nested quantifiers (there are no
  // possessive ones), unknown escapes and properties, undefined groups.
  for (std::string_view pattern : {"a++", "a*+", "a?+", "a{2}+", "\\K", "\\h", "\\p{IsArabicSupplement}", "\\p{Han}",
                                   "(?P<n>a)", "(a)\\2", "(?<0>a)", "\\k<none>", "*a", "a{2}{3}"}) {
    EXPECT_THROW(Regex{pattern}, RegexException) << pattern;
    try {
      Regex{pattern};
    } catch (const RegexUnsupportedException& e) {
      ADD_FAILURE() << pattern << " is no unsupported form: " << e.what();
    } catch (const RegexException&) {
    }
  }
}

TEST(RegexDotNetTest, UnsupportedFormsAreNamed) {
  struct {
    std::string_view pattern;
    RegexOptions options;
    std::string_view form;
  } const cases[] = {
      {"[a-z-[aeiou]]", kNone, kRegexFormClassSubtraction},
      {"(?<a-b>x)", kNone, kRegexFormBalancingGroup},
      {"(?<-b>x)", kNone, kRegexFormBalancingGroup},
      {"a", RegexOptions::RightToLeft, kRegexFormRightToLeft},
      {"a", RegexOptions::ECMAScript, kRegexFormECMAScript},
      {"\\uD83D", kNone, kRegexFormSurrogate},
      {"\\p{IsHighSurrogates}", kNone, kRegexFormSurrogate},
      {"(?<=(a+))b", kNone, kRegexFormLookbehindCapture},
      {"(?<=\\1a+)b", kNone, kRegexFormLookbehindContent},
      {"(?<=(?=x)a+)b", kNone, kRegexFormLookbehindContent},
  };
  for (const auto& c : cases) {
    try {
      Regex regex(c.pattern, c.options);
      ADD_FAILURE() << c.pattern << " compiled";
    } catch (const RegexUnsupportedException& e) {
      EXPECT_EQ(e.Form(), c.form) << c.pattern;
    }
  }
  // Fixed-length lookbehinds keep their captures; a class posix-like name
  // is what .NET's parser reads: the "[" alone.
  EXPECT_EQ(Regex("(?<=(a))b").Replace("ab", "[$1]"), "a[a]");
  EXPECT_EQ(Regex("[[:alpha:]]").Replace("a[b:", "X"), "aXb:");
}

TEST(RegexDotNetTest, LookbehindMatchesKeepGroupsAndOffsets) {
  const Regex regex("(?<=<h1[^>]*>)(?<t>[^<]+)");
  const auto matches = regex.Matches("<h1 class=\"x\">One</h1><h1>Two</h1><h2>No</h2>");
  ASSERT_EQ(matches.size(), 2u);
  EXPECT_EQ(matches[0].Index(), 14u);
  EXPECT_EQ(matches[0].Group("t").Value, "One");
  EXPECT_EQ(matches[1].Value(), "Two");
  EXPECT_FALSE(regex.IsMatch("<h2>x</h2>"));
  EXPECT_TRUE(regex.IsMatch("<h1>x"));
  EXPECT_EQ(regex.Match("<h1>x<h1>y", 6).Value(), "y");
  // A runaway lookbehind still meets the limits.
  const std::string input = "!" + std::string(30, 'a') + "b";
  EXPECT_THROW(Regex("(?<=\\d(?:a+)+)b").Replace(input, "x"), RegexLimitException);
}

}  // namespace
}  // namespace Quon::Plenthor::Platform::Text
