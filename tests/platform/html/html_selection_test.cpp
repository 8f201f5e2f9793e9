// Selections by element name (`//name`, `//name[@a]`, `//name[@a='v']`):
// the nodes the XPath engine gives for the same selection written another
// way (with a `[true()]` predicate, which keeps every node: XPath 1.0, 2.4),
// in document order, before and after edits that insert, move and remove
// elements.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "quon/platform/compression/inflate.hpp"
#include "quon/platform/html/html_document.hpp"

namespace Quon::Plenthor::Platform::Html {
namespace {

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The pages of the test trees: the parser's fixtures, the end-to-end corpus
// and the runtime's pages (the 200 KB page of the miss road among them).
std::vector<std::pair<std::string, std::string>> CorpusPages() {
  std::vector<std::pair<std::string, std::string>> pages;
  for (const char* folder : {QUON_HTML_FIXTURES, QUON_E2E_CORPUS_PAGES}) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (entry.path().extension() == ".html") pages.emplace_back(entry.path().filename(), ReadFile(entry.path()));
    }
  }
  for (const auto& entry : std::filesystem::directory_iterator(QUON_RUNTIME_PAGES)) {
    if (entry.path().extension() == ".gz") {
      pages.emplace_back(entry.path().filename(),
                         Compression::Inflate(ReadFile(entry.path()), Compression::InflateFormat::Gzip));
    }
  }
  return pages;
}

// The element names and attribute names of the document.
void Names(const HtmlNode& node, std::set<std::string>& elements, std::set<std::string>& attributes) {
  for (const HtmlNode& child : node.ChildNodes()) {
    if (child.NodeType() != HtmlNodeType::Element) continue;
    elements.insert(child.Name());
    for (const HtmlAttribute& a : child.Attributes()) attributes.insert(a.Name);
    Names(child, elements, attributes);
  }
}

// Whether `name` can be written in a selection as it stands.
bool Plain(const std::string& name) {
  if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_')) return false;
  for (const char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-' && c != '.') return false;
  }
  return true;
}

// What the XPath engine answers for `xpath` with a predicate that keeps
// every node.
std::vector<HtmlNode> ByXPathEngine(const HtmlNode& context, const std::string& xpath) {
  return context.SelectNodes(xpath + "[true()]");
}

// Every `//name`, `//name[@a]` and `//name[@a='v']` of the page's own names
// and values gives what the XPath engine gives; returns how many selections
// were compared.
std::size_t ExpectSameAsXPathEngine(const HtmlDocument& document, const std::string& page) {
  std::set<std::string> elements, attributes;
  Names(document.DocumentNode(), elements, attributes);
  elements.insert({"a", "img", "link", "script", "form", "title", "body", "head", "meta", "absent", "and", "DIV"});
  std::vector<std::string> selections;
  for (const std::string& name : elements) {
    if (!Plain(name)) continue;
    selections.push_back("//" + name);
  }
  for (const char* name : {"a", "img", "link", "script", "meta", "div"}) {
    for (const std::string& attribute : attributes) {
      if (!Plain(attribute)) continue;
      selections.push_back(std::string("//") + name + "[@" + attribute + "]");
    }
  }
  // Values the page uses, read through the engine itself.
  for (const auto& [name, attribute] : std::vector<std::pair<std::string, std::string>>{
           {"link", "rel"}, {"div", "id"}, {"div", "class"}, {"meta", "name"}, {"a", "target"}}) {
    std::set<std::string> values{"stylesheet", ""};
    for (const HtmlNode& node : document.DocumentNode().SelectNodes("//" + name + "[@" + attribute + "][true()]")) {
      const std::string value = node.GetAttributeValue(attribute);
      if (value.find('\'') == std::string::npos && value.find('\0') == std::string::npos) values.insert(value);
    }
    for (const std::string& value : values) selections.push_back("//" + name + "[@" + attribute + "='" + value + "']");
    selections.push_back("//" + name + "[@" + attribute + "=\"stylesheet\"]");
  }
  for (const std::string& selection : selections) {
    EXPECT_EQ(document.DocumentNode().SelectNodes(selection), ByXPathEngine(document.DocumentNode(), selection))
        << selection << " in " << page;
  }
  return selections.size();
}

