// Its own test program: the MySQL helper's connection string comes from the
// process configuration, decided once per process.

#include "quon/data/utility/db_helper_my_sql.hpp"

#include "quon/data/utility/pub_constant.hpp"
#include "quon/platform/config/configuration.hpp"
#include "quon/testing/services.hpp"
#include "quon/testing/sql_backend.hpp"
#include "quon/testing/temp_dir.hpp"
#include "quon/testing/test_runtime.hpp"

#include <gtest/gtest.h>

namespace Quon::Plenthor::DataAccess::Utility {
namespace {

using Platform::Config::ConfigError;

// Variant with size 0 leaves the value uncut, so results depend only on how the MySQL helper binds
// it.
Parameter Input(std::string name, Value value) {
  return Parameter{std::move(name), DbType::Variant, 0, ParameterDirection::Input, std::move(value)};
}

// Gives each test its own database and a configuration that points to it, since the static helper
// takes no connection string from the caller.
class DbHelperMySqlTest : public ::testing::Test {
 protected:
  // The order matters: the database must exist before its connection string can be written to
  // quon.json, and the runtime must be installed before the first helper call reads that string.
  void SetUp() override {
    std::string uri;
    QUON_REQUIRE_SERVICE(Testing::FindMariaDb(), uri);
    database_ = Testing::TestDatabase::MariaDb(uri);
    runtime_ = Testing::InstallRuntime(
        folder_.Write("quon.json", nlohmann::json{{"ConnectionString", database_->ConnectionString()}}.dump()));
    DbHelperMySQL::ExecuteSql("CREATE TABLE t (id integer AUTO_INCREMENT PRIMARY KEY, name varchar(20), n integer)");
  }

  // Without the reset, the next test would keep using the connection string decided for this
  // test's database.
  void TearDown() override {
    runtime_.reset();
    PubConstant::Reset();
  }

  Testing::TempDir folder_;
  std::unique_ptr<Testing::TestDatabase> database_;
  std::unique_ptr<Web::Business::Runtime> runtime_;
};

// The same configured value is accepted by the MySQL helper and refused by
// PubConstant::ConnectionString. After the switch to a sqlite value, the MySQL helper refuses in
// turn.
TEST_F(DbHelperMySqlTest, TakesOnlyTheMySqlFormWhichTheSystemRefuses) {
  EXPECT_EQ(DbHelperMySQL::connectionString(), database_->ConnectionString());
  try {
    PubConstant::ConnectionString();
    ADD_FAILURE();
  } catch (const ConfigError& e) {
    EXPECT_NE(std::string(e.what()).find("sqlite:PATH or postgresql://"), std::string::npos) << e.what();
  }
  runtime_->Configuration()->Set("ConnectionString", "sqlite:quon.db");
  // Needed for the new value to be seen, because the earlier outcome is otherwise kept.
  PubConstant::Reset();
  EXPECT_THROW(DbHelperMySQL::GetSingle("SELECT 1"), ConfigError);
}

TEST_F(DbHelperMySqlTest, UpdateToUnchangedValuesCountsTheMatchedRows) {
  EXPECT_EQ(DbHelperMySQL::ExecuteSql("INSERT INTO t (name, n) VALUES ('a', 1), ('b', 1)"), 2);
  // Both rows already hold 1. MySQL by default counts only changed rows and would report 0, so the
  // expected 2 shows that matched rows are counted.
  EXPECT_EQ(DbHelperMySQL::ExecuteSql("UPDATE t SET n = 1"), 2);
  EXPECT_EQ(DbHelperMySQL::GetMaxID("id", "t"), 3);
  EXPECT_TRUE(DbHelperMySQL::Exists("SELECT COUNT(*) FROM t"));
}

// Of the three forms in the query, only the bare @a is replaced. The quoted '@b' stays text,
// @@version stays a server variable, and the parameter left without a placeholder causes no error.
TEST_F(DbHelperMySqlTest, OnlyPlaceholdersAreBound) {
  ParameterArray parameters{Input("@a", "bound"), Input("@b", "never")};
  const DataSet set = DbHelperMySQL::Query("SELECT @a AS a, '@b' AS b, @@version AS v", parameters);
  const DataRow& row = set.Tables.at(0).Rows().at(0);
  EXPECT_EQ(row["a"], Value("bound"));
  EXPECT_EQ(row["b"], Value("@b"));
  EXPECT_NE(row["v"].ToText().find("MariaDB"), std::string::npos);
}

TEST_F(DbHelperMySqlTest, EscapedQuoteBeforeAParameterAndEmojiSurvive) {
  const std::string emoji = "\xF0\x9F\x98\x80";
  ParameterArray parameters{Input("@name", emoji)};
  // The SQL text contains it\'s. A scanner that took the escaped quote for the end of the string
  // would see the next quote as a new start and miss @name inside it.
  EXPECT_EQ(DbHelperMySQL::ExecuteSql("INSERT INTO t (name, n) VALUES (CONCAT('it\\'s', @name), 1)", parameters), 1);
  EXPECT_EQ(DbHelperMySQL::GetSingle("SELECT name FROM t"), Value("it's" + emoji));
  EXPECT_EQ(DbHelperMySQL::ExecuteSqlGet("SELECT @content", emoji), Value(emoji));
}

// Query turns a database error into a general runtime_error but keeps the server's message, while
// ExecuteSql lets the DatabaseError through.
TEST_F(DbHelperMySqlTest, BadSqlInQueryIsAGeneralError) {
  try {
    DbHelperMySQL::Query("SELEC 1");
    ADD_FAILURE();
  } catch (const DatabaseError&) {
    ADD_FAILURE() << "Query let a DatabaseError through";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("SQL syntax"), std::string::npos) << e.what();
  }
  EXPECT_THROW(DbHelperMySQL::ExecuteSql("SELEC 1"), DatabaseError);
}

// Only the first batch leaves rows. The second fails on an unknown table, and the third stops at
// its count condition, so rows 3 and 5 are rolled back and the final count is 2.
TEST_F(DbHelperMySqlTest, BatchesRunInOneTransaction) {
  EXPECT_EQ(DbHelperMySQL::ExecuteSqlTran({"INSERT INTO t (n) VALUES (1)", ";", "INSERT INTO t (n) VALUES (2)"}), 2);
  EXPECT_EQ(DbHelperMySQL::ExecuteSqlTran({"INSERT INTO t (n) VALUES (3)", "INSERT INTO nowhere VALUES (4)"}), 0);
  std::vector<CommandInfo> commands{CommandInfo("INSERT INTO t (n) VALUES (5)", {}),
                                    CommandInfo("SELECT COUNT(*) FROM t WHERE n = 5", {}, EffentNextType::WhenNoHaveContine)};
  EXPECT_EQ(DbHelperMySQL::ExecuteSqlTran(commands), 0);  // the count is 1 inside the transaction
  EXPECT_EQ(DbHelperMySQL::GetSingle("SELECT COUNT(*) FROM t"), Value(2));
  DataReader reader = DbHelperMySQL::ExecuteReader("SELECT n FROM t ORDER BY n");
  ASSERT_TRUE(reader.Read());
  // Ordered by n, the first remaining row is the 1 from the first batch.
  EXPECT_EQ(reader[0], Value(1));
}

}  // namespace
}  // namespace Quon::Plenthor::DataAccess::Utility
