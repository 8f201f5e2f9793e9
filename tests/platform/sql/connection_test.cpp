/*
 * Exercises a single connection against the SQL backends: reading values, running batches, binding
 * parameters, bulk inserts and reuse after errors or transactions. The fixture gives each test a
 * fresh table t and one connection, and the tests send their statements through it and read the
 * outcome back the same way. Two groups at the end work without the fixture: one covers the choice
 * of dialect and the refusal of connection strings, the other lets two processes open one SQLite
 * file together.
 */
#include "quon/platform/sql/connection.hpp"

#include "quon/testing/sql_backend.hpp"
#include "quon/testing/temp_dir.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace Quon::Plenthor::Platform::Sql {
namespace {

using Testing::SqlBackendTest;

// Holds the connection that the test body and Count share, so Count also sees changes of a
// transaction still open on it.
class ConnectionTest : public SqlBackendTest {
 protected:
  void SetUp() override {
    SqlBackendTest::SetUp();
    // A skip or fatal failure in the base SetUp returns only from that function. Without this
    // check the code below would go on to connect to a database that may not be there.
    if (IsSkipped() || HasFatalFailure()) return;
    connection_ = Database().Connect();
    const bool sqlite = GetParam() == Dialect::Sqlite;
    // Both forms of the table must refuse a name of more than five characters. SQLite does not
    // enforce the length in varchar(5), hence the CHECK, and STRICT makes it enforce the column
    // types too.
    connection_->Execute(std::string("CREATE TABLE t (id ") +
                             (sqlite ? "INTEGER PRIMARY KEY AUTOINCREMENT" : "integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY") +
                             ", name " + (sqlite ? "TEXT CHECK (length(name) <= 5)" : "varchar(5)") + ", n " +
                             (sqlite ? "INTEGER" : "integer") + ")" + (sqlite ? " STRICT" : ""),
                         {});
  }

  std::int64_t Count() { return connection_->Execute("SELECT COUNT(*) FROM t", {}).Rows->Rows()[0][0].AsInteger(); }

