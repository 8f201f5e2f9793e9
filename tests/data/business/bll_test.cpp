#include "quon/data/business/tables.hpp"

#include "quon/data/business/sys_manage.hpp"
#include "quon/platform/cache/object_cache.hpp"
#include "quon/testing/data_access_database.hpp"
#include "quon/testing/sample_records.hpp"

#include <gtest/gtest.h>

namespace Quon::Plenthor::DataAccess::Business {
namespace {

using Platform::Cache::ObjectCache;
using Testing::FieldTexts;
using Testing::SampleRecord;
using Utility::DbHelperSQL;

// The runtime's configuration sets a cache lifetime of 5 minutes; its web
// cache starts empty and runs on a clock the test moves.
class BllTest : public Testing::DataAccessTest {
 protected:
  nlohmann::json ExtraSettings() const override { return {{"ModelCacheMinutes", 5}}; }
  void SetUp() override {
    DataAccessTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Runtime().WebCache().SetClock([this] { return now_; });
  }
  void Advance(std::chrono::seconds by) { now_ += by; }

 private:
  ObjectCache::TimePoint now_ = ObjectCache::TimePoint() + std::chrono::hours(1);
};

template <class Record>
void AddAndList() {
  SCOPED_TRACE(std::string(Model::Table<Record>::Name));
  const Bll<Record> bll;
  Record model = SampleRecord<Record>(1);
  if constexpr (requires { bll.Exists(1, 2); }) {
    model.UserId = 1;
    model.SiteId = 2;
    ASSERT_TRUE(bll.Add(model));
    EXPECT_NE(bll.GetModelByCache(1, 2), nullptr);
  } else {
    const int key = bll.Add(model);
    EXPECT_EQ(FieldTexts(*bll.GetModelByCache(key), false), FieldTexts(model, false));
  }
  const std::vector<Record> list = bll.GetModelList("");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(FieldTexts(list.front(), false), FieldTexts(model, false));
  EXPECT_EQ(bll.GetAllList().Tables.at(0).RowCount(), 1u);
}

template <class... Classes>
void AddAndListAll() {
  (AddAndList<typename Classes::RecordType>(), ...);
}

TEST_P(BllTest, EveryClassForwardsAndListsRecords) {
  AddAndListAll<Site, SiteSetting, DomainSetting, MultiSite, CacheServer, Proxy, StaticType, NonStaticUrl,
                NotUpdatePage, UrlEncodingRule, SiteUser, UserSite, DeleteRule, ReplaceRule, NodeRule, TranslateRule,
                RedirectRule, ContentExtractionRule, InternalSiteSearch, TitleOriginalRule, TitleExpression,
                TitlePrefix, TitleCategory, TitleOriginal, OriginalVocabulary, PageTitle, Article, ArticleCategory,
                ArticleContent, ArticleTemplate, Billboard, BillboardExtractionRule>();
}

TEST_P(BllTest, ModelListsKeepRowOrderAndAreNeverNothing) {
  const DeleteRule bll;
  EXPECT_TRUE(bll.GetModelList("").empty());
  for (int priority : {5, 1, 3}) {
    Model::DeleteRule rule;
    rule.Priority = priority;
    bll.Add(rule);
  }
  std::vector<int> priorities;
  for (const Model::DeleteRule& rule : bll.GetModelList("SiteId = 0 ORDER BY Priority")) priorities.push_back(*rule.Priority);
  EXPECT_EQ(priorities, (std::vector<int>{1, 3, 5}));
  EXPECT_TRUE(bll.GetModelList("RuleId > 100").empty());
  EXPECT_TRUE(bll.DataTableToList(DataTable()).empty());
  EXPECT_EQ(bll.GetAllList().Tables.at(0).RowCount(), bll.GetList("").Tables.at(0).RowCount());
  // Errors pass unchanged.
  EXPECT_THROW(bll.GetModelList("NoSuchColumn = 1"), std::runtime_error);
  EXPECT_THROW(bll.GetList(3, "", ""), Utility::DatabaseError);
}

TEST_P(BllTest, GetModelByCacheSharesOneRecordUntilItsLifetimeEnds) {
  const Site bll;
  Model::Site site;
  site.SiteName = "first";
  const int key = bll.Add(site);
  const std::shared_ptr<const Model::Site> first = bll.GetModelByCache(key);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(Runtime().WebCache().GetValue("Model:Site:" + std::to_string(key)).has_value());

  site.SiteId = key;
  site.SiteName = "changed";
  ASSERT_TRUE(bll.Update(site));
  Advance(std::chrono::seconds(299));
  EXPECT_EQ(bll.GetModelByCache(key), first);  // the same object, older than the row
  EXPECT_EQ(first->SiteName, "first");
  Advance(std::chrono::seconds(1));
  const std::shared_ptr<const Model::Site> renewed = bll.GetModelByCache(key);
  ASSERT_NE(renewed, nullptr);
  EXPECT_EQ(renewed->SiteName, "changed");
}

TEST_P(BllTest, GetModelByCacheNeverCachesAMiss) {
  const Billboard bll;
  EXPECT_EQ(bll.GetModelByCache(1), nullptr);
  EXPECT_EQ(Runtime().WebCache().Count(), 0u);
  ASSERT_EQ(bll.Add(Model::Billboard{}), 1);
  EXPECT_NE(bll.GetModelByCache(1), nullptr);
}

TEST_P(BllTest, WithoutLifetimeEveryCallReadsAgain) {
  WriteSettings(nlohmann::json::object());
  Runtime().WebCache().Clear();  // the minutes setting itself is not cached when missing
  const Proxy bll;
  const int key = bll.Add(Model::Proxy{});
  const auto first = bll.GetModelByCache(key);
  ASSERT_NE(first, nullptr);
  const auto second = bll.GetModelByCache(key);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
}

TEST_P(BllTest, UserSitePairsDoNotCollide) {
  const UserSite bll;
  for (auto [user, site] : {std::pair{1, 23}, std::pair{12, 3}}) {
    Model::UserSite link;
    link.UserId = user;
    link.SiteId = site;
    ASSERT_TRUE(bll.Add(link));
  }
  const auto a = bll.GetModelByCache(1, 23);
  const auto b = bll.GetModelByCache(12, 3);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->SiteId, 23);
  EXPECT_EQ(b->SiteId, 3);
  EXPECT_EQ(bll.GetModelByCache(1, 23), a);
  EXPECT_EQ(bll.GetModelByCache(1, 2), nullptr);
}

TEST_P(BllTest, TitleOriginalWordTableForwards) {
  const TitleOriginal bll;
  DataTable words = bll.GetDataTableSchema();
  DataRow row = words.NewRow();
  row.Set("SiteId", 1);
  row.Set("CategoryId", 2);
  row.Set("Vocabulary", "w");
  row.Set("IsDefault", 1);
  row.Set("CreatedOn", "2024-01-02 03:04:05");
  words.AddRow(std::move(row));
  bll.AddList(words);
  EXPECT_EQ(bll.GetModelList("").at(0).Vocabulary, "w");
  bll.DeleteModels("CategoryId = 2");
  EXPECT_EQ(bll.GetRecordCount(""), 0);
}

TEST_P(BllTest, SysManageDeletesLogsByBoundIdsAndTimes) {
  const Corvane::BLL::SysManage bll;
  for (const char* time : {"2024-01-01 00:00:00", "2024-01-02 00:00:00", "2024-01-03 00:00:00", "2024-01-04 00:00:00"}) {
    bll.AddLog(time, "info", "detail");
  }
  EXPECT_THROW(bll.DeleteLog("1, 2; DELETE FROM SysLog"), Utility::FormatError);
  EXPECT_EQ(bll.GetLogs("").Tables.at(0).RowCount(), 4u);
  bll.DeleteLog(" 1, ,2 ");
  EXPECT_EQ(bll.GetLogs("").Tables.at(0).RowCount(), 2u);
  EXPECT_THROW(bll.DeleteLog("2024-01-01", "x"), Utility::FormatError);
  bll.DeleteLog("2024-01-03 00:00:00", "2024-01-03 23:59:59");
  EXPECT_EQ(bll.GetLogs("").Tables.at(0).RowCount(), 1u);
  EXPECT_EQ(bll.GetLog("4")["Loginfo"].ToText(), "info");
  bll.DeleteLog("");
  EXPECT_EQ(bll.GetLogs("").Tables.at(0).RowCount(), 0u);
}

QUON_INSTANTIATE_BACKENDS(BllTest);

}  // namespace
}  // namespace Quon::Plenthor::DataAccess::Business
