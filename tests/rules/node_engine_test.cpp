#include "quon/rules/node_engine.hpp"

#include <gtest/gtest.h>

#include "quon/platform/html/html_exception.hpp"

namespace Quon::Plenthor::RulesEngine {
namespace {

using Type = NodeRuleOperationType;

constexpr std::string_view kPage = R"h(<div id="a"><p>1</p></div><div id="b"><img src="a.png" onclick="f()"></div>)h";

NodeRule Rule(std::string expression, Type type, std::string value = {}, std::string attribute = {}, int index = 0) {
  NodeRule rule;
  rule.Expression = std::move(expression);
  rule.OperationType = type;
  rule.OperationValue = std::move(value);
  rule.AttributeName = std::move(attribute);
  rule.OperationIndex = index;
  return rule;
}

std::string Edit(const NodeRule& rule, std::string_view page = kPage) { return NodeEngine::ExecuteRule(page, rule); }

TEST(NodeEngineTest, Operations) {
  struct {
    NodeRule rule;
    std::string_view result;
  } const cases[] = {
      {Rule("//p", Type::DeleteNode), R"h(<div id="a"></div><div id="b"><img src="a.png" onclick="f()"></div>)h"},
      {Rule("//img/@src", Type::DeleteNode), R"h(<div id="a"><p>1</p></div><div id="b"></div>)h"},
      {Rule("//DIV", Type::DeleteNode), kPage},
      {Rule("//div[@id='a']", Type::ReplaceNodeContent, "<b>x</b>"),
       R"h(<div id="a"><b>x</b></div><div id="b"><img src="a.png" onclick="f()"></div>)h"},
      {Rule("//div[@id='a']", Type::InsertBeforeNodeContent, "0"),
       R"h(<div id="a">0<p>1</p></div><div id="b"><img src="a.png" onclick="f()"></div>)h"},
      {Rule("//div[@id='a']", Type::AppendAfterNodeContent, "2"),
       R"h(<div id="a"><p>1</p>2</div><div id="b"><img src="a.png" onclick="f()"></div>)h"},
      {Rule("//img", Type::AddNewAttribute, "x", " alt "),
       R"h(<div id="a"><p>1</p></div><div id="b"><img src="a.png" onclick="f()" alt="x"></div>)h"},
      {Rule("//img", Type::ChangeAttributeValue, "b.png", "src"),
       R"h(<div id="a"><p>1</p></div><div id="b"><img src="b.png" onclick="f()"></div>)h"},
      {Rule("//img", Type::ChangeAttributeValue, "x", "alt"), kPage},
      {Rule("//img", Type::DeleteAttibute, "", "onclick"),
       R"h(<div id="a"><p>1</p></div><div id="b"><img src="a.png"></div>)h"},
      {Rule("//img", Type::ChangeAttributeName, "data-src", "src"),
       R"h(<div id="a"><p>1</p></div><div id="b"><img onclick="f()" data-src="a.png"></div>)h"},
      {Rule("//img", Type::ChangeAttributeName, "", "src"), kPage},
      {Rule("//p", Type::ReplaceNode, "<i>x</i><b>y</b>"),
       R"h(<div id="a"><i>x</i><b>y</b></div><div id="b"><img src="a.png" onclick="f()"></div>)h"},
      {Rule("//p", Type::InsertBeforNode, "<i>x</i><b>y</b>"),
       R"h(<div id="a"><i>x</i><b>y</b><p>1</p></div><div id="b"><img src="a.png" onclick="f()"></div>)h"},
      {Rule("//p", Type::AppendAfterNode, "<i>x</i><b>y</b>"),
       R"h(<div id="a"><p>1</p><i>x</i><b>y</b></div><div id="b"><img src="a.png" onclick="f()"></div>)h"},
      {Rule("//img", Type::InsertBeforAttribute, "/img/", "src"),
       R"h(<div id="a"><p>1</p></div><div id="b"><img src="/img/a.png" onclick="f()"></div>)h"},
      {Rule("//img", Type::AppendAfterAttribute, "?v=1", "src"),
       R"h(<div id="a"><p>1</p></div><div id="b"><img src="a.png?v=1" onclick="f()"></div>)h"},
      {Rule("//div", Type::ReplaceNodeContent, "x", "", 2), R"h(<div id="a"><p>1</p></div><div id="b">x</div>)h"},
      {Rule("//p", Type::DeleteNode, "", "", 2), kPage},
      {Rule("//p", Type::DeleteNode, "", "", -1), kPage},
      {Rule("//p", static_cast<Type>(99)), kPage},
      {Rule("//div[@id='a']", Type::SwapNode, "//div[@id='b']"),
       R"h(<div id="b"><img src="a.png" onclick="f()"></div><div id="a"><p>1</p></div>)h"},
      {Rule("//div[@id='a']", Type::SwapNode, "//p"), kPage},  // a node and its descendant: nothing
      {Rule("//p", Type::SwapNode, "//div[@id='a']"), kPage},
      {Rule("//div[@id='a']", Type::SwapNode, "//span"), kPage},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Edit(c.rule), c.result) << c.rule.Expression << " " << static_cast<int>(c.rule.OperationType);
  }
}

TEST(NodeEngineTest, SwapKeepsTheRestByteIdentical) {
  const std::string page = "<!-- c -->\n<DIV id=a class='x'>1</DIV> mid &amp; <div id=b>2</div><p>tail";
  EXPECT_EQ(Edit(Rule("//div[@id='a']", Type::SwapNode, "//div[@id='b']"), page),
            "<!-- c -->\n<div id=b>2</div> mid &amp; <DIV id=a class='x'>1</DIV><p>tail");
}

// Removing or emptying an outer div kills the handles of the divs inside it;
// the rule goes on over them without touching anything.
TEST(NodeEngineTest, NestedSelectionsAfterRemovalChangeNothingVisible) {
  const std::string page = "<div><div><div>x</div></div></div><p>k</p><div>y</div>";
  EXPECT_EQ(Edit(Rule("//div", Type::DeleteNode), page), "<p>k</p>");
  EXPECT_EQ(Edit(Rule("//div", Type::ReplaceNodeContent, "z"), page), "<div>z</div><p>k</p><div>z</div>");
  EXPECT_EQ(Edit(Rule("//div", Type::ReplaceNode, "<b>r</b>"), page), "<b>r</b><p>k</p><b>r</b>");
  EXPECT_EQ(Edit(Rule("//div", Type::AddNewAttribute, "1", "n"), page),
            R"h(<div n="1"><div n="1"><div n="1">x</div></div></div><p>k</p><div n="1">y</div>)h");
}

// Inserting into a node's content sets its inner HTML to the joined text:
// an element that v opens takes in the old content, so a later rule can
// select across the join; the rest of the page saves as it was.
TEST(NodeEngineTest, InsertIntoContentSetsTheJoinedInnerHtml) {
  const std::string page = "<head><title>t</title></head><body><div id=a><p class=x >1</p></div>"
                           "<div id=b>  <i>2</i></div></body>";
  NodeRule insert = Rule("//div[@id='a']", Type::InsertBeforeNodeContent, "<span class='w'>");
  NodeRule mark = Rule("//span[@class='w']/p", Type::AddNewAttribute, "1", "m");
  const std::string joined = "<head><title>t</title></head><body><div id=a><span class='w'><p class=x >1</p></div>"
                             "<div id=b>  <i>2</i></div></body>";
  EXPECT_EQ(NodeEngine::ExecuteRules(page, {insert}), NodeEngine::ExecuteRules(joined, {}));
  const std::string both = NodeEngine::ExecuteRules(page, {insert, mark});
  EXPECT_EQ(both, NodeEngine::ExecuteRules(joined, {mark}));
  EXPECT_NE(both.find("m=\"1\""), std::string::npos) << both;  // the later rule found the p
  EXPECT_NE(both.find("<div id=b>  <i>2</i></div>"), std::string::npos) << both;

  NodeRule close = Rule("//div[@id='b']", Type::AppendAfterNodeContent, "<b>3");
  const std::string closed = "<head><title>t</title></head><body><div id=a><p class=x >1</p></div>"
                             "<div id=b>  <i>2</i><b>3</div></body>";
  EXPECT_EQ(NodeEngine::ExecuteRules(page, {close}), NodeEngine::ExecuteRules(closed, {}));
  EXPECT_EQ(NodeEngine::ExecuteRules(page, {close}).substr(0, 74), page.substr(0, 74));

  // Old content and v ending in text: the same page as the joined text.
  const std::string text = "<div id=c>x <b>y</b> z</div><p>k</p>";
  EXPECT_EQ(NodeEngine::ExecuteRules(text, {Rule("//div", Type::AppendAfterNodeContent, "<b>3")}),
            NodeEngine::ExecuteRules("<div id=c>x <b>y</b> z<b>3</div><p>k</p>", {}));
  EXPECT_EQ(NodeEngine::ExecuteRules(text, {Rule("//div", Type::InsertBeforeNodeContent, "<i>0</i> w")}),
            NodeEngine::ExecuteRules("<div id=c><i>0</i> wx <b>y</b> z</div><p>k</p>", {}));
  EXPECT_EQ(NodeEngine::ExecuteRules(text, {Rule("//div", Type::InsertBeforeNodeContent, "<u>")}),
            NodeEngine::ExecuteRules("<div id=c><u>x <b>y</b> z</div><p>k</p>", {}));
}

TEST(NodeEngineTest, FailuresAreReportedByOneRuleAndAbandonedInAList) {
  EXPECT_THROW(Edit(Rule("//[", Type::DeleteNode)), Platform::Html::XPathException);
  EXPECT_THROW(Edit(Rule("//img", Type::AddNewAttribute, "x", "a b")), Platform::Html::HtmlException);
  EXPECT_EQ(NodeEngine::ExecuteRule("", Rule("//p", Type::DeleteNode)), "");

  std::vector<NodeRule> rules = {Rule("//[", Type::DeleteNode), Rule("//img", Type::DeleteNode),
                                 Rule("//p", Type::ReplaceNodeContent, "2")};
  rules[0].Priority = 0;
  rules[1].Priority = 1;
  rules[2].Priority = 1;
  EXPECT_EQ(NodeEngine::ExecuteRules(kPage, rules), R"h(<div id="a"><p>2</p></div><div id="b"></div>)h");
}

TEST(NodeEngineTest, RulesRunInPriorityOrderOnACopyEqualOnesInListOrder) {
  std::vector<NodeRule> rules = {Rule("//p", Type::AppendAfterNodeContent, "c"),
                                 Rule("//p", Type::ReplaceNodeContent, "a"),
                                 Rule("//p", Type::AppendAfterNodeContent, "b")};
  rules[0].Priority = 3;
  rules[1].Priority = 1;
  rules[2].Priority = 1;
  EXPECT_EQ(NodeEngine::ExecuteRules("<p>x</p>", rules), "<p>abc</p>");
  EXPECT_EQ(rules[0].OperationValue, "c");  // the caller's list keeps its order
  EXPECT_EQ(rules[1].OperationValue, "a");
  EXPECT_EQ(NodeEngine::ExecuteRules("<P>x", {}), "<P>x");
}

}  // namespace
}  // namespace Quon::Plenthor::RulesEngine
