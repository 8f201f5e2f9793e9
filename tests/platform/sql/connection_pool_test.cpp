/*
 * Checks which connections a pool keeps when their leases end, using IdleCount and the
 * connection's address to tell reuse from closing.
 */
#include "quon/platform/sql/connection_pool.hpp"

#include "quon/testing/sql_backend.hpp"

#include <gtest/gtest.h>

namespace Quon::Plenthor::Platform::Sql {
namespace {

class ConnectionPoolTest : public Testing::SqlBackendTest {};

TEST_P(ConnectionPoolTest, TakesBackOnlyIdleHealthyConnectionsUpToItsBound) {
  ConnectionPool pool(Database().ConnectionString(), 2);
  Connection* first = nullptr;
  {
    auto lease = pool.Acquire();
    first = &*lease;
  }
  EXPECT_EQ(pool.IdleCount(), 1u);
  {
    auto lease = pool.Acquire();
    EXPECT_EQ(&*lease, first);  // reused
    lease->Execute("BEGIN", {});
  }
  EXPECT_EQ(pool.IdleCount(), 0u);  // left in a transaction: closed
  {
    // Three leases are alive together, more than the bound of 2, so one connection is closed when
    // they end.
    auto a = pool.Acquire();
    auto b = pool.Acquire();
    auto c = pool.Acquire();
  }
  EXPECT_EQ(pool.IdleCount(), 2u);
}

QUON_INSTANTIATE_BACKENDS(ConnectionPoolTest);

TEST(ConnectionPoolOpenTest, FailedOpenThrowsAndLeavesNothing) {
  // Constructing the pool opens nothing; the missing folder shows up at Acquire.
  ConnectionPool pool("sqlite:/nonexistent-folder/quon/test.db");
  EXPECT_THROW(pool.Acquire(), DatabaseError);
  EXPECT_EQ(pool.IdleCount(), 0u);
}

}  // namespace
}  // namespace Quon::Plenthor::Platform::Sql
