/*
 * Pins down how pages are parsed into a tree, queried by XPath and written back. Most tests parse
 * a small literal page, walk or query it from DocumentNode, and compare names, text or counts. Two
 * rules run through them: Save gives back the exact input bytes, however malformed the markup, and
 * names, values and text are reported without decoding entities. Parse settings travel with each
 * Parse call, which the thread test relies on. The last test repeats the round trip on whole pages
 * from a fixture folder.
 */
#include "quon/platform/html/html_document.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "quon/testing/temp_dir.hpp"
#include "tree_shape.hpp"

namespace Quon::Plenthor::Platform::Html {
namespace {

TEST(HtmlDocumentTest, BuildsTheTreeAsWritten) {
  // In a shape, name(...) is an element with its children, quotes hold text, #raw[...] is an end
  // tag that closed nothing and #comment[...] is kept verbatim. For example, in <b><i>x</b>y</i>
  // the </b> closes both b and the open i, so "y" lands outside and the later </i> has nothing
  // left to close.
  struct {
    std::string_view html, shape;
  } const cases[] = {
      // form is empty and may overlap: its content follows it, its end tag is text.
      {"<form><input name=a></form>", R"~(form() input() "</form>")~"},
      {"<select><option>A</option></select>", R"~(select(option() "A" #raw[</option>]))~"},
      {"<p>x</p><p>a<p>b</p>", R"~(p("x") p() "a" p("b"))~"},
      {"<div><span>a</div>b", R"~(div(span("a")) "b")~"},
      {"<script>if(a</div>)</script>", R"~(script("if(a</div>)"))~"},
      {"<style>a</STYLE >b", R"~(style("a") "b")~"},
      {"<script>a</scripts></script>", R"~(script("a</scripts>"))~"},
      {"<script>never closed", R"~(script("never closed"))~"},
      {"<script></script>x", R"~(script() "x")~"},
      {"</br>x</br>", R"~(br("x"))~"},  // the second end tag closes the first
      {"<br>a<br>b</br>c", R"~(br() "a" br("b") "c")~"},
      {"a</span>b", R"~("a" #raw[</span>] "b")~"},
      {"<div/>x", R"~(div() "x")~"},
      {"<a/ b>c</a>", R"~(a("c"))~"},
      {"<b><i>x</b>y</i>", R"~(b(i("x")) "y" #raw[</i>])~"},
      {"1 < 2 <3 </ x> </>", R"~("1 < 2 <3 </ x> </>")~"},
      {"<!--a<b>-->c<!-- open", R"~(#comment[<!--a<b>-->] "c" #comment[<!-- open])~"},
      {"<!DOCTYPE html><![CDATA[a>b]]>", R"~(#comment[<!DOCTYPE html>] #comment[<![CDATA[a>] "b]]>")~"},
      {"<?xml version=\"1.0\"?><x/>", R"~(?xml x())~"},
      {"<a href=\"x", R"~(a())~"},
      {"<ul><li>a<li>b</ul>", R"~(ul(li("a" li("b"))))~"},
      {"<table><tr><td>1</table>2", R"~(table(tr(td("1"))) "2")~"},
  };
  for (const auto& c : cases) {
    const HtmlDocument doc = HtmlDocument::Parse(std::string(c.html));
    EXPECT_EQ(Shape(doc.DocumentNode()), c.shape) << c.html;
    // The tree may drop or move things, as with the unfinished <a href="x that becomes a(), but
    // saving must still return what was read.
    EXPECT_EQ(doc.Save(), c.html) << c.html;
  }
}

TEST(HtmlDocumentTest, FormOrdinaryNestsItsContent) {
  const std::string page = "<form><input name=a></form>";
  // By default the form takes no children, so the input is its sibling and the descendant query
  // finds nothing. With FormOrdinary the same page gives one match.
  EXPECT_TRUE(HtmlDocument::Parse(page).DocumentNode().SelectNodes("//form//input").empty());
  const HtmlDocument doc = HtmlDocument::Parse(page, FormOrdinary());
  EXPECT_EQ(doc.DocumentNode().SelectNodes("//form//input").size(), 1u);
  EXPECT_EQ(doc.Save(), page);
  // The change belongs to that parse alone.
  EXPECT_TRUE(HasFlag(ParseOptions::Default().Flags("FORM"), ElementFlag::CanOverlap));
}

