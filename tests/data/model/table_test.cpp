#include "quon/data/model/table.hpp"

#include <gtest/gtest.h>

#include <string>

namespace Quon::Plenthor::DataAccess::Model {
namespace {

// "name type" as the parameter lists of the data access layer write it.
std::string Describe(const ColumnInfo& c) {
  std::string type;
  switch (c.Type) {
    case DbType::Int:
      type = "int";
      break;
    case DbType::BigInt:
      type = "bigint";
      break;
    case DbType::Bit:
      type = "bit";
      break;
    case DbType::DateTime:
      type = "datetime";
      break;
    case DbType::NVarChar:
      type = c.Size > 0 ? "nvarchar(" + std::to_string(c.Size) + ")" : "nvarchar";
      break;
    case DbType::NChar:
      type = "nchar(" + std::to_string(c.Size) + ")";
      break;
    case DbType::VarChar:
      type = "varchar(" + std::to_string(c.Size) + ")";
      break;
    case DbType::Text:
      type = "text";
      break;
    default:
      type = "?";
  }
  return std::string(c.Name) + " " + type;
}

// The regular tables: key, column count with the key, and the columns after
// the key in order, as the data access layer's contract lists them.
TEST(TableTest, ColumnsMatchTheDataAccessContract) {
  struct {
    std::string_view table, key;
    std::size_t count;
    std::string_view after;
  } const cases[] = {
      {"Site", "SiteId", 19,
       "SiteName nvarchar(120), SiteProtoco nvarchar(50), SitePort int, SiteChildDomain nvarchar(60), SiteRootDomain nvarchar(60), Keyword nvarchar(120), Description nvarchar(255), ICPNumber nvarchar(60), TargetSiteProtoco nvarchar(50), TargetSitePort int, TargetSiteChildDomain nvarchar(60), TargetSiteRootDomain nvarchar(60), Email nvarchar(120), QQ nvarchar(60), CNZZCredentials nvarchar(200), SiteStatus bit, CreatedOn datetime, UpdatedOn datetime"},
      {"SiteSetting", "SettingId", 26,
       "SiteId int, Name nvarchar(20), IsActive bit, HeadCode nvarchar, BodyCode nvarchar, CacheExpireTime int, Charset nvarchar(20), ForbiddenFileType nvarchar(255), CollectImage bit, FakeOriginalTitle bit, FakeOriginalContent bit, StaticExtension nvarchar(20), EnableBillboard bit, CustomInternalLinkKeyword nvarchar(255), InternalSearchTemplate nvarchar(50), SupportPandomain bit, UseProxy bit, SynchronizeIECookie bit, CookieString nvarchar(4000), EnableErrorLog bit, EnableStatisticalCode bit, ConvertToRedirectLink bit, WorkMode int, CreatedOn datetime, UpdatedOn datetime"},
      {"DomainSetting", "DomainId", 8,
       "SiteId int, DomainName nvarchar(200), Domain nvarchar(200), Charset nvarchar(20), IsEnable bit, CreatedOn datetime, UpdatedOn datetime"},
      {"MultiSite", "MultiSiteId", 7,
       "SiteId int, SiteName nvarchar(200), RootDomain nvarchar(200), IsEnable bit, CreatedOn datetime, UpdatedOn datetime"},
      {"CacheServer", "ServerId", 6,
       "SiteId int, ServerName nvarchar(300), IsEnable bit, CreatedOn datetime, UpdatedOn datetime"},
      {"Proxy", "ProxyId", 9,
       "SiteId int, Address nvarchar(2000), Domain nvarchar(400), UserName nvarchar(100), Password nvarchar(100), IsEnable bit, CreatedOn datetime, UpdatedOn datetime"},
      {"StaticType", "Id", 8,
       "SiteId int, Name nvarchar(60), TypeIdentity nvarchar(200), IdentityType int, IsEnable bit, CreatedOn datetime, UpdatedOn datetime"},
      {"NonStaticUrl", "UrlId", 7,
       "SiteId int, Name nvarchar(200), Url nvarchar(4000), IsEnable bit, CreatedOn datetime, UpdatedOn datetime"},
      {"NotUpdatePage", "Id", 5,
       "SiteId int, FilePath nvarchar(200), IsActive bit, CreatedOn datetime"},
      {"UrlEncodingRule", "RuleId", 10,
       "SiteId int, TagName nvarchar(40), AttributeName nvarchar(200), DefaultFileType nvarchar(20), Priority int, KeepOriginalFileType bit, IsEnable bit, CreatedOn datetime, UpdatedOn datetime"},
      {"SiteUser", "UserId", 12,
       "UserName nvarchar(50), Password nvarchar(128), Name nvarchar(20), Email nvarchar(120), MobilePhone nvarchar(20), UserType int, LastLoginIP nvarchar(60), LastLoginOn datetime, IsActive bit, CreatedOn datetime, UpdatedOn datetime"},
      {"DeleteRule", "RuleId", 17,
       "SiteId int, Name nvarchar(20), StartWord nvarchar(200), EndWord nvarchar(200), IncludeStartWord bit, IncludeEndWord bit, CaseSensitive bit, DeleteType int, RuleType int, Priority int, MatchUrl bit, Url nvarchar(1000), ExactMatch bit, IsEnable bit, CreatedOn datetime, UpdatedOn datetime"},
      {"ReplaceRule", "RuleId", 16,
       "SiteId int, Name nvarchar(20), OldValue nvarchar, NewValue nvarchar, CaseSensitive bit, IsRegex bit, RuleType int, Priority int, MatchUrl bit, Url nvarchar(1000), ExactMatch bit, IsDefault bit, IsEnable bit, CreatedOn datetime, UpdatedOn datetime"},
      {"NodeRule", "RuleId", 16,
       "SiteId int, Name nvarchar(100), Expression nvarchar(2000), AttributeName nvarchar(200), OperationValue nvarchar, OperationIndex int, OperationType int, MatchUrl bit, Url nvarchar(2000), ExactMatch bit, Priority int, IsEnable bit, IsDefault bit, CreatedOn datetime, UpdatedOn datetime"},
      {"TranslateRule", "RuleId", 15,
       "SiteId int, Name nvarchar(100), TranslateUrl nvarchar(4000), RawUrlExtractExpression nvarchar(4000), RedirectExpression nvarchar(4000), OperationExpression nvarchar(4000), MatchUrl bit, Url nvarchar(2000), ExactMatch bit, Priority int, IsEnable bit, IsDefault bit, CreatedOn datetime, UpdatedOn datetime"},
      {"RedirectRule", "Id", 10,
       "RuleName nvarchar(60), RuleExpression nvarchar(1000), RedirectUrl nvarchar(2000), Priority int, ExactMatch bit, IsRegex bit, IsEnable bit, CreatedOn datetime, UpdatedOn datetime"},
      {"ContentExtractionRule", "RuleId", 14,
       "SiteId int, Name nvarchar(20), Url nvarchar(1000), ContentExpression nvarchar(2000), ChildExpression nvarchar(2000), Encoding nvarchar(50), NoResultText nvarchar(60), ContentTemplate nvarchar(2000), ContentOutTemplate nvarchar(2000), IsConvertToLocalUrl bit, IsEnable bit, CreatedOn datetime, UpdatedOn datetime"},
      {"InternalSiteSearch", "Id", 16,
       "SiteId int, Name nvarchar(20), Url nvarchar(1000), ContentExpression nvarchar(2000), ChildExpression nvarchar(2000), Encoding nvarchar(50), NoResultText nvarchar(60), ContentTemplate nvarchar(2000), ContentOutTemplate nvarchar(2000), RelatedKeywordExpression nvarchar(2000), IsEnable bit, IsDefault bit, Priority int, CreatedOn datetime, UpdatedOn datetime"},
      {"TitleOriginalRule", "RuleId", 15,
       "SiteId int, Name nvarchar(60), RuleType int, Delimiter nvarchar(60), Count int, CategoryId int, MatchUrl bit, Url nvarchar(2000), ExactMatch bit, Priority int, IsEnable bit, IsDefault bit, CreatedOn datetime, UpdatedOn datetime"},
      {"TitleExpression", "ExpressionId", 5,
       "SiteId int, Value nvarchar(60), Priority int, IsEnable bit"},
      {"TitlePrefix", "TitleId", 5,
       "SiteId int, Value nvarchar(60), CreatedOn datetime, UpdatedOn datetime"},
      {"TitleCategory", "CategoryId", 6,
       "SiteId int, CategoryName nvarchar(100), IsDefault bit, CreatedOn datetime, UpdatedOn datetime"},
      {"TitleOriginal", "OriginalId", 7,
       "SiteId int, CategoryId int, Vocabulary nvarchar(1000), IsDefault bit, CreatedOn datetime, UpdatedOn datetime"},
      {"OriginalVocabulary", "VocabularyId", 7,
       "SiteId int, Vocabulary nvarchar(100), Synonyms nvarchar(100), CaseSensitive bit, CreatedOn datetime, UpdatedOn datetime"},
      {"PageTitle", "PageId", 8,
       "SiteId int, PageIdentity nvarchar(36), Title nvarchar(2000), OldTitle nvarchar(2000), TitleMainPart nvarchar(2000), CreatedOn datetime, UpdatedOn datetime"},
      {"Article", "Id", 22,
       "SiteId int, CategoryId int, CategoryName nvarchar(100), Model int, Author nvarchar(100), Source nvarchar(200), SourceUrl nvarchar(2000), Title nvarchar(1000), ShortTitle nvarchar(100), Tag nvarchar(200), Thumbnails nvarchar(2000), HasThumbnails bit, Hits int, OrderValue bigint, Comments int, Description nvarchar(1000), UserName nvarchar(100), UserId int, IsEnable bit, CreatedOn datetime, UpdatedOn datetime"},
      {"ArticleCategory", "Id", 7,
       "SiteId int, Name nvarchar(100), IsEnable bit, ParentId int, CreatedOn datetime, UpdatedOn datetime"},
      {"ArticleContent", "Id", 9,
       "ArticleId int, SubTitle nvarchar(1000), Page int, OrderValue int, ContentValue text, UserId int, CreatedOn datetime, UpdatedOn datetime"},
      {"ArticleTemplate", "Id", 8,
       "SiteId int, Name nvarchar(100), TemplateType int, Template text, IsEnable bit, CreatedOn datetime, UpdatedOn datetime"},
      {"Billboard", "BillboardId", 8,
       "SiteId int, Name nvarchar(60), Url nvarchar(1000), DataType int, IsEnable bit, CreatedOn datetime, UpdatedOn datetime"},
  };
  for (const auto& c : cases) {
    const TableInfo* table = FindTable(c.table);
    ASSERT_NE(table, nullptr) << c.table;
    ASSERT_EQ(table->Columns.size(), c.count) << c.table;
    EXPECT_EQ(table->Columns[0].Name, c.key) << c.table;
    EXPECT_EQ(table->Columns[0].Presence, Presence::Identity) << c.table;
    std::string after;
    for (std::size_t i = 1; i < table->Columns.size(); ++i) {
      EXPECT_FALSE(table->Columns[i].IsKey()) << c.table;
      after += (i > 1 ? ", " : "") + Describe(table->Columns[i]);
    }
    EXPECT_EQ(after, c.after) << c.table;
  }
}

TEST(TableTest, DeviatingTablesAndTheirKeys) {
  struct {
    std::string_view table;
    std::string_view columns;
    std::string_view keys;
  } const cases[] = {
      {"UserSite", "UserId int, SiteId int, CreatedOn datetime", "UserId SiteId"},
      {"BillboardExtractionRule",
       "RuleId int, BillboardId int, RuleName nvarchar(60), ExtractionRule nvarchar(255), KeywordCount int, "
       "IsEnable bit, CreatedOn datetime, UpdatedOn datetime",
       "RuleId"},
      {"SysNode",
       "NodeID int, Text varchar(100), ParentID int, Location varchar(50), OrderID int, Comment varchar(50), "
       "Url varchar(100), PermissionID int, ImageUrl varchar(100)",
       "NodeID"},
  };
  for (const auto& c : cases) {
    const TableInfo* table = FindTable(c.table);
    ASSERT_NE(table, nullptr) << c.table;
    std::string columns;
    std::string keys;
    for (const ColumnInfo& column : table->Columns) {
      columns += (columns.empty() ? "" : ", ") + Describe(column);
      if (column.IsKey()) keys += (keys.empty() ? "" : " ") + std::string(column.Name);
    }
    EXPECT_EQ(columns, c.columns) << c.table;
    EXPECT_EQ(keys, c.keys) << c.table;
  }
  EXPECT_EQ(FindTable("UserSite")->Columns[0].Presence, Presence::Key);  // no identity
  EXPECT_EQ(FindTable("SysNode")->Columns[0].Presence, Presence::Key);   // chosen by the program
}

TEST(TableTest, EveryTextIsNullableAndKeysSiteIdBitsAndCreatedOnAreNot) {
  std::size_t tables = 0;
  for (const TableInfo& table : AllTables()) {
    ++tables;
    for (const ColumnInfo& c : table.Columns) {
      const bool text = Platform::Sql::IsTextType(c.Type);
      EXPECT_EQ(c.Nullable(), text || c.Presence == Presence::Optional) << table.Name << "." << c.Name;
      if (text) {
        EXPECT_TRUE(c.Nullable()) << table.Name << "." << c.Name;
      }
      if (c.IsKey() || c.Name == "SiteId" || c.Type == DbType::Bit || c.Name == "CreatedOn") {
        EXPECT_FALSE(c.Nullable()) << table.Name << "." << c.Name;
      }
    }
  }
  EXPECT_EQ(tables, 35u);  // 32 tables, the node tree and its log and permission tables
}

TEST(TableTest, TraitsVisitFieldsInColumnOrderAndLeaveRecordOnlyFieldsOut) {
  std::string names;
  Table<Corvane::Model::SysNode>::ForEachColumn(
      [&](const ColumnInfo& column, auto) { names += std::string(column.Name) + " "; });
  EXPECT_EQ(names, "NodeID Text ParentID Location OrderID Comment Url PermissionID ImageUrl ");
  Corvane::Model::SysNode node;  // the record keeps its unstored fields
  node.ModuleID = 1;
  node.KeshiPublic = "x";
  Site site;
  int visited = 0;
  Table<Site>::ForEachColumn([&](const ColumnInfo& column, auto member) {
    if (column.Name == "SitePort") {
      if constexpr (std::is_same_v<decltype(site.*member), std::int32_t&>) site.*member = 8080;
    }
    ++visited;
  });
  EXPECT_EQ(visited, 19);
  EXPECT_EQ(site.SitePort, 8080);
}

}  // namespace
}  // namespace Quon::Plenthor::DataAccess::Model
