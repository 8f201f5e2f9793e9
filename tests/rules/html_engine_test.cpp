#include "quon/rules/html_engine.hpp"

#include <gtest/gtest.h>

#include "quon/platform/html/html_node.hpp"

namespace Quon::Plenthor::RulesEngine {
namespace {

using Platform::Html::HtmlDocument;

constexpr std::string_view kPageUrl = "http://www.example.net/news/bGlzdC5hc3B4P2lkPTEy.html";

enum class Operation { Link, Css, Script, Image };

// Self site http://www.example.net (work mode 0, redirect page
// "go.aspx?url=") mirroring http://www.example.com, whose cache server is
// static.example and whose forbidden domain is http://bbs.example.com. The
// page is list.aspx?id=12 of the target's news folder.
class HtmlEngineTest : public ::testing::Test {
 protected:
  HtmlEngineTest() {
    self_.ChildDomain = "www";
    self_.RootDomain = "example.net";
    self_.RedirectUrlName = "go.aspx?url=";
    target_.ChildDomain = "www";
    target_.RootDomain = "example.com";
    target_.CacheServer.push_back("static.example");
    target_.ForbiddenDomain.push_back("http://bbs.example.com");
  }

  // The page holding one element of `operation` with `value`, rewritten by
  // that operation; returns the element's new value.
  std::string Rewrite(Operation operation, std::string_view value) {
    std::string element, xpath, attribute = "src";
    switch (operation) {
      case Operation::Link:
        element = "<a href=\"" + std::string(value) + "\">x</a>", xpath = "//a", attribute = "href";
        break;
      case Operation::Css:
        element = "<link rel=\"stylesheet\" href=\"" + std::string(value) + "\">", xpath = "//link",
        attribute = "href";
        break;
      case Operation::Script:
        element = "<script src=\"" + std::string(value) + "\"></script>", xpath = "//script";
        break;
      case Operation::Image:
        element = "<img src=\"" + std::string(value) + "\">", xpath = "//img";
        break;
    }
    HtmlDocument document = HtmlDocument::Parse("<p>" + element + "</p>");
    switch (operation) {
      case Operation::Link:
        HtmlEngine::ReplaceLinkUrl(kPageUrl, document, self_, target_, "html");
        break;
      case Operation::Css:
        HtmlEngine::ReplaceCSSUrl(kPageUrl, document, self_, target_);
        break;
      case Operation::Script:
        HtmlEngine::ReplaceScriptUrl(kPageUrl, document, self_, target_);
        break;
      case Operation::Image:
        HtmlEngine::ReplaceImageUrl(kPageUrl, document, self_, target_);
        break;
    }
    return document.DocumentNode().SelectSingleNode(xpath).GetAttributeValue(attribute);
  }

