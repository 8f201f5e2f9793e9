// Finding and replacing page commands in a parsed page, and the small pieces
// the page steps share: child expressions, item layout, keyword links and
// the source arguments of content extraction.
#include "quon/web/runtime/page_commands.hpp"

#include "quon/platform/html/html_document.hpp"
#include "quon/platform/uri/uri.hpp"
#include "quon/rules/extract_engine.hpp"
#include "quon/web/runtime/child_expression.hpp"
#include "quon/web/runtime/content_extraction.hpp"
#include "quon/web/runtime/keyword_link.hpp"
#include "quon/web/runtime/replace_place_holder.hpp"
#include "quon/web/runtime/unaccessible_handler.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace Quon::Plenthor::Web::Business {
namespace {

using Platform::Html::HtmlDocument;

std::vector<std::string> Texts(const std::vector<RulesEngine::Command>& commands) {
  std::vector<std::string> texts;
  for (const auto& command : commands) texts.push_back(command.CommandString);
  return texts;
}

TEST(PageCommandsTest, CommandsAreFoundInTextScriptsAndAttributesOnceEachInDocumentOrder) {
  const auto document = HtmlDocument::Parse(
      "<html><body title=\"[*Billboard<2>*]\"><p>a [*Billboard<1, 5>*] b [*Billboard<2>*]</p>"
      "<script>var k = '[*Billboard<3>*]';</script><!-- [*Billboard<4>*] -->"
      "<p>[*Billboard<1, 5>*] [*ArticleList<1,2,3,4>*]</p></body></html>");
  const auto commands = PageCommands::Find(document, ReplacePlaceHolder::BILLBOARD);
  EXPECT_EQ(Texts(commands),
            (std::vector<std::string>{"[*Billboard<2>*]", "[*Billboard<1, 5>*]", "[*Billboard<3>*]"}));
  ASSERT_EQ(commands.size(), 3u);
  EXPECT_EQ(commands[1].Parameters, (std::vector<std::string>{"1", "5"}));
  EXPECT_EQ(Texts(PageCommands::Find(document, ReplacePlaceHolder::ARTICLE_LIST)),
            std::vector<std::string>{"[*ArticleList<1,2,3,4>*]"});
}

TEST(PageCommandsTest, ReplacingChangesOnlyTheCommandsAndBringsRealElements) {
  const std::string page =
      "<html><head><TITLE>[*X<1>*]</TITLE></head><body class='[*X<1>*] k' data-a=\"1\">\n"
      "<p>left [*X<1>*] right &amp; more</p><script>s = \"[*X<1>*]\";</script>"
      "<!-- [*X<1>*] --><div   id=x>[*X<2>*]</div><p>untouched &nbsp; <b>text</b></p></body></html>";
  auto document = HtmlDocument::Parse(page);
  PageCommands::Replace(document, {{"[*X<1>*]", "<a href=\"/so_a.html\">a</a>"}, {"[*X<2>*]", ""}});
  EXPECT_EQ(document.Save(),
            "<html><head><TITLE><a href=\"/so_a.html\">a</a></TITLE></head>"
            "<body class='<a href=\"/so_a.html\">a</a> k' data-a=\"1\">\n"
            "<p>left <a href=\"/so_a.html\">a</a> right &amp; more</p><script>s = \"<a href=\"/so_a.html\">a</a>\";</script>"
            "<!-- [*X<1>*] --><div   id=x></div><p>untouched &nbsp; <b>text</b></p></body></html>");
  // The links in content are elements now; the one in the script is text.
  EXPECT_EQ(document.DocumentNode().SelectNodes("//a").size(), 2u);
  EXPECT_EQ(document.DocumentNode().SelectNodes("//p/a[@href='/so_a.html']").size(), 1u);
}

TEST(PageCommandsTest, APageWithoutCommandsSavesByteForByte) {
  const std::string page = "<html><body><P class=x>[*Billboard*] [*Billboard<>*]</P><img src=a.png></body></html>";
  auto document = HtmlDocument::Parse(page);
  PageCommands::Replace(document, {{"[*Billboard<1>*]", "links"}});
  EXPECT_EQ(document.Save(), page);
}

TEST(PageCommandsTest, OnlySixteenDistinctCommandsOfAKindRun) {
  std::vector<RulesEngine::Command> commands(17);
  for (std::size_t i = 0; i < commands.size(); ++i) commands[i].CommandString = "[*X<" + std::to_string(i) + ">*]";
  const auto limited = PageCommands::Limit(commands, "test");
  ASSERT_EQ(limited.size(), 16u);
  EXPECT_EQ(limited.back().CommandString, "[*X<15>*]");
  EXPECT_EQ(PageCommands::Limit({commands.begin(), commands.begin() + 3}, "test").size(), 3u);
}

TEST(PageCommandsTest, IntegersAreDecimalInt32Only) {
  struct {
    std::string_view text;
    std::optional<int> value;
  } const cases[] = {
      {"5", 5}, {"007", 7}, {"-3", -3}, {"+4", 4}, {"2147483647", 2147483647}, {"-2147483648", -2147483648},
      {"2147483648", std::nullopt}, {"99999999999999999999", std::nullopt}, {"", std::nullopt}, {"-", std::nullopt},
      {"x", std::nullopt}, {"1.5", std::nullopt}, {"1 ", std::nullopt}, {"0x10", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(PageCommands::Integer(c.text), c.value) << c.text;
}

TEST(ChildExpressionTest, ItemsSplitOnDoubleBarsAndSemicolonsKeepingEmptyPieces) {
  struct Field {
    std::string name, expression, attribute;
    bool operator==(const Field&) const = default;
  };
  struct {
    std::string_view expression;
    std::vector<Field> fields;
  } const cases[] = {
      {"a;//x||||b;//y;href", {{"a", "//x", ""}, {"b", "//y", "href"}}},
      {"c;//z;href;x", {{"c", "//z", ""}}},  // four pieces: no attribute
      {"d", {}},                             // one piece: ignored
      {"", {}},
      {";//e||f;", {{"", "//e", ""}, {"f", "", ""}}},
      {"g;//a|||h;//b", {{"g", "//a", ""}, {"|h", "//b", ""}}},
  };
  for (const auto& c : cases) {
    std::vector<Field> fields;
    for (const auto& rule : ChildExpression::Parse(c.expression)) {
      EXPECT_EQ(rule.DataType, RulesEngine::ExtractDataType::Html) << c.expression;
      fields.push_back({rule.RuleName, rule.Expression, rule.AttributeName});
    }
    EXPECT_EQ(fields, c.fields) << c.expression;
  }
}

TEST(ChildExpressionTest, ItemsFollowTheSelectedElementsAndEmptyOnesAreLeftOut) {
  RulesEngine::ExtractRule rule;
  rule.DataType = RulesEngine::ExtractDataType::Html;
  rule.Expression = "//li";
  rule.AttributeName = "data-k";  // only the first li has it: Values and positions differ
  rule.ChildRules = ChildExpression::Parse("t;//a||h;//a;href");
  const auto result = RulesEngine::ExtractEngine::ExecuteRule(
      "<ul><li data-k=1><a href=\"/1\">one</a></li><li><span>two</span></li><li><a>three</a></li></ul>", rule);
  ASSERT_EQ(result.Values.size(), 1u);
  EXPECT_EQ(ChildExpression::BuildItems(result, "[*ContentValue(t)*]=[*ContentValue(h)*];[*ContentValue(t)*]|"),
            "one=/1;one|three=;three|");
  EXPECT_EQ(ChildExpression::BuildItems(RulesEngine::ExtractEngine::ExecuteRule("<ul><li>x</li></ul>", rule), "[*ContentValue(t)*]"),
            "");
}

TEST(KeywordLinkTest, TheKeywordIsEncodedAsTextAndAsTheSearchAddress) {
  // URL-safe Base64 of the UTF-8 keyword ("+" "-", "/" "_", "=" "~").
  struct {
    std::string_view keyword, link;
  } const cases[] = {
      {"Tom&Jerry", "<a href=\"/so_VG9tJkplcnJ5.html\">Tom&amp;Jerry</a>"},
      {"<b>x</b>", "<a href=\"/so_PGI-eDwvYj4~.html\">&lt;b&gt;x&lt;/b&gt;</a>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KeywordLink::Build(c.keyword, "html"), c.link);
    const std::string link(c.link);
    const std::string address = link.substr(9, link.find('"', 9) - 9);
    EXPECT_EQ(UnaccessibleHandler::DecodeSearchWord(Platform::Uri::Uri::Parse("http://www.mirror.test" + address)),
              c.keyword);
  }
  EXPECT_EQ(KeywordLink::Build("a", "ht\"ml"), "<a href=\"/so_YQ~~.ht&quot;ml\">a</a>");
}

TEST(ExtractionArgumentTest, ArgumentsAreEscapedSoTheyFillOnlyTheirPlace) {
  // RFC 3986: unreserved characters and percent-encoded octets stay; every
  // other byte is percent-encoded (UTF-8).
  struct {
    std::string_view argument, escaped;
  } const cases[] = {
      {"a&b=c/../x", "a%26b%3Dc%2F..%2Fx"},
      {"AZaz09-._~", "AZaz09-._~"},
      {"7%20x%2f", "7%20x%2f"},
      {"%zz%4", "%25zz%254"},
      {"a b#c?d+e", "a%20b%23c%3Fd%2Be"},
      {"@evil.test:81", "%40evil.test%3A81"},
      {"\xC3\xBC", "%C3%BC"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ContentExtraction::EscapeArgument(c.argument), c.escaped) << c.argument;
}

TEST(ExtractionArgumentTest, TheSourceAddressFillsOnlyNumberedPlaces) {
  EXPECT_EQ(ContentExtraction::FormatUrl("http://d.test/s?q={0}&r={1}&q2={0}", {"x", "y"}), "http://d.test/s?q=x&r=y&q2=x");
  EXPECT_EQ(ContentExtraction::FormatUrl("http://d.test/{x}/{}/{0/{{0}}", {"x"}), "http://d.test/{x}/{}/{0/{x}");
  EXPECT_EQ(ContentExtraction::FormatUrl("http://d.test/s", {}), "http://d.test/s");
  EXPECT_THROW(ContentExtraction::FormatUrl("http://d.test/s?q={0}", {}), std::out_of_range);
  EXPECT_THROW(ContentExtraction::FormatUrl("http://d.test/s?q={1}", {"x"}), std::out_of_range);
  EXPECT_THROW(ContentExtraction::FormatUrl("http://d.test/s?q={99999999999}", {"x"}), std::out_of_range);
}

}  // namespace
}  // namespace Quon::Plenthor::Web::Business
