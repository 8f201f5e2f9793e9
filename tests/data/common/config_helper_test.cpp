#include "quon/data/common/config_helper.hpp"

#include "quon/data/common/data_cache.hpp"
#include "quon/platform/cache/object_cache.hpp"
#include "quon/platform/config/configuration.hpp"
#include "quon/testing/temp_dir.hpp"
#include "quon/testing/test_runtime.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace Quon::Plenthor::DataAccess::Common {
namespace {

using Platform::Cache::ObjectCache;
using Platform::Config::Configuration;

// A runtime on a configuration file, its web cache on a test clock.
class ConfigHelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    runtime_ = Testing::InstallRuntime(folder_.Write(
        "quon.json", nlohmann::json{{"DEncryptKey", ""}, {"DESEncryptKey", "True"}, {"ModelCacheMinutes", 7}}.dump()));
    runtime_->WebCache().SetClock([this] { return now_; });
  }
  // Replaces the whole configuration file; the web cache keeps what it holds.
  void Write(const nlohmann::json& values) { runtime_->Configuration()->Write(values); }
  void Advance(std::chrono::minutes by) { now_ += by; }

  Testing::TempDir folder_;
  ObjectCache::TimePoint now_ = ObjectCache::TimePoint() + std::chrono::hours(1);
  std::unique_ptr<Web::Business::Runtime> runtime_;
};

TEST_F(ConfigHelperTest, ReadsTextsNumbersAndMissingKeys) {
  EXPECT_EQ(ConfigHelper::GetConfigString("DEncryptKey"), "");
  EXPECT_EQ(ConfigHelper::GetConfigString("ModelCacheMinutes"), "7");
  EXPECT_EQ(ConfigHelper::GetConfigInt("ModelCacheMinutes"), 7);
  EXPECT_EQ(ConfigHelper::GetConfigString("NoSuchKey"), std::nullopt);
  EXPECT_EQ(ConfigHelper::GetConfigString("ConnectionString"), std::nullopt);  // known, not set
  EXPECT_FALSE(DataCache::GetCache("Config:ConnectionString").has_value());
  EXPECT_TRUE(ConfigHelper::GetConfigBool("DESEncryptKey"));
  EXPECT_FALSE(ConfigHelper::GetConfigBool("DEncryptKey"));
  EXPECT_EQ(ConfigHelper::GetConfigInt("ConnectionString"), 0);
}

TEST_F(ConfigHelperTest, ParsesInTheCLocaleAndGivesZeroForTheRest) {
  struct {
    std::string value;
    int integer;
    double decimal;
    bool boolean;
  } const cases[] = {
      {"abc", 0, 0, false},   {"12", 12, 12, false},        {" -3 ", -3, -3, false}, {"1.5", 0, 1.5, false},
      {"1,5", 0, 0, false},   {"99999999999", 0, 99999999999, false}, {"true", 0, 0, true}, {"FALSE", 0, 0, false},
      {"TrUe", 0, 0, true},   {"yes", 0, 0, false},         {"inf", 0, 0, false},    {"", 0, 0, false},
  };
  for (const auto& c : cases) {
    runtime_->WebCache().Clear();
    Write({{"DEncryptKey", c.value}});
    EXPECT_EQ(ConfigHelper::GetConfigInt("DEncryptKey"), c.integer) << c.value;
    EXPECT_EQ(ConfigHelper::GetConfigDecimal("DEncryptKey"), c.decimal) << c.value;
    EXPECT_EQ(ConfigHelper::GetConfigBool("DEncryptKey"), c.boolean) << c.value;
  }
}

// A setting once took up to 180 minutes to change (a web-cache copy); it now
// reads the configuration's current snapshot, which looks at the file at
// most once a second.
TEST(ConfigHelperChangeTest, SeesARewrittenFileWithinASecond) {
  const Testing::TempDir folder;
  const auto file = folder.Write("quon.json", R"({"DEncryptKey": "", "ModelCacheMinutes": 7})");
  auto now = std::chrono::steady_clock::now();
  Web::Business::RuntimeOptions options;
  options.Configuration = std::make_shared<Configuration>(file, [&] { return now; });
  const auto runtime = Testing::InstallRuntime(std::move(options));
  EXPECT_EQ(ConfigHelper::GetConfigString("DEncryptKey"), "");
  EXPECT_EQ(ConfigHelper::GetConfigInt("ModelCacheMinutes"), 7);

  folder.Write("quon.json", R"({"DEncryptKey": "changed", "ModelCacheMinutes": 12})");
  now += std::chrono::milliseconds(999);
  EXPECT_EQ(ConfigHelper::GetConfigString("DEncryptKey"), "");  // not looked at yet
  now += std::chrono::milliseconds(1);
  EXPECT_EQ(ConfigHelper::GetConfigString("DEncryptKey"), "changed");
  EXPECT_EQ(ConfigHelper::GetConfigInt("ModelCacheMinutes"), 12);
  EXPECT_FALSE(DataCache::GetCache("Config:DEncryptKey").has_value());  // nothing kept in the web cache

  folder.Write("quon.json", R"({"ModelCacheMinutes": 12})");
  now += std::chrono::seconds(1);
  EXPECT_EQ(ConfigHelper::GetConfigString("DEncryptKey"), std::nullopt);  // removed from the file
}

TEST_F(ConfigHelperTest, DataCacheStoresReplacesAndExpires) {
  DataCache::SetCache("k", std::make_shared<const int>(1));
  DataCache::SetCache("k", std::make_shared<const int>(2));
  EXPECT_EQ(*DataCache::GetCache<int>("k"), 2);
  EXPECT_EQ(DataCache::GetCache<std::string>("k"), nullptr);
  DataCache::SetCache("a", std::make_shared<const int>(3), DataCache::Now() + std::chrono::minutes(2),
                      std::chrono::milliseconds(0));
  Advance(std::chrono::minutes(1));
  EXPECT_NE(DataCache::GetCache<int>("a"), nullptr);
  Advance(std::chrono::minutes(1));
  EXPECT_EQ(DataCache::GetCache<int>("a"), nullptr);
  EXPECT_NE(DataCache::GetCache<int>("k"), nullptr);  // no expiry
}

TEST(ConfigHelperWithoutConfigurationTest, GivesNothing) {
  const auto runtime = Testing::InstallRuntime();  // no configuration file
  EXPECT_EQ(ConfigHelper::GetConfigString("ModelCacheMinutes"), std::nullopt);
  EXPECT_EQ(ConfigHelper::GetConfigInt("ModelCacheMinutes"), 0);
}

}  // namespace
}  // namespace Quon::Plenthor::DataAccess::Common
