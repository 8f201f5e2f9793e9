#include "quon/data/model/ddl.hpp"

#include "quon/data/model/table.hpp"
#include "quon/testing/sql_backend.hpp"
#include "quon/testing/temp_dir.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>

namespace Quon::Plenthor::DataAccess::Model {
namespace {

using Platform::Sql::Dialect;
using Platform::Sql::Value;

std::string DialectName(Dialect dialect) { return dialect == Dialect::Sqlite ? "sqlite" : "postgresql"; }

std::string CheckedInScript(Dialect dialect) {
  return Testing::ReadFile(std::filesystem::path(QUON_SOURCE_DIR) / "db" / DialectName(dialect) / "tables.sql");
}

std::string ToolOutput(const std::string& argument) {
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen((std::string(QUON_SCHEMA_TOOL) + " " + argument).c_str(), "r"),
                                             pclose);
  std::string output;
  std::array<char, 4096> buffer;
  for (std::size_t n; (n = fread(buffer.data(), 1, buffer.size(), pipe.get())) > 0;) output.append(buffer.data(), n);
  return output;
}

TEST(DdlTest, CheckedInScriptsEqualTheToolsOutput) {
  for (const Dialect dialect : {Dialect::Sqlite, Dialect::PostgreSql}) {
    const std::string name = DialectName(dialect);
    const std::string output = ToolOutput(name);
    EXPECT_EQ(output, CreateTablesScript(dialect));
    EXPECT_TRUE(output == CheckedInScript(dialect))
        << "db/" << name << "/tables.sql differs from the output of quon-schema (schema.def changed?); "
        << "regenerate it with: build/tools/quon-schema " << name << " > db/" << name << "/tables.sql";
  }
  EXPECT_EQ(ToolOutput("mysql 2>/dev/null"), "");
}

class DdlBackendTest : public Testing::SqlBackendTest {
 protected:
  void SetUp() override {
    SqlBackendTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Database().Run(CheckedInScript(GetParam()));
    connection_ = Database().Connect();
  }

  std::optional<std::string> Error(const std::string& sql) {
    try {
      connection_->Execute(sql, {});
      return std::nullopt;
    } catch (const Platform::Sql::DatabaseError& e) {
      return e.what();
    }
  }

  Value Single(const std::string& sql) { return connection_->Execute(sql, {}).Rows->Rows().at(0)[0]; }

  std::unique_ptr<Platform::Sql::Connection> connection_;
};

TEST_P(DdlBackendTest, StoredColumnOrderEqualsTheSchema) {
  for (const TableInfo& table : AllTables()) {
    const std::string name(table.Name);
    const std::string sql =
        GetParam() == Dialect::Sqlite
            ? "SELECT name FROM pragma_table_info('" + name + "') ORDER BY cid"
            : "SELECT column_name FROM information_schema.columns WHERE table_schema = current_schema() "
              "AND table_name = lower('" + name + "') ORDER BY ordinal_position";
    const auto rows = connection_->Execute(sql, {}).Rows;
    ASSERT_EQ(rows->RowCount(), table.Columns.size()) << name;
    for (std::size_t i = 0; i < table.Columns.size(); ++i) {
      std::string expected(table.Columns[i].Name);
      if (GetParam() == Dialect::PostgreSql) {
        for (char& c : expected) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      }
      EXPECT_EQ(rows->Rows()[i][0].AsText(), expected) << name;
    }
  }
}

TEST_P(DdlBackendTest, WidthsCountCharactersAndBitsAreZeroOrOne) {
  std::string twenty;
  for (int i = 0; i < 20; ++i) twenty += "\xe4\xb8\xad";  // 20 Chinese characters, 60 bytes
  EXPECT_EQ(Error("INSERT INTO DeleteRule (SiteId, Name) VALUES (1, '" + twenty + "')"), std::nullopt);
  EXPECT_NE(Error("INSERT INTO DeleteRule (SiteId, Name) VALUES (1, '" + twenty + "x')"), std::nullopt);
  EXPECT_NE(Error("INSERT INTO DeleteRule (SiteId, IsEnable) VALUES (1, 2)"), std::nullopt);
  EXPECT_NE(Error("INSERT INTO DeleteRule (SiteId, Name) VALUES (NULL, 'x')"), std::nullopt);
  EXPECT_NE(Error("INSERT INTO DeleteRule (SiteId, CreatedOn) VALUES (1, NULL)"), std::nullopt);
  // Unbounded texts and article bodies keep every character.
  std::string body;
  for (int i = 0; i < 5000; ++i) body += "\xe4\xb8\xad";
  EXPECT_EQ(Error("INSERT INTO ArticleContent (ArticleId, ContentValue) VALUES (1, '" + body + "')"), std::nullopt);
  EXPECT_EQ(Single("SELECT ContentValue FROM ArticleContent"), Value(body));
}

TEST_P(DdlBackendTest, FixedWidthTextIsNotPadded) {
  connection_->Execute("INSERT INTO SiteUser (UserName, Password) VALUES ('a', ''), ('b', 'abc')", {});
  const auto rows = connection_->Execute("SELECT Password FROM SiteUser ORDER BY UserId", {}).Rows;
  EXPECT_EQ(rows->Rows()[0][0], Value(""));
  EXPECT_EQ(rows->Rows()[1][0], Value("abc"));
}

TEST_P(DdlBackendTest, ColumnDefaultsFollowTheRecords) {
  connection_->Execute("INSERT INTO SiteSetting (SiteId, IsActive) VALUES (5, 1)", {});
  const auto row = connection_->Execute("SELECT * FROM SiteSetting", {}).Rows->Rows().at(0);
  EXPECT_EQ(row["WorkMode"], Value(1));
  EXPECT_EQ(row["CollectImage"], Value(1));
  EXPECT_EQ(row["EnableStatisticalCode"], Value(1));
  EXPECT_EQ(row["StaticExtension"], Value("html"));
  EXPECT_TRUE(row["UpdatedOn"].IsNull());
  const auto created = DateTime::TryParse(row["CreatedOn"].AsText());
  ASSERT_TRUE(created) << row["CreatedOn"].AsText();
  EXPECT_EQ(created->ToString(), row["CreatedOn"].AsText());  // whole seconds
  EXPECT_LE(*created, DateTime::Now().AddSeconds(1));
  EXPECT_LE(DateTime::Now().AddSeconds(-60), *created);  // local time, not UTC
}

TEST_P(DdlBackendTest, KeysComeFromTheDatabase) {
  connection_->Execute("INSERT INTO Site (SitePort, TargetSitePort) VALUES (80, 80); "
                       "INSERT INTO Site (SitePort, TargetSitePort) VALUES (81, 81)",
                       {});
  EXPECT_EQ(Single("SELECT MAX(SiteId) FROM Site"), Value(2));
  EXPECT_NE(Error("INSERT INTO UserSite (UserId, SiteId) VALUES (3, 7); INSERT INTO UserSite (UserId, SiteId) VALUES (3, 7)"),
            std::nullopt);
  EXPECT_EQ(Single("SELECT COUNT(*) FROM UserSite"), Value(1));
}

QUON_INSTANTIATE_BACKENDS(DdlBackendTest);

}  // namespace
}  // namespace Quon::Plenthor::DataAccess::Model
