// Runs alone in its own test program: the connection string's outcome is
// decided once per process.

#include "quon/data/utility/db_helper_sql.hpp"
#include "quon/data/utility/pub_constant.hpp"
#include "quon/data/utility/procedure_registry.hpp"
#include "quon/platform/config/configuration.hpp"
#include "quon/testing/temp_dir.hpp"
#include "quon/testing/test_runtime.hpp"

#include <gtest/gtest.h>

namespace Quon::Plenthor::DataAccess::Utility {
namespace {

using Platform::Config::ConfigError;
using Platform::Config::Configuration;

// Runs one list of calls before the key exists and again after it is added, and expects a
// ConfigError from each both times. That shows the first failure is remembered; the new value
// counts only after the reset.
TEST(ConnectionStringMissingTest, EveryOperationFailsUntilReset) {
  Testing::TempDir dir;
  const auto runtime = Testing::InstallRuntime(dir.Write("quon.json", R"({"DataFolder": "."})"));
  const std::shared_ptr<Configuration>& configuration = runtime->Configuration();
  // Registered first, so that the two RunProcedure entries cannot fail merely for an unknown
  // procedure name.
  ProcedureRegistry::Register("p", ProcedureKind::Select, "SELECT 1");
  ParameterArray none;
  int rows = 0;
  // Lambdas defer the calls so the list can run twice; none and rows are captured by reference and
  // must outlive it. The entry with an empty DataTable must fail too, so the connection string is
  // needed even when there is nothing to write.
  const std::vector<std::function<void()>> operations = {
      [] { DbHelperSQL::connectionString(); },
      [] { DbHelperSQL::ExecuteSql("SELECT 1"); },
      [] { DbHelperSQL::GetSingle("SELECT 1"); },
      [] { DbHelperSQL::Exists("SELECT 1"); },
      [] { DbHelperSQL::GetMaxID("x", "t"); },
      [] { DbHelperSQL::Query("SELECT 1"); },
      [&] { DbHelperSQL::RunProcedure("p", none, "t"); },
      [&] { DbHelperSQL::RunProcedure("p", none, rows); },
      [] { DbHelperSQL::BulkToDatabase(DataTable(), "t"); },
      [] { DbHelperSQL::ExecuteSql("SELECT @content", std::string("x")); },
      [] { DbHelperSQL::ExecuteSqlByTime("SELECT 1", 1); },
      [] { DbHelperSQL::GetSingle("SELECT 1", 1); },
      [] { DbHelperSQL::ExecuteReader("SELECT 1"); },
      [] { DbHelperSQL::TabExists("t"); },
      [] { DbHelperSQL::ExecuteSqlTran(std::vector<std::string>{"SELECT 1"}); },
      [] { DbHelperSQLP helper; },  // the empty constructor takes the same connection string
      [] { PubConstant::GetConnectionString("ConnectionString"); },
  };
  auto expectAllFail = [&](const std::string& when) {
    for (std::size_t i = 0; i < operations.size(); ++i) {
      try {
        operations[i]();
        ADD_FAILURE() << "operation " << i << " ran " << when;
      } catch (const ConfigError& e) {
        EXPECT_NE(std::string(e.what()).find("\"ConnectionString\" is missing"), std::string::npos) << e.what();
      }
    }
  };
  expectAllFail("without the key");
  configuration->Set("ConnectionString", "sqlite:quon.db");
  EXPECT_EQ(configuration->Current()->Text("ConnectionString"), "sqlite:quon.db");
  expectAllFail("after the key was added");  // as until a restart
  // Drops the remembered outcome, so the next call reads the configuration again and finds the
  // sqlite value.
  PubConstant::Reset();
  EXPECT_EQ(DbHelperSQL::GetSingle("SELECT 1"), Value(1));
  // The relative path is resolved against the folder that holds quon.json, so sqlite:quon.db comes
  // back as sqlite: plus the full path.
  EXPECT_EQ(DbHelperSQL::connectionString(), "sqlite:" + (dir.Path() / "quon.db").lexically_normal().string());
  EXPECT_EQ(DbHelperSQLP().connectionString(), DbHelperSQL::connectionString());
}

}  // namespace
}  // namespace Quon::Plenthor::DataAccess::Utility
