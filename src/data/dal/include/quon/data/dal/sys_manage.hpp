#pragma once

#include "quon/data/model/records.hpp"
#include "quon/data/utility/db_helper_sql.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace Corvane::DAL {

using Quon::Plenthor::DataAccess::Utility::DataRow;
using Quon::Plenthor::DataAccess::Utility::DataSet;
using Quon::Plenthor::DataAccess::Utility::Parameters;

// The navigation tree (table SysNode), the operation log (SysLog) and the
// permission catalogue (SysPermission). Stateless; every value reaches its
// statement as a bound parameter; conditions are program text as for the
// per-table classes, with their values in `cmdParms`. Nothing is caught.
class SysManage {
 public:
  SysManage() = default;

  // The largest NodeID plus 1; 1 for an empty tree.
  int GetMaxId() const;
  bool Exists(int NodeID) const;

  // Sets model.NodeID to GetMaxId(), inserts the node and returns its NodeID.
  // The id is not reserved: two concurrent calls may pick the same one, and
  // the second insert then fails with the duplicate-key DatabaseError.
  int AddTreeNode(Model::SysNode& model) const;
  // Sets every other stored column of the node with model.NodeID.
  void UpdateNode(const Model::SysNode& model) const;
  // Deletes that node; its children stay.
  void DelTreeNode(int NodeID) const;
  // The nodes strWhere selects (all when blank), by ParentID, OrderID, NodeID.
  DataSet GetTreeList(std::string_view strWhere, Parameters cmdParms = {}) const;
  // The node, or nothing.
  std::optional<Model::SysNode> GetNode(int NodeID) const;
  // The catalogue id of the permission; 0 when it has none.
  int GetPermissionCatalogID(int permissionID) const;

  // Logs one operation. `time` is a date and time "YYYY-MM-DD HH:MM:SS";
  // throws Utility::FormatError for another text, writing nothing.
  void AddLog(std::string_view time, std::string_view loginfo, std::string_view Particular) const;
  void DeleteLog(int ID) const;
  // Deletes the log rows older than `days` days before now.
  void DelOverdueLog(int days) const;
  // Deletes the log rows strWhere selects, every log row when it is blank.
  void DeleteLog(std::string_view strWhere, Parameters cmdParms = {}) const;
  // The log rows strWhere selects (all when blank), newest first.
  DataSet GetLogs(std::string_view strWhere, Parameters cmdParms = {}) const;
  // The log row with the id `ID` (decimal text). Throws Utility::FormatError
  // when ID is not an integer and std::out_of_range when no row has it.
  DataRow GetLog(std::string_view ID) const;
};

}  // namespace Corvane::DAL
