#include "quon/common/md5.hpp"
#include "quon/platform/config/configuration.hpp"
#include "quon/testing/temp_dir.hpp"
#include "quon/testing/test_runtime.hpp"
#include "quon/web/runtime/common_helper.hpp"
#include "quon/web/runtime/unaccessible_handler.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace Quon::Plenthor::Web::Business::Utilities {
namespace {

using Platform::Config::Configuration;

class StaticFileTest : public ::testing::Test {
 protected:
  void SetUp() override { Install(R"("ArticleLinkExpression": "/article/{0}_{1}.html")"); }
  void Install(const std::string& extra) {
    runtime_ = Testing::InstallRuntime(dir_.Write(
        "quon.json", R"({"StaticFolder": ")" + (dir_.Path() / "static").string() + R"(", )" + extra + "}"));
  }
  // Every file below the temporary folder, relative to it.
  std::set<std::string> Files() const {
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir_.Path())) {
      if (entry.is_regular_file()) files.insert(entry.path().lexically_relative(dir_.Path()).string());
    }
    return files;
  }
  void TearDown() override { runtime_.reset(); }
  std::unique_ptr<Runtime> runtime_;

  std::string Site() const { return (dir_.Path() / "static" / "http_www.mirror.test_8080").string() + "/"; }

 private:
  Testing::TempDir dir_;
};

TEST_F(StaticFileTest, NamesFollowTheUrlFolders) {
  struct {
    const char* url;
    std::string expected;  // relative to the site folder
  } const cases[] = {
      {"http://www.mirror.test:8080/", "index.html"},
      {"http://WWW.Mirror.Test:8080/news/", "news/index.html"},
      {"http://www.mirror.test:8080/news/list?id=3", "news/quon_dynamic/bGlzdD9pZD0z.html"},
      {"http://www.mirror.test:8080/news/list", "news/quon_dynamic/bGlzdA~~.html"},
      {"http://www.mirror.test:8080/css/a.css", "css/a.css"},           // its own extension
      {"http://www.mirror.test:8080/a.css?v=1", "quon_dynamic/YS5jc3M_dj0x.html"},
      {"http://www.mirror.test:8080/a%2Fb.html", "a%2Fb.html"},          // one segment, not decoded
      {"http://www.mirror.test:8080/a/b.html", "a/b.html"},
      {"http://www.mirror.test:8080/%2e%2e/%2e%2e/x.css", "x.css"},      // dot segments removed first
      {"http://www.mirror.test:8080/a/b..%2Fc.css", "a/b..%2Fc.css"},
      {"http://www.mirror.test:8080/..\\c.css", "c.css"},
      {"http://www.mirror.test:8080/p?x=/../../etc", "quon_dynamic/cD94PS8uLi8uLi9ldGM~.html"},
  };
  for (const auto& c : cases) EXPECT_EQ(CommonHelper::GetFullFileName(c.url, "html"), Site() + c.expected) << c.url;
}

TEST_F(StaticFileTest, SchemeHostAndPortNameTheSiteFolder) {
  const std::string root = CommonHelper::GetSiteStaticFolder("http://www.mirror.test:8080/").parent_path().string();
  EXPECT_EQ(CommonHelper::GetFullFileName("https://www.mirror.test/x.js", "html"),
            root + "/https_www.mirror.test_443/x.js");
  EXPECT_EQ(CommonHelper::GetFullFileName("http://www.mirror.test/x.js", "html"), root + "/http_www.mirror.test_80/x.js");
}

TEST_F(StaticFileTest, OverLongPathsGoToTheLongFolder) {
  const std::string longName(256, 'n');
  const std::string deepFolder = "/" + std::string(120, 'a') + "/" + std::string(130, 'b') + "/";
  const std::string longPath = "/" + std::string(150, 'c') + "/" + std::string(105, 'd') + ".css";
  struct {
    std::string path;
    std::string folderAndName;  // F + N, the text whose digest names the file
  } const cases[] = {
      {"/" + longName + ".css", "/" + longName + ".css"},   // one component over 255 bytes
      {deepFolder, deepFolder + "index.html"},               // folder of 248 bytes or more
      {longPath, longPath},                                  // whole path of 260 bytes or more
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CommonHelper::GetFullFileName("http://www.mirror.test:8080" + c.path, "html"),
              Site() + "quon_long/" + Common::Crypto::MD5::EncryptString(c.folderAndName) + ".html")
        << c.path;
  }
  const std::string fits = "/" + std::string(100, 'c') + "/" + std::string(150, 'd') + ".css";
  EXPECT_EQ(CommonHelper::GetFullFileName("http://www.mirror.test:8080" + fits, "html"), Site() + fits.substr(1));
}

TEST_F(StaticFileTest, AddressThatIsNoSitePageGivesNoName) {
  for (const char* url : {"not a url", "/relative/x.css", "mailto:a@b.test", ""}) {
    EXPECT_EQ(CommonHelper::GetFullFileName(url, "html"), "") << url;
  }
  runtime_.reset();
  EXPECT_EQ(CommonHelper::GetFullFileName("http://www.mirror.test:8080/", "html"), "");
}

