#include "quon/web/runtime/database_model_convertor.hpp"

#include "quon/web/runtime/common_helper.hpp"

#include <gtest/gtest.h>

namespace Quon::Plenthor::Web::Business::Utilities {
namespace {

namespace Model = DataAccess::Model;

TEST(DatabaseModelConvertorTest, DeleteAndReplaceRulesKeepOrderAndReadAnEmptyPriorityAsZero) {
  std::vector<Model::DeleteRule> deletes(2);
  deletes[0].StartWord = "<!--a-->";
  deletes[0].EndWord = "<!--b-->";
  deletes[0].IncludeStartWord = true;
  deletes[0].DeleteType = 2;
  deletes[0].CaseSensitive = true;
  deletes[0].Priority = 7;
  deletes[1].Priority = std::nullopt;
  const auto engineDeletes = DatabaseModelConvertor::ConvertToEngineDeleteRule(deletes);
  ASSERT_EQ(engineDeletes.size(), 2u);
  EXPECT_EQ(engineDeletes[0].StartWord, "<!--a-->");
  EXPECT_EQ(engineDeletes[0].EndWord, "<!--b-->");
  EXPECT_TRUE(engineDeletes[0].IncludeStartWord);
  EXPECT_FALSE(engineDeletes[0].IncludeEndWord);
  EXPECT_EQ(engineDeletes[0].DeleteType, RulesEngine::DeleteType::Middle);
  EXPECT_TRUE(engineDeletes[0].CaseSensitive);
  EXPECT_EQ(engineDeletes[0].Priority, 7);
  EXPECT_EQ(engineDeletes[1].Priority, 0);
  EXPECT_EQ(engineDeletes[1].StartWord, "");

  std::vector<Model::ReplaceRule> replaces(2);
  replaces[0].OldValue = "a(b)";
  replaces[0].NewValue = "$1";
  replaces[0].IsRegex = true;
  replaces[0].Priority = std::nullopt;
  replaces[1].OldValue = "x";
  replaces[1].Priority = 3;
  const auto engineReplaces = DatabaseModelConvertor::ConvertToEngineReplaceRule(replaces);
  ASSERT_EQ(engineReplaces.size(), 2u);
  EXPECT_EQ(engineReplaces[0].OldValue, "a(b)");
  EXPECT_EQ(engineReplaces[0].NewValue, "$1");
  EXPECT_TRUE(engineReplaces[0].IsRegex);
  EXPECT_EQ(engineReplaces[0].Priority, 0);
  EXPECT_EQ(engineReplaces[1].Priority, 3);
}

TEST(DatabaseModelConvertorTest, NodeRules) {
  std::vector<Model::NodeRule> nodes(1);
  nodes[0].Expression = "//div[@id='ad']";
  nodes[0].AttributeName = "class";
  nodes[0].OperationValue = "x";
  nodes[0].OperationIndex = 2;
  nodes[0].OperationType = 13;
  nodes[0].Priority = 4;
  const auto rules = DatabaseModelConvertor::ConvertToEngineNodeRule(nodes);
  ASSERT_EQ(rules.size(), 1u);
  EXPECT_EQ(rules[0].Expression, "//div[@id='ad']");
  EXPECT_EQ(rules[0].AttributeName, "class");
  EXPECT_EQ(rules[0].OperationValue, "x");
  EXPECT_EQ(rules[0].OperationIndex, 2);
  EXPECT_EQ(rules[0].OperationType, RulesEngine::NodeRuleOperationType::AppendAfterAttribute);
  EXPECT_EQ(rules[0].Priority, 4);
}

// With images left on the target, relative image sources must point at the
// target page's folder, not back at the mirror.
TEST(CommonHelperTest, ImagesLeftOnTheTargetResolveAgainstTheTargetPage) {
  RulesEngine::SiteInfo self;
  self.ChildDomain = "www";
  self.RootDomain = "mirror.test";
  self.WorkMode = 2;
  RulesEngine::SiteInfo target;
  target.ChildDomain = "www";
  target.RootDomain = "target.test";
  Model::SiteSetting setting;
  setting.CollectImage = false;
  const std::string page = R"(<p><img src="img/a.png"><a href="/b.html">b</a><script src="/s.js"></script></p>)";
  const std::string out = CommonHelper::ReplaceBasicHtmlTagUrl("http://www.mirror.test/news/c.html", page, self,
                                                               target, setting);
  EXPECT_NE(out.find(R"(src="http://www.target.test/news/img/a.png")"), std::string::npos) << out;
  EXPECT_EQ(out.find("mirror.test/news/img"), std::string::npos) << out;

  setting.CollectImage = true;
  const std::string collected = CommonHelper::ReplaceBasicHtmlTagUrl("http://www.mirror.test/news/c.html", page,
                                                                     self, target, setting);
  EXPECT_EQ(collected.find("www.target.test"), std::string::npos) << collected;  // everything through the site
}

}  // namespace
}  // namespace Quon::Plenthor::Web::Business::Utilities
