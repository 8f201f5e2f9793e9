#pragma once

#include "quon/testing/sql_backend.hpp"
#include "quon/testing/temp_dir.hpp"
#include "quon/testing/test_runtime.hpp"

#include <nlohmann/json.hpp>

namespace Quon::Plenthor::Testing {

// A SqlBackendTest whose database holds every table of the schema and is
// the process's database: SetUp installs a runtime on a configuration file
// whose ConnectionString names it (plus ExtraSettings()), so the data access
// classes reach it through DbHelperSQL and cache in the runtime's own web
// cache. TearDown uninstalls the runtime.
class DataAccessTest : public SqlBackendTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Further configuration keys for the installed file.
  virtual nlohmann::json ExtraSettings() const { return nlohmann::json::object(); }

  // Rewrites the configuration file with `settings` added to the
  // connection string (the configuration reloads it).
  void WriteSettings(const nlohmann::json& settings);

  const TempDir& Folder() const { return folder_; }
  Web::Business::Runtime& Runtime() const { return *runtime_; }

 private:
  TempDir folder_;
  std::unique_ptr<Web::Business::Runtime> runtime_;
};

}  // namespace Quon::Plenthor::Testing
