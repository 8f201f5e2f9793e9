#include "quon/common/md5.hpp"
#include "quon/platform/config/configuration.hpp"
#include "quon/testing/temp_dir.hpp"
#include "quon/web/runtime/common_helper.hpp"

#include <gtest/gtest.h>

namespace Quon::Plenthor::Web::Business::Utilities {
namespace {

using Platform::Config::Configuration;

class StaticFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Configuration::Install(std::make_shared<Configuration>(
        dir_.Write("quon.json", R"({"StaticFolder": ")" + (dir_.Path() / "static").string() + R"("})")));
  }
  void TearDown() override { Configuration::Install(nullptr); }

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
      {"http://www.mirror.test:8080/a/..%2F..%2Fb.css", "a/..%2F..%2Fb.css"},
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
  Configuration::Install(nullptr);
  EXPECT_EQ(CommonHelper::GetFullFileName("http://www.mirror.test:8080/", "html"), "");
}

TEST_F(StaticFileTest, SidecarReplacesTheExtension) {
  EXPECT_EQ(CommonHelper::GetDescriptionFileName("/s/quon_dynamic/abc.html"), "/s/quon_dynamic/abc.des");
  EXPECT_EQ(CommonHelper::GetDescriptionFileName("/s/a.b/c"), "/s/a.b/c.des");
}

}  // namespace
}  // namespace Quon::Plenthor::Web::Business::Utilities