  std::unique_ptr<Connection> connection_;
};

TEST_P(ConnectionTest, RowsReadAsEqualValuesOnEitherBackend) {
  const bool sqlite = GetParam() == Dialect::Sqlite;
  // PostgreSQL needs casts to produce typed columns, while SQLite has no date type and supplies
  // text. Both must still read as equal values, so the timestamp has to arrive without a fraction.
  const std::string sql = sqlite
      ? "SELECT 7 AS i, 1 AS bit, 'x' AS s, NULL AS absent, '2024-05-06 07:08:09' AS d, 2.5 AS r, x'00ff' AS b"
      : "SELECT 7 AS i, CAST(1 AS smallint) AS bit, 'x' AS s, NULL AS absent, "
        "TIMESTAMP(3) '2024-05-06 07:08:09' AS d, CAST(2.5 AS float8) AS r, '\\x00ff'::bytea AS b";
  const ExecuteResult result = connection_->Execute(sql, {});
  ASSERT_TRUE(result.Rows);
  const DataRow& row = result.Rows->Rows().at(0);
  // The column is named "i"; finding it as "I" shows that lookup ignores case.
  EXPECT_EQ(row["I"], Value(7));
  EXPECT_EQ(row["bit"], Value(1));
  EXPECT_EQ(row["s"], Value("x"));
  EXPECT_TRUE(row["absent"].IsNull());
  EXPECT_EQ(row["d"], Value("2024-05-06 07:08:09"));
  EXPECT_EQ(row["r"], Value(2.5));
  // The length is given because the first byte is zero, where a plain C string would end.
  EXPECT_EQ(row["b"], Value::FromBytes(std::string("\0\xff", 2)));
  EXPECT_EQ(result.RowsAffected, 0);
}

TEST_P(ConnectionTest, BatchRunsEveryStatementAndSumsCounts) {
  const ExecuteResult result = connection_->Execute(
      "INSERT INTO t (name) VALUES ('a'); INSERT INTO t (name) VALUES ('b'); SELECT name FROM t ORDER BY id;"
      "UPDATE t SET n = 1",
      {});
  // One for each INSERT and two for the UPDATE, which touches both rows: 1 + 1 + 2.
  EXPECT_EQ(result.RowsAffected, 4);  // a SELECT adds nothing
  // The rows of the SELECT are kept although an UPDATE without rows runs after it.
  ASSERT_TRUE(result.Rows);
  ASSERT_EQ(result.Rows->RowCount(), 2u);
  EXPECT_EQ(result.Rows->Rows()[1][0], Value("b"));
}

TEST_P(ConnectionTest, FirstFailureStopsTheBatchAndKeepsEarlierStatements) {
  // 'toolong' has seven characters and breaks the limit of five. PostgreSQL treats several
  // statements sent as one simple query as a single implicit transaction, so finding 'one'
  // afterwards shows that the statements do not share one.
  EXPECT_THROW(connection_->Execute("INSERT INTO t (name) VALUES ('one'); INSERT INTO t (name) VALUES ('toolong');"
                                    "INSERT INTO t (name) VALUES ('three')",
                                    {}),
               DatabaseError);
  const ExecuteResult rows = connection_->Execute("SELECT name FROM t", {});
  ASSERT_EQ(rows.Rows->RowCount(), 1u);
  EXPECT_EQ(rows.Rows->Rows()[0][0], Value("one"));
  EXPECT_TRUE(connection_->IsReusable());
}

TEST_P(ConnectionTest, PlaceholdersBindByExactName) {
  // A parameter name may come with or without its "@", and one that no statement uses is ignored.
  const Parameter parameters[] = {
      {"@name", DbType::NVarChar, 5, ParameterDirection::Input, Value("n1")},
      {"n", DbType::Int, 4, ParameterDirection::Input, Value(3)},
      {"@unused", DbType::Int, 4, ParameterDirection::Input, Value(9)},
  };
  const auto before = std::vector<Parameter>(std::begin(parameters), std::end(parameters));
  // The "@nothing" in the comment must not be taken for a placeholder, and neither must the quoted
  // '@name' in the next query.
  EXPECT_EQ(connection_->Execute("INSERT INTO t (name, n) VALUES (@name, @n) -- @nothing", parameters).RowsAffected, 1);
  const ExecuteResult rows = connection_->Execute("SELECT name, n, '@name' FROM t WHERE n = @n", parameters);
  ASSERT_EQ(rows.Rows->RowCount(), 1u);
  EXPECT_EQ(rows.Rows->Rows()[0][0], Value("n1"));
  EXPECT_EQ(rows.Rows->Rows()[0][2], Value("@name"));
  // Binding must leave the caller's parameters as they were, since the same array serves two
  // calls.
  for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(parameters[i].Value, before[i].Value);
}

TEST_P(ConnectionTest, PlaceholderWithoutParameterThrows) {
  // Differs from the "@name" in the first statement only by case, which is enough for it not to
  // bind.
  const Parameter name{"@Name", DbType::NVarChar, 5, ParameterDirection::Input, Value("x")};
  for (const char* sql : {"INSERT INTO t (name) VALUES (@name)", "SELECT @missing", "SELECT 1; SELECT @missing"}) {
    try {
      connection_->Execute(sql, std::span(&name, 1));
      ADD_FAILURE() << sql;
    } catch (const DatabaseError& e) {
      EXPECT_NE(std::string(e.what()).find("placeholder"), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(Count(), 0);
}

TEST_P(ConnectionTest, NullAndTextValuesRoundTrip) {
  // Fifteen bytes in UTF-8, so a limit counted in bytes would refuse it. The parameters are
  // declared with size 0, which must not cut the value.
  const std::string chinese = "\xe4\xb8\xad\xe6\x96\x87\xe5\xad\x97\xe7\xac\xa6\xe4\xb8\xb2";  // 5 characters
  const Parameter parameters[] = {{"@a", DbType::NVarChar, 0, ParameterDirection::Input, Value(chinese)},
                                  {"@b", DbType::NVarChar, 0, ParameterDirection::Input, Value()},
                                  {"@c", DbType::NVarChar, 0, ParameterDirection::Input, Value("")}};
  connection_->Execute("INSERT INTO t (name, n) VALUES (@a, 1); INSERT INTO t (name, n) VALUES (@b, 2);"
                       "INSERT INTO t (name, n) VALUES (@c, 3)",
                       parameters);
  const ExecuteResult rows = connection_->Execute("SELECT name FROM t ORDER BY n", {});
  ASSERT_EQ(rows.Rows->RowCount(), 3u);
  EXPECT_EQ(rows.Rows->Rows()[0][0], Value(chinese));  // 5 characters fit varchar(5)
  EXPECT_TRUE(rows.Rows->Rows()[1][0].IsNull());
  // An empty text stays distinct from the NULL in the row before it.
  EXPECT_EQ(rows.Rows->Rows()[2][0], Value(""));
}

TEST_P(ConnectionTest, BulkInsertIsAllOrNothingAndSkipsTheIdentity) {
  DataTable rows;
  rows.AddColumn("id", DbType::Int);
  rows.AddColumn("name", DbType::NVarChar);
  rows.AddColumn("n", DbType::Int);
  connection_->BulkInsert("t", rows);  // no rows: nothing
  // All three rows carry id 100 and would collide on the primary key if the column were sent.
  for (int i = 0; i < 3; ++i) rows.AddRow({Value(100), Value("r" + std::to_string(i)), Value(i)});
  connection_->BulkInsert("t", rows);
  const ExecuteResult keys = connection_->Execute("SELECT id FROM t ORDER BY id", {});
  ASSERT_EQ(keys.Rows->RowCount(), 3u);
  EXPECT_EQ(keys.Rows->Rows()[0][0], Value(1));  // the database's keys, not 100
  // The table now holds the three earlier rows and a bad fourth. The count stays at 3, so the good
  // rows sent along with it were not kept either.
  rows.AddRow({Value(), Value("toolong"), Value(9)});
  EXPECT_THROW(connection_->BulkInsert("t", rows), DatabaseError);
  EXPECT_EQ(Count(), 3);
  EXPECT_TRUE(connection_->IsReusable());
  // Once the identity column is skipped, this table has no column left to insert.
  DataTable narrow;
  narrow.AddColumn("id");
  narrow.AddRow({Value(1)});
  EXPECT_THROW(connection_->BulkInsert("t", narrow), DatabaseError);
  EXPECT_THROW(connection_->BulkInsert("missing", rows), DatabaseError);
  // The argument is a table name and not SQL text, so added statements make it an error.
  EXPECT_THROW(connection_->BulkInsert("t; DROP TABLE t", rows), DatabaseError);
}

TEST_P(ConnectionTest, OpenTransactionIsNotReusable) {
  connection_->Execute("BEGIN", {});
  // The pool relies on this answer: a connection with an open transaction would carry it into the
  // next lease.
  EXPECT_FALSE(connection_->IsReusable());
  connection_->Execute("ROLLBACK", {});
  EXPECT_TRUE(connection_->IsReusable());
}

QUON_INSTANTIATE_BACKENDS(ConnectionTest);

TEST(ConnectionOpenTest, RefusesOtherConnectionStrings) {
  // An empty string, another scheme, a SQLite prefix without a path and a key=value string are all
  // refused. Where the string holds a password, the error message must not repeat it.
  for (const char* text : {"", "mysql://u:secret@h/db", "sqlite:", "Server=x;Password=secret"}) {
    try {
      Open(text);
      ADD_FAILURE() << text;
    } catch (const DatabaseError& e) {
      EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(DialectOf("sqlite:x.db"), Dialect::Sqlite);
  EXPECT_EQ(DialectOf("postgres://h/db"), Dialect::PostgreSql);
  // The scheme is matched by exact case, and an unknown one yields an empty result instead of an
  // exception.
  EXPECT_FALSE(DialectOf("SQLITE:x"));
}

// Two servers starting at once on one SQLite file still in the rollback
// journal: each opens it (switching it to the write-ahead log) while the
// other may be reading it, and both must get a connection.
TEST(SqliteOpenTest, TwoProcessesOpeningOneNewFileAtOnceBothSucceed) {
  Testing::TempDir dir;
  const std::string path = (dir.Path() / "shared.db").string();
  int failures = 0;
  // The clash depends on timing, so it is tried up to 20 times, stopping after the first round
  // that fails.
  for (int round = 0; round < 20 && failures == 0; ++round) {
    // The side files go too, or the log of the last round could be taken as belonging to the new
    // database.
    std::filesystem::remove(path);
    std::filesystem::remove(path + "-wal");
    std::filesystem::remove(path + "-shm");
    {
      // Open switches the file to the write-ahead log, so the journal mode is set back here. The
      // block closes the connection before the fork, because an SQLite connection must not be
      // carried into a child process.
      auto setup = Open("sqlite:" + path);
      setup->Execute("PRAGMA journal_mode=DELETE", {});
      setup->Execute("CREATE TABLE t (id INTEGER)", {});
    }
    // A start 30 ms ahead gives both children time to be forked and waiting, so that they open the
    // file together.
    const auto start = std::chrono::steady_clock::now() + std::chrono::milliseconds(30);
    std::vector<pid_t> children;
    for (int i = 0; i < 2; ++i) {
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        std::this_thread::sleep_until(start);
        int code = 0;
        // An exception must not leave the child, which would otherwise carry on as a second copy
        // of the test run. It becomes exit code 1, and _exit skips the exit handlers inherited
        // from the parent.
        try {
          for (int n = 0; n < 10; ++n) {
            auto connection = Open("sqlite:" + path);
            // BEGIN IMMEDIATE takes the write lock at once, so the two processes also compete for
            // it.
            connection->Execute("BEGIN IMMEDIATE", {});
            connection->Execute("SELECT COUNT(*) FROM t", {});
            connection->Execute("ROLLBACK", {});
          }
        } catch (...) {
          code = 1;
        }
        ::_exit(code);
      }
      children.push_back(child);
    }
    for (const pid_t child : children) {
      int status = 0;
      ::waitpid(child, &status, 0);
      // A child ended by a signal has no exit code and counts as a failure too.
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failures;
    }
  }
  EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace Quon::Plenthor::Platform::Sql
