/*
 * Pins how edits to a parsed HTML tree show up in the saved text: what was not touched comes back
 * byte for byte, and what was touched is rewritten as little as possible. A case parses a string,
 * takes node handles from its tree, edits through them and compares the save with an exact
 * expected string. The handles refer into the document, so a change through one is seen by the
 * other handles, by XPath and by the save. Several cases also check which handles die with an
 * edit, and that a refused edit throws and leaves the text as it was.
 */
#include "quon/platform/html/html_document.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "quon/testing/temp_dir.hpp"
#include "tree_shape.hpp"

namespace Quon::Plenthor::Platform::Html {
namespace {

// The edit gets the first top-level node by value; the node is a handle, so changes through that
// copy still reach `doc` and its save.
std::string Edited(std::string_view html, const std::function<void(HtmlNode)>& edit) {
  HtmlDocument doc = HtmlDocument::Parse(std::string(html));
  edit(doc.DocumentNode().FirstChild());
  return doc.Save();
}

TEST(HtmlEditTest, EditedStartTagKeepsItsSourceText) {
  using Edit = std::function<void(HtmlNode)>;
  // Name and value are captured as strings of their own, because the edit runs long after this
  // call has returned.
  const auto set = [](std::string name, std::string value) -> Edit {
    return [=](HtmlNode n) { n.SetAttributeValue(name, value); };
  };
  const auto remove = [](std::string name) -> Edit { return [=](HtmlNode n) { n.RemoveAttribute(name); }; };
  struct {
    std::string_view html;
    Edit edit;
    // A new value keeps the quotes already there ('x' becomes 'y'). If it contains that quote, the
    // other kind is used, and if it contains both, it gets double quotes with each inner one
    // written as &quot;. An unquoted or missing value gets double quotes. The value is taken as
    // source text, so a&amp;b is not escaped again. Of two attributes with one name the first is
    // changed. Removing an attribute also takes the space before it, and a new one goes in before
    // the space or slash that ends the tag.
    std::string_view saved;
  } const cases[] = {
      {"<a href=x title='t'>", set("href", "y"), "<a href=\"y\" title='t'>"},
      {"<a  HREF = 'x'  id=1 >", set("id", "2"), "<a  HREF = 'x'  id=\"2\" >"},
      {"<A HREF='x'>", set("href", "y"), "<A HREF='y'>"},
      {"<a href='x'>", set("href", "it's"), "<a href=\"it's\">"},
      {"<a href=\"x\">", set("href", "say \"hi\""), "<a href='say \"hi\"'>"},
      {"<a href=\"x\">", set("href", "a\"b'c"), "<a href=\"a&quot;b'c\">"},
      {"<a href=\"x\">", set("href", "a&amp;b"), "<a href=\"a&amp;b\">"},
      {"<input disabled>", set("disabled", "disabled"), "<input disabled=\"disabled\">"},
      {"<a>", set("href", "v"), "<a href=\"v\">"},
      {"<img src=\"a.png\" />", set("Alt", "x"), "<img src=\"a.png\" Alt=\"x\" />"},
      {"<br/>", set("class", "c"), "<br class=\"c\"/>"},
      {"<a id=1 id=2>", set("id", "3"), "<a id=\"3\" id=2>"},
      {"<a  id=1 href=\"x\" class=c>", remove("HREF"), "<a  id=1 class=c>"},
      {"<a id=1>", remove("missing"), "<a id=1>"},
      {"<a href=x>", [](HtmlNode n) { n.RemoveAttribute("href"); n.SetAttributeValue("href", "y"); },
       "<a href=\"y\">"},
      {"<a href=\"x", set("id", "1"), "<a href=\"x id=\"1\""},
  };
  for (const auto& c : cases) EXPECT_EQ(Edited(c.html, c.edit), c.saved) << c.html;
}

// Reads and XPath must answer from the edited state and not from the parsed start tag.
TEST(HtmlEditTest, EditedAttributesReadBack) {
  HtmlDocument doc = HtmlDocument::Parse("<a href=x title=t>");
  HtmlNode a = doc.DocumentNode().FirstChild();
  a.SetAttributeValue("href", "y");
  a.SetAttributeValue("rel", "r");
  a.RemoveAttribute("title");
  EXPECT_EQ(a.GetAttributeValue("href"), "y");
  EXPECT_EQ(a.GetAttributeValue("rel"), "r");
  EXPECT_FALSE(a.HasAttribute("title"));
  // Two parsed, one added and one removed leave two; the added `rel` comes after `href`, which
  // kept its place when its value changed.
  ASSERT_EQ(a.Attributes().size(), 2u);
  EXPECT_EQ(a.Attributes()[1].Name, "rel");
  EXPECT_EQ(doc.DocumentNode().SelectNodes("//a[@href='y'][@rel='r']").size(), 1u);
  EXPECT_TRUE(doc.DocumentNode().SelectNodes("//a[@title]").empty());
}

TEST(HtmlEditTest, UnsafeNamesAreRefused) {
  HtmlDocument doc = HtmlDocument::Parse("<a href=x>");
  HtmlNode a = doc.DocumentNode().FirstChild();
  // Each name is empty or has a character that would end or split the name once written into a
  // tag, so the saved page would parse back as something else.
  for (std::string_view name : {"", "a b", "a\"", "it's", "x=y", "<", ">", "a/b", "a\tb"}) {
    EXPECT_THROW(a.SetAttributeValue(name, "v"), HtmlException) << name;
    EXPECT_THROW(doc.CreateElement(name), HtmlException) << name;
  }
  // The refusal comes before any change: even the unquoted value is still as parsed.
  EXPECT_EQ(doc.Save(), "<a href=x>");
  // The document node has no start tag to hold an attribute, so even a valid name throws.
  EXPECT_THROW(doc.DocumentNode().SetAttributeValue("a", "b"), HtmlException);
}

TEST(HtmlEditTest, OneChangedHrefInALargePageChangesOnlyItsTag) {
  std::string page = "<html><head><title>t</title></head><body>";
  int links = 0;
  // Whole items are added until the page reaches 200 KB, so the count of links follows from the
  // item length and is kept in `links`.
  while (page.size() < 200 * 1024) {
    page += "<div class=item><a href=\"/news/" + std::to_string(links++) +
            ".html?a=1&amp;b=2\" title='x'>item</a> <span>text &nbsp; more</span><br></div>\n";
  }
  page += "</body></html>";
  HtmlDocument doc = HtmlDocument::Parse(page);
  const std::vector<HtmlNode> anchors = doc.DocumentNode().SelectNodes("//a[@href]");
  ASSERT_EQ(anchors.size(), static_cast<std::size_t>(links));
  HtmlNode target = anchors[links / 2];
  // Taken before the edit and compared after it, to show that the returned string does not follow
  // the tree.
  const std::string before = target.OuterHtml();
  target.SetAttributeValue("href", "http://www.example.net/changed.html");
  const std::string saved = doc.Save();
  // Written as in the source, with &amp; left encoded. The number stands between "/news/" and
  // ".html", so the search for item 5 cannot stop at item 15.
  const std::string oldTag = "<a href=\"/news/" + std::to_string(links / 2) + ".html?a=1&amp;b=2\" title='x'>";
  const std::string newTag = "<a href=\"http://www.example.net/changed.html\" title='x'>";
  const std::size_t at = page.find(oldTag);
  ASSERT_NE(at, std::string::npos);
  // The expected page is built by cutting the old tag out of the input, so a change to a byte
  // elsewhere also fails.
  EXPECT_EQ(saved, page.substr(0, at) + newTag + page.substr(at + oldTag.size()));
  EXPECT_EQ(before, oldTag + "item</a>");
}

TEST(HtmlEditTest, RemovingNestedDivs) {
  const std::string page = "a<div id=o>b<div id=i>c</div>d</div>e";
  // Both orders must end in "ae". Outer first kills the inner handle along with its ancestor;
  // inner first leaves the outer one usable.
  for (const bool outerFirst : {true, false}) {
    HtmlDocument doc = HtmlDocument::Parse(page);
    const std::vector<HtmlNode> divs = doc.DocumentNode().SelectNodes("//div");
    ASSERT_EQ(divs.size(), 2u);
    HtmlNode outer = divs[0];
    HtmlNode inner = divs[1];
    if (outerFirst) {
      outer.Remove();
      EXPECT_FALSE(inner);  // dead with its ancestor
      // On a dead handle, reads give empty results, edits do nothing and an insertion returns an
      // empty handle; none of them throws.
      EXPECT_EQ(inner.OuterHtml(), "");
      EXPECT_EQ(inner.InnerText(), "");
      EXPECT_TRUE(inner.SelectNodes("*").empty());
      inner.SetAttributeValue("x", "1");
      inner.SetInnerHtml("<b>");
      EXPECT_FALSE(inner.AppendChild(doc.CreateElement("b")));
      inner.Remove();
    } else {
      inner.Remove();
      EXPECT_EQ(doc.Save(), "a<div id=o>bd</div>e");
      outer.Remove();
    }
    EXPECT_EQ(doc.Save(), "ae");
    EXPECT_TRUE(doc.DocumentNode().SelectNodes("//div").empty());
  }
}

TEST(HtmlEditTest, DeepCloneSavesLikeTheOriginal) {
  for (const auto& entry : std::filesystem::directory_iterator(QUON_HTML_FIXTURES)) {
    HtmlDocument doc = HtmlDocument::Parse(Testing::ReadFile(entry.path()));
    // `//node()` also gives text and comments, so cloning is checked for more than elements.
    for (const HtmlNode& node : doc.DocumentNode().SelectNodes("//node()")) {
      const HtmlNode copy = node.CloneNode(true);
      ASSERT_TRUE(copy) << entry.path();
      EXPECT_EQ(copy.OuterHtml(), node.OuterHtml()) << entry.path();
      EXPECT_FALSE(copy.ParentNode());
    }
  }
  HtmlDocument doc = HtmlDocument::Parse("<div a=1><p>x</p></div>");
  HtmlNode div = doc.DocumentNode().FirstChild();
  div.SetAttributeValue("b", "2");
  // The clone carries the start tag as edited: a=1 keeps its source form and the added b has its
  // quotes.
  EXPECT_EQ(div.CloneNode(true).OuterHtml(), "<div a=1 b=\"2\"><p>x</p></div>");
  // A shallow clone drops the children but keeps the attributes and the end tag.
  HtmlNode shallow = div.CloneNode(false);
  EXPECT_EQ(shallow.OuterHtml(), "<div a=1 b=\"2\"></div>");
  shallow.SetAttributeValue("a", "3");  // the copy edits on its own
  EXPECT_EQ(div.GetAttributeValue("a"), "1");
  EXPECT_EQ(shallow.GetAttributeValue("a"), "3");
}

// The document is parsed with options that let a form hold children, but new inner HTML is parsed
// with the default flags, where a form stays empty.
TEST(HtmlEditTest, SetInnerHtmlUsesDefaultFlags) {
  HtmlDocument doc = HtmlDocument::Parse("<div><form><b>x</b></form></div>", FormOrdinary());
  HtmlNode form = doc.DocumentNode().SelectSingleNode("//form");
  ASSERT_EQ(Shape(form), "b(\"x\")");
  form.SetInnerHtml("<form><input></form>");
  const HtmlNode inner = form.SelectSingleNode("form");
  ASSERT_TRUE(inner);
  EXPECT_TRUE(inner.ChildNodes().empty());
  // The inner form closes at once, so the input becomes its sibling and the end tag, matching
  // nothing, is kept as text. The saved source is still what was set.
  EXPECT_EQ(Shape(form), "form() input() \"</form>\"");
  EXPECT_EQ(doc.Save(), "<div><form><form><input></form></form></div>");
}

TEST(HtmlEditTest, InnerHtmlEdits) {
  HtmlDocument doc = HtmlDocument::Parse("<html><head><title>T</title></head><body><p>x</body></html>");
  HtmlNode head = doc.DocumentNode().SelectSingleNode("//head");
  const HtmlNode title = head.FirstChild();
  // The old title is part of the new string, yet it is parsed again into a new node, so the handle
  // to the first one dies.
  head.SetInnerHtml(head.InnerHtml() + "\r\n<script src=a.js></script>");
  EXPECT_FALSE(title);  // replaced
  HtmlNode body = doc.DocumentNode().SelectSingleNode("//body");
  // Neither <i> nor <p> has an end tag in the source, and the save adds none.
  body.SetInnerHtml("<i>" + body.InnerHtml());
  EXPECT_EQ(doc.Save(),
            "<html><head><title>T</title>\r\n<script src=a.js></script></head><body><i><p>x</body></html>");
  HtmlNode text = doc.DocumentNode().SelectSingleNode("//title/text()");
  // On a text node the string replaces the raw text without being parsed: <b> stays text and &amp;
  // is not encoded twice.
  text.SetInnerHtml("New &amp; <b>");
  EXPECT_EQ(doc.DocumentNode().SelectSingleNode("//title").OuterHtml(), "<title>New &amp; <b></title>");
}

TEST(HtmlEditTest, CreatedNodes) {
  HtmlDocument doc = HtmlDocument::Parse("<html><head></head><body></body></html>");
  HtmlNode head = doc.DocumentNode().SelectSingleNode("//head");
  HtmlNode meta = doc.CreateElement("meta");
  meta.SetAttributeValue("http-equiv", "Content-Type");
  meta.SetAttributeValue("content", "text/html; charset=utf-8");
  // Inserting an unattached node puts a copy into the tree and returns the handle of that copy;
  // later changes to the tree must go through the returned handle.
  const HtmlNode inserted = head.AppendChild(meta);
  EXPECT_EQ(inserted.ParentNode(), head);
  EXPECT_FALSE(meta.ParentNode());  // the created node stays unattached
  head.AppendChild(meta);           // and can be inserted again
  HtmlNode body = doc.DocumentNode().SelectSingleNode("//body");
  HtmlNode div = doc.CreateElement("DIV");
  div.SetInnerHtml("<p>a</p>");
  body.AppendChild(div);
  body.AppendChild(doc.CreateElement("br"));
  // The text is added through the returned handle, since the created span itself is not in the
  // tree.
  HtmlNode span = body.PrependChild(doc.CreateElement("span"));
  span.AppendChild(doc.CreateTextNode("1 < 2"));
  EXPECT_EQ(doc.Save(),
            "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
            "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"></head>"
            "<body><span>1 < 2</span><DIV><p>a</p></DIV><br></body></html>");
  // The element is saved as DIV, as it was created, but XPath finds it by its lower-case name.
  EXPECT_EQ(doc.DocumentNode().SelectNodes("//div/p").size(), 1u);
}

// Unlike a created element, a parsed one that had no end tag is saved without one even after its
// attributes and children change; "b" lands after "a", before </div>.
TEST(HtmlEditTest, ParsedElementWithoutEndTagNeverGetsOne) {
  HtmlDocument doc = HtmlDocument::Parse("<div><span>a</div>");
  HtmlNode span = doc.DocumentNode().SelectSingleNode("//span");
  span.SetAttributeValue("x", "1");
  span.AppendChild(doc.CreateTextNode("b"));
  EXPECT_EQ(doc.Save(), "<div><span x=\"1\">ab</div>");
}

TEST(HtmlEditTest, InsertAndReplaceWithFragments) {
  HtmlDocument doc = HtmlDocument::Parse("<ul><li id=a>A</li><li id=b>B</li></ul>");
  HtmlNode ul = doc.DocumentNode().FirstChild();
  HtmlNode a = ul.SelectSingleNode("li[@id='a']");
  HtmlNode b = ul.SelectSingleNode("li[@id='b']");
  // Inserting before a fixed node keeps the order of the parts: 0, then x, then A.
  for (const HtmlNode& n : doc.ParseFragment("<li>0</li>x")) ul.InsertBefore(n, a);
  // With more than one part this loop would reverse them, as each goes directly after A.
  for (const HtmlNode& n : doc.ParseFragment("<li>1</li>")) ul.InsertAfter(n, a);
  const std::vector<HtmlNode> two = doc.ParseFragment("<li>2</li><li>3</li>");
  ASSERT_EQ(two.size(), 2u);
  ul.InsertBefore(two[0], b);
  ul.InsertBefore(two[1], b);
  b.Remove();
  EXPECT_EQ(doc.Save(), "<ul><li>0</li>x<li id=a>A</li><li>1</li><li>2</li><li>3</li></ul>");
  // The new node comes first and the one to replace second; the replaced handle dies and the
  // returned one is the node in the tree.
  const HtmlNode replaced = ul.ReplaceChild(doc.ParseFragment("<b>R</b>")[0], a);
  EXPECT_FALSE(a);
  EXPECT_EQ(replaced.OuterHtml(), "<b>R</b>");
  EXPECT_EQ(doc.Save(), "<ul><li>0</li>x<b>R</b><li>1</li><li>2</li><li>3</li></ul>");
}

TEST(HtmlEditTest, SwapByDeepCopies) {
  HtmlDocument doc = HtmlDocument::Parse("<div id=1><b>x</b></div><p>y</p><div id=2>z</div>");
  HtmlNode root = doc.DocumentNode();
  HtmlNode first = root.SelectSingleNode("//div[@id='1']");
  HtmlNode second = root.SelectSingleNode("//div[@id='2']");
  // Both copies must exist before the first replacement, because replacing a node kills its handle
  // and there would be nothing left to clone.
  const HtmlNode firstCopy = first.CloneNode(true);
  const HtmlNode secondCopy = second.CloneNode(true);
  first.ParentNode().ReplaceChild(secondCopy, first);
  second.ParentNode().ReplaceChild(firstCopy, second);
  EXPECT_EQ(doc.Save(), "<div id=2>z</div><p>y</p><div id=1><b>x</b></div>");
}

TEST(HtmlEditTest, MovesInsideTheTree) {
  HtmlDocument doc = HtmlDocument::Parse("<a>1</a><b>2</b><c>3</c>");
  HtmlNode root = doc.DocumentNode();
  HtmlNode a = root.SelectSingleNode("a");
  HtmlNode c = root.SelectSingleNode("c");
  // A node already in this tree is moved, not copied, so the returned handle equals the one passed
  // in and `c` stays usable.
  EXPECT_EQ(root.PrependChild(c), c);
  c.AppendChild(a);
  EXPECT_EQ(doc.Save(), "<c>3<a>1</a></c><b>2</b>");
  EXPECT_EQ(a.ParentNode(), c);
}

TEST(HtmlEditTest, RefusedInsertionsLeaveTheTree) {
  HtmlDocument doc = HtmlDocument::Parse("<div><p>x</p><span>y</span></div>");
  HtmlDocument other = HtmlDocument::Parse("<i>o</i>");
  HtmlNode div = doc.DocumentNode().FirstChild();
  HtmlNode span = div.SelectSingleNode("span");
  HtmlNode text = span.FirstChild();
  EXPECT_THROW(span.AppendChild(div), HtmlException);                   // an ancestor
  EXPECT_THROW(span.AppendChild(span), HtmlException);                  // itself
  EXPECT_THROW(text.AppendChild(doc.CreateElement("b")), HtmlException);  // text holds nothing
  EXPECT_THROW(span.InsertBefore(doc.CreateElement("b"), div), HtmlException);  // not a child
  EXPECT_THROW(div.AppendChild(other.DocumentNode().FirstChild()), HtmlException);
  EXPECT_THROW(div.AppendChild(doc.DocumentNode()), HtmlException);
  const HtmlDocument rss = HtmlDocument::Parse("<?xml version='1.0'?><rss></rss>");
  // An XML declaration that is in the tree cannot be moved below the top level, although a copy
  // from a fragment can go there, as the end of this test shows.
  EXPECT_THROW(rss.DocumentNode().LastChild().AppendChild(rss.DocumentNode().FirstChild()), HtmlException);
  EXPECT_EQ(rss.Save(), "<?xml version='1.0'?><rss></rss>");
  // An empty handle as the reference is refused; it does not mean "append at the end".
  EXPECT_THROW(span.InsertBefore(doc.CreateElement("b"), HtmlNode()), HtmlException);
  // Checked after the whole row of refusals, so one that changed something before throwing would
  // show here.
  EXPECT_EQ(doc.Save(), "<div><p>x</p><span>y</span></div>");
  EXPECT_EQ(other.Save(), "<i>o</i>");
  // A copied declaration goes in below the top level too.
  const HtmlNode declaration = span.AppendChild(doc.ParseFragment("<?xml version='1.0'?>")[0]);
  EXPECT_EQ(declaration.NodeType(), HtmlNodeType::Declaration);
  EXPECT_EQ(declaration.GetAttributeValue("version"), "1.0");
  EXPECT_EQ(doc.Save(), "<div><p>x</p><span>y<?xml version='1.0'?></span></div>");
}

TEST(HtmlEditTest, DocumentSurvivesMove) {
  HtmlDocument doc = HtmlDocument::Parse("<a href=x>");
  const HtmlNode a = doc.DocumentNode().FirstChild();
  HtmlDocument moved = std::move(doc);
  // The handle was taken before the move, and an edit through it must show in the save of the new
  // owner.
  HtmlNode same = a;
  same.SetAttributeValue("href", "y");
  EXPECT_EQ(moved.Save(), "<a href=\"y\">");
}

}  // namespace
}  // namespace Quon::Plenthor::Platform::Html