TEST(HtmlSelectionTest, EqualsTheXPathEngineOverTheCorpus) {
  const auto pages = CorpusPages();
  ASSERT_GE(pages.size(), 20u);
  std::size_t compared = 0;
  for (const auto& [name, text] : pages) {
    const HtmlDocument document = HtmlDocument::Parse(text);
    compared += ExpectSameAsXPathEngine(document, name);
    // From any node of the tree, `//` starts at the root.
    const std::vector<HtmlNode> divs = document.DocumentNode().SelectNodes("//div[true()]");
    if (!divs.empty()) {
      EXPECT_EQ(divs.back().SelectNodes("//a"), ByXPathEngine(document.DocumentNode(), "//a")) << name;
    }
  }
  EXPECT_GT(compared, 1000u);
}

// The `id` attributes of the nodes, in their order.
std::string Ids(const std::vector<HtmlNode>& nodes) {
  std::string out;
  for (const HtmlNode& node : nodes) out += (out.empty() ? "" : " ") + node.GetAttributeValue("id", "-");
  return out;
}

TEST(HtmlSelectionTest, DocumentOrder) {
  struct {
    std::string_view html, xpath, ids;
  } const cases[] = {
      {"<p id=1><p id=2></p><div><p id=3><b><p id=4></b></div><p id=5>", "//p", "1 2 3 4 5"},
      {"<ul><li id=a>x<li id=b>y</ul><li id=c>", "//li", "a b c"},
      {"<div id=1><div id=2><div id=3></div></div><div id=4></div></div>", "//div", "1 2 3 4"},
      {"<a id=1 href=x><a id=2><a id=3 HREF=y><a id=4 href>", "//a[@href]", "1 3 4"},
      // The engine compares the first attribute of the name.
      {"<link id=1 rel=icon rel=stylesheet><link id=2 rel=\"stylesheet\"><link id=3 rel='Stylesheet'>",
       "//link[@rel='stylesheet']", "2"},
      {"<link id=1 rel=stylesheet rel=icon><link id=2 rel><link id=3>", "//link[@rel]", "1 2"},
      {"<a id=1 href=''><a id=2><a id=3 href=x>", "//a[@href=\"\"]", "1"},
      {"<A id=1><a id=2></A>", "//a", "1 2"},
      {"<a id=1>", "//A", ""},
      {"<a id=1 href=x>", "//a[@HREF]", ""},
      {"<html id=1 xmlns=x>", "//html[@xmlns]", ""},  // XPath does not see namespace declarations
      {"</br><br id=2>", "//br", "- 2"},  // an end tag with none open is a br of its own
  };
  for (const auto& c : cases) {
    const HtmlDocument document = HtmlDocument::Parse(std::string(c.html));
    const std::vector<HtmlNode> nodes = document.DocumentNode().SelectNodes(c.xpath);
    EXPECT_EQ(Ids(nodes), c.ids) << c.html << " " << c.xpath;
    EXPECT_EQ(nodes, ByXPathEngine(document.DocumentNode(), std::string(c.xpath))) << c.html << " " << c.xpath;
  }
}

TEST(HtmlSelectionTest, ANulInATagNameEndsTheNameAsXPathSeesIt) {
  static constexpr char kPage[] = "<a\0b id=1><a id=2>";
  const HtmlDocument document = HtmlDocument::Parse(std::string(kPage, sizeof kPage - 1));
  EXPECT_EQ(Ids(document.DocumentNode().SelectNodes("//a")), "1 2");
  EXPECT_EQ(document.DocumentNode().SelectNodes("//a"), ByXPathEngine(document.DocumentNode(), "//a"));
}

