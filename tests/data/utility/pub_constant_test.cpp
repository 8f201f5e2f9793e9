/*
 * Follows a configured connection string from its text form to SQL run through the static
 * DbHelperSQL calls. The first tests pass plain values to Resolve; the later ones install a
 * runtime over a configuration file, or over none, and use calls that take no connection argument.
 * Those calls depend on state shared by the whole process, so a test that reaches a database has
 * to drop its runtime and call PubConstant::Reset before another one starts.
 */
#include "quon/data/utility/pub_constant.hpp"

#include "quon/data/utility/db_helper_sql.hpp"
#include "quon/platform/config/configuration.hpp"
#include "quon/testing/sql_backend.hpp"
#include "quon/testing/temp_dir.hpp"
#include "quon/testing/test_runtime.hpp"

#include <gtest/gtest.h>

namespace Quon::Plenthor::DataAccess::Utility {
namespace {

using Platform::Config::ConfigError;

// Hands back the message so that a test can search it. A call that does not throw gives "(no
// error)", which lacks the expected forms and so fails the first check of the caller.
std::string ErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(no error)";
}

TEST(PubConstantTest, ResolvesSqlitePathsAgainstTheDataFolder) {
  struct {
    std::string_view value, resolved;
  } const cases[] = {
      {"sqlite:quon.db", "sqlite:/srv/var/quon.db"},
      {"sqlite:db/../quon.db", "sqlite:/srv/var/quon.db"},
      {"sqlite:/data/quon.db", "sqlite:/data/quon.db"},
      {"postgresql://u:pw@db.test/quon", "postgresql://u:pw@db.test/quon"},
      {"postgres:///quon?host=/run/pg", "postgres:///quon?host=/run/pg"},
  };
  // A relative path is joined to the folder and then normalised, so db/../quon.db ends as
  // /srv/var/quon.db. An absolute path and both PostgreSQL spellings come back unchanged.
  for (const auto& c : cases) EXPECT_EQ(PubConstant::Resolve(c.value, "/srv/var"), c.resolved) << c.value;
}

TEST(PubConstantTest, OtherFormsAreErrorsThatNameBothFormsButNotTheValue) {
  // The upper-case SQLITE: is among the refused values because the prefix is matched by case; a
  // bare "sqlite:" is refused for its empty path.
  for (const char* value : {"mysql://u:Secret1@h/db", "Server=h;Password=Secret1", "sqlite:", "SQLITE:Secret1"}) {
    const std::string message = ErrorOf([&] { PubConstant::Resolve(value, "/srv"); });
    EXPECT_NE(message.find("sqlite:PATH or postgresql://"), std::string::npos) << message;
    EXPECT_EQ(message.find("Secret1"), std::string::npos) << message;
  }
}

TEST(PubConstantTest, WithoutConfigurationEveryCallFails) {
  const auto runtime = Testing::InstallRuntime();  // no configuration file
  EXPECT_THROW(PubConstant::ConnectionString(), ConfigError);
  EXPECT_THROW(DbHelperSQL::ExecuteSql("SELECT 1"), ConfigError);
}

// The connection string of the runtime's configuration, on each backend.
class DbHelperSqlTest : public Testing::SqlBackendTest {
 protected:
  void SetUp() override {
    SqlBackendTest::SetUp();
    // A skip or fatal failure in the base SetUp returns from that function alone, so without this
    // line the code below would ask for a database that may not be there.
    if (IsSkipped() || HasFatalFailure()) return;
    runtime_ = Testing::InstallRuntime(
        folder_.Write("quon.json", nlohmann::json{{"ConnectionString", Database().ConnectionString()}}.dump()));
  }
  void TearDown() override {
    runtime_.reset();
    PubConstant::Reset();
  }
  Testing::TempDir folder_;
  std::unique_ptr<Web::Business::Runtime> runtime_;
};

TEST_P(DbHelperSqlTest, StaticFormsUseTheConfiguredDatabase) {
  EXPECT_EQ(DbHelperSQL::connectionString(), Database().ConnectionString());
  EXPECT_EQ(PubConstant::GetConnectionString("ConnectionString"), Database().ConnectionString());
  EXPECT_THROW(PubConstant::GetConnectionString("OracleConnection"), ConfigError);
  DbHelperSQL::ExecuteSql("CREATE TABLE Numbers (Id integer)");
  ParameterArray parameters{Parameter{"@Id", DbType::Int, 4, ParameterDirection::Input, Value(4)}};
  EXPECT_EQ(DbHelperSQL::ExecuteSql("INSERT INTO Numbers VALUES (@Id)", parameters), 1);
  EXPECT_EQ(DbHelperSQL::GetSingle("SELECT Id FROM Numbers"), Value(4));
  EXPECT_TRUE(DbHelperSQL::Exists("SELECT COUNT(*) FROM Numbers WHERE Id = @Id", parameters));
  // The result is the next free id, not the largest one: the single row holds 4, so 5 is expected.
  EXPECT_EQ(DbHelperSQL::GetMaxID("Id", "Numbers"), 5);
  EXPECT_EQ(DbHelperSQL::Query("SELECT Id FROM Numbers").Tables.at(0).RowCount(), 1u);
}

QUON_INSTANTIATE_BACKENDS(DbHelperSqlTest);

TEST(DbHelperSqlPathTest, RelativeSqlitePathIsTakenFromTheDataFolder) {
  Testing::TempDir dir;
  std::filesystem::create_directories(dir.Path() / "etc");
  std::filesystem::create_directories(dir.Path() / "var");
  auto runtime = Testing::InstallRuntime(
      dir.Write("etc/quon.json", R"({"ConnectionString": "sqlite:quon.db", "DataFolder": "../var"})"));
  // DataFolder is relative to the folder of quon.json, so "../var" seen from etc is the var folder
  // beside it.
  EXPECT_EQ(PubConstant::ConnectionString(), "sqlite:" + (dir.Path() / "var" / "quon.db").string());
  DbHelperSQL::ExecuteSql("CREATE TABLE t (x integer)");
  EXPECT_TRUE(std::filesystem::exists(dir.Path() / "var" / "quon.db"));
  runtime.reset();
  PubConstant::Reset();
}

}  // namespace
}  // namespace Quon::Plenthor::DataAccess::Utility
