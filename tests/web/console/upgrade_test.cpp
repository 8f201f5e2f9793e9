#include "quon/web/console/upgrade.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "quon/platform/config/configuration.hpp"
#include "quon/testing/sql_backend.hpp"
#include "quon/testing/temp_dir.hpp"
#include "quon/web/runtime/site_data_script.hpp"

namespace Quon::Plenthor::Web::Upgrade {
namespace {

const std::string kGo(Business::SiteDataScript::DataStatementSeparator);

std::vector<std::string> Names(const std::vector<std::filesystem::path>& paths) {
  std::vector<std::string> names;
  for (const auto& path : paths) names.push_back(path.filename().string());
  return names;
}

// A version's number is its digits with the dots dropped, read in decimal.
TEST(UpgradeTest, VersionNumberDropsTheDots) {
  struct {
    const char* text;
    std::optional<std::int64_t> number;
  } const cases[] = {
      {"1.1", 11},   {"1.10", 110}, {"1.9", 19},  {"1.0.2", 102}, {"2", 2},
      {"", std::nullopt}, {".", std::nullopt}, {"1.x", std::nullopt}, {"-1", std::nullopt},
      {"1234567890.12345678", 123456789012345678}, {"1234567890.123456789", std::nullopt},  // 19 digits
  };
  for (const auto& c : cases) EXPECT_EQ(Index::VersionNumber(c.text), c.number) << '"' << c.text << '"';
}

TEST(UpgradeTest, ScriptsAboveTheCurrentVersionInAscendingOrder) {
  struct {
    std::vector<const char*> files;
    std::int64_t current;
    std::vector<std::string> run;  // empty with `fails`: refused
    bool fails = false;
  } const cases[] = {
      {{"sqlite_v1.0.sql", "sqlite_v1.2.sql", "sqlite_v1.1.sql", "postgresql_v1.5.sql", "readme.txt"}, 10,
       {"sqlite_v1.1.sql", "sqlite_v1.2.sql"}},
      {{"sqlite_v1.10.sql", "sqlite_v1.9.sql"}, 0, {"sqlite_v1.9.sql", "sqlite_v1.10.sql"}},  // 19 before 110
      {{"sqlite_v1.0.2.sql", "sqlite_v1.1.sql"}, 11, {"sqlite_v1.0.2.sql"}},                   // 102 above 11
      {{"sqlite_vX.sql", "sqlite_v1.1.sql"}, 0, {}, true},
      {{"sqlite_v1.1", "sqlite_v1.2.sql"}, 0, {}, true},     // no extension
      {{"sqlite_v1.1.sql", "sqlite_v01.1.sql"}, 0, {}, true},  // both 11
      {{"sqlite_v1.1.sql", "sqlite_v01.1.sql"}, 11, {}},       // both at the current version: neither runs
  };
  for (const auto& c : cases) {
    Testing::TempDir dir;
    for (const char* name : c.files) dir.Write(name, "SELECT 1");
    if (c.fails) {
      EXPECT_THROW(Index::Scripts(dir.Path(), "sqlite", c.current), UpgradeError) << c.files[0];
    } else {
      EXPECT_EQ(Names(Index::Scripts(dir.Path(), "sqlite", c.current)), c.run) << c.files[0];
    }
  }
  EXPECT_TRUE(Index::Scripts("/nonexistent/upgrade", "sqlite", 0).empty());
}

TEST(UpgradeTest, FinishRecordsTheVersionFillsMissingSettingsAndRemovesThePackage) {
  Testing::TempDir dir;
  const auto file = dir.Write("quon.json", R"({"Version": "1.0", "UploadFolder": "", "ArticleLinkExpression": "/a/{0}.html"})");
  Platform::Config::Configuration configuration(file);
  const auto outside = dir.Write("outside.txt", "kept");
  std::filesystem::create_directories(dir.Path() / "upgrade" / "sub");
  dir.Write("upgrade/sqlite_v1.1.sql", "SELECT 1");
  std::filesystem::create_symlink(outside, dir.Path() / "upgrade" / "link");

  Index::Finish(configuration, dir.Path() / "upgrade");

  const auto values = Platform::Config::Configuration(file).Current()->FileValues();
  EXPECT_EQ(values.at("Version"), "1.1");
  EXPECT_EQ(values.at("UploadFolder"), "/quon_upload/");
  EXPECT_EQ(values.at("ArticleLinkExpression"), "/a/{0}.html");  // set: kept
  EXPECT_EQ(values.at("BaiduSiteKey"), "");
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "upgrade"));
  EXPECT_EQ(Testing::ReadFile(outside), "kept");  // the link was removed, not followed
}

class UpgradeScriptsTest : public Testing::SqlBackendTest {
 protected:
  std::vector<std::string> Steps() const {
    std::vector<std::string> steps;
    const auto rows = Database().Connect()->Execute("SELECT Step FROM UpgradeLog ORDER BY Id", {});
    for (const auto& row : rows.Rows->Rows()) steps.push_back(row[0].ToText());
    return steps;
  }
  bool HasLog() const {
    try {
      Database().Connect()->Execute("SELECT COUNT(*) FROM UpgradeLog", {});
      return true;
    } catch (const Platform::Sql::DatabaseError&) {
      return false;
    }
  }
};

TEST_P(UpgradeScriptsTest, RunsEveryScriptInOrderInOneTransaction) {
  Testing::TempDir dir;
  const std::string id = GetParam() == Platform::Sql::Dialect::Sqlite ? "Id INTEGER PRIMARY KEY AUTOINCREMENT"
                                                                       : "Id integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY";
  dir.Write("sqlite_v1.1.sql", "\xEF\xBB\xBF" "CREATE TABLE UpgradeLog (" + id + ", Step varchar(10))" + kGo +
                                   "INSERT INTO UpgradeLog (Step) VALUES ('1.1')" + kGo + kGo);  // empty parts skipped
  dir.Write("sqlite_v1.2.sql", "INSERT INTO UpgradeLog (Step) VALUES ('1.2')");
  Index::RunScripts(Database().ConnectionString(), Index::Scripts(dir.Path(), "sqlite", 10));
  EXPECT_EQ(Steps(), (std::vector<std::string>{"1.1", "1.2"}));
}

TEST_P(UpgradeScriptsTest, AFailingStatementAppliesNothingAndNamesTheScript) {
  Testing::TempDir dir;
  dir.Write("sqlite_v1.1.sql", "CREATE TABLE UpgradeLog (Id integer, Step varchar(10))");
  dir.Write("sqlite_v1.2.sql", "INSERT INTO UpgradeLog (Id, Step) VALUES (1, '1.2')" + kGo + "INSERT INTO Missing VALUES (1)");
  try {
    Index::RunScripts(Database().ConnectionString(), Index::Scripts(dir.Path(), "sqlite", 10));
    ADD_FAILURE() << "the upgrade ran";
  } catch (const UpgradeError& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("sqlite_v1.2.sql: ")) << e.what();
  }
  EXPECT_FALSE(HasLog());  // the table of the first script is gone with the rest
}

QUON_INSTANTIATE_BACKENDS(UpgradeScriptsTest);

}  // namespace
}  // namespace Quon::Plenthor::Web::Upgrade