TEST(HtmlSelectionTest, StaysRightAcrossInsertsMovesAndRemovals) {
  HtmlDocument document = HtmlDocument::Parse(
      "<body><div id=d1><p id=1>a</p><p id=2>b</p></div><div id=d2><p id=3>c</p></div><p id=4>d</p></body>"
      "<!-- end -->");
  const HtmlNode root = document.DocumentNode();
  const auto expect = [&](std::string_view xpath, std::string_view ids, const char* step) {
    const std::vector<HtmlNode> nodes = root.SelectNodes(xpath);
    EXPECT_EQ(Ids(nodes), ids) << step;
    EXPECT_EQ(nodes, ByXPathEngine(root, std::string(xpath))) << step;
  };
  expect("//p", "1 2 3 4", "parsed");
  expect("//div", "d1 d2", "parsed");

  // A parsed fragment inserted in the middle.
  const HtmlNode d2 = root.SelectSingleNode("//div[@id='d2']");
  const HtmlNode three = d2.FirstChild();
  for (const HtmlNode& part : document.ParseFragment("<p id=n1>x</p><span><p id=n2></p></span>")) {
    d2.InsertBefore(part, three);
  }
  expect("//p", "1 2 n1 n2 3 4", "fragment inserted");
  expect("//span", "-", "fragment inserted");

  // A node of the tree moved before the others.
  const HtmlNode four = root.SelectSingleNode("//p[@id='4']");
  const HtmlNode d1 = root.SelectSingleNode("//div[@id='d1']");
  d1.PrependChild(four);
  expect("//p", "4 1 2 n1 n2 3", "moved");

  // A whole div moved after the other.
  root.SelectSingleNode("//body").AppendChild(d1);
  expect("//div", "d2 d1", "div moved");
  expect("//p", "n1 n2 3 4 1 2", "div moved");

  // Removed nodes and their subtrees leave the answers.
  root.SelectSingleNode("//span").Remove();
  root.SelectSingleNode("//p[@id='1']").Remove();
  expect("//p", "n1 3 4 2", "removed");

  // New content of an element, a replaced child and a clone put back.
  d2.SetInnerHtml("<p id=s1></p><p id=s2></p>");
  expect("//p", "s1 s2 4 2", "inner HTML set");
  const HtmlNode two = root.SelectSingleNode("//p[@id='2']");
  d1.ReplaceChild(document.ParseFragment("<p id=r1><a id=ra></a></p>").front(), two);
  expect("//p", "s1 s2 4 r1", "replaced");
  expect("//a", "ra", "replaced");
  root.SelectSingleNode("//body").PrependChild(root.SelectSingleNode("//p[@id='r1']").CloneNode(true));
  expect("//p", "r1 s1 s2 4 r1", "clone inserted");
  expect("//a", "ra ra", "clone inserted");

  // Attributes set and removed after the lists were made.
  root.SelectSingleNode("//p[@id='s1']").SetAttributeValue("class", "x");
  root.SelectSingleNode("//p[@id='4']").SetAttributeValue("CLASS", "y");
  expect("//p[@class]", "s1 4", "attributes set");
  expect("//p[@class='y']", "4", "attributes set");
  root.SelectSingleNode("//p[@id='s1']").RemoveAttribute("class");
  expect("//p[@class]", "4", "attribute removed");

  // Nodes appended after everything, and a name the page did not have.
  for (const HtmlNode& part : document.ParseFragment("<p id=e1></p><em id=e2></em>")) root.AppendChild(part);
  expect("//p", "r1 s1 s2 4 r1 e1", "appended at the end");
  expect("//em", "e2", "appended at the end");
  const HtmlNode created = document.CreateElement("Section");
  created.SetAttributeValue("id", "c1");
  d2.AppendChild(created);
  expect("//section", "c1", "created element inserted");
  EXPECT_EQ(document.Save(),
            "<body><p id=r1><a id=ra></a></p><div id=d2><p id=s1></p><p id=s2></p><Section id=\"c1\"></Section></div>"
            "<div id=d1><p id=4 CLASS=\"y\">d</p><p id=r1><a id=ra></a></p></div></body><!-- end -->"
            "<p id=e1></p><em id=e2></em>");
}

TEST(HtmlSelectionTest, UnattachedNodesAreNotInTheTreesAnswers) {
  HtmlDocument document = HtmlDocument::Parse("<p id=1></p>");
  const std::vector<HtmlNode> parts = document.ParseFragment("<p id=f1></p>");
  EXPECT_EQ(Ids(document.DocumentNode().SelectNodes("//p")), "1");
  // From an unattached node, `//` searches the unattached nodes.
  EXPECT_EQ(Ids(parts.front().SelectNodes("//p")), "f1");
}

}  // namespace
}  // namespace Quon::Plenthor::Platform::Html
