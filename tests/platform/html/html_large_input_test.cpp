// Inputs built to expose quadratic time or deep recursion. Each case runs
// under the sanitizer build with a ctest timeout of about ten times its
// measured time, so a quadratic path fails it; speed itself is measured by
// bench/html.
#include "quon/platform/html/html_document.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace Quon::Plenthor::Platform::Html {
namespace {

// Reserves the full length first, so building inputs of a megabyte does not reallocate again and
// again.
std::string Repeat(std::string_view piece, std::size_t times) {
  std::string out;
  out.reserve(piece.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Deep enough that one stack frame per level is likely to overflow the stack, and large enough
// that work growing with its square runs into the timeout.
constexpr std::size_t kMany = 100000;

TEST(HtmlLargeInputTest, DeepNesting) {
  const std::string page = Repeat("<div>", kMany) + "x" + Repeat("</div>", kMany);
  HtmlDocument doc = HtmlDocument::Parse(page);
  const std::vector<HtmlNode> divs = doc.DocumentNode().SelectNodes("//div");
  ASSERT_EQ(divs.size(), kMany);
  EXPECT_EQ(doc.Save(), page);
  EXPECT_EQ(divs.front().InnerText(), "x");
  EXPECT_EQ(divs.back().InnerHtml(), "x");
  const HtmlNode deepCopy = divs[kMany / 2].CloneNode(true);
  // The middle div has kMany / 2 ancestors, each with 5 bytes of start tag and 6 of end tag
  // outside the copy: 1,100,001 - 11 * 50,000 = 550,001 bytes.
  EXPECT_EQ(deepCopy.OuterHtml().size(), page.size() - 11 * (kMany / 2));
  HtmlNode outer = divs.front();
  outer.Remove();
  // The innermost div is 99,999 levels below the removed one and must still be seen as dead.
  EXPECT_FALSE(divs.back());
  EXPECT_EQ(doc.Save(), "");
}

TEST(HtmlLargeInputTest, DeepUnclosedNesting) {
  // Nothing is ever closed, so the tree is 200,000 levels deep, and the save must walk back up
  // without writing end tags.
  const std::string page = Repeat("<div><span>", kMany);
  HtmlDocument doc = HtmlDocument::Parse(page);
  EXPECT_EQ(doc.Save(), page);
  EXPECT_EQ(doc.DocumentNode().SelectNodes("//span").size(), kMany);
  EXPECT_EQ(doc.DocumentNode().InnerText(), "");
  // Replacing the content of the document node drops that whole chain at once, which must not
  // recurse level by level.
  doc.DocumentNode().SetInnerHtml("ok");
  EXPECT_EQ(doc.Save(), "ok");
}

TEST(HtmlLargeInputTest, UnclosedThenStrayEndTags) {
  // No span is open, so looking through the open divs for each end tag would take 100,000 *
  // 100,000 steps.
  const std::string page = Repeat("<div>", kMany) + Repeat("</span>", kMany);
  const HtmlDocument doc = HtmlDocument::Parse(page);
  EXPECT_EQ(doc.Save(), page);
  EXPECT_EQ(doc.DocumentNode().SelectNodes("//div").size(), kMany);
}

TEST(HtmlLargeInputTest, ManyParagraphEndTags) {
  // An end tag </p> with no open p yields a p element of its own, which is why even the pages
  // without a <p> must give a result. The pages vary what stands before it: nothing, text, closed
  // siblings, deep open divs, and paragraphs nested in pairs.
  const std::string pages[] = {
      Repeat("</p>", kMany),
      Repeat("y</p>", kMany),
      Repeat("<b>x</b>", kMany) + Repeat("</p>", kMany),
      Repeat("<div>", kMany) + Repeat("<p>x</p>", kMany),
      Repeat("<p><p>x</p></p>", kMany / 2),
  };
  for (const std::string& page : pages) {
    const HtmlDocument doc = HtmlDocument::Parse(page);
    EXPECT_EQ(doc.Save(), page) << page.substr(0, 40);
    EXPECT_FALSE(doc.DocumentNode().SelectNodes("//p").empty());
  }
}

// Unions and parent steps give unordered sets; putting them in document
// order must not compare positions node by node.
TEST(HtmlLargeInputTest, UnorderedResultsOnLargePages) {
  // Half of kMany repeats with one link and one image each give kMany nodes in the union, and one
  // nearest following image for each link.
  const HtmlDocument flat = HtmlDocument::Parse(Repeat("<a href=x>1</a><img src=y>", kMany / 2));
  EXPECT_EQ(flat.DocumentNode().SelectNodes("//img | //a").size(), kMany);
  EXPECT_EQ(flat.DocumentNode().SelectNodes("//a/following-sibling::img[1]").size(), kMany / 2);
  const HtmlDocument deep = HtmlDocument::Parse(Repeat("<div><span>", kMany / 2));
  // The union names span first, but the answer must start with the outermost div and end with the
  // innermost span.
  const std::vector<HtmlNode> both = deep.DocumentNode().SelectNodes("//span | //div");
  ASSERT_EQ(both.size(), kMany);
  EXPECT_EQ(both.front().Name(), "div");
  EXPECT_EQ(both.back().Name(), "span");
  EXPECT_EQ(deep.DocumentNode().SelectNodes("//span/..").size(), kMany / 2);
}

TEST(HtmlLargeInputTest, TagsThatNeverEnd) {
  // About 1.3 MB of text that keeps looking like the start of a new tag; scanning to the end again
  // from each "<" would be quadratic.
  const std::string filler = Repeat("<a x=", 1 << 18);
  const std::string pages[] = {
      std::string("<a b=\"").append(filler), std::string("<a b='").append(filler),
      std::string("<!--").append(filler),     std::string("<!").append(filler),
      std::string("<?").append(filler),       std::string("<script>").append(Repeat("</scrip", 1 << 17)),
      std::string("<").append(Repeat("a", 1 << 20)),
  };
  for (const std::string& page : pages) {
    const HtmlDocument doc = HtmlDocument::Parse(page);
    EXPECT_EQ(doc.Save(), page) << page.substr(0, 10);
    // The unfinished construct takes in the rest of the page as a single node, so the filler is
    // not split into tags.
    EXPECT_EQ(doc.DocumentNode().ChildNodes().size(), 1u) << page.substr(0, 10);
  }
}

// Random pages from an alphabet of HTML fragments: every one must save
// unchanged, answer XPath, and survive edits with a save that parses back
// to itself.
TEST(HtmlLargeInputTest, RandomPages) {
  static const char* const pieces[] = {
      "<div>", "</div>", "<p>", "</p>", "<br>", "</br>", "<form>", "</form>", "<a href=x>", "<A HREF='y'>",
      "</a>", "<script>", "</script>", "<style>", "</STYLE>", "<!--", "-->", "<!DOCTYPE html>", "<?xml a='1'?>",
      "<", ">", "/", "=", "\"", "'", " ", "\n", "text", "&amp;", "\0", "\xff", "\xe4\xb8\xad", "<option>",
      "<select>", "</select>", "<input name=a/>", "<x/>", "</>", "<b", " c=d", "<![CDATA[", "]]>", "<table>",
      "<td>", "</td>", "</span>",
  };
  // The fixed seed gives the same pages on each run with the same standard library, so the round
  // number in a failure is enough to find its page.
  std::mt19937 random(20261231);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
  std::uniform_int_distribution<int> length(0, 400);
  ParseOptions formOrdinary;
  formOrdinary.SetFlags("form", ElementFlag::None);
  for (int round = 0; round < 3000; ++round) {
    std::string page;
    for (int n = length(random); n > 0 && page.size() < 4000; --n) {
      const char* piece = pieces[pick(random)];
      // The NUL piece looks like an empty C string, so its length is given as 1; otherwise no page
      // would contain a NUL byte.
      page.append(piece, piece[0] == '\0' ? 1 : std::char_traits<char>::length(piece));
    }
    HtmlDocument doc = HtmlDocument::Parse(page, round % 2 == 0 ? ParseOptions::Default() : formOrdinary);
    ASSERT_EQ(doc.Save(), page) << round;
    HtmlNode root = doc.DocumentNode();
    const std::vector<HtmlNode> elements = root.SelectNodes("//*");
    // The result is dropped: the query only has to get through a union of attributes, text and
    // comments on a malformed tree.
    root.SelectNodes("//a/@href | //text() | //comment()");
    if (!elements.empty()) {
      HtmlNode target = elements[random() % elements.size()];
      target.SetAttributeValue("data-k", "v'\"");
      target.RemoveAttribute("href");
      // This and later steps may kill nodes that `elements` still holds, so the random picks also
      // run edits on dead handles.
      elements[random() % elements.size()].SetInnerHtml(page.substr(0, page.size() / 3));
      const HtmlNode copy = elements[random() % elements.size()].CloneNode(true);
      // A clone of a dead node is empty and must not be appended.
      if (copy) root.AppendChild(copy);
      const HtmlNode parent = elements[random() % elements.size()];
      if (const HtmlNode child = parent.FirstChild()) {
        const std::vector<HtmlNode> fragment = doc.ParseFragment(page.substr(page.size() / 2));
        if (!fragment.empty()) parent.ReplaceChild(fragment.front(), child);
      }
      try {  // a move into its own subtree is refused, and the tree stays
        const HtmlNode moved = elements[random() % elements.size()];
        if (const HtmlNode last = parent.LastChild()) parent.InsertAfter(moved, last);
      } catch (const HtmlException&) {
      }
      elements[random() % elements.size()].Remove();
      for (const HtmlNode& e : elements) e.InnerText();
    }
    // The edited tree may parse back into another shape; what is required is that its saved text
    // is saved unchanged after one more parse.
    const std::string saved = doc.Save();
    EXPECT_EQ(HtmlDocument::Parse(saved).Save(), saved) << round;
  }
}

}  // namespace
}  // namespace Quon::Plenthor::Platform::Html
