// Real-looking pages through one mirror site with a typical rule set: the
// visible text of every page survives except where a rule changed it, the
// second request is a hit, and the answers are byte for byte those kept under
// data/corpus/golden.
//
// The golden files record what the server answered when they were written;
// a change of the rewriting shows here as a changed answer. To write them
// anew, run this test with QUON_CORPUS_GOLDEN_OUT naming an empty folder
// (the comparison is skipped then) and copy the files into data/corpus/golden.
#include "mirror_installation.hpp"
#include "quon/platform/html/html_document.hpp"
#include "quon/platform/html/html_node.hpp"
#include "quon/platform/text/encoding.hpp"
#include "quon/rules/url_parser.hpp"
#include "quon/testing/http_test_server.hpp"
#include "quon/testing/site_builder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace Quon::Plenthor {
namespace {

using Platform::Html::HtmlDocument;
using Platform::Html::HtmlNode;
using Platform::Html::HtmlNodeType;
using Testing::HttpAnswer;
using Testing::HttpTestRequest;
using Testing::HttpTestResponse;

// The replace rule: two characters that several pages carry, UTF-8.
constexpr std::string_view kNews = "\xE6\x96\xB0\xE9\x97\xBB";     // the word replaced
constexpr std::string_view kInfo = "\xE8\xB5\x84\xE8\xAE\xAF";     // its replacement
constexpr std::string_view kAdvert = "//div[@class='ad']";          // the node rule: removed
constexpr std::string_view kBodyCode = "<div id=\"mirror-foot\">mirror body code</div>";

// One page of the corpus: its file, where the fake target serves it, with
// which Content-Type, and the charset its bytes are written in.
struct CorpusPage {
  std::string_view File;
  std::string_view Folder;  // the target folder, "/" at least
  std::string_view ContentType;
  std::string_view Charset;
  bool Html = true;
};

constexpr CorpusPage kPages[] = {
    {"index.html", "/", "text/html; charset=utf-8", "utf-8"},
    {"news-gbk.html", "/news/", "text/html", "gbk"},
    {"gb2312.html", "/shop/", "text/html; charset=gb2312", "gb2312"},
    {"article.html", "/2024/05/", "text/html; charset=utf-8", "utf-8"},
    {"fragment.html", "/box/", "text/html; charset=utf-8", "utf-8"},
    {"frames.html", "/old/", "text/html", "utf-8"},
    {"page00.html", "/corpus/", "text/html; charset=utf-8", "utf-8"},
    {"page01.html", "/corpus/", "text/html; charset=utf-8", "utf-8"},
    {"page02.html", "/corpus/", "text/html; charset=utf-8", "utf-8"},
    {"page03.html", "/corpus/", "text/html; charset=utf-8", "utf-8"},
    {"page04.html", "/corpus/", "text/html; charset=utf-8", "utf-8"},
    {"page05.html", "/corpus/", "text/html; charset=utf-8", "utf-8"},
    {"site.css", "/css/", "text/css", "utf-8", false},
    {"app.js", "/js/", "application/javascript", "utf-8", false},
};

std::filesystem::path CorpusFolder() { return std::filesystem::path(QUON_SOURCE_DIR) / "tests/e2e/data/corpus"; }

std::string TargetPath(const CorpusPage& page) { return std::string(page.Folder) + std::string(page.File); }

// The site address of a target file in work mode 0: the folder, the encoded
// file name and the file's own extension.
std::string SitePath(const CorpusPage& page) {
  const std::string_view file = page.File;
  return std::string(page.Folder) + RulesEngine::UrlParser::EncryptString(file) + "." +
         std::string(file.substr(file.rfind('.') + 1));
}

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

std::string Trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

// The charset named by a Content-Type value, or "utf-8".
std::string CharsetOf(std::string_view contentType) {
  const std::size_t at = contentType.find("charset=");
  return at == std::string_view::npos ? "utf-8" : Trimmed(contentType.substr(at + 8));
}

// The visible text of a page: its text nodes outside script, style and
// title, trimmed, blank ones left out, in document order.
void CollectText(const HtmlNode& node, std::vector<std::string>& texts) {
  for (const HtmlNode& child : node.ChildNodes()) {
    if (child.NodeType() == HtmlNodeType::Text) {
      std::string text = Trimmed(child.OuterHtml());
      if (!text.empty()) texts.push_back(std::move(text));
    } else if (child.NodeType() == HtmlNodeType::Element) {
      const std::string name = child.Name();
      if (name != "script" && name != "style" && name != "title") CollectText(child, texts);
    }
  }
}

// The visible text of `utf8` once the nodes that `removed` selects are gone.
std::vector<std::string> VisibleText(const std::string& utf8, std::string_view removed) {
  const HtmlDocument document = HtmlDocument::Parse(utf8);
  for (const HtmlNode& node : document.DocumentNode().SelectNodes(removed)) node.Remove();
  std::vector<std::string> texts;
  CollectText(document.DocumentNode(), texts);
  return texts;
}

// Where two texts part, for a failure message that does not print whole pages.
std::string FirstDifference(const std::string& actual, const std::string& expected) {
  const auto [a, e] = std::ranges::mismatch(actual, expected);
  const std::size_t at = static_cast<std::size_t>(a - actual.begin());
  std::ostringstream out;
  out << "sizes " << actual.size() << " and " << expected.size() << ", first difference at byte " << at
      << "\n  answer: " << actual.substr(at > 40 ? at - 40 : 0, 120)
      << "\n  golden: " << expected.substr(at > 40 ? at - 40 : 0, 120);
  return out.str();
}

class PageCorpusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists("/usr/bin/memcached"));
    ASSERT_TRUE(memcached_.Start());
    for (const CorpusPage& page : kPages) {
      pages_[TargetPath(page)] = HttpTestResponse::Text(200, Testing::ReadFile(CorpusFolder() / "pages" / page.File),
                                                        std::string(page.ContentType));
    }
    target_.SetHandler([this](const HttpTestRequest& request) {
      {
        const std::lock_guard lock(mutex_);
        ++fetches_[request.Target];
      }
      const auto page = pages_.find(request.Target);
      return page != pages_.end() ? page->second : HttpTestResponse::Text(404, "no such page");
    });
    // The site and its target are on port 80 in the database, so that no
    // test port reaches the answers; the target's port 80 leads to the fake target.
    const std::string to = "127.0.0.1:" + std::to_string(target_.Port());
    site_.Start(memcached_.Address(),
                [&](std::uint16_t) { return R"("ResolveOverrides": {"www.target.test:80": ")" + to + R"("})"; });
    if (HasFatalFailure()) return;

    const auto site = Testing::SiteBuilder(site_.ConnectionString())
                          .Administrator()
                          .Name("Corpus")
                          .WorkMode(0)
                          .Charset("utf-8")
                          .StaticExtension("html")
                          .CacheExpireTime(60)
                          .CollectImage(true)
                          .EnableStatisticalCode(false)
                          .HeadCode("<meta name=\"mirror\" content=\"head code\" />")
                          .BodyCode(std::string(kBodyCode))
                          .Add();
    const std::string id = std::to_string(site.SiteId);
    site_.Run("INSERT INTO StaticType (SiteId, Name, TypeIdentity, IdentityType) VALUES (" + id +
              ", 'Style', 'text/css', 0)");
    site_.Run("INSERT INTO ReplaceRule (SiteId, Name, OldValue, NewValue, CaseSensitive, IsRegex) VALUES (" + id +
              ", 'Words', '" + std::string(kNews) + "', '" + std::string(kInfo) + "', 1, 0)");
    site_.Run("INSERT INTO NodeRule (SiteId, Name, Expression, OperationIndex, OperationType, Priority) VALUES (" +
              id + ", 'Advert', '//div[@class=''ad'']', 0, 0, 1)");
    site_.Run("INSERT INTO UrlEncodingRule (SiteId, TagName, AttributeName, DefaultFileType, KeepOriginalFileType) "
              "VALUES (" + id + ", 'form', 'action', 'html', 0)");
    site_.Run("INSERT INTO TitleOriginalRule (SiteId, Name, RuleType, Delimiter, Count, CategoryId, Priority) "
              "VALUES (" + id + ", 'Title', 1, '-', 5, 7, 1)");
    site_.Run("INSERT INTO TitleOriginal (SiteId, CategoryId, Vocabulary) VALUES (" + id + ", 7, 'Mirror'), (" + id +
              ", 7, 'Words')");
  }

  void TearDown() override {
    if (site_.Running()) site_.Stop();
  }

  HttpAnswer Get(const std::string& path) const { return site_.Get("www.mirror.test", path); }

  int Fetches(const std::string& targetPath) {
    const std::lock_guard lock(mutex_);
    return fetches_[targetPath];
  }

  Testing::PrivateMemcached memcached_;
  std::map<std::string, HttpTestResponse> pages_;
  std::mutex mutex_;
  std::map<std::string, int> fetches_;
  Testing::HttpTestServer target_;
  Testing::MirrorInstallation site_;
};