TEST_F(StaticFileTest, SidecarFollowsTheFileName) {
  EXPECT_EQ(CommonHelper::GetDescriptionFileName("/s/quon_dynamic/abc.html"), "/s/quon_dynamic/abc.html.des");
  EXPECT_EQ(CommonHelper::GetDescriptionFileName("/s/a.css"), "/s/a.css.des");
  EXPECT_EQ(CommonHelper::GetDescriptionFileName("/s/a.b/c"), "/s/a.b/c.des");
}

// Paths a visitor could use to name a file of the store's own making, or to
// share another path's file, get no static copy at all.
TEST_F(StaticFileTest, VisitorPathsThatCouldNameAnotherFileGetNone) {
  for (const char* path : {"/news/quon_dynamic/bGlzdD9pZD0z.html", "/quon_long/0123456789abcdef0123456789abcdef.html",
                           "/a/QUON_DYNAMIC/x.html", "/quon_dynamic/", "/x.des", "/a/b.html.DES", "/x.des?a=1",
                           "/css//ab.css", "//x.css", "/a//", "/.hidden", "/a/.quon tmp 1-1 b.css", "/a/..%2Fb.css",
                           "/.well-known/x?y=1"}) {
    EXPECT_EQ(CommonHelper::GetFullFileName(std::string("http://www.mirror.test:8080") + path, "html"), "") << path;
  }
  // Names that only look alike keep their copies.
  for (const char* path : {"/quon_dynamicx/a.html", "/a/x.desk", "/des", "/a.b/c.css", "/a/b.", "/news/?q=//x"}) {
    EXPECT_NE(CommonHelper::GetFullFileName(std::string("http://www.mirror.test:8080") + path, "html"), "") << path;
  }
}

// Pairs of addresses that used to share a file (the second read or replaced
// the first's copy or sidecar): each keeps its own, or the second none.
TEST_F(StaticFileTest, CollidingAddressPairsKeepTwoFiles) {
  const RulesEngine::SiteInfo self;
  const std::string page = "http://www.mirror.test:8080";
  struct {
    std::string first;
    const char* firstType;
    std::string second;
    const char* secondType;
  } const cases[] = {
      {"/news/list?id=3", "text/html", "/news/quon_dynamic/bGlzdD9pZD0z.html", "text/html"},
      {"/news/list?id=3", "text/html", "/news/quon_dynamic/bGlzdD9pZD0z.des", "text/plain"},
      {"/news/list?id=3", "text/html", "/news/quon_dynamic/bGlzdD9pZD0z.html.des", "text/plain"},
      {"/x.html", "application/json", "/x.des", "text/plain"},
      {"/x.html", "application/json", "/x.html.des", "text/plain"},
      {"/a.css", "text/plain", "/a.js", "text/html"},
      {"/css/ab.css", "text/css", "/css//ab.css", "text/css"},
      {"/" + std::string(300, 'l') + ".css", "text/css", "/quon_long/" + Common::Crypto::MD5::EncryptString("/" +
        std::string(300, 'l') + ".css") + ".html", "text/html"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first + " / " + c.second);
    const std::string first = page + c.first;
    const std::string second = page + c.second;
    ASSERT_TRUE(UnaccessibleHandler::WriteStaticFile(first, "first", self, "html", c.firstType));
    const auto before = Files();
    UnaccessibleHandler::WriteStaticFile(second, "second", self, "html", c.secondType);
    const auto after = Files();
    // What the second wrote is new files only, and the first reads back whole.
    for (const auto& file : before) EXPECT_TRUE(after.contains(file)) << file;
    Platform::Web::Response response;
    ASSERT_TRUE(UnaccessibleHandler::ServeFromStaticFile(first, "html", response));
    EXPECT_EQ(response.TakeBody(), "first");
    EXPECT_EQ(response.ContentType(), c.firstType);
    const std::string fileName = CommonHelper::GetFullFileName(first, "html");
    EXPECT_EQ(Testing::ReadFile(fileName), "first");
    const std::string secondName = CommonHelper::GetFullFileName(second, "html");
    EXPECT_NE(secondName, fileName);
    if (!secondName.empty()) {
      EXPECT_EQ(Testing::ReadFile(secondName), "second");
      EXPECT_NE(CommonHelper::GetDescriptionFileName(secondName), CommonHelper::GetDescriptionFileName(fileName));
      EXPECT_NE(CommonHelper::GetDescriptionFileName(secondName), fileName);
    }
  }
}

