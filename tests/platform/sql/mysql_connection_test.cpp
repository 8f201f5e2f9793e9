#include "quon/platform/sql/connection.hpp"

#include "quon/testing/services.hpp"
#include "quon/testing/sql_backend.hpp"

#include <gtest/gtest.h>

namespace Quon::Plenthor::Platform::Sql {
namespace {

Parameter Input(std::string name, Value value) {
  return Parameter{std::move(name), DbType::Variant, 0, ParameterDirection::Input, std::move(value)};
}

class MySqlConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string uri;
    QUON_REQUIRE_SERVICE(Testing::FindMariaDb(), uri);
    database_ = Testing::TestDatabase::MariaDb(uri);
    connection_ = database_->Connect();
    connection_->Execute("CREATE TABLE t (id integer AUTO_INCREMENT PRIMARY KEY, name varchar(20), n integer)", {});
  }

  std::unique_ptr<Testing::TestDatabase> database_;
  std::unique_ptr<Connection> connection_;
};

TEST_F(MySqlConnectionTest, UpdateCountsMatchedRowsEvenWhenUnchanged) {
  EXPECT_EQ(connection_->Execute("INSERT INTO t (name, n) VALUES ('a', 1), ('b', 1)", {}).RowsAffected, 2);
  EXPECT_EQ(connection_->Execute("UPDATE t SET n = 1", {}).RowsAffected, 2);
  // A SELECT between statements adds nothing to the count.
  EXPECT_EQ(connection_->Execute("UPDATE t SET n = 2 WHERE name = 'a'; SELECT * FROM t; DELETE FROM t", {}).RowsAffected,
            3);
}

TEST_F(MySqlConnectionTest, BindsOnlyPlaceholdersNotVariablesOrLiterals) {
  const std::vector<Parameter> parameters{Input("@a", "bound"), Input("@b", "never")};
  const ExecuteResult result = connection_->Execute("SELECT @a AS a, '@b' AS b, @@version AS v", parameters);
  const DataRow& row = result.Rows->Rows().at(0);
  EXPECT_EQ(row["a"], Value("bound"));
  EXPECT_EQ(row["b"], Value("@b"));
  EXPECT_NE(row["v"].ToText().find("MariaDB"), std::string::npos);
  EXPECT_THROW(connection_->Execute("SELECT @c", parameters), DatabaseError);
}

TEST_F(MySqlConnectionTest, EscapedQuoteBeforeAParameterAndFourByteCharactersSurvive) {
  const std::string emoji = "\xF0\x9F\x98\x80 \xE4\xB8\xAD";  // U+1F600, a space and a Chinese character
  const std::vector<Parameter> parameters{Input("@name", emoji), Input("@n", 7)};
  connection_->Execute("INSERT INTO t (name, n) VALUES (CONCAT('it\\'s', @name), @n)", parameters);
  const ExecuteResult result = connection_->Execute("SELECT name, n FROM t", {});
  const DataRow& row = result.Rows->Rows().at(0);
  EXPECT_EQ(row["name"], Value("it's" + emoji));
  EXPECT_EQ(row["n"], Value(7));
}

TEST_F(MySqlConnectionTest, ValuesReadAsTheOtherBackendsReadThem) {
  const std::vector<Parameter> parameters{Input("@bytes", Value::FromBytes(std::string("\0\xff\0", 3)))};
  const ExecuteResult result = connection_->Execute(
      "SELECT 7 AS i, NULL AS absent, CAST('2024-05-06 07:08:09' AS DATETIME) AS d, 2.5e0 AS r, 12.50 AS m, "
      "@bytes AS b, CAST(1 AS UNSIGNED) AS u", parameters);
  const DataRow& row = result.Rows->Rows().at(0);
  EXPECT_EQ(row["i"], Value(7));
  EXPECT_TRUE(row["absent"].IsNull());
  EXPECT_EQ(row["d"], Value("2024-05-06 07:08:09"));
  EXPECT_EQ(row["r"], Value(2.5));
  EXPECT_EQ(row["m"], Value(12.5));
  EXPECT_EQ(row["b"], Value::FromBytes(std::string("\0\xff\0", 3)));
  EXPECT_EQ(row["u"], Value(1));
}

TEST_F(MySqlConnectionTest, FailuresCarryTheServerCodeAndStopTheText) {
  try {
    connection_->Execute("INSERT INTO t (name) VALUES ('a'); SELEC 1; INSERT INTO t (name) VALUES ('b')", {});
    ADD_FAILURE();
  } catch (const DatabaseError& e) {
    EXPECT_EQ(e.Code(), "1064") << e.what();  // syntax error
  }
  EXPECT_EQ(connection_->Execute("SELECT COUNT(*) FROM t", {}).Rows->Rows()[0][0], Value(1));
  EXPECT_TRUE(connection_->IsReusable());
}

TEST_F(MySqlConnectionTest, BulkInsertLeavesTheKeyToTheDatabase) {
  DataTable rows;
  rows.AddColumn("id", DbType::Int);
  rows.AddColumn("name", DbType::NVarChar);
  rows.AddColumn("n", DbType::Int);
  rows.AddRow({Value(99), Value("x"), Value(1)});
  rows.AddRow({Value(99), Value("y"), Value()});
  connection_->BulkInsert("t", rows);
  const ExecuteResult result = connection_->Execute("SELECT id, name FROM t ORDER BY id", {});
  ASSERT_EQ(result.Rows->RowCount(), 2u);
  EXPECT_EQ(result.Rows->Rows()[1][0], Value(2));
  EXPECT_THROW(connection_->BulkInsert("missing", rows), DatabaseError);
}

TEST(MySqlAddressTest, MalformedAddressesAreRefusedWithoutEchoingThem) {
  for (const char* uri : {"mysql://u:secret@host:0/db", "mysql://u:secret@host", "mysql://u:secret@h/db?ssl=1"}) {
    try {
      Open(uri);
      ADD_FAILURE() << uri;
    } catch (const DatabaseError& e) {
      EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(DialectOf("mysql://root@localhost/db"), Dialect::MySql);
}

}  // namespace
}  // namespace Quon::Plenthor::Platform::Sql