TEST_F(PageCorpusTest, PagesKeepTheirTextAreHitTheSecondTimeAndMatchTheGoldenFiles) {
  const char* out = std::getenv("QUON_CORPUS_GOLDEN_OUT");
  const std::filesystem::path golden = out != nullptr ? std::filesystem::path(out) : CorpusFolder() / "golden";
  std::string contentTypes;
  for (const CorpusPage& page : kPages) {
    SCOPED_TRACE(std::string(page.File));
    const std::string source = Testing::ReadFile(CorpusFolder() / "pages" / page.File);
    const HttpAnswer first = Get(SitePath(page));
    ASSERT_EQ(first.Status, 200) << first.Head << "\n" << site_.Log();
    const std::string contentType = first.Header("Content-Type").value_or("");

    if (page.Html) {
      const auto decode = [](const std::string& bytes, const std::string& charset) {
        return Platform::Text::Encoding::FindOrUtf8(charset).Decode(bytes);
      };
      std::vector<std::string> expected = VisibleText(decode(source, std::string(page.Charset)), kAdvert);
      ASSERT_FALSE(expected.empty());
      for (std::string& text : expected) text = ReplaceAll(std::move(text), kNews, kInfo);
      const std::vector<std::string> actual =
          VisibleText(decode(first.Body, CharsetOf(contentType)), "//div[@id='mirror-foot']");
      EXPECT_EQ(actual, expected);
      EXPECT_FALSE(Contains(first.Body, "class=\"ad\"")) << "the node rule";
    } else {
      // Style sheets and scripts get the replace rules only.
      EXPECT_EQ(first.Body, ReplaceAll(source, kNews, kInfo));
    }

    const HttpAnswer second = Get(SitePath(page));
    EXPECT_EQ(second.Status, 200);
    EXPECT_TRUE(second.Body == first.Body) << FirstDifference(second.Body, first.Body);
    EXPECT_EQ(Fetches(TargetPath(page)), 1);

    contentTypes += std::string(page.File) + " " + contentType + "\n";
    if (out != nullptr) {
      std::ofstream(golden / page.File, std::ios::binary) << first.Body;
    } else {
      const std::string expected = Testing::ReadFile(golden / page.File);
      EXPECT_TRUE(first.Body == expected) << FirstDifference(first.Body, expected);
    }
  }
  if (out != nullptr) {
    std::ofstream(golden / "content-types.txt", std::ios::binary) << contentTypes;
  } else {
    EXPECT_EQ(contentTypes, Testing::ReadFile(golden / "content-types.txt"));
  }
}

}  // namespace
}  // namespace Quon::Plenthor