  SiteInfo self_;
  SiteInfo target_;
};

TEST_F(HtmlEngineTest, RewritesAddressesByOperation) {
  struct {
    Operation operation;
    std::string_view value, result;
  } const cases[] = {
      {Operation::Link, "b.html", "http://www.example.net/news/Yi5odG1s.html"},
      {Operation::Link, " b.html ", "http://www.example.net/news/Yi5odG1s.html"},
      {Operation::Link, "?pg=12", "http://www.example.net/news/bGlzdC5hc3B4P3BnPTEy.html"},
      {Operation::Link, "/", "http://www.example.net/"},
      {Operation::Link, "http://www.example.org/a?b=1", "http://www.example.net/go.aspx?url=http%3a%2f%2fwww.example.org%2fa%3fb%3d1"},
      {Operation::Link, "http://other.org/a?x=1&amp;y=2",
       "http://www.example.net/go.aspx?url=http%3a%2f%2fother.org%2fa%3fx%3d1%26y%3d2"},
      {Operation::Link, "http://static.example/x.html", "http://www.example.net/go.aspx?url=http%3a%2f%2fstatic.example%2fx.html"},
      {Operation::Css, "http://static.example/c/ab.css", "http://www.example.net/cache/static_example/0/80/c/YWIuY3Nz.css"},
      {Operation::Script, "//static.example/js/abc.js", "http://www.example.net/cache/static_example/0/80/js/YWJjLmpz.js"},
      {Operation::Script, "//static.example:8080/js/abc.js#f",
       "http://www.example.net/cache/static_example/0/8080/js/YWJjLmpz.js"},
      {Operation::Script, "/js/abc.js", "http://www.example.net/js/YWJjLmpz.js"},
      {Operation::Link, "//static.example/x.html", "http://www.example.net/go.aspx?url=http%3a%2f%2fstatic.example%2fx.html"},
      {Operation::Link, "http://bbs.example.com/x.html", "http://bbs.example.com/x.html"},
      {Operation::Link, "http://example.com/x.html", "http://www.example.net/cdm/default_/0/80/eC5odG1s.html"},
      {Operation::Link, "http://www.example.com/news/list.aspx?id=1&amp;p=2",
       "http://www.example.net/news/bGlzdC5hc3B4P2lkPTEmcD0y.html"},
      {Operation::Link, "#top", "#top"},
      {Operation::Link, "mailto:a@example.com", "mailto:a@example.com"},
      {Operation::Link, "javascript:void(0)", "javascript:void(0)"},
      {Operation::Link, "", ""},
      {Operation::Image, "/img/ab.png", "http://www.example.net/img/YWIucG5n.png"},
      {Operation::Image, "ab.gif", "http://www.example.net/news/YWIuZ2lm.png"},
  };
  for (const auto& c : cases) EXPECT_EQ(Rewrite(c.operation, c.value), c.result) << c.value;
}

TEST_F(HtmlEngineTest, ForeignLinksStayWithoutARedirectPage) {
  self_.RedirectUrlName.clear();
  EXPECT_EQ(Rewrite(Operation::Link, "http://www.example.org/a?b=1"), "http://www.example.org/a?b=1");
}

TEST_F(HtmlEngineTest, ImagesOnAnImagePageKeepTheirOwnExtension) {
  HtmlDocument document = HtmlDocument::Parse(R"(<img src="/a/b.gif"><img src="/a/c">)");
  HtmlEngine::ReplaceImageUrl("http://www.example.net/p/x.JPG", document, self_, target_);
  const auto images = document.DocumentNode().SelectNodes("//img");
  EXPECT_EQ(images[0].GetAttributeValue("src"), "http://www.example.net/a/Yi5naWY~.gif");
  EXPECT_EQ(images[1].GetAttributeValue("src"), "http://www.example.net/a/Yw~~.JPG");
}

TEST_F(HtmlEngineTest, PagesWithoutMatchesComeBackByteIdentical) {
  const std::string page = "<!DOCTYPE html>\n<HTML><body onload=x()><P>text &amp; <b>bold</i>\n<!-- c --><br/>";
  EXPECT_EQ(HtmlEngine::ReplaceLinkUrl(kPageUrl, page, self_, target_, "html"), page);
  EXPECT_EQ(HtmlEngine::ReplaceCSSUrl(kPageUrl, page, self_, target_), page);
  EXPECT_EQ(HtmlEngine::ReplaceScriptUrl(kPageUrl, page, self_, target_), page);
  EXPECT_EQ(HtmlEngine::ReplaceImageUrl(kPageUrl, page, self_, target_), page);
  EXPECT_EQ(HtmlEngine::ConvertImageUrlToAbsolute(kPageUrl, page), page);
  EXPECT_EQ(HtmlEngine::ReplaceElementAttribute("//iframe", "src", false, kPageUrl, page, self_, target_, "html",
                                                true, true),
            page);
  // Left-alone values do not rebuild their tags either.
  const std::string anchors = "<a  HREF='#top' >x</a><a href=mailto:a@example.com>m</a>";
  EXPECT_EQ(HtmlEngine::ReplaceLinkUrl(kPageUrl, anchors, self_, target_, "html"), anchors);
}

TEST_F(HtmlEngineTest, OnlyRewrittenAttributesChange) {
  const std::string page = "<P class=x><a  title='t' href='b.html' >b</a> <a href=\"#\">c</a>";
  EXPECT_EQ(HtmlEngine::ReplaceLinkUrl(kPageUrl, page, self_, target_, "html"),
            "<P class=x><a  title='t' href='http://www.example.net/news/Yi5odG1s.html' >b</a> <a href=\"#\">c</a>");
}

TEST_F(HtmlEngineTest, CovertToAbsolutePathResolvesAgainstThePage) {
  struct {
    std::string_view value, result;
  } const cases[] = {
      {"img/a.png", "http://www.example.net/x/img/a.png"},
      {"/img/a.png", "http://www.example.net/img/a.png"},
      {"../a.png", "http://www.example.net/a.png"},
      {"//static.example/a.png", "//static.example/a.png"},
      {"http://other.org/a.png", "http://other.org/a.png"},
      {"#x", "#x"},
  };
  for (const auto& c : cases) {
    HtmlDocument document = HtmlDocument::Parse("<img src=\"" + std::string(c.value) + "\">");
    HtmlEngine::ConvertImageUrlToAbsolute("http://www.example.net/x/y.html", document);
    EXPECT_EQ(document.DocumentNode().SelectSingleNode("//img").GetAttributeValue("src"), c.result) << c.value;
  }
}

TEST_F(HtmlEngineTest, RewritingLoopsNeverFailAsAWhole) {
  const std::string page = R"(<a href="b.html">b</a><img src="img/a.png">)";
  EXPECT_EQ(HtmlEngine::ReplaceLinkUrl("not a url", page, self_, target_, "html"), page);
  EXPECT_EQ(HtmlEngine::ConvertImageUrlToAbsolute("not a url", page), page);
  target_.ForbiddenDomain.assign(1, "no url");  // every mapped node reaches it and keeps its value
  EXPECT_EQ(HtmlEngine::ReplaceLinkUrl(kPageUrl, page, self_, target_, "html"), page);
}

TEST_F(HtmlEngineTest, ReplaceHtmlCharset) {
  struct {
    std::string_view page, charset, result;
  } const cases[] = {
      {R"(<head><meta http-equiv="Content-Type" content="text/html; charset=gb2312"></head>)", "utf-8",
       R"(<head><meta http-equiv="Content-Type" content="text/html; charset=utf-8"></head>)"},
      {R"(<head><meta http-equiv="Content-Type" content="text/html; charset=gb2312"></head>)", "GB2312",
       R"(<head><meta http-equiv="Content-Type" content="text/html; charset=gb2312">)"
       R"(<meta http-equiv="Content-Type" content="text/html; charset=GB2312"></head>)"},
      {R"(<head><meta http-equiv=" content-TYPE " content="text/html;charset=gbk"></head>)", "utf-8",
       R"(<head><meta http-equiv=" content-TYPE " content="text/html;charset=utf-8"></head>)"},
      {R"(<head><meta name="viewport" content="width=device-width"><meta charset="gbk"></head>)", "utf-8",
       R"(<head><meta name="viewport" content="width=device-width"><meta charset="utf-8"></head>)"},
      {R"(<head><title>t</title></head>)", "utf-8",
       R"(<head><title>t</title><meta http-equiv="Content-Type" content="text/html; charset=utf-8"></head>)"},
      {R"(<p>no head</p>)", "utf-8", R"(<p>no head</p>)"},
      // The content-type meta is the one whose first http-equiv reads
      // content-type with XML white space normalized and the letters of
      // CONTENT-TYPE lowered; without one, a charset meta is changed.
      {"<head><meta http-equiv=\"\t Content-Type\r\n\" content=\"text/html; charset=gbk\"></head>", "utf-8",
       "<head><meta http-equiv=\"\t Content-Type\r\n\" content=\"text/html; charset=utf-8\"></head>"},
      {R"(<head><meta http-equiv="content type" content="text/html; charset=gbk"><meta charset="gbk"></head>)",
       "utf-8",
       R"(<head><meta http-equiv="content type" content="text/html; charset=gbk"><meta charset="utf-8"></head>)"},
      {R"(<head><meta http-equiv="Content-Type" http-equiv="x" content="text/html; charset=gbk"></head>)", "utf-8",
       R"(<head><meta http-equiv="Content-Type" http-equiv="x" content="text/html; charset=utf-8"></head>)"},
      {R"(<head><meta http-equiv="x" http-equiv="Content-Type" content="a; charset=gbk"><meta charset=gbk></head>)",
       "utf-8",
       R"(<head><meta http-equiv="x" http-equiv="Content-Type" content="a; charset=gbk"><meta charset="utf-8"></head>)"},
      {R"(<head><meta http-equiv="conTENT-tyPE" content="text/html; charset=gbk"><meta charset=gbk></head>)",
       "utf-8",
       R"(<head><meta http-equiv="conTENT-tyPE" content="text/html; charset=utf-8"><meta charset=gbk></head>)"},
      {R"(<head><meta http-equiv="Content-Typed" content="a; charset=gbk"><meta charset="gbk"></head>)", "utf-8",
       R"(<head><meta http-equiv="Content-Typed" content="a; charset=gbk"><meta charset="utf-8"></head>)"},
  };
  for (const auto& c : cases) EXPECT_EQ(HtmlEngine::ReplaceHtmlCharset(c.page, c.charset), c.result) << c.page;
}

TEST_F(HtmlEngineTest, AppendHtml) {
  EXPECT_EQ(HtmlEngine::AppendHtmlToHead("<head><title>t</title></head><body>b</body>", "<script>s</script>"),
            "<head><title>t</title>\n<script>s</script></head><body>b</body>");
  EXPECT_EQ(HtmlEngine::AppendHtmlToBody("<head></head><body>b</body>", "<p>x</p>"),
            "<head></head><body>b\n<p>x</p></body>");
  EXPECT_EQ(HtmlEngine::AppendHtmlToBody("<head></head><div>b</div>", "<p>x</p>"), "<head></head><div>b</div>");
  EXPECT_EQ(HtmlEngine::AppendHtmlNode("<body><p>1</p></body>", "span", {{"id", "s"}, {"title", "a\"b"}}, "<i>x</i>",
                                       "//body"),
            "<body><p>1</p><span id=\"s\" title='a\"b'><i>x</i></span></body>");
  EXPECT_EQ(HtmlEngine::AppendHtmlNode("<p>1</p>", "span", {}, "", "//body"), "<p>1</p>");
}

}  // namespace
}  // namespace Quon::Plenthor::RulesEngine
