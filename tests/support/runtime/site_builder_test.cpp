#include "quon/testing/site_builder.hpp"

#include "quon/testing/sql_backend.hpp"
#include "quon/web/runtime/database_installer.hpp"
#include "quon/web/runtime/site_data_script.hpp"

#include <gtest/gtest.h>

namespace Quon::Plenthor::Testing {
namespace {

using Web::Business::DatabaseInstaller;
using Web::Business::SiteDataScript;

class SiteBuilderTest : public SqlBackendTest {
 protected:
  void SetUp() override {
    SqlBackendTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(DatabaseInstaller::InstallIfEmpty(Database().ConnectionString(),
                                                  SiteDataScript::Load(SiteDataScript::PathOf(GetParam()))));
  }

  // The one row that `sql` selects, as texts ("NULL" for a NULL).
  std::vector<std::string> Row(const std::string& sql) const {
    const auto result = Database().Connect()->Execute(sql, {});
    EXPECT_EQ(result.Rows->Rows().size(), 1u) << sql;
    std::vector<std::string> texts;
    const auto& row = result.Rows->Rows().at(0);
    for (std::size_t i = 0; i < row.Count(); ++i) {
      const Platform::Sql::Value& value = row[i];
      texts.push_back(value.IsNull() ? "NULL"
                      : value.Kind() == Platform::Sql::ValueKind::Integer ? std::to_string(value.AsInteger())
                                                                          : value.AsText());
    }
    return texts;
  }
};

TEST_P(SiteBuilderTest, DefaultsAreAnOpenSiteOnPortEightyWithTheTableDefaultsInItsProfile) {
  const BuiltSite site = SiteBuilder(Database().ConnectionString()).Administrator().Add();
  EXPECT_EQ(site.SiteId, 1);
  EXPECT_EQ(site.SettingId, 1);
  ASSERT_EQ(site.UserIds.size(), 1u);
  EXPECT_EQ(Row("SELECT SiteProtoco, SiteChildDomain, SiteRootDomain, SitePort, TargetSiteProtoco, "
                "TargetSiteChildDomain, TargetSiteRootDomain, TargetSitePort, SiteStatus, SiteName, CNZZCredentials "
                "FROM Site"),
            (std::vector<std::string>{"http", "www", "mirror.test", "80", "http", "www", "target.test", "80", "1",
                                      "NULL", "NULL"}));
  EXPECT_EQ(Row("SELECT SiteId, Name, IsActive, Charset, WorkMode, StaticExtension, CollectImage, "
                "EnableStatisticalCode, CacheExpireTime, HeadCode, CookieString FROM SiteSetting"),
            (std::vector<std::string>{"1", "Default", "1", "utf-8", "1", "html", "1", "1", "NULL", "NULL", "NULL"}));
  // md5 -s admin
  EXPECT_EQ(Row("SELECT UserName, Password, UserType, IsActive FROM SiteUser"),
            (std::vector<std::string>{"admin", "21232f297a57a5a743894a0e4a801fc3", "0", "1"}));
}

TEST_P(SiteBuilderTest, SettersReachTheirColumnsAsBoundValues) {
  SiteBuilder(Database().ConnectionString()).Add();
  const BuiltSite site = SiteBuilder(Database().ConnectionString())
                             .Administrator("retired", "x", false)
                             .Name("O'Brien's")
                             .Protocol("https")
                             .Port(8443)
                             .ChildDomain("bbs")
                             .RootDomain("Mirror.Test")
                             .TargetProtocol("http")
                             .TargetPort(8080)
                             .TargetChildDomain("forum")
                             .TargetRootDomain("target.example")
                             .Status(false)
                             .CnzzCredentials("4242|secret")
                             .Charset("gbk")
                             .WorkMode(2)
                             .CacheExpireTime(60)
                             .HeadCode("<meta name='h' content=\"x\">")
                             .EnableStatisticalCode(false)
                             .SynchronizeIECookie(true)
                             .CookieString("a=1; b=2")
                             .EnableErrorLog(true)
                             .Add();
  EXPECT_EQ(site.SiteId, 2);
  EXPECT_EQ(site.SettingId, 2);
  const std::string id = std::to_string(site.SiteId);
  EXPECT_EQ(Row("SELECT SiteName, SiteProtoco, SitePort, SiteChildDomain, SiteRootDomain, TargetSiteProtoco, "
                "TargetSitePort, TargetSiteChildDomain, TargetSiteRootDomain, SiteStatus, CNZZCredentials FROM Site "
                "WHERE SiteId = " + id),
            (std::vector<std::string>{"O'Brien's", "https", "8443", "bbs", "Mirror.Test", "http", "8080", "forum",
                                      "target.example", "0", "4242|secret"}));
  EXPECT_EQ(Row("SELECT Charset, WorkMode, CacheExpireTime, HeadCode, EnableStatisticalCode, SynchronizeIECookie, "
                "CookieString, EnableErrorLog, StaticExtension FROM SiteSetting WHERE SiteId = " + id),
            (std::vector<std::string>{"gbk", "2", "60", "<meta name='h' content=\"x\">", "0", "1", "a=1; b=2", "1",
                                      "html"}));
  EXPECT_EQ(Row("SELECT IsActive FROM SiteUser WHERE UserName = 'retired'"), std::vector<std::string>{"0"});
}

QUON_INSTANTIATE_BACKENDS(SiteBuilderTest);

TEST(SiteBuilderSqliteTest, AnExplicitIdIsKept) {
  const auto database = TestDatabase::Sqlite();
  ASSERT_TRUE(DatabaseInstaller::InstallIfEmpty(
      database->ConnectionString(), SiteDataScript::Load(SiteDataScript::PathOf(Platform::Sql::Dialect::Sqlite))));
  const BuiltSite site = SiteBuilder(database->ConnectionString()).Id(4711).Add();
  EXPECT_EQ(site.SiteId, 4711);
  const auto rows = database->Connect()->Execute("SELECT SiteId FROM SiteSetting", {}).Rows->Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0].AsInteger(), 4711);
}

}  // namespace
}  // namespace Quon::Plenthor::Testing
