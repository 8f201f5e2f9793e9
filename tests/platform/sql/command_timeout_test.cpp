/*
 * Checks that a statement's time limit ends that statement and does not stay behind on its
 * connection. A slow statement is cut off under one lease, then the same connection is leased
 * again and must run longer than the old limit. Slow supplies the work for each dialect, and
 * SecondsSince measures it on the steady clock.
 */
#include "quon/platform/sql/connection.hpp"

#include "quon/platform/sql/connection_pool.hpp"
#include "quon/testing/sql_backend.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace Quon::Plenthor::Platform::Sql {
namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A statement that runs for about `seconds` (SQLite: counts rows of a
// recursive query, `rows` of them).
std::string Slow(Dialect dialect, double seconds, long long rows) {
  // SQLite has no built-in SQL sleep function, so its case leaves the switch for the counting
  // query, where `seconds` plays no part.
  switch (dialect) {
    case Dialect::PostgreSql:
      return "SELECT pg_sleep(" + std::to_string(seconds) + ")";
    case Dialect::MySql:
      return "SELECT SLEEP(" + std::to_string(seconds) + ")";
    case Dialect::Sqlite:
      break;
  }
  return "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < " + std::to_string(rows) +
         ") SELECT COUNT(*) FROM c";
}

class CommandTimeoutTest : public Testing::SqlBackendTest {};

TEST_P(CommandTimeoutTest, TimedOutStatementLeavesNoLimitOnThePooledConnection) {
  ConnectionPool pool(Database().ConnectionString());
  Connection* first = nullptr;
  {
    auto lease = pool.Acquire();
    // Kept only to compare addresses after the lease ends; on a different connection the later
    // checks would prove nothing.
    first = &*lease;
    const auto start = Clock::now();
    try {
      lease->Execute(Slow(GetParam(), 3, 2'000'000'000LL), {}, 1);
      ADD_FAILURE() << "no time-out";
    } catch (const DatabaseError& e) {
      EXPECT_EQ(e.Code(), TimeoutCode(GetParam())) << e.what();
    }
    // The bound lies between the 1 s limit and the 3 s the sleep would take.
    EXPECT_LT(SecondsSince(start), 2.0);
  }
  auto lease = pool.Acquire();
  ASSERT_EQ(&*lease, first);  // the same connection, back from the pool
  if (GetParam() == Dialect::Sqlite) {
    // Grow the work until one run takes longer than the earlier limit.
    double took = 0;
    // Doubling from 1,000,000 gives at most ten runs, the last with 512,000,000 rows. The loop
    // ends early once a run passes 1.2 s, which is beyond the former 1 s limit.
    for (long long rows = 1'000'000; took < 1.2 && rows < 1'000'000'000LL; rows *= 2) {
      const auto start = Clock::now();
      EXPECT_EQ(lease->Execute(Slow(GetParam(), 0, rows), {}).Rows->Rows()[0][0], Value(rows));
      took = SecondsSince(start);
    }
    EXPECT_GE(took, 1.2);
  } else {
    const auto start = Clock::now();
    // No limit is passed, so 1.5 s of sleep must complete; 1.4 leaves some room for timing.
    lease->Execute(Slow(GetParam(), 1.5, 0), {});
    EXPECT_GE(SecondsSince(start), 1.4);
    const char* setting = GetParam() == Dialect::PostgreSql ? "SHOW statement_timeout" : "SELECT @@max_statement_time";
    // Comparing one character accepts a zero written with or without decimals.
    EXPECT_EQ(lease->Execute(setting, {}).Rows->Rows()[0][0].ToText().substr(0, 1), "0");
  }
  EXPECT_TRUE(lease->IsReusable());
}

TEST_P(CommandTimeoutTest, ZeroMeansNoLimitAndNegativeIsRefused) {
  auto connection = Database().Connect();
  EXPECT_EQ(connection->Execute("SELECT 4", {}, 0).Rows->Rows()[0][0].ToText(), "4");
  // A limit that is not reached leaves the result unchanged.
  EXPECT_EQ(connection->Execute("SELECT 4", {}, 5).Rows->Rows()[0][0].ToText(), "4");
  EXPECT_THROW(connection->Execute("SELECT 4", {}, -1), std::invalid_argument);
}

QUON_INSTANTIATE_ALL_BACKENDS(CommandTimeoutTest);

}  // namespace
}  // namespace Quon::Plenthor::Platform::Sql