TEST(HtmlDocumentTest, NamesCompareLowerCase) {
  const HtmlDocument doc = HtmlDocument::Parse("<DIV ID=x><A HREF='h'>t</A></DIV>");
  const HtmlNode root = doc.DocumentNode();
  EXPECT_EQ(root.SelectNodes("//div[@id='x']").size(), 1u);
  // XPath compares names exactly against the lower-cased ones in the tree, so an upper-case query
  // matches nothing. GetAttributeValue below does ignore case, and OriginalName keeps the spelling
  // of the page.
  EXPECT_TRUE(root.SelectNodes("//DIV").empty());
  EXPECT_TRUE(root.SelectNodes("//a[@HREF]").empty());
  const HtmlNode a = root.SelectSingleNode("//a[@href]");
  // ASSERT leaves the test here if nothing was found, so the checks below never run on an empty
  // node.
  ASSERT_TRUE(a);
  EXPECT_EQ(a.Name(), "a");
  EXPECT_EQ(a.OriginalName(), "A");
  EXPECT_EQ(a.GetAttributeValue("Href"), "h");
}

TEST(HtmlDocumentTest, AttributesAreRawAndInOrder) {
  const HtmlDocument doc =
      HtmlDocument::Parse("<a href=\"a.php?x=1&amp;y=2\" Title='t' checked data-x=v id=1 id=2>");
  const HtmlNode a = doc.DocumentNode().FirstChild();
  EXPECT_EQ(a.GetAttributeValue("href"), "a.php?x=1&amp;y=2");
  EXPECT_EQ(a.GetAttributeValue("id"), "1");  // the first of duplicates
  // A present attribute without a value gives "", not the fallback; the fallback is returned just
  // for an attribute that is absent, as on the next line.
  EXPECT_EQ(a.GetAttributeValue("checked", "absent"), "");
  EXPECT_EQ(a.GetAttributeValue("missing", "absent"), "absent");
  EXPECT_FALSE(a.HasAttribute("missing"));
  std::string listed;
  for (const HtmlAttribute& attribute : a.Attributes()) {
    listed += attribute.Name + "|" + attribute.OriginalName + "=" + attribute.Value + ";";
  }
  // Both id attributes stay in the list although a lookup by name sees just the first, so code
  // that walks Attributes must expect duplicates.
  EXPECT_EQ(listed, "href|href=a.php?x=1&amp;y=2;title|Title=t;checked|checked=;data-x|data-x=v;id|id=1;id|id=2;");
  EXPECT_EQ(doc.DocumentNode().SelectNodes("//a[@href='a.php?x=1&amp;y=2']").size(), 1u);
}

TEST(HtmlDocumentTest, XmlDeclarationHasAttributes) {
  const HtmlDocument doc = HtmlDocument::Parse("<?xml version=\"1.0\" encoding='gb2312'?><rss></rss>");
  const HtmlNode first = doc.DocumentNode().FirstChild();
  EXPECT_EQ(first.NodeType(), HtmlNodeType::Declaration);
  EXPECT_EQ(first.Name(), "xml");
  EXPECT_EQ(first.GetAttributeValue("encoding"), "gb2312");
  EXPECT_EQ(first.GetAttributeValue("version"), "1.0");
  // The ? before the closing > must not be counted as a third attribute.
  EXPECT_EQ(first.Attributes().size(), 2u);
}

