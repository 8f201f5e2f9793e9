/*
 * Checks streaming reads and the scope of transactions on a table of 1,000 rows. A DataReader
 * takes over a lease from the pool, steps through its rows with Read, and gives the connection
 * back on Close or destruction. The tests follow that ownership through IdleCount: 0 while a
 * reader holds the only connection, and 1 once it is returned. The last test uses a Transaction
 * directly on a connection instead.
 */
#include "quon/platform/sql/data_reader.hpp"

#include "quon/platform/sql/transaction.hpp"
#include "quon/testing/sql_backend.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace Quon::Plenthor::Platform::Sql {
namespace {

// Fills table n with pairs such as (7, 'x7') and then drops its own connection, so the pools in
// the tests start empty.
class DataReaderTest : public Testing::SqlBackendTest {
 protected:
  void SetUp() override {
    SqlBackendTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    auto connection = Database().Connect();
    connection->Execute("CREATE TABLE n (i integer, s varchar(20))", {});
    // 1,000 rows from one statement.
    std::string insert = "INSERT INTO n VALUES (1, 'x1')";
    for (int i = 2; i <= 1000; ++i) insert += ", (" + std::to_string(i) + ", 'x" + std::to_string(i) + "')";
    connection->Execute(insert, {});
  }
};

TEST_P(DataReaderTest, StreamsRowsAndReadsByNameOrPosition) {
  ConnectionPool pool(Database().ConnectionString());
  const Parameter limit{"@top", DbType::Int, 0, ParameterDirection::Input, Value(3)};
  DataReader reader(pool.Acquire(), "SELECT i AS Number, s FROM n WHERE i <= @top ORDER BY i", std::span(&limit, 1));
  EXPECT_EQ(pool.IdleCount(), 0u);
  ASSERT_EQ(reader.FieldCount(), 2u);
  EXPECT_THROW(reader[0], std::logic_error);  // not on a row yet
  std::vector<std::int64_t> numbers;
  while (reader.Read()) {
    // PostgreSQL folds the unquoted alias Number to lower case while other backends keep it, so
    // reading by name has to ignore case.
    numbers.push_back(reader["number"].AsInteger());
    EXPECT_EQ(reader[1], Value("x" + std::to_string(numbers.back())));
  }
  EXPECT_EQ(numbers, (std::vector<std::int64_t>{1, 2, 3}));
  // Reading past the end keeps returning false and does not throw.
  EXPECT_FALSE(reader.Read());
  reader.Close();
  EXPECT_TRUE(reader.IsClosed());
  EXPECT_EQ(pool.IdleCount(), 1u);
}

TEST_P(DataReaderTest, ClosedOrDroppedEarlyGivesTheConnectionBackReady) {
  ConnectionPool pool(Database().ConnectionString());
  for (const bool close : {true, false}) {
    {
      // Only 2 of the 1,000 rows are read, so the reader closes with most of the result pending.
      DataReader reader(pool.Acquire(), "SELECT i FROM n ORDER BY i", {});
      ASSERT_TRUE(reader.Read());
      ASSERT_TRUE(reader.Read());
      EXPECT_EQ(reader[0], Value(2));
      if (close) reader.Close();  // otherwise the destructor closes it
    }
    EXPECT_EQ(pool.IdleCount(), 1u) << close;
    auto lease = pool.Acquire();
    // A correct count shows that nothing of the abandoned result is left on the connection.
    EXPECT_EQ(lease->Execute("SELECT COUNT(*) FROM n", {}).Rows->Rows()[0][0], Value(1000)) << close;
  }
}

TEST_P(DataReaderTest, MovedReaderKeepsItsRowsAndConnection) {
  ConnectionPool pool(Database().ConnectionString());
  DataReader first(pool.Acquire(), "SELECT i FROM n ORDER BY i", {});
  ASSERT_TRUE(first.Read());
  // The stream goes on where it stood: row 1 was read through first, and row 2 comes through
  // second.
  DataReader second(std::move(first));
  ASSERT_TRUE(second.Read());
  EXPECT_EQ(second[0], Value(2));
  // second still holds its connection, so this Acquire opens another, which explains the two idle
  // ones at the end.
  first = DataReader(pool.Acquire(), "SELECT 5", {});
  ASSERT_TRUE(first.Read());
  EXPECT_EQ(first[0].ToText(), "5");
  second.Close();
  first.Close();
  EXPECT_EQ(pool.IdleCount(), 2u);
}

TEST_P(DataReaderTest, FailedOpenReleasesTheConnection) {
  ConnectionPool pool(Database().ConnectionString(), 1);
  // An unknown table, a second statement and an unbound placeholder each make the constructor
  // throw. No destructor runs for a reader that was never built, so the lease has to be released
  // on the way out.
  EXPECT_THROW(DataReader(pool.Acquire(), "SELECT i FROM no_such_table", {}), DatabaseError);
  EXPECT_THROW(DataReader(pool.Acquire(), "SELECT 1; SELECT 2", {}), DatabaseError);
  EXPECT_THROW(DataReader(pool.Acquire(), "SELECT @missing", {}), DatabaseError);
  EXPECT_EQ(pool.IdleCount(), 1u);
  auto lease = pool.Acquire();
  EXPECT_EQ(lease->Execute("SELECT COUNT(*) FROM n", {}).Rows->Rows()[0][0], Value(1000));
}

TEST_P(DataReaderTest, TransactionRollsBackWhenDestroyedAndCommitsWhenAsked) {
  auto connection = Database().Connect();
  {
    Transaction transaction(*connection);
    connection->Execute("DELETE FROM n", {});
    EXPECT_TRUE(connection->InTransaction());
    // A connection carries one Transaction at a time; nesting is refused.
    EXPECT_THROW(Transaction second(*connection), std::logic_error);
  }
  EXPECT_FALSE(connection->InTransaction());
  EXPECT_EQ(connection->Execute("SELECT COUNT(*) FROM n", {}).Rows->Rows()[0][0], Value(1000));
  {
    Transaction transaction(*connection);
    connection->Execute("DELETE FROM n WHERE i > 10", {});
    transaction.Commit();
    EXPECT_THROW(transaction.Commit(), std::logic_error);
  }
  // The ten remaining rows show that the destructor did not undo the committed delete.
  EXPECT_EQ(connection->Execute("SELECT COUNT(*) FROM n", {}).Rows->Rows()[0][0], Value(10));
  EXPECT_TRUE(connection->IsReusable());
}

QUON_INSTANTIATE_ALL_BACKENDS(DataReaderTest);

}  // namespace
}  // namespace Quon::Plenthor::Platform::Sql
