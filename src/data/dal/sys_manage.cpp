#include "quon/data/dal/sys_manage.hpp"

#include "quon/data/dal/dal_sql.hpp"
#include "quon/data/model/table.hpp"

#include <stdexcept>

namespace Corvane::DAL {
namespace {

namespace Dal = Quon::Plenthor::DataAccess::DAL;
namespace ModelNs = Quon::Plenthor::DataAccess::Model;
using Quon::Plenthor::DataAccess::Utility::DbHelperSQL;
using Quon::Plenthor::DataAccess::Utility::ParameterArray;
using Quon::Plenthor::Platform::Sql::DbType;
using Dal::DateTimeParameter;
using Dal::IntParameter;
using Quon::Plenthor::Platform::Sql::Parameter;
using Quon::Plenthor::Platform::Sql::ParameterDirection;
using Quon::Plenthor::Platform::Sql::Value;

using NodeTable = ModelNs::Table<Model::SysNode>;

const std::string kNodeColumns = "NodeID, Text, ParentID, Location, OrderID, Comment, Url, PermissionID, ImageUrl";
const std::string kLogColumns = "ID, LogTime, Loginfo, Particular";

ParameterArray NodeParameters(const Model::SysNode& model) {
  ParameterArray parameters;
  NodeTable::ForEachColumn([&](const ModelNs::ColumnInfo& column, auto member) {
    parameters.push_back(Dal::ColumnParameter(column, Dal::FieldValue(model.*member)));
  });
  return parameters;
}

}  // namespace

int SysManage::GetMaxId() const { return DbHelperSQL::GetMaxID("NodeID", "SysNode"); }

bool SysManage::Exists(int NodeID) const {
  ParameterArray parameters{IntParameter("@NodeID", NodeID)};
  return DbHelperSQL::Exists("SELECT COUNT(*) FROM SysNode WHERE NodeID = @NodeID", parameters);
}

int SysManage::AddTreeNode(Model::SysNode& model) const {
  model.NodeID = GetMaxId();
  ParameterArray parameters = NodeParameters(model);
  DbHelperSQL::ExecuteSql("INSERT INTO SysNode (" + kNodeColumns +
                              ") VALUES (@NodeID, @Text, @ParentID, @Location, @OrderID, @Comment, @Url, "
                              "@PermissionID, @ImageUrl)",
                          parameters);
  return model.NodeID;
}

void SysManage::UpdateNode(const Model::SysNode& model) const {
  ParameterArray parameters = NodeParameters(model);
  DbHelperSQL::ExecuteSql(
      "UPDATE SysNode SET Text = @Text, ParentID = @ParentID, Location = @Location, OrderID = @OrderID, "
      "Comment = @Comment, Url = @Url, PermissionID = @PermissionID, ImageUrl = @ImageUrl WHERE NodeID = @NodeID",
      parameters);
}

void SysManage::DelTreeNode(int NodeID) const {
  ParameterArray parameters{IntParameter("@NodeID", NodeID)};
  DbHelperSQL::ExecuteSql("DELETE FROM SysNode WHERE NodeID = @NodeID", parameters);
}

DataSet SysManage::GetTreeList(std::string_view strWhere, Parameters cmdParms) const {
  return DbHelperSQL::Query(
      "SELECT " + kNodeColumns + " FROM SysNode" + Dal::WhereClause(strWhere) + " ORDER BY ParentID, OrderID, NodeID",
      cmdParms);
}

std::optional<Model::SysNode> SysManage::GetNode(int NodeID) const {
  ParameterArray parameters{IntParameter("@NodeID", NodeID)};
  const DataSet set = DbHelperSQL::Query("SELECT " + kNodeColumns + " FROM SysNode WHERE NodeID = @NodeID", parameters);
  if (set.Tables.front().RowCount() == 0) return std::nullopt;
  const DataRow& row = set.Tables.front().Rows().front();
  Model::SysNode node;
  NodeTable::ForEachColumn([&](const ModelNs::ColumnInfo& column, auto member) {
    Dal::ReadColumn(row[column.Name], column.Name, node.*member);
  });
  return node;
}

int SysManage::GetPermissionCatalogID(int permissionID) const {
  ParameterArray parameters{IntParameter("@PermissionID", permissionID)};
  return Dal::ToInt(
      DbHelperSQL::GetSingle("SELECT CatalogID FROM SysPermission WHERE PermissionID = @PermissionID", parameters), 0);
}

void SysManage::AddLog(std::string_view time, std::string_view loginfo, std::string_view Particular) const {
  ParameterArray parameters{
      DateTimeParameter("@LogTime", time),
      Parameter{"@Loginfo", DbType::NVarChar, 4000, ParameterDirection::Input, Value(loginfo)},
      Parameter{"@Particular", DbType::NVarChar, 0, ParameterDirection::Input, Value(Particular)},
  };
  DbHelperSQL::ExecuteSql("INSERT INTO SysLog (LogTime, Loginfo, Particular) VALUES (@LogTime, @Loginfo, @Particular)",
                          parameters);
}

void SysManage::DeleteLog(int ID) const {
  ParameterArray parameters{IntParameter("@ID", ID)};
  DbHelperSQL::ExecuteSql("DELETE FROM SysLog WHERE ID = @ID", parameters);
}

void SysManage::DelOverdueLog(int days) const {
  // The cut-off is computed here and bound, never written into the text.
  ParameterArray parameters{
      DateTimeParameter("@CutOff", ModelNs::DateTime::Now().AddSeconds(-static_cast<std::int64_t>(days) * 86400))};
  DeleteLog("LogTime < @CutOff", parameters);
}

void SysManage::DeleteLog(std::string_view strWhere, Parameters cmdParms) const {
  DbHelperSQL::ExecuteSql("DELETE FROM SysLog" + Dal::WhereClause(strWhere), cmdParms);
}

DataSet SysManage::GetLogs(std::string_view strWhere, Parameters cmdParms) const {
  return DbHelperSQL::Query("SELECT " + kLogColumns + " FROM SysLog" + Dal::WhereClause(strWhere) + " ORDER BY ID DESC",
                            cmdParms);
}

DataRow SysManage::GetLog(std::string_view ID) const {
  ParameterArray parameters{IntParameter("@ID", Dal::ParseInt(ID, "the log id"))};
  const DataSet set = DbHelperSQL::Query("SELECT " + kLogColumns + " FROM SysLog WHERE ID = @ID", parameters);
  if (set.Tables.front().RowCount() == 0) throw std::out_of_range("no log row has the id " + std::string(ID));
  return set.Tables.front().Rows().front();
}

}  // namespace Corvane::DAL