TEST(HtmlDocumentTest, XPathResults) {
  const HtmlDocument doc = HtmlDocument::Parse(
      "<div><a href=1 title=t>x</a><a>y</a><a href=3>z</a></div><meta http-equiv=a content=b>");
  const HtmlNode root = doc.DocumentNode();
  // Each match adds its inner text and a space. For //a[3] | //a[1] | //div that is "xyz " from
  // the div, then "x " and "z ": the order follows the page, not the order of the union's parts.
  struct {
    std::string_view xpath, texts;
  } const cases[] = {
      {"//a/@href", "x z "},  // an attribute step selects its element
      {"//a/@*", "x z "},     // each element once
      {"//a[@href] | //a/@title", "x z "},
      {"//a[3] | //a[1] | //div", "xyz x z "},  // document order: the div first
      {"//a", "x y z "},
      {"//div/a[2]", "y "},
      {"//a[text()='z']", "z "},
      {"//span", ""},
  };
  for (const auto& c : cases) {
    std::string texts;
    for (const HtmlNode& n : root.SelectNodes(c.xpath)) texts += n.InnerText() + " ";
    EXPECT_EQ(texts, c.texts) << c.xpath;
  }
  EXPECT_EQ(root.SelectSingleNode("//meta").GetAttributeValue("content"), "b");
  EXPECT_FALSE(root.SelectSingleNode("//span"));
  // count(//a) and 1 + 1 are valid XPath but yield a number, and string(//a) yields a string. None
  // is a node set, so they throw just like the broken //a[.
  for (std::string_view bad : {"count(//a)", "//a[", "", "string(//a)", "1 + 1"}) {
    EXPECT_THROW(root.SelectNodes(bad), XPathException) << bad;
  }
}

TEST(HtmlDocumentTest, XPathFromAnElementIsRelative) {
  const HtmlDocument doc = HtmlDocument::Parse("<ul id=a><li>1</li></ul><ul id=b><li>2</li><li>3</li></ul>");
  const HtmlNode b = doc.DocumentNode().SelectSingleNode("//ul[@id='b']");
  EXPECT_EQ(b.SelectNodes("li").size(), 2u);
  EXPECT_EQ(b.SelectNodes(".//li").size(), 2u);
  // A leading // starts from the document root even when called on an element, so this counts 1 +
  // 2 items. Use .// to stay below the node.
  EXPECT_EQ(b.SelectNodes("//li").size(), 3u);
  EXPECT_EQ(b.SelectSingleNode("..").NodeType(), HtmlNodeType::Document);
}

TEST(HtmlDocumentTest, InnerTextIsRaw) {
  const HtmlDocument doc = HtmlDocument::Parse("<div>a&amp;b<!--c--><script>d</script></b></div>");
  const HtmlNode div = doc.DocumentNode().FirstChild();
  // Inner text includes comments and script content but leaves out the stray </b>, which InnerHtml
  // still shows.
  EXPECT_EQ(div.InnerText(), "a&amp;b<!--c-->d");
  EXPECT_EQ(div.InnerHtml(), "a&amp;b<!--c--><script>d</script></b>");
  EXPECT_EQ(div.OuterHtml(), "<div>a&amp;b<!--c--><script>d</script></b></div>");
}

TEST(HtmlDocumentTest, BytesStayBytes) {
  // The explicit length carries the NUL bytes into the page; conversion from a plain literal would
  // stop at the first one.
  const std::string page = std::string("<p title=\"a\0b\">\xff\xfe x\0y</p><a href=\"\xc3\x28\">", 30);
  const HtmlDocument doc = HtmlDocument::Parse(page);
  EXPECT_EQ(doc.Save(), page);
  const HtmlNode p = doc.DocumentNode().FirstChild();
  EXPECT_EQ(p.GetAttributeValue("title"), std::string("a\0b", 3));
  // XPath sees a value up to its NUL.
  EXPECT_EQ(doc.DocumentNode().SelectNodes("//p[@title='a']").size(), 1u);
  EXPECT_EQ(p.InnerText(), std::string("\xff\xfe x\0y", 6));
}

