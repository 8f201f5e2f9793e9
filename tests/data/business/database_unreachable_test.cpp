// The process's connection string names a database that cannot be reached;
// the outcome is process-wide, so these cases run in an executable of their own.
#include "quon/data/business/tables.hpp"

#include "quon/data/business/error_reporter.hpp"
#include "quon/testing/temp_dir.hpp"
#include "quon/testing/test_runtime.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace Quon::Plenthor::DataAccess::Business {
namespace {

TEST(DatabaseUnreachableTest, GetModelFailsAndGetModelByCacheGivesNothing) {
  const Testing::TempDir folder;
  for (const std::string& connection :
       {"sqlite:" + (folder.Path() / "missing" / "folder" / "quon.db").string(),
        std::string("postgresql://quon@127.0.0.1:1/quon?connect_timeout=2")}) {
    const auto runtime = Testing::InstallRuntime(
        folder.Write("quon.json", nlohmann::json{{"ConnectionString", connection}, {"ModelCacheMinutes", 5}}.dump()));
    const Site bll;
    EXPECT_ANY_THROW(bll.GetModel(1)) << connection;
    EXPECT_EQ(bll.GetModelByCache(1), nullptr) << connection;
  }
}

// The failed read was answered "absent" without a trace in the log.
TEST(DatabaseUnreachableTest, GetModelByCacheReportsTheFailedRead) {
  const Testing::TempDir folder;
  const auto runtime = Testing::InstallRuntime(folder.Write(
      "quon.json",
      nlohmann::json{{"ConnectionString", "sqlite:" + (folder.Path() / "missing" / "quon.db").string()}}.dump()));
  std::vector<std::string> lines;
  SetErrorReporter([&](std::string_view line) { lines.emplace_back(line); });
  EXPECT_EQ(Site().GetModelByCache(7), nullptr);
  SetErrorReporter(nullptr);

  ASSERT_EQ(lines.size(), 1u);
  const std::string prefix = "GetModelByCache " + Site::CachePrefix() + "7: the read failed, answered as absent: ";
  EXPECT_TRUE(lines[0].starts_with(prefix)) << lines[0];
  EXPECT_GT(lines[0].size(), prefix.size()) << lines[0];  // the database's own message follows
}

}  // namespace
}  // namespace Quon::Plenthor::DataAccess::Business
