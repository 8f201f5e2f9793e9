/*
 * Exercises the table classes against a database, with the suite instantiated for the available
 * backends. Walk takes one record through its whole life, from Add to Delete, and WalkAll repeats
 * it for the listed classes; Walk uses column metadata to fill in and copy keys, so it needs no
 * code per table. The other tests pin down single rules, such as text widths, NULL handling,
 * strict parsing, paging and bulk adds. Several count whole tables or expect keys from 1, so they
 * must start on empty tables.
 */
#include "quon/data/dal/tables.hpp"

#include "quon/testing/data_access_database.hpp"
#include "quon/testing/sample_records.hpp"

#include <gtest/gtest.h>

#include <numeric>

namespace Quon::Plenthor::DataAccess::DAL {
namespace {

using Platform::Sql::DbType;
using Platform::Sql::Parameter;
using Platform::Sql::ParameterDirection;
using Platform::Sql::Value;
using Testing::FieldTexts;
using Testing::SampleRecord;
using Utility::DatabaseError;
using Utility::DbHelperSQL;
using Utility::FormatError;

Parameter IntInput(std::string name, int value) {
  return Parameter{std::move(name), DbType::Int, 4, ParameterDirection::Input, Value(value)};
}

// Takes rows from the first table in their returned order, so a comparison checks the sorting as
// well as the content.
std::vector<int> Column(const DataSet& set, std::string_view name) {
  std::vector<int> values;
  for (const DataRow& row : set.Tables.at(0).Rows()) values.push_back(static_cast<int>(row[name].AsInteger()));
  return values;
}

// Inclusive at both ends; to below from gives an empty list because the size is clamped at 0.
std::vector<int> Range(int from, int to) {
  std::vector<int> values(static_cast<std::size_t>(std::max(0, to - from + 1)));
  std::iota(values.begin(), values.end(), from);
  return values;
}

class DalTest : public Testing::DataAccessTest {};

// Add, read back, update, list, count, page, exists and delete on one table.
template <class Record>
void Walk() {
  // Failures in here would otherwise carry the same line for any table; the trace adds its name.
  SCOPED_TRACE(std::string(Model::Table<Record>::Name));
  const Dal<Record> dal;
  const std::string keyName = dal.Statements().FirstKey;
  Record model = SampleRecord<Record>(1);
  int key = 0;
  // True for a record keyed on the user and site pair, whose class has a two-argument Exists.
  // There Add returns only success, since the caller supplies the key; elsewhere it returns the
  // generated key.
  if constexpr (requires { model.UserId; model.SiteId; dal.Exists(1, 2); }) {
    model.UserId = 41;
    model.SiteId = 42;
    ASSERT_TRUE(dal.Add(model));
    key = 41;
  } else {
    key = dal.Add(model);
    ASSERT_GT(key, 0);
    // The database chose the key, so it is written into the model before comparing. The type test
    // drops the assignment where the member is not a 32-bit integer and the line might not
    // compile.
    Model::Table<Record>::ForEachColumn([&](const Model::ColumnInfo& column, auto member) {
      if constexpr (std::is_same_v<std::remove_cvref_t<decltype(model.*member)>, std::int32_t>) {
        if (column.IsKey()) model.*member = key;
      }
    });
  }
  auto get = [&] {
    if constexpr (requires { dal.GetModel(1, 2); }) return dal.GetModel(41, 42);
    else return dal.GetModel(key);
  };
  std::optional<Record> stored = get();
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(FieldTexts(*stored), FieldTexts(model));

  // A second sample supplies new values; copying the keys makes Update hit the stored row.
  Record changed = SampleRecord<Record>(2);
  Model::Table<Record>::ForEachColumn([&](const Model::ColumnInfo& column, auto member) {
    if (column.IsKey()) changed.*member = model.*member;
  });
  EXPECT_TRUE(dal.Update(changed));
  stored = get();
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(FieldTexts(*stored), FieldTexts(changed));

  ParameterArray parameters{IntInput("@Key", key)};
  const std::string condition = keyName + " = @Key";
  EXPECT_EQ(dal.GetList(condition, parameters).Tables.at(0).RowCount(), 1u);
  EXPECT_EQ(dal.GetList(5, condition, keyName, parameters).Tables.at(0).RowCount(), 1u);
  EXPECT_EQ(dal.GetRecordCount(condition, parameters), 1);
  // 1, 1 is a range of row numbers, first to last inclusive, not a page number and size.
  EXPECT_EQ(dal.GetListByPage(condition, "", 1, 1, parameters).Tables.at(0).RowCount(), 1u);
  // Counts the whole table, so Walk needs it empty at the start; it deletes its row at the end.
  EXPECT_EQ(dal.GetRecordCount(""), 1);

  if constexpr (requires { dal.Exists(1, 2); }) {
    EXPECT_TRUE(dal.Exists(41, 42));
    EXPECT_FALSE(dal.Exists(41, 43));
    EXPECT_TRUE(dal.Delete(41, 42));
    EXPECT_FALSE(dal.GetModel(41, 42).has_value());
    EXPECT_FALSE(dal.Exists(41, 42));
    EXPECT_FALSE(dal.Delete(41, 42));
  } else {
    EXPECT_TRUE(dal.Exists(key));
    EXPECT_TRUE(dal.Delete(key));
    EXPECT_FALSE(dal.GetModel(key).has_value());
    EXPECT_FALSE(dal.Exists(key));
    EXPECT_FALSE(dal.Delete(key));
  }
  EXPECT_FALSE(dal.Update(changed));
  EXPECT_EQ(dal.GetRecordCount(""), 0);
}

// The fold calls Walk for one class after another, left to right. An ASSERT that fails leaves only
// the current Walk, so later classes still run.
template <class... Classes>
void WalkAll() {
  (Walk<typename Classes::RecordType>(), ...);
}

TEST_P(DalTest, EveryClassAddsReadsUpdatesListsAndDeletes) {
  WalkAll<Site, SiteSetting, DomainSetting, MultiSite, CacheServer, Proxy, StaticType, NonStaticUrl, NotUpdatePage,
          UrlEncodingRule, SiteUser, UserSite, DeleteRule, ReplaceRule, NodeRule, TranslateRule, RedirectRule,
          ContentExtractionRule, InternalSiteSearch, TitleOriginalRule, TitleExpression, TitlePrefix, TitleCategory,
          TitleOriginal, OriginalVocabulary, PageTitle, Article, ArticleCategory, ArticleContent, ArticleTemplate,
          Billboard, BillboardExtractionRule>();
}

TEST_P(DalTest, BoundValuesAreStoredAsData) {
  const DeleteRule dal;
  Model::DeleteRule model;
  model.StartWord = "'; DROP TABLE DeleteRule; --";
  const int key = dal.Add(model);
  ParameterArray parameters{Parameter{"@Word", DbType::NVarChar, 200, ParameterDirection::Input,
                                      Value("'; DROP TABLE DeleteRule; --")}};
  EXPECT_EQ(dal.GetRecordCount("StartWord = @Word", parameters), 1);
  EXPECT_EQ(dal.GetModel(key)->StartWord, "'; DROP TABLE DeleteRule; --");
}

TEST_P(DalTest, TextsAreCutToTheirDeclaredWidth) {
  std::string name;
  for (int i = 0; i < 25; ++i) name += "\xe5\xad\x97";  // 字
  Model::DeleteRule model;
  model.Name = name;
  const DeleteRule dal;
  // The column takes 20 characters; each 字 is 3 bytes in UTF-8, so 75 bytes are cut to 60 and no
  // character is split.
  EXPECT_EQ(dal.GetModel(dal.Add(model))->Name, name.substr(0, 20 * 3));
}

TEST_P(DalTest, NullsKeepTheDefaultsAndFractionsOfSecondsAreDropped) {
  const DeleteRule dal;
  const int key = dal.Add(Model::DeleteRule{});
  // Plain SQL goes round the model to put NULLs and a fraction of a second into the row.
  DbHelperSQL::ExecuteSql("UPDATE DeleteRule SET Priority = NULL, Name = NULL, UpdatedOn = '2024-01-02 03:04:09.567'");
  const Model::DeleteRule stored = *dal.GetModel(key);
  EXPECT_EQ(stored.Priority, 1);
  EXPECT_EQ(stored.Name, "");
  // .567 is cut off; rounding would give second 10.
  EXPECT_EQ(stored.UpdatedOn, Model::DateTime(2024, 1, 2, 3, 4, 9));

  // A row of NULLs (as an outer join gives): texts "", everything else default.
  DataTable table;
  for (const Model::ColumnInfo& column : Model::Table<Model::Site>::Columns) table.AddColumn(std::string(column.Name));
  table.AddRow(table.NewRow());
  const Model::Site site = Site().DataRowToModel(table.Rows().front());
  EXPECT_TRUE(site.SiteStatus);
  EXPECT_EQ(site.SiteName, "");
  EXPECT_EQ(site.SitePort, 0);
  EXPECT_EQ(site.UpdatedOn, std::nullopt);
}

TEST_P(DalTest, DataRowToModelReadsBitsStrictNumbersAndNeedsEveryColumn) {
  DataTable table;
  for (const Model::ColumnInfo& column : Model::Table<Model::TitleExpression>::Columns) {
    table.AddColumn(std::string(column.Name));
  }
  // Priority accepts a sign and reads an empty text as the default 1, but trailing letters,
  // fractions and numbers too large for an int raise FormatError, marked here by nullopt. The flag
  // is lenient: 1 and "true" in different cases are true, while 0 and "yes" are false without an
  // error.
  struct {
    Value priority, isEnable;
    std::optional<int> expectedPriority;
    bool expectedEnable;
  } const cases[] = {
      {Value("7"), Value("1"), 7, true},      {Value("-3"), Value("TRUE"), -3, true},
      {Value("+4"), Value("True"), 4, true},  {Value(5), Value(0), 5, false},
      {Value(""), Value("yes"), 1, false},    {Value("12abc"), Value("1"), std::nullopt, true},
      {Value("1.5"), Value("1"), std::nullopt, true}, {Value("99999999999"), Value("1"), std::nullopt, true},
  };
  const TitleExpression dal;
  for (const auto& c : cases) {
    DataTable one;
    for (const Platform::Sql::DataColumn& column : table.Columns()) one.AddColumn(column.ColumnName);
    one.AddRow({Value(1), Value(2), Value("v"), c.priority, c.isEnable});
    if (!c.expectedPriority) {
      EXPECT_THROW(dal.DataRowToModel(one.Rows().front()), FormatError) << c.priority.ToText();
      continue;
    }
    const Model::TitleExpression record = dal.DataRowToModel(one.Rows().front());
    EXPECT_EQ(record.Priority, c.expectedPriority) << c.priority.ToText();
    EXPECT_EQ(record.IsEnable, c.expectedEnable) << c.isEnable.ToText();
  }
  DataTable dates;
  for (const Model::ColumnInfo& column : Model::Table<Model::TitlePrefix>::Columns) dates.AddColumn(std::string(column.Name));
  dates.AddRow({Value(1), Value(2), Value("v"), Value("2024-13-01 00:00:00"), Value()});
  EXPECT_THROW(TitlePrefix().DataRowToModel(dates.Rows().front()), FormatError);

  DataTable missing;
  missing.AddColumn("ExpressionId");
  missing.AddRow({Value(1)});
  // A missing column is an error, unlike a NULL in a column that exists.
  EXPECT_THROW(dal.DataRowToModel(missing.Rows().front()), std::out_of_range);
}

TEST_P(DalTest, KeysComeFromTheDatabaseAndAreNotReused) {
  const Billboard dal;
  Model::Billboard model;
  model.BillboardId = 999;
  const int first = dal.Add(model);
  const int second = dal.Add(model);
  EXPECT_NE(first, second);
  EXPECT_NE(second, 999);
  ASSERT_TRUE(dal.Delete(second));
  EXPECT_GT(dal.Add(model), second);
  // GetMaxId is the largest key plus one. With keys 1 and 2, deleting 2 and adding again gives 3,
  // so it returns 4, which is second + 2.
  EXPECT_EQ(dal.GetMaxId(), second + 2);
}

TEST_P(DalTest, ListsPagesAndKeyLists) {
  const DeleteRule dal;
  for (int i = 1; i <= 25; ++i) {
    Model::DeleteRule model;
    // Priority runs against the key, so key 25 has priority 1 and sorting by one or the other
    // gives opposite orders.
    model.Priority = 26 - i;
    ASSERT_EQ(dal.Add(model), i);
  }
  EXPECT_EQ(dal.GetList("   ").Tables.at(0).RowCount(), 25u);
  EXPECT_EQ(dal.GetList("").Tables.at(0).RowCount(), 25u);
  EXPECT_EQ(dal.GetRecordCount("RuleId > 30"), 0);
  EXPECT_EQ(dal.GetList("RuleId > 30").Tables.at(0).RowCount(), 0u);
  // Without an order it is undefined which 10 rows come first, so a blank order is refused.
  EXPECT_THROW(dal.GetList(10, "", ""), DatabaseError);
  EXPECT_THROW(dal.GetList(10, "", "  "), DatabaseError);

  EXPECT_EQ(Column(dal.GetList(3, "", "Priority"), "RuleId"), (std::vector<int>{25, 24, 23}));
  // A limit of 0 means no limit.
  EXPECT_EQ(Column(dal.GetList(0, "RuleId < 4", "RuleId DESC"), "RuleId"), (std::vector<int>{3, 2, 1}));

  struct {
    // start and end are inclusive row numbers counted from 1. A start of 0 still begins at row 1,
    // a reversed range is empty, and 21 to 40 stops at the 25th row.
    int start, end;
    std::vector<int> keys;
  } const pages[] = {{0, 10, Range(1, 10)}, {11, 20, Range(11, 20)}, {5, 3, {}}, {21, 40, Range(21, 25)}};
  for (const auto& p : pages) {
    EXPECT_EQ(Column(dal.GetListByPage("", "", p.start, p.end), "RuleId"), p.keys) << p.start << "-" << p.end;
  }
  EXPECT_EQ(Column(dal.GetListByPage("", "Priority ASC", 1, 3), "RuleId"), (std::vector<int>{25, 24, 23}));
  ParameterArray parameters{IntInput("@Low", 20)};
  EXPECT_EQ(Column(dal.GetListByPage("RuleId > @Low", "RuleId DESC", 2, 3, parameters), "RuleId"),
            (std::vector<int>{24, 23}));

  EXPECT_TRUE(dal.DeleteList("3,5,8"));
  EXPECT_EQ(dal.GetRecordCount(""), 22);
  EXPECT_FALSE(dal.Exists(5));
  // False because the three rows are gone already; a blank list throws instead.
  EXPECT_FALSE(dal.DeleteList("3,5,8"));
  EXPECT_THROW(dal.DeleteList(""), DatabaseError);
  EXPECT_THROW(dal.DeleteList(" "), DatabaseError);
  // The list may also be a subquery. It matches keys 21 to 25, so 22 - 5 = 17 rows remain.
  EXPECT_TRUE(dal.DeleteList("SELECT RuleId FROM DeleteRule WHERE RuleId > @Low", parameters));
  EXPECT_EQ(dal.GetRecordCount(""), 17);
}

TEST_P(DalTest, UserSiteIsKeyedOnThePair) {
  const UserSite dal;
  Model::UserSite link;
  link.UserId = 3;
  link.SiteId = 7;
  EXPECT_TRUE(dal.Add(link));
  EXPECT_TRUE(dal.Exists(3, 7));
  EXPECT_FALSE(dal.Exists(3, 8));
  EXPECT_EQ(dal.GetModel(3, 7)->SiteId, 7);
  // The caller chooses the key here, so Add can meet an existing one: a repeated pair throws.
  EXPECT_THROW(dal.Add(link), DatabaseError);
  link.SiteId = 8;
  EXPECT_TRUE(dal.Add(link));
  // Works on the first key column alone: the largest UserId is 3, plus 1.
  EXPECT_EQ(dal.GetMaxId(), 4);
  EXPECT_EQ(Column(dal.GetListByPage("", "", 1, 5), "SiteId"), (std::vector<int>{7, 8}));
  EXPECT_TRUE(dal.Delete(3, 7));
  EXPECT_TRUE(dal.Exists(3, 8));
  EXPECT_EQ(dal.GetRecordCount(""), 1);
}

TEST_P(DalTest, BillboardExtractionRuleRunsBoundText) {
  const BillboardExtractionRule dal;
  Model::BillboardExtractionRule rule = SampleRecord<Model::BillboardExtractionRule>(1);
  rule.RuleId = dal.Add(rule);
  EXPECT_GT(rule.RuleId, 0);
  EXPECT_EQ(FieldTexts(*dal.GetModel(rule.RuleId)), FieldTexts(rule));
  rule.RuleId += 100;
  EXPECT_FALSE(dal.Update(rule));
  EXPECT_FALSE(dal.Exists(rule.RuleId));
}

TEST_P(DalTest, TitleOriginalWordTable) {
  const TitleOriginal dal;
  const DataTable schema = dal.GetDataTableSchema();
  std::vector<std::pair<std::string, DbType>> columns;
  for (const Platform::Sql::DataColumn& column : schema.Columns()) columns.emplace_back(column.ColumnName, column.DataType);
  EXPECT_EQ(columns, (std::vector<std::pair<std::string, DbType>>{{"OriginalId", DbType::Int},
                                                                   {"SiteId", DbType::Int},
                                                                   {"CategoryId", DbType::Int},
                                                                   {"Vocabulary", DbType::NVarChar},
                                                                   {"IsDefault", DbType::Bit},
                                                                   {"CreatedOn", DbType::DateTime},
                                                                   {"UpdatedOn", DbType::DateTime}}));
  EXPECT_EQ(schema.RowCount(), 0u);
  EXPECT_EQ(schema.TableName, "");

  dal.AddList(dal.GetDataTableSchema());  // no rows: nothing
  EXPECT_EQ(dal.GetRecordCount(""), 0);

  DataTable words = dal.GetDataTableSchema();
  EXPECT_EQ(schema.RowCount(), 0u);  // a new table every call
  for (int i = 0; i < 500; ++i) {
    DataRow row = words.NewRow();
    row.Set("SiteId", 2);
    row.Set("CategoryId", i % 3);
    row.Set("Vocabulary", "\xe8\xaf\x8d" + std::to_string(i));
    row.Set("IsDefault", 0);
    row.Set("CreatedOn", "2024-01-02 03:04:05");
    words.AddRow(std::move(row));
  }
  dal.AddList(words);
  EXPECT_EQ(dal.GetRecordCount(""), 500);
  EXPECT_EQ(dal.GetRecordCount("UpdatedOn IS NULL"), 500);

  DataTable tooLong = dal.GetDataTableSchema();
  for (int i = 0; i < 2; ++i) {
    DataRow row = tooLong.NewRow();
    row.Set("SiteId", 3);
    row.Set("CategoryId", 0);
    // The first row fits and the second, at 1001 characters, is too long. AddList does not cut
    // texts as DeleteRule's Add does; it throws and keeps neither row.
    row.Set("Vocabulary", std::string(i == 1 ? 1001 : 5, 'w'));
    row.Set("IsDefault", 0);
    row.Set("CreatedOn", "2024-01-02 03:04:05");
    tooLong.AddRow(std::move(row));
  }
  EXPECT_THROW(dal.AddList(tooLong), DatabaseError);
  EXPECT_EQ(dal.GetRecordCount("SiteId = 3"), 0);

  // An empty condition would match the whole table, so it is refused and the 500 rows stay.
  EXPECT_THROW(dal.DeleteModels(""), DatabaseError);
  EXPECT_EQ(dal.GetRecordCount(""), 500);
  dal.DeleteModels("CategoryId = 7");
  EXPECT_EQ(dal.GetRecordCount(""), 500);
  ParameterArray parameters{IntInput("@Category", 0)};
  dal.DeleteModels("CategoryId = @Category", parameters);
  // i % 3 is 0 for i = 0, 3, ..., 498, which is 167 rows; 500 - 167 = 333.
  EXPECT_EQ(dal.GetRecordCount(""), 333);
}

// TEST_P only defines the tests; without an instantiation of the suite none of them would run.
QUON_INSTANTIATE_BACKENDS(DalTest);

}  // namespace
}  // namespace Quon::Plenthor::DataAccess::DAL