TEST(HtmlDocumentTest, NodeKindsAndNavigation) {
  HtmlDocument doc = HtmlDocument::Parse("<!--c--><Div>t</Span><?php x ?></Div>");
  const HtmlNode root = doc.DocumentNode();
  // An HtmlNode() reports type Raw, the same as the stray </Span>, so the type alone does not tell
  // them apart; the empty name does.
  struct {
    HtmlNode node;
    HtmlNodeType type;
    std::string_view name, original;
  } const cases[] = {
      {root, HtmlNodeType::Document, "#document", "#document"},
      {root.FirstChild(), HtmlNodeType::Comment, "#comment", "#comment"},
      {root.LastChild(), HtmlNodeType::Element, "div", "Div"},
      {root.LastChild().FirstChild(), HtmlNodeType::Text, "#text", "#text"},
      {root.LastChild().FirstChild().NextSibling(), HtmlNodeType::Raw, "#raw", "#raw"},
      {root.LastChild().LastChild(), HtmlNodeType::Declaration, "php", "php"},
      {HtmlNode(), HtmlNodeType::Raw, "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.node.NodeType(), c.type) << c.name;
    EXPECT_EQ(c.node.Name(), c.name);
    EXPECT_EQ(c.node.OriginalName(), c.original);
  }
  EXPECT_EQ(root.LastChild().LastChild().PreviousSibling().OuterHtml(), "</Span>");
  EXPECT_EQ(root.LastChild().ParentNode(), root);
  EXPECT_FALSE(root.ParentNode());
  EXPECT_EQ(root.ChildNodes().size(), 2u);
  // Raw nodes are neither elements nor text.
  EXPECT_TRUE(root.SelectNodes("//span").empty());
  EXPECT_EQ(root.SelectNodes("//div/text()").size(), 1u);
  // Neither the raw </Span> nor the php declaration adds to the inner text.
  EXPECT_EQ(root.SelectSingleNode("//div").InnerText(), "t");
  // Unattached nodes have no parent and no siblings.
  const std::vector<HtmlNode> fragment = doc.ParseFragment("<i>1</i><b>2</b>");
  // The nodes come back in source order, but the vector is their sole link: <i> does not have <b>
  // as its next sibling. The assert also guards the indexing below.
  ASSERT_EQ(fragment.size(), 2u);
  EXPECT_FALSE(fragment[0].ParentNode());
  EXPECT_FALSE(fragment[0].NextSibling());
  EXPECT_EQ(fragment[1].SelectNodes("self::b").size(), 1u);
}

// A missing child or sibling used to come back as the document node.
TEST(HtmlDocumentTest, MissingNeighboursAreEmpty) {
  const HtmlDocument doc = HtmlDocument::Parse("<br><p>x</p>");
  // br takes no content here, so the p is its sibling and br has no children.
  const HtmlNode br = doc.DocumentNode().FirstChild();
  EXPECT_FALSE(br.FirstChild());
  EXPECT_FALSE(br.LastChild());
  EXPECT_FALSE(br.PreviousSibling());
  EXPECT_FALSE(doc.DocumentNode().LastChild().NextSibling());
  EXPECT_TRUE(br.ChildNodes().empty());
}

// Each parse has its own flags: parses on many threads at once, half of them
// with `form` ordinary, do not disturb each other.
TEST(HtmlDocumentTest, ParsesOnManyThreads) {
  const ParseOptions formOrdinary = FormOrdinary();
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 8; ++t) {
    // t is captured by value because the loop changes it while earlier threads run; the rest is
    // shared by reference.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        // Neighbouring threads start on opposite settings and each switches on every turn. Thread
        // 0 begins with form ordinary and expects 1 match, thread 1 begins with the defaults and
        // expects 0.
        const bool ordinary = (t + i) % 2 == 0;
        const HtmlDocument doc =
            HtmlDocument::Parse("<form><input name=a></form>", ordinary ? formOrdinary : ParseOptions::Default());
        if (doc.DocumentNode().SelectNodes("//form//input").size() != (ordinary ? 1u : 0u)) ++wrong;
      }
    });
  }
  // All threads must be joined before wrong is read and before the locals they refer to go away.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(HtmlDocumentTest, FixturesRoundTrip) {
  const std::filesystem::path folder = std::filesystem::path(QUON_HTML_FIXTURES);
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string page = Testing::ReadFile(entry.path());
    // An empty page would pass the round trip without proving anything.
    ASSERT_FALSE(page.empty()) << entry.path();
    EXPECT_EQ(HtmlDocument::Parse(page).Save(), page) << entry.path();
    // The options change the shape of the tree, but must not change the saved bytes.
    EXPECT_EQ(HtmlDocument::Parse(page, FormOrdinary()).Save(), page) << entry.path();
    ++count;
  }
  // Without this, a folder that had lost its pages would pass, since the loop would have nothing
  // to check.
  EXPECT_GE(count, 8);
}

}  // namespace
}  // namespace Quon::Plenthor::Platform::Html
