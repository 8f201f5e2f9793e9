#pragma once

#include "quon/platform/sql/connection.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <ostream>
#include <string>

namespace Quon::Plenthor::Testing {

using SqlBackend = Platform::Sql::Dialect;

// A fresh, empty database for one test: a SQLite file in a temporary folder,
// a new schema on the PostgreSQL that scripts/test starts (selected through
// `options=-csearch_path%3D<schema>`), or a new utf8mb4 database on its
// MariaDB. Removed with its content when the object goes.
class TestDatabase {
 public:
  // A new SQLite file database.
  static std::unique_ptr<TestDatabase> Sqlite();
  // A new schema on the server at `uri` (a libpq URI).
  static std::unique_ptr<TestDatabase> Postgres(const std::string& uri);
  // A new database on the server at `uri` ("mysql://user@host/?socket=...").
  static std::unique_ptr<TestDatabase> MariaDb(const std::string& uri);
  ~TestDatabase();

  SqlBackend Backend() const { return backend_; }
  // "sqlite:/tmp/.../test.db" or the server URI with the schema option.
  const std::string& ConnectionString() const { return connectionString_; }
  // A new connection to this database.
  std::unique_ptr<Platform::Sql::Connection> Connect() const;
  // Runs `sql` (one or more statements) on a new connection.
  void Run(const std::string& sql) const;

 private:
  TestDatabase() = default;
  SqlBackend backend_ = SqlBackend::Sqlite;
  std::string connectionString_;
  std::string adminUri_;  // PostgreSQL, MariaDB: the server URI, for dropping the schema
  std::string schema_;    // the PostgreSQL schema or MariaDB database
  std::filesystem::path folder_;
};

// A test fixture over the backends: SetUp opens Database() for GetParam(),
// skipping the test when its server is not available, and failing it
// instead under CI=true.
class SqlBackendTest : public ::testing::TestWithParam<SqlBackend> {
 protected:
  void SetUp() override;
  const TestDatabase& Database() const { return *database_; }

 private:
  std::unique_ptr<TestDatabase> database_;
};

// "Sqlite" / "PostgreSql" / "MySql", for test names.
std::string BackendName(const ::testing::TestParamInfo<SqlBackend>& info);

}  // namespace Quon::Plenthor::Testing

// Runs the test suite `suite` (a SqlBackendTest) on both backends.
#define QUON_INSTANTIATE_BACKENDS(suite)                                                          \
  INSTANTIATE_TEST_SUITE_P(Backends, suite,                                                       \
                           ::testing::Values(::Quon::Plenthor::Testing::SqlBackend::Sqlite,       \
                                             ::Quon::Plenthor::Testing::SqlBackend::PostgreSql), \
                           ::Quon::Plenthor::Testing::BackendName)

// Runs the test suite `suite` (a SqlBackendTest) on all three backends.
#define QUON_INSTANTIATE_ALL_BACKENDS(suite)                                                      \
  INSTANTIATE_TEST_SUITE_P(AllBackends, suite,                                                    \
                           ::testing::Values(::Quon::Plenthor::Testing::SqlBackend::Sqlite,       \
                                             ::Quon::Plenthor::Testing::SqlBackend::PostgreSql,   \
                                             ::Quon::Plenthor::Testing::SqlBackend::MySql),       \
                           ::Quon::Plenthor::Testing::BackendName)
