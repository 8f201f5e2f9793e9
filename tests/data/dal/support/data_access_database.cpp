#include "quon/testing/data_access_database.hpp"

#include "quon/data/model/ddl.hpp"
#include "quon/data/utility/pub_constant.hpp"

namespace Quon::Plenthor::Testing {

void DataAccessTest::SetUp() {
  SqlBackendTest::SetUp();
  if (IsSkipped() || HasFatalFailure()) return;
  Database().Run(DataAccess::Model::CreateTablesScript(GetParam()));
  nlohmann::json settings = ExtraSettings();
  settings["ConnectionString"] = Database().ConnectionString();
  runtime_ = InstallRuntime(folder_.Write("quon.json", settings.dump()));
}

void DataAccessTest::WriteSettings(const nlohmann::json& settings) {
  nlohmann::json values = settings;
  values["ConnectionString"] = Database().ConnectionString();
  runtime_->Configuration()->Write(values);
}

void DataAccessTest::TearDown() {
  runtime_.reset();
  DataAccess::Utility::PubConstant::Reset();
}

}  // namespace Quon::Plenthor::Testing
