#include "quon/testing/data_access_database.hpp"

#include "quon/data/model/ddl.hpp"
#include "quon/data/utility/pub_constant.hpp"
#include "quon/platform/config/configuration.hpp"

namespace Quon::Plenthor::Testing {

using Platform::Config::Configuration;

void DataAccessTest::SetUp() {
  SqlBackendTest::SetUp();
  if (IsSkipped() || HasFatalFailure()) return;
  Database().Run(DataAccess::Model::CreateTablesScript(GetParam()));
  nlohmann::json settings = ExtraSettings();
  settings["ConnectionString"] = Database().ConnectionString();
  Configuration::Install(std::make_shared<Configuration>(folder_.Write("quon.json", settings.dump())));
  DataAccess::Utility::PubConstant::Reset();
}

void DataAccessTest::WriteSettings(const nlohmann::json& settings) {
  nlohmann::json values = settings;
  values["ConnectionString"] = Database().ConnectionString();
  Configuration::Process()->Write(values);
}

void DataAccessTest::TearDown() {
  Configuration::Install(nullptr);
  DataAccess::Utility::PubConstant::Reset();
}

}  // namespace Quon::Plenthor::Testing
