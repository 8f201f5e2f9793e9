#include "quon/data/model/records.hpp"

#include "quon/data/model/field_text.hpp"
#include "quon/data/model/table.hpp"

#include <gtest/gtest.h>

namespace Quon::Plenthor::DataAccess::Model {
namespace {

TEST(RecordsTest, ListedDefaults) {
  const DateTime before = DateTime::Now();
  const TranslateRule translate;
  const Billboard billboard;
  const InternalSiteSearch search;
  const SiteSetting setting;
  const DateTime after = DateTime::Now();
  EXPECT_FALSE(translate.IsEnable);  // TranslateRule has no default but CreatedOn
  EXPECT_EQ(billboard.SiteId, 1);
  EXPECT_EQ(billboard.DataType, 1);
  EXPECT_EQ(search.Priority, 10);
  EXPECT_EQ(setting.WorkMode, 1);
  EXPECT_TRUE(setting.CollectImage);
  EXPECT_TRUE(setting.EnableStatisticalCode);
  EXPECT_EQ(setting.StaticExtension, "html");
  EXPECT_EQ(setting.InternalSearchTemplate, "default.html");
  EXPECT_EQ(DomainSetting().Charset, "utf-8");
  EXPECT_EQ(DeleteRule().Priority, std::optional<std::int32_t>(1));
  EXPECT_TRUE(ReplaceRule().CaseSensitive);
  EXPECT_TRUE(Site().SiteStatus);
  EXPECT_EQ(SiteUser().UserType, 0);
  for (const DateTime& created : {translate.CreatedOn, billboard.CreatedOn, search.CreatedOn, setting.CreatedOn}) {
    EXPECT_LE(before, created);
    EXPECT_LE(created, after);
  }
  EXPECT_FALSE(setting.UpdatedOn);
}

// Every field of every record starts with its default: the one schema.def
// gives, else 0, false, the empty date or absent.
template <class Record>
void ExpectStartValues() {
  const DateTime before = DateTime::Now();
  const Record record;
  const DateTime after = DateTime::Now();
  Table<Record>::ForEachColumn([&](const ColumnInfo& column, auto member) {
    const auto& value = record.*member;
    using Field = std::remove_cvref_t<decltype(value)>;
    const std::string where = std::string(Table<Record>::Name) + "." + std::string(column.Name);
    switch (column.Default.Kind) {
      case DefaultKind::None:
        EXPECT_EQ(value, Field{}) << where;
        break;
      case DefaultKind::Number:
        if constexpr (std::is_same_v<Field, bool>) {
          EXPECT_EQ(value, column.Default.Number == 1) << where;
        } else if constexpr (std::is_integral_v<Field>) {
          EXPECT_EQ(value, column.Default.Number) << where;
        } else if constexpr (std::is_same_v<Field, std::optional<std::int32_t>>) {
          EXPECT_EQ(value, column.Default.Number) << where;
        } else {
          ADD_FAILURE() << where;
        }
        break;
      case DefaultKind::Text:
        if constexpr (std::is_same_v<Field, std::optional<std::string>>) {
          EXPECT_EQ(value, std::string(column.Default.Text)) << where;
        } else {
          ADD_FAILURE() << where;
        }
        break;
      case DefaultKind::Now:
        if constexpr (std::is_same_v<Field, DateTime>) {
          EXPECT_LE(before, value) << where;
          EXPECT_LE(value, after) << where;
        } else {
          ADD_FAILURE() << where;
        }
        break;
    }
  });
}

TEST(RecordsTest, EveryFieldStartsAtItsDefault) {
  ForEachTable([](auto tag) { ExpectStartValues<typename decltype(tag)::type>(); });
  EXPECT_EQ(DateTime(), Site().UpdatedOn.value_or(DateTime()));
  EXPECT_TRUE(Article().Hits == std::nullopt);
  EXPECT_EQ(Corvane::Model::SysNode().KeshiPublic, std::nullopt);
}

TEST(RecordsTest, AbsentTextDiffersFromEmptyText) {
  Site site;
  EXPECT_FALSE(site.SiteName.has_value());
  site.SiteName = "";
  EXPECT_TRUE(site.SiteName.has_value());
}

TEST(ArticleFieldTest, FindsFieldsByExactName) {
  Article article;
  article.Id = 12;
  article.Title = "T\xe4\xb8\xad";
  article.OrderValue = 9000000000;
  article.HasThumbnails = true;
  article.CreatedOn = DateTime(2024, 2, 29, 13, 5, 9);
  article.Comments = 0;
  struct {
    std::string_view name;
    std::optional<std::string> value;
  } const cases[] = {
      {"Title", "T\xe4\xb8\xad"},
      {"title", std::nullopt},  // case matters
      {"Id", "12"},
      {"OrderValue", "9000000000"},
      {"HasThumbnails", "True"},
      {"IsEnable", "True"},
      {"CreatedOn", "2024-02-29 13:05:09"},
      {"Comments", "0"},
      {"Hits", std::nullopt},    // absent value
      {"Author", std::nullopt},  // absent text
      {"NoSuchField", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(GetFieldValue(article, c.name), c.value) << c.name;
  article.IsEnable = false;
  article.Author = "";
  EXPECT_EQ(GetFieldValue(article, "IsEnable"), "False");
  EXPECT_EQ(GetFieldValue(article, "Author"), "");
}

}  // namespace
}  // namespace Quon::Plenthor::DataAccess::Model
