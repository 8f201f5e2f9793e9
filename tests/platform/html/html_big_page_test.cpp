// A page of 50 MB, parsed, searched and saved under the sanitizer build
// with a ctest timeout of about ten times its measured time.
#include "quon/platform/html/html_document.hpp"

#include <gtest/gtest.h>

#include <string>

namespace Quon::Plenthor::Platform::Html {
namespace {

TEST(HtmlBigPageTest, FiftyMegabytePage) {
  const std::string chunk =
      "<div class=\"item\" id=x><a href=\"/news/1.html?a=1&amp;b=2\" title='t'>\xe6\x96\xb0\xe9\x97\xbb</a>"
      "<!-- c --><script>var a = 1 < 2;</script><p>text &nbsp; more<br><img src=a.png></div>\n";
  const std::size_t times = 50 * 1024 * 1024 / chunk.size();
  std::string page = "<html><body>";
  for (std::size_t i = 0; i < times; ++i) page += chunk;
  page += "</body></html>";
  HtmlDocument doc = HtmlDocument::Parse(page);
  EXPECT_EQ(doc.DocumentNode().SelectNodes("//a[@href]").size(), times);
  EXPECT_EQ(doc.Save(), page);
}

}  // namespace
}  // namespace Quon::Plenthor::Platform::Html
