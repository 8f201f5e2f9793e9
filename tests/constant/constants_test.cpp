#include "quon/constant/html_content.hpp"

#include "quon/constant/addresses.hpp"
#include "quon/constant/product.hpp"
#include "quon/constant/settings.hpp"

#include <gtest/gtest.h>

namespace Quon::Plenthor::Constant {
namespace {

OutsideSettings Configured() {
  OutsideSettings s;
  s.CnzzCompanionAddress = "https://companion.example";
  s.CnzzCounterAddress = "http://counter.example:8080";
  s.CnzzKey = "Ab3dEf7h";
  s.CnzzAccountId = "1000123";
  s.BaiduSiteKey = "0a1b2c3d";
  s.NewsAddress = "https://feeds.example/news.xml";
  s.BugsAddress = "https://feeds.example/bugs.xml?x=1";
  s.HelpAddress = "http://feeds.example/help.xml";
  return s;
}

class ConstantsTest : public ::testing::Test {
 protected:
  void TearDown() override { Settings::Install({}); }
};

TEST_F(ConstantsTest, ProductTexts) {
  EXPECT_EQ(Product::ProductVersion, "1.1");
  EXPECT_EQ(Product::ProductIdentity, "Quon.Plenthor");
  EXPECT_EQ(Product::ProductName, "Quon Plenthor Site Mirror");
  EXPECT_EQ(Product::ProductNameAlias, "Plenthor");
  EXPECT_EQ(Product::CompanyName, "Quon");
}

TEST_F(ConstantsTest, EverythingIsEmptyUntilConfigured) {
  Settings::Install({});
  EXPECT_EQ(HtmlContent::STATISTICS_CODE_CNZZ(), "");
  EXPECT_EQ(HtmlContent::STATISTICS_CODE(), "");
  EXPECT_EQ(HtmlContent::STATISTICS_CODE_BAIDU(), "");
  EXPECT_EQ(Addresses::CNZZ_INITIALIZATION_URL(), "");
  EXPECT_EQ(Addresses::CNZZ_LOGIN_URL(), "");
  EXPECT_EQ(Addresses::CNZZ_KEY(), "");
  EXPECT_EQ(Addresses::NEWS_ADDRESS(), "");
}

TEST_F(ConstantsTest, SnippetsAndFormatsFromSettings) {
  Settings::Install(Configured());
  EXPECT_EQ(HtmlContent::STATISTICS_CODE_CNZZ(),
            "<div style=\"display:none\"><script src='http://counter.example:8080/c.php?id={0}&l=2' "
            "language='JavaScript' charset='gb2312'></script></div>");
  EXPECT_EQ(HtmlContent::STATISTICS_CODE(),
            "<div style=\"display:none\"><script src='http://counter.example:8080/c.php?id=1000123' "
            "language='JavaScript' charset='gb2312'></script></div>");
  const std::string baidu = HtmlContent::STATISTICS_CODE_BAIDU();
  EXPECT_NE(baidu.find("document.location.protocol"), std::string::npos);
  EXPECT_NE(baidu.find("hm.baidu.com/h.js%3F0a1b2c3d'"), std::string::npos);
  EXPECT_TRUE(baidu.starts_with("<script")) << baidu;
  EXPECT_EQ(Addresses::CNZZ_INITIALIZATION_URL(),
            "https://companion.example/user/companion/vordel.php?domain={0}&key={1}");
  EXPECT_EQ(Addresses::CNZZ_LOGIN_URL(),
            "https://companion.example/user/companion/vordel_login.php?site_id={0}&password={1}");
  EXPECT_EQ(Addresses::CNZZ_KEY(), "Ab3dEf7h");
  EXPECT_EQ(Addresses::BUGS_ADDRESS(), "https://feeds.example/bugs.xml?x=1");
}

TEST_F(ConstantsTest, FallbackCounterNeedsTheAccount) {
  OutsideSettings s = Configured();
  s.CnzzAccountId.clear();
  Settings::Install(s);
  EXPECT_EQ(HtmlContent::STATISTICS_CODE(), "");
  EXPECT_NE(HtmlContent::STATISTICS_CODE_CNZZ(), "");
}

TEST_F(ConstantsTest, InvalidSettingIsRefusedByName) {
  struct {
    std::string OutsideSettings::*field;
    std::string value;
    std::string name;
  } const cases[] = {
      {&OutsideSettings::CnzzCompanionAddress, "ftp://companion.example", "CnzzCompanionAddress"},
      {&OutsideSettings::CnzzCompanionAddress, "https://companion.example/path", "CnzzCompanionAddress"},
      {&OutsideSettings::CnzzCounterAddress, "http://x.example\"><script>", "CnzzCounterAddress"},
      {&OutsideSettings::CnzzCounterAddress, "http://x.example:0", "CnzzCounterAddress"},
      {&OutsideSettings::CnzzCounterAddress, "http://-x.example", "CnzzCounterAddress"},
      {&OutsideSettings::CnzzKey, "1234567", "CnzzKey"},
      {&OutsideSettings::CnzzKey, "1234567'", "CnzzKey"},
      {&OutsideSettings::CnzzAccountId, "12'+alert(1)+'", "CnzzAccountId"},
      {&OutsideSettings::BaiduSiteKey, "a b", "BaiduSiteKey"},
      {&OutsideSettings::NewsAddress, "javascript:alert(1)", "NewsAddress"},
      {&OutsideSettings::HelpAddress, "https://feeds.example/a b", "HelpAddress"},
  };
  Settings::Install(Configured());
  for (const auto& c : cases) {
    OutsideSettings s = Configured();
    s.*c.field = c.value;
    try {
      Settings::Install(s);
      ADD_FAILURE() << "accepted " << c.value;
    } catch (const std::invalid_argument& e) {
      EXPECT_TRUE(std::string(e.what()).starts_with(c.name)) << e.what();
      EXPECT_EQ(std::string(e.what()).find(c.value), std::string::npos) << "value echoed: " << e.what();
    }
    // A refused set leaves the current one in place.
    EXPECT_EQ(Addresses::CNZZ_KEY(), "Ab3dEf7h");
  }
}

}  // namespace
}  // namespace Quon::Plenthor::Constant
