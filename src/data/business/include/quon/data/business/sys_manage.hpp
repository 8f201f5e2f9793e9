#pragma once

#include "quon/data/dal/sys_manage.hpp"

#include <optional>
#include <string_view>

namespace Corvane::BLL {

using Corvane::DAL::DataRow;
using Corvane::DAL::DataSet;
using Corvane::DAL::Parameters;

// The business twin of Corvane::DAL::SysManage: forwards (results and errors
// unchanged) and adds two DeleteLog forms whose values are bound.
class SysManage {
 public:
  const DAL::SysManage dal{};

  int AddTreeNode(Model::SysNode& model) const { return dal.AddTreeNode(model); }
  void UpdateNode(const Model::SysNode& model) const { dal.UpdateNode(model); }
  void DelTreeNode(int NodeID) const { dal.DelTreeNode(NodeID); }
  DataSet GetTreeList(std::string_view strWhere, Parameters cmdParms = {}) const {
    return dal.GetTreeList(strWhere, cmdParms);
  }
  std::optional<Model::SysNode> GetNode(int NodeID) const { return dal.GetNode(NodeID); }
  int GetPermissionCatalogID(int permissionID) const { return dal.GetPermissionCatalogID(permissionID); }
  void AddLog(std::string_view time, std::string_view loginfo, std::string_view Particular) const {
    dal.AddLog(time, loginfo, Particular);
  }
  void DelOverdueLog(int days) const { dal.DelOverdueLog(days); }
  DataSet GetLogs(std::string_view strWhere, Parameters cmdParms = {}) const { return dal.GetLogs(strWhere, cmdParms); }
  DataRow GetLog(std::string_view ID) const { return dal.GetLog(ID); }

  // Deletes the log rows whose ids the comma-separated list names (blanks
  // around ids and empty items ignored), every log row when the list is
  // blank. Each id is bound; throws Utility::FormatError, deleting nothing,
  // when an item is not an integer.
  void DeleteLog(std::string_view Idlist) const;
  // Deletes the log rows whose time lies between the two date-times (both
  // included), bound; throws Utility::FormatError, deleting nothing, when
  // either is not "YYYY-MM-DD HH:MM:SS".
  void DeleteLog(std::string_view timestart, std::string_view timeend) const;
};

}  // namespace Corvane::BLL
