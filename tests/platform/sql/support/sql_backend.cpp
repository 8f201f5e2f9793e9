#include "quon/testing/sql_backend.hpp"

#include "quon/testing/services.hpp"

#include <unistd.h>

#include <cstdlib>

namespace Quon::Plenthor::Testing {

std::unique_ptr<TestDatabase> TestDatabase::Sqlite() {
  std::unique_ptr<TestDatabase> db(new TestDatabase());
  db->backend_ = SqlBackend::Sqlite;
  std::string pattern = (std::filesystem::temp_directory_path() / "quon-sql.XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  db->folder_ = pattern;
  db->connectionString_ = "sqlite:" + (db->folder_ / "test.db").string();
  return db;
}

std::unique_ptr<TestDatabase> TestDatabase::Postgres(const std::string& uri) {
  std::unique_ptr<TestDatabase> db(new TestDatabase());
  db->backend_ = SqlBackend::PostgreSql;
  db->adminUri_ = uri;
  db->schema_ = UniqueName("quon_test");
  Platform::Sql::Open(uri)->Execute("CREATE SCHEMA " + db->schema_, {});
  db->connectionString_ =
      uri + (uri.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" + db->schema_;
  return db;
}

std::unique_ptr<TestDatabase> TestDatabase::MariaDb(const std::string& uri) {
  std::unique_ptr<TestDatabase> db(new TestDatabase());
  db->backend_ = SqlBackend::MySql;
  db->adminUri_ = uri;
  db->schema_ = UniqueName("quon_test");
  Platform::Sql::Open(uri)->Execute("CREATE DATABASE " + db->schema_ + " CHARACTER SET utf8mb4", {});
  const auto query = uri.find('?');
  db->connectionString_ = uri.substr(0, query).substr(0, uri.substr(0, query).rfind('/') + 1) + db->schema_ +
                          (query == std::string::npos ? "" : uri.substr(query));
  return db;
}

TestDatabase::~TestDatabase() {
  try {
    if (backend_ == SqlBackend::MySql) {
      Platform::Sql::Open(adminUri_)->Execute("DROP DATABASE IF EXISTS " + schema_, {});
    } else if (backend_ == SqlBackend::PostgreSql) {
      Platform::Sql::Open(adminUri_)->Execute("DROP SCHEMA IF EXISTS " + schema_ + " CASCADE", {});
    } else if (!folder_.empty()) {
      std::filesystem::remove_all(folder_);
    }
  } catch (...) {
    // Leftovers die with the temporary server or folder.
  }
}

std::unique_ptr<Platform::Sql::Connection> TestDatabase::Connect() const {
  return Platform::Sql::Open(connectionString_);
}

void TestDatabase::Run(const std::string& sql) const { Connect()->Execute(sql, {}); }

void SqlBackendTest::SetUp() {
  if (GetParam() == SqlBackend::PostgreSql) {
    std::string uri;
    QUON_REQUIRE_SERVICE(FindPostgres(), uri);
    database_ = TestDatabase::Postgres(uri);
  } else if (GetParam() == SqlBackend::MySql) {
    std::string uri;
    QUON_REQUIRE_SERVICE(FindMariaDb(), uri);
    database_ = TestDatabase::MariaDb(uri);
  } else {
    database_ = TestDatabase::Sqlite();
  }
}

std::string BackendName(const ::testing::TestParamInfo<SqlBackend>& info) {
  switch (info.param) {
    case SqlBackend::Sqlite:
      return "Sqlite";
    case SqlBackend::MySql:
      return "MySql";
    case SqlBackend::PostgreSql:
      break;
  }
  return "PostgreSql";
}

}  // namespace Quon::Plenthor::Testing
