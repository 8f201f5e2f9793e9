#include "quon/web/runtime/site_data_script.hpp"

#include "quon/testing/sql_backend.hpp"
#include "quon/testing/temp_dir.hpp"
#include "quon/web/runtime/database_installer.hpp"

#include <gtest/gtest.h>

namespace Quon::Plenthor::Web::Business {
namespace {

using Platform::Sql::Dialect;

std::string Join(const std::vector<std::string>& sections) {
  std::string text;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    if (i > 0) text += SiteDataScript::SectionSeparator;
    text += sections[i];
  }
  return text;
}

// Fills the composite placeholders {0}.. of `format` (no doubled braces in the tests' texts).
std::string Format(std::string format, const std::vector<std::string>& values) {
  for (std::size_t i = values.size(); i-- > 0;) {
    const std::string placeholder = "{" + std::to_string(i) + "}";
    for (std::size_t at; (at = format.find(placeholder)) != std::string::npos;) {
      format.replace(at, placeholder.size(), values[i]);
    }
  }
  return format;
}

TEST(SiteDataScriptTest, TablesSectionIsTheGeneratedSchema) {
  for (const auto& [dialect, folder] : {std::pair{Dialect::Sqlite, "sqlite"}, std::pair{Dialect::PostgreSql, "postgresql"}}) {
    const std::filesystem::path path = SiteDataScript::PathOf(dialect);
    EXPECT_EQ(path, std::filesystem::path(QUON_SOURCE_DIR) / "db" / folder / "install.sql");
    const SiteDataScript script = SiteDataScript::Load(path);
    EXPECT_EQ(script.SectionCount(), 5u) << folder;
    EXPECT_EQ(script.Section(1), Testing::ReadFile(std::filesystem::path(QUON_SOURCE_DIR) / "db" / folder / "tables.sql"))
        << "section 1 of db/" << folder << "/install.sql must equal db/" << folder
        << "/tables.sql: copy the regenerated tables into it";
    EXPECT_GT(script.TableStatements().size(), 30u);
    for (const std::string& text : {script.Section(0), script.Section(3), script.Section(4)}) {
      EXPECT_EQ(text.find(SiteDataScript::DataStatementSeparator), std::string::npos);
    }
  }
}

TEST(SiteDataScriptTest, CutsSectionsAndStatements) {
  const SiteDataScript script(Join({"zero", "", "-- comment only\n" + std::string(SiteDataScript::DataStatementSeparator) +
                                                   "INSERT 1" + std::string(SiteDataScript::DataStatementSeparator) +
                                                   "\n  \n" + std::string(SiteDataScript::DataStatementSeparator) + "INSERT 2",
                                    "three", "four", "five"}));
  EXPECT_EQ(script.SectionCount(), 6u);
  EXPECT_EQ(script.Section(0), "zero");
  EXPECT_EQ(script.Section(1), "");  // an empty section counts
  EXPECT_TRUE(script.TableStatements().empty());
  EXPECT_EQ(script.DataStatements(), (std::vector<std::string>{"INSERT 1", "INSERT 2"}));
  EXPECT_THROW(script.Section(6), std::out_of_range);

  EXPECT_THROW(SiteDataScript(Join({"a", "b", "c", "d"})), std::invalid_argument);
  EXPECT_THROW(SiteDataScript::Load("/nonexistent/install.sql"), std::runtime_error);

  Testing::TempDir dir;
  const auto withMark = dir.Write("install.sql", "\xEF\xBB\xBFzero" + Join({"", "", "", "", ""}));
  EXPECT_EQ(SiteDataScript::Load(withMark).Section(0), "zero");
}

TEST(SiteDataScriptTest, SiteDataReplacesPlaceholdersInOrderWithQuotesDoubled) {
  const SiteDataScript script(
      Join({"", "", "", "", "VALUES ({#SiteId#}, '{#UserName#}', '{#Password#}', '{#Encoding#}', {#SiteId#})"}));
  EXPECT_EQ(script.SiteData(12, "o'neil", "0123456789abcdef0123456789abcdef", "gb2312"),
            "VALUES (12, 'o''neil', '0123456789abcdef0123456789abcdef', 'gb2312', 12)");
  // One pass: a user name that holds a placeholder text is stored as typed.
  EXPECT_EQ(script.SiteData(1, "{#Password#}", "p", "{#SiteId#}"), "VALUES (1, '{#Password#}', 'p', '{#SiteId#}', 1)");
  const SiteDataScript partial(Join({"", "", "", "", "{# {#Site {#SiteId#}"}));
  EXPECT_EQ(partial.SiteData(3, "u", "p", "e"), "{# {#Site 3");
}

TEST(SiteDataScriptTest, CompositeFillerPlacesEachValueOnce) {
  struct {
    const char* format;
    const char* filled;  // nullptr: refused
  } const cases[] = {
      {"{0}-{1}-{0}", "a-{1}-a"},  // values[1] is "{1}": placed, not filled again
      {"{{0}} {0}", "{0} a"},
      {"x }} y", "x } y"},
      {"{2}", nullptr},  // past the values
      {"{0", nullptr},   {"}", nullptr}, {"{a}", nullptr}, {"{}", nullptr},
  };
  for (const auto& c : cases) {
    if (c.filled == nullptr) {
      EXPECT_THROW(FillComposite(c.format, {"a", "{1}"}), std::invalid_argument) << c.format;
    } else {
      EXPECT_EQ(FillComposite(c.format, {"a", "{1}"}), c.filled) << c.format;
    }
  }
}

TEST(SiteDataScriptTest, SiteInsertDoublesQuotesAndWritesPortsInDecimal) {
  const SiteDataScript script(Join({"CREATE DATABASE \"{0}\" {{x}}", "", "", "('{0}', '{1}', {2}, '{3}', '{4}', '{5}', {6}, '{7}', '{8}', '{9}', '{10}')", ""}));
  DataAccess::Model::Site site;
  site.SiteName = "O'Brien {3}";
  site.SiteProtoco = "http";
  site.SitePort = 8080;
  site.SiteChildDomain = "www";
  site.SiteRootDomain = "mirror.test";
  site.TargetSiteProtoco = "https";
  site.TargetSitePort = 443;
  site.TargetSiteChildDomain = "";
  site.TargetSiteRootDomain = "target.test";
  site.Email = "a@b.test";
  EXPECT_EQ(script.SiteInsert(site),
            "('O''Brien {3}', 'http', 8080, 'www', 'mirror.test', 'https', 443, '', 'target.test', 'a@b.test', '')");
  EXPECT_EQ(script.DatabaseStatement("quon_1"), "CREATE DATABASE \"quon_1\" {x}");
  EXPECT_EQ(script.DatabaseStatement("a\"b"), "CREATE DATABASE \"a\"\"b\" {x}");
}

// Every text placeholder of the site sections stands inside a string literal
// (between two single quotes), so that doubling its quotes is all the
// escaping it needs; the ports stand outside of one.
TEST(SiteDataScriptTest, TextPlaceholdersOfTheSiteSectionsSitInStringLiterals) {
  for (const Dialect dialect : {Dialect::Sqlite, Dialect::PostgreSql}) {
    const SiteDataScript script = SiteDataScript::Load(SiteDataScript::PathOf(dialect));
    struct Placeholder {
      std::string text;
      bool quoted;
    };
    std::vector<std::pair<std::size_t, std::vector<Placeholder>>> sections = {{3, {}}, {4, {}}};
    for (int i = 0; i <= 10; ++i) sections[0].second.push_back({"{" + std::to_string(i) + "}", i != 2 && i != 6});
    sections[1].second = {{"{#SiteId#}", false}, {"{#UserName#}", true}, {"{#Password#}", true}, {"{#Encoding#}", true}};
    for (const auto& [index, placeholders] : sections) {
      const std::string& text = script.Section(index);
      for (const auto& placeholder : placeholders) {
        std::size_t found = 0;
        for (std::size_t at = text.find(placeholder.text); at != std::string::npos; at = text.find(placeholder.text, at + 1)) {
          ++found;
          // Inside a literal when an odd number of quotes precede it on the SQL (non-comment) text.
          std::size_t quotes = 0;
          bool comment = false;
          for (std::size_t i = 0; i < at; ++i) {
            if (text[i] == '\n') comment = false;
            if (!comment && quotes % 2 == 0 && text.compare(i, 2, "--") == 0) comment = true;
            if (!comment && text[i] == '\'') ++quotes;
          }
          EXPECT_FALSE(comment) << placeholder.text << " in a comment of section " << index;
          EXPECT_EQ(quotes % 2 == 1, placeholder.quoted) << placeholder.text << " in section " << index;
          EXPECT_EQ(text.compare(at + placeholder.text.size(), 1, "'") == 0, placeholder.quoted) << placeholder.text;
        }
        EXPECT_GT(found, 0u) << placeholder.text << " missing in section " << index;
      }
    }
  }
}

class InstallScriptTest : public Testing::SqlBackendTest {
 protected:
  SiteDataScript Script() const { return SiteDataScript::Load(SiteDataScript::PathOf(GetParam())); }
  std::int64_t Single(const std::string& sql) const {
    const auto result = Database().Connect()->Execute(sql, {});
    return result.Rows->Rows().at(0)[0].AsInteger();
  }
};

TEST_P(InstallScriptTest, InstallsAnEmptyDatabaseOnceAndAddsSites) {
  const SiteDataScript script = Script();
  EXPECT_TRUE(DatabaseInstaller::InstallIfEmpty(Database().ConnectionString(), script));
  EXPECT_TRUE(DatabaseInstaller::HasSiteTable(*Database().Connect()));
  EXPECT_FALSE(DatabaseInstaller::InstallIfEmpty(Database().ConnectionString(), script));
  EXPECT_EQ(Single("SELECT COUNT(*) FROM Site"), 0);

  std::int64_t ids[2] = {};
  for (int i = 0; i < 2; ++i) {
    const std::string insert = Format(script.Section(3), {QuoteSqlText("Mirror 'one'"), "http", "8080", i == 0 ? "www" : "bbs",
                                                          "mirror.test", "http", "80", "www", "target.test",
                                                          "a@b.test", "12345"});
    const auto site = Database().Connect()->Execute(insert, {});
    ASSERT_TRUE(site.Rows.has_value());
    ids[i] = site.Rows->Rows().at(0)[0].AsInteger();
    // The same administrator for both sites: added once.
    Database().Run(script.SiteData(ids[i], "admin", "21232f297a57a5a743894a0e4a801fc3", "gb2312"));
  }
  EXPECT_NE(ids[0], ids[1]);
  EXPECT_EQ(Single("SELECT COUNT(*) FROM Site WHERE SiteName = 'Mirror ''one''' AND SitePort = 8080"), 2);
  EXPECT_EQ(Single("SELECT COUNT(*) FROM SiteSetting WHERE IsActive = 1 AND Charset = 'gb2312' AND SiteId = " +
                   std::to_string(ids[1])),
            1);
  EXPECT_EQ(Single("SELECT COUNT(*) FROM SiteUser WHERE UserName = 'admin' AND UserType = 0 AND "
                   "Password = '21232f297a57a5a743894a0e4a801fc3'"),
            1);
}

TEST_P(InstallScriptTest, AFailingStatementInstallsNothing) {
  const SiteDataScript good = Script();
  const SiteDataScript broken(Join({good.Section(0),
                                    good.Section(1) + "CREATE TABLE Broken (;\n",
                                    good.Section(2), good.Section(3), good.Section(4)}));
  EXPECT_ANY_THROW(DatabaseInstaller::InstallIfEmpty(Database().ConnectionString(), broken));
  EXPECT_FALSE(DatabaseInstaller::HasSiteTable(*Database().Connect()));
  EXPECT_TRUE(DatabaseInstaller::InstallIfEmpty(Database().ConnectionString(), good));
}

QUON_INSTANTIATE_BACKENDS(InstallScriptTest);

}  // namespace
}  // namespace Quon::Plenthor::Web::Business
