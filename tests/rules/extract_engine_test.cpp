#include "quon/rules/extract_engine.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "quon/platform/html/html_document.hpp"
#include "quon/platform/html/html_exception.hpp"
#include "quon/platform/html/html_node.hpp"

namespace Quon::Plenthor::RulesEngine {
namespace {

constexpr std::string_view kRuleName = "r";

ExtractRule Rule(std::string expression, ExtractDataType type = ExtractDataType::Html) {
  ExtractRule rule;
  rule.RuleName = std::string(kRuleName);
  rule.Expression = std::move(expression);
  rule.DataType = type;
  return rule;
}

using Values = std::vector<std::string>;

TEST(ExtractEngineTest, NothingSelectedGivesAnEmptyNamedResult) {
  ExtractRule rule = Rule("//table");
  rule.ChildRules.push_back(Rule("//td"));
  ExtractResult result = ExtractEngine::ExecuteRule("<p>x</p>", rule);
  EXPECT_EQ(result.Name, kRuleName);
  EXPECT_TRUE(result.Values.empty());
  EXPECT_TRUE(result.ChildResults.empty());
}

TEST(ExtractEngineTest, CountAttributesAndChildResults) {
  const std::string page = R"(<ul><li><a href="/1">one</a></li><li><a>two</a></li><li><a href='/3'>three</a></li>)"
                           R"(<li><a href=/4>four</a></li><li><a href=/5>five</a></li></ul>)";
  ExtractRule rule = Rule("//li");
  rule.ExtractCount = 2;
  rule.ChildRules.push_back(Rule("//a"));
  ExtractResult result = ExtractEngine::ExecuteRule(page, rule);
  EXPECT_EQ(result.Values, (Values{R"(<a href="/1">one</a>)", "<a>two</a>"}));
  ASSERT_EQ(result.ChildResults.size(), 2u);
  EXPECT_EQ(result.ChildResults.at(1).at(0).Values, Values{"two"});

  ExtractRule links = Rule("//a");
  links.AttributeName = "href";
  links.ChildRules.push_back(Rule("//text()"));
  result = ExtractEngine::ExecuteRule(page, links);
  EXPECT_EQ(result.Values, (Values{"/1", "/3", "/4", "/5"}));  // the second a has no href
  ASSERT_EQ(result.ChildResults.size(), 5u);                  // but keeps its position
  EXPECT_EQ(result.ChildResults.at(1).at(0).Values, Values{"two"});
  EXPECT_EQ(result.ChildResults.at(4).at(0).Values, Values{"five"});
}

TEST(ExtractEngineTest, TextIsDecodedWithoutCommentsInnerHtmlAndAttributesRaw) {
  ExtractRule text = Rule("//p");
  text.ExtractText = true;
  const std::string page = R"(<p title="a&amp;b">Tom &amp; Jerry<!--x--> &#20013;&#x6587; &copy; &bogus; <b>&lt;b&gt;</b></p>)";
  EXPECT_EQ(ExtractEngine::ExecuteRule(page, text).Values, Values{"Tom & Jerry 中文 \u00a9 &bogus; <b>"});
  EXPECT_EQ(ExtractEngine::ExecuteRule(page, Rule("//b")).Values, Values{"&lt;b&gt;"});
  ExtractRule title = Rule("//p");
  title.AttributeName = "title";
  EXPECT_EQ(ExtractEngine::ExecuteRule(page, title).Values, Values{"a&amp;b"});
}

// Extraction parses nest form fields inside their form; the default parse
// treats form as empty and leaves nothing below it.
TEST(ExtractEngineTest, FormsNestOnlyInExtractionParses) {
  ExtractRule rule = Rule("//form//input");
  rule.AttributeName = "name";
  EXPECT_EQ(ExtractEngine::ExecuteRule("<form><input name=a></form>", rule).Values, Values{"a"});
  auto document = Platform::Html::HtmlDocument::Parse("<form><input name=a></form>");
  EXPECT_TRUE(document.DocumentNode().SelectNodes("//form//input").empty());
  EXPECT_EQ(ExtractEngine::ExtractionParseOptions().Flags("option"),
            Platform::Html::ParseOptions::Default().Flags("option"));
}

TEST(ExtractEngineTest, FeedsReadTheChannelText) {
  const std::string feed =
      "<?xml version=\"1.0\" encoding=\"gb2312\"?>\n"
      "<rss version=\"2.0\"><channel><title>t</title>"
      "<item><description><![CDATA[<a href=\"/1\">新闻</a>]]></description></item>"
      "<item><description>&lt;a href=\"/2\"&gt;中文&lt;/a&gt;</description></item>"
      "</channel></rss>";
  ExtractRule rule = Rule("//a", ExtractDataType::RSS);
  rule.ExtractText = true;
  EXPECT_EQ(ExtractEngine::ExecuteRule(feed, rule).Values, (Values{"新闻", "中文"}));

  EXPECT_TRUE(ExtractEngine::ExecuteRule("<rss><item>x</item></rss>", rule).Values.empty());
  EXPECT_TRUE(ExtractEngine::ExecuteRule("<feed><channel><a>x</a></channel></feed>", rule).Values.empty());
  EXPECT_THROW(ExtractEngine::ExecuteRule("<rss><channel>", rule), ExtractException);
  EXPECT_THROW(ExtractEngine::ExecuteRule("not xml", rule), ExtractException);
  EXPECT_TRUE(ExtractEngine::ExecuteRule("<a>x</a>", Rule("//a", static_cast<ExtractDataType>(5))).Values.empty());
}

// Declared entities are never expanded: an internal one adds nothing, an
// external one is never fetched, and a billion-laughs feed is refused.
TEST(ExtractEngineTest, FeedEntitiesAddNothing) {
  ExtractRule rule = Rule("//p", ExtractDataType::RSS);
  rule.ExtractText = true;
  const std::string internal =
      "<!DOCTYPE rss [<!ENTITY e \"&lt;p&gt;boom&lt;/p&gt;\"><!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
      "<rss><channel>&lt;p&gt;ok&e;&x;&lt;/p&gt;</channel></rss>";
  EXPECT_EQ(ExtractEngine::ExecuteRule(internal, rule).Values, Values{"ok"});

  std::string laughs = "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY l0 \"lol\">";
  for (int i = 1; i <= 9; ++i) {
    laughs += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int k = 0; k < 10; ++k) laughs += "&l" + std::to_string(i - 1) + ";";
    laughs += "\">";
  }
  laughs += "]><rss><channel>&l9;</channel></rss>";
  EXPECT_THROW(ExtractEngine::ExecuteRule(laughs, rule), ExtractException);
}

// The extraction flag table belongs to extraction parses: default parses
// running at the same time still treat form as empty.
TEST(ExtractEngineTest, ParallelExtractionsAndDefaultParsesKeepTheirFlags) {
  ExtractRule rule = Rule("//form//input");
  rule.AttributeName = "name";
  std::vector<std::thread> threads;
  std::vector<int> failures(8, 0);
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        if (t % 2 == 0) {
          if (ExtractEngine::ExecuteRule("<form><input name=a></form>", rule).Values != Values{"a"}) ++failures[t];
        } else {
          auto document = Platform::Html::HtmlDocument::Parse("<form><input name=a></form>");
          if (!document.DocumentNode().SelectNodes("//form//input").empty()) ++failures[t];
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(8, 0));
}

TEST(ExtractEngineTest, InvalidExpressionsAreReported) {
  EXPECT_THROW(ExtractEngine::ExecuteRule("<p>x</p>", Rule("//[")), Platform::Html::XPathException);
}

}  // namespace
}  // namespace Quon::Plenthor::RulesEngine