TEST_F(StaticFileTest, WritesCopiesAndSidecarsInsideTheSiteFolder) {
  const RulesEngine::SiteInfo self;
  const std::string page = "http://www.mirror.test:8080";
  UnaccessibleHandler::WriteStaticFile(page + "/news/list?id=3", "<p>3</p>", self, "html", "text/html; charset=utf-8");
  UnaccessibleHandler::WriteStaticFile(page + "/css/a.css", "b{}", self, "html", "text/css");
  UnaccessibleHandler::WriteStaticFile(page + "/data.html", "{}", self, "html", "application/json");
  UnaccessibleHandler::WriteStaticFile(page + "/%2e%2e/%2e%2e/x.css", "x{}", self, "html", "text/css");
  UnaccessibleHandler::WriteStaticFile("not a url", "lost", self, "html", "text/css");
  const std::string site = "static/http_www.mirror.test_8080/";
  EXPECT_EQ(Files(), (std::set<std::string>{"quon.json", site + "news/quon_dynamic/bGlzdD9pZD0z.html",
                                            site + "news/quon_dynamic/bGlzdD9pZD0z.html.des", site + "css/a.css",
                                            site + "data.html", site + "data.html.des", site + "x.css"}));
  EXPECT_EQ(Testing::ReadFile(Site() + "news/quon_dynamic/bGlzdD9pZD0z.html.des"), "\xEF\xBB\xBFtext/html; charset=utf-8");
  EXPECT_EQ(Testing::ReadFile(Site() + "css/a.css"), "b{}");

  // Read back: sidecar, else the extension's type.
  EXPECT_EQ(UnaccessibleHandler::StaticFileContentType(Site() + "news/quon_dynamic/bGlzdD9pZD0z.html"),
            "text/html; charset=utf-8");
  EXPECT_EQ(UnaccessibleHandler::StaticFileContentType(Site() + "data.html"), "application/json");
  EXPECT_EQ(UnaccessibleHandler::StaticFileContentType(Site() + "css/a.css"), "text/css");
  EXPECT_EQ(UnaccessibleHandler::StaticFileContentType(Site() + "x.js"), "application/x-javascript");

  // A rewrite replaces the copy; a sidecar that is no longer needed goes.
  UnaccessibleHandler::WriteStaticFile(page + "/data.html", "<p>now html</p>", self, "html", "text/html");
  EXPECT_EQ(Testing::ReadFile(Site() + "data.html"), "<p>now html</p>");
  EXPECT_FALSE(std::filesystem::exists(Site() + "data.html.des"));
  EXPECT_EQ(UnaccessibleHandler::StaticFileContentType(Site() + "data.html"), "text/html");
}

TEST_F(StaticFileTest, SidecarIsReadWithOrWithoutByteOrderMark) {
  const RulesEngine::SiteInfo self;
  UnaccessibleHandler::WriteStaticFile("http://www.mirror.test:8080/q?x", "", self, "html", "image/svg+xml");
  const std::string file = Site() + "quon_dynamic/cT94.html";
  EXPECT_EQ(Testing::ReadFile(file), "");
  EXPECT_EQ(UnaccessibleHandler::StaticFileContentType(file), "image/svg+xml");
  std::ofstream(Site() + "quon_dynamic/cT94.html.des", std::ios::binary | std::ios::trunc) << "text/plain";
  EXPECT_EQ(UnaccessibleHandler::StaticFileContentType(file), "text/plain");
  // A sidecar of the old naming (extension replaced) is not read.
  std::ofstream(Site() + "quon_dynamic/cT94.des", std::ios::binary | std::ios::trunc) << "text/old";
  EXPECT_EQ(UnaccessibleHandler::StaticFileContentType(file), "text/plain");
}

TEST_F(StaticFileTest, ContentTypeByExtension) {
  struct {
    const char* url;
    const char* expected;  // "" leaves the response alone
  } const cases[] = {
      {"http://a.test/s/site.CSS", "text/css"},
      {"http://a.test/s/app.js?v=2", "application/x-javascript"},
      {"http://a.test/s/page.html", ""},
      {"http://a.test/s/", ""},
  };
  for (const auto& c : cases) {
    Platform::Web::Response response;
    EXPECT_EQ(UnaccessibleHandler::SetContentTypeByExtension(c.url, response), *c.expected != 0) << c.url;
    EXPECT_EQ(response.ContentType(), c.expected) << c.url;
  }
}

TEST_F(StaticFileTest, ArticleAddresses) {
  struct {
    const char* url;
    bool expected;
  } const cases[] = {
      {"http://a.test/article/12_3.html", true},
      {"http://a.test/x/article/12_3.html?p=1", true},  // found anywhere
      {"http://a.test/article/_.html", true},            // the number pattern allows none
      {"http://a.test/article/12-3.html", false},
      {"http://a.test/Article/12_3.html", false},       // case-sensitive
  };
  for (const auto& c : cases) EXPECT_EQ(UnaccessibleHandler::IsArticleUrl(c.url), c.expected) << c.url;

  Install(R"("ArticleLinkExpression": "/a/{0}/t{1}/x{2}\\.htm")");  // braces of other kinds stay
  EXPECT_TRUE(UnaccessibleHandler::IsArticleUrl("http://a.test/a/7/t8/xx.htm"));
  EXPECT_FALSE(UnaccessibleHandler::IsArticleUrl("http://a.test/a/7/t8/x.htm"));

  Install(R"("ArticleLinkExpression": "")");
  EXPECT_THROW(UnaccessibleHandler::IsArticleUrl("http://a.test/article/1_2.html"), std::runtime_error);
}

}  // namespace
}  // namespace Quon::Plenthor::Web::Business::Utilities
