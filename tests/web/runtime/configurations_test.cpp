#include "quon/web/runtime/configurations.hpp"

#include "quon/platform/config/configuration.hpp"
#include "quon/testing/temp_dir.hpp"
#include "quon/testing/test_runtime.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace Quon::Plenthor::Web::Business {
namespace {

using Platform::Config::Configuration;

class ConfigurationsTest : public ::testing::Test {
 protected:
  void Install(const std::string& json) {
    runtime_ = Testing::InstallRuntime(dir_.Write("quon.json", json));
  }
  void TearDown() override { runtime_.reset(); }

 private:
  Testing::TempDir dir_;
  std::unique_ptr<Runtime> runtime_;
};

TEST_F(ConfigurationsTest, NothingInstalledReadsAbsent) {
  EXPECT_EQ(Configurations::MemcachedExpireTime(), 0);
  EXPECT_EQ(Configurations::UploadFolder(), "");
  EXPECT_EQ(Configurations::ArticleLinkExpression(), "");
  EXPECT_EQ(Configurations::StaticFolder(), "");
}

TEST_F(ConfigurationsTest, DefaultsOfAnEmptyFile) {
  Install("{}");
  EXPECT_EQ(Configurations::MemcachedExpireTime(), 86400);
  EXPECT_EQ(Configurations::UploadFolder(), "");
  EXPECT_EQ(Configurations::ArticleLinkExpression(), "/article/{0}_{1}.html");
  EXPECT_EQ(Configurations::StaticFolder().filename(), "static");
  EXPECT_TRUE(Configurations::StaticFolder().is_absolute());
}

TEST_F(ConfigurationsTest, ExpireTimeThatIsNotAWholeNumberReadsZero) {
  struct {
    const char* value;
    int expected;
  } const cases[] = {
      {"3600", 3600}, {"0", 0},         {"-5", -5},        {"\"7200\"", 7200}, {"\"two hours\"", 0},
      {"\"\"", 0},    {"\"12x\"", 0},   {"1.5", 0},        {"true", 0},        {"null", 0},
      {"[1]", 0},     {"{}", 0},        {"4294967296", 0}, {"\" 60\"", 0},
  };
  for (const auto& c : cases) {
    Install(std::string(R"({"MemcachedExpireTime": )") + c.value + "}");
    EXPECT_EQ(Configurations::MemcachedExpireTime(), c.expected) << c.value;
  }
}

TEST_F(ConfigurationsTest, ReadsTheFileValues) {
  Install(R"({"UploadFolder": "/upload/thumbs/", "ArticleLinkExpression": "/a/{0}-{1}.htm"})");
  EXPECT_EQ(Configurations::UploadFolder(), "/upload/thumbs/");
  EXPECT_EQ(Configurations::ArticleLinkExpression(), "/a/{0}-{1}.htm");
}

// The upload folder is an address path as well as a folder: "/", segments of
// [A-Za-z0-9_-], each closed by "/". Anything else is a configuration error
// that names the key.
TEST_F(ConfigurationsTest, UploadFolderOfAnotherFormIsAnErrorNamingTheKey) {
  struct {
    const char* value;
    bool accepted;
  } const cases[] = {
      {"/quon_upload/", true}, {"/a/b-c/", true},  {"", true},           {"upload", false},
      {"/a/../b/", false},     {"/./", false},     {"//", false},        {"/", false},
      {"/quon_upload", false}, {"quon_upload/", false}, {"/a//b/", false}, {"/a b/", false},
      {"/a%2e/", false},       {"/\xC3\xA9/", false},
  };
  for (const auto& c : cases) {
    Install(nlohmann::json{{"UploadFolder", c.value}}.dump());
    if (c.accepted) {
      EXPECT_EQ(Configurations::UploadFolder(), c.value);
    } else {
      try {
        Configurations::UploadFolder();
        ADD_FAILURE() << c.value << " was accepted";
      } catch (const Platform::Config::ConfigError& e) {
        EXPECT_NE(std::string(e.what()).find("\"UploadFolder\""), std::string::npos) << e.what();
      }
    }
  }
}

}  // namespace
}  // namespace Quon::Plenthor::Web::Business
