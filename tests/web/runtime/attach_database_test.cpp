// The installer's switch to normal serving, in one process: a runtime that
// awaits its database has its routes but no system database; once the
// configuration exists and the database is attached, DbHelperSQL works.
#include "quon/web/runtime/runtime.hpp"

#include "quon/data/utility/db_helper_sql.hpp"
#include "quon/data/utility/pub_constant.hpp"
#include "quon/platform/config/configuration.hpp"
#include "quon/testing/temp_dir.hpp"
#include "quon/testing/test_runtime.hpp"

#include <gtest/gtest.h>

namespace Quon::Plenthor::Web::Business {
namespace {

using DataAccess::Utility::DbHelperSQL;

TEST(AttachDatabaseTest, TheSystemDatabaseWorksAfterTheInstallationWithoutARestart) {
  Testing::TempDir dir;
  RuntimeOptions options;
  options.AwaitsDatabase = true;
  auto runtime = Testing::InstallRuntime(std::move(options));
  runtime->MountRoutes();
  EXPECT_FALSE(runtime->HasDatabase());
  EXPECT_TRUE(runtime->Router().IsMapped("/go.aspx"));  // mounted for the database to come
  EXPECT_ANY_THROW(DbHelperSQL::GetSingle("SELECT 1"));

  const auto file = dir.Path() / "quon.json";
  Platform::Config::Configuration::Create(file, {{"ConnectionString", "sqlite:quon.db"}, {"DataFolder", "."}});
  Platform::Config::Configuration::Install(std::make_shared<Platform::Config::Configuration>(file));
  DataAccess::Utility::PubConstant::Reset();
  runtime->AttachDatabase(DataAccess::Utility::PubConstant::ConnectionString());

  EXPECT_TRUE(runtime->HasDatabase());
  EXPECT_EQ(runtime->Database().connectionString(), "sqlite:" + (dir.Path() / "quon.db").string());
  EXPECT_EQ(DbHelperSQL::GetSingle("SELECT 41 + 1")->AsInteger(), 42);
  EXPECT_THROW(runtime->AttachDatabase("sqlite:/other.db"), std::logic_error);  // once
  EXPECT_EQ(runtime->Database().connectionString(), "sqlite:" + (dir.Path() / "quon.db").string());
}

}  // namespace
}  // namespace Quon::Plenthor::Web::Business
