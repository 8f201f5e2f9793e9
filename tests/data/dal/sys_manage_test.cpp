#include "quon/data/dal/sys_manage.hpp"

#include "quon/testing/data_access_database.hpp"

#include <gtest/gtest.h>

namespace Corvane::DAL {
namespace {

using Quon::Plenthor::DataAccess::Model::DateTime;
using Quon::Plenthor::DataAccess::Utility::DbHelperSQL;
using Quon::Plenthor::DataAccess::Utility::FormatError;

class SysManageTest : public Quon::Plenthor::Testing::DataAccessTest {};

TEST_P(SysManageTest, TreeNodes) {
  const SysManage dal;
  EXPECT_EQ(dal.GetMaxId(), 1);
  Model::SysNode node;
  node.Text = "'; DROP TABLE SysNode; --";
  node.ParentID = 0;
  node.OrderID = 2;
  node.PermissionID = 5;
  node.Url = "/a.aspx";
  EXPECT_EQ(dal.AddTreeNode(node), 1);
  EXPECT_EQ(node.NodeID, 1);
  Model::SysNode child = node;
  child.ParentID = 1;
  child.Text = "child";
  EXPECT_EQ(dal.AddTreeNode(child), 2);
  EXPECT_TRUE(dal.Exists(2));

  std::optional<Model::SysNode> read = dal.GetNode(1);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->Text, "'; DROP TABLE SysNode; --");
  EXPECT_EQ(read->Location, "");
  EXPECT_EQ(read->PermissionID, 5);

  node.Comment = "changed";
  dal.UpdateNode(node);
  EXPECT_EQ(dal.GetNode(1)->Comment, "changed");
  EXPECT_EQ(dal.GetTreeList("ParentID = 1").Tables.at(0).RowCount(), 1u);
  EXPECT_EQ(dal.GetTreeList(" ").Tables.at(0).RowCount(), 2u);

  dal.DelTreeNode(1);
  EXPECT_FALSE(dal.GetNode(1).has_value());
  EXPECT_TRUE(dal.Exists(2));  // children stay

  DbHelperSQL::ExecuteSql("INSERT INTO SysPermission (PermissionID, CatalogID) VALUES (5, 12)");
  EXPECT_EQ(dal.GetPermissionCatalogID(5), 12);
  EXPECT_EQ(dal.GetPermissionCatalogID(6), 0);
}

TEST_P(SysManageTest, OperationLog) {
  const SysManage dal;
  const std::string old = DateTime::Now().AddSeconds(-10 * 86400).ToString();
  const std::string recent = DateTime::Now().ToString();
  dal.AddLog(old, "old", "'; DELETE FROM SysLog; --");
  dal.AddLog(recent, "recent", "detail");
  dal.AddLog(recent, "third", "detail");
  EXPECT_THROW(dal.AddLog("yesterday", "x", "y"), FormatError);
  EXPECT_EQ(dal.GetLogs("").Tables.at(0).RowCount(), 3u);
  EXPECT_EQ(dal.GetLog("1")["Particular"].ToText(), "'; DELETE FROM SysLog; --");
  EXPECT_THROW(dal.GetLog("abc"), FormatError);
  EXPECT_THROW(dal.GetLog("1 OR 1=1"), FormatError);
  EXPECT_THROW(dal.GetLog("99"), std::out_of_range);

  dal.DelOverdueLog(5);
  EXPECT_EQ(dal.GetLogs("").Tables.at(0).RowCount(), 2u);
  dal.DeleteLog(3);
  EXPECT_EQ(dal.GetLogs("").Tables.at(0).RowCount(), 1u);
  dal.DeleteLog("  ");
  EXPECT_EQ(dal.GetLogs("").Tables.at(0).RowCount(), 0u);
}

QUON_INSTANTIATE_BACKENDS(SysManageTest);

}  // namespace
}  // namespace Corvane::DAL
