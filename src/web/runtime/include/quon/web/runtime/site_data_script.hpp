#pragma once

#include "quon/data/model/records.hpp"
#include "quon/platform/sql/connection.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace Quon::Plenthor::Web::Business {

// The sectioned install script of one database dialect,
// db/<dialect>/install.sql in the share folder: UTF-8 SQL cut into numbered
// sections at every SectionSeparator (empty sections count; at least five).
//   0  one statement that makes the database exist ({0}: its name, inside
//      double quotes, '"' doubled; literal braces doubled);
//   1  the tables: statements separated by TableStatementSeparator (the
//      generated db/<dialect>/tables.sql, unchanged);
//   2  fixed data: statements separated by DataStatementSeparator;
//   3  one statement inserting a site and returning its id ({0}..{10});
//   4  one site's initial data, one batch, with the four placeholders.
// The installer, the console's site addition and automatic child sites all
// read these files through this class, so the texts below are the only copy.
// Immutable once built; thread-safe.
class SiteDataScript {
 public:
  // Each separator is a whole line that SQL reads as a comment (or, for the
  // tables, the end of each generated statement), so the file stays valid SQL.
  static constexpr std::string_view SectionSeparator = "\n-- ==== quon section ====\n";
  static constexpr std::string_view TableStatementSeparator = ";\n";
  static constexpr std::string_view DataStatementSeparator = "\n-- ==== quon go ====\n";

  // Placeholders of section 4, replaced in this order by plain text
  // replacement: the site id, an administrator's user name, the same
  // administrator's password hash, the site's page encoding.
  static constexpr std::string_view SiteIdPlaceholder = "{#SiteId#}";
  static constexpr std::string_view UserNamePlaceholder = "{#UserName#}";
  static constexpr std::string_view PasswordPlaceholder = "{#Password#}";
  static constexpr std::string_view EncodingPlaceholder = "{#Encoding#}";

  static constexpr std::size_t MinimumSections = 5;

  // Cuts `text` into sections. Throws std::invalid_argument when it has
  // fewer than MinimumSections.
  explicit SiteDataScript(std::string text);

  // Reads `path` (UTF-8; a byte-order mark is skipped). Throws
  // std::runtime_error naming the path when it cannot be read, and what the
  // constructor throws.
  static SiteDataScript Load(const std::filesystem::path& path);

  // The folder holding db/, fixed when the program was built.
  static std::filesystem::path ShareFolder();
  // ShareFolder()/db/<"sqlite" | "postgresql">/install.sql.
  static std::filesystem::path PathOf(Platform::Sql::Dialect dialect);

  std::size_t SectionCount() const { return sections_.size(); }
  // Throws std::out_of_range for an index past the last section.
  const std::string& Section(std::size_t index) const { return sections_.at(index); }

  // The statements of sections 1 and 2, in order, each without its
  // separator; pieces holding only blanks and "--" comment lines are left out.
  std::vector<std::string> TableStatements() const;
  std::vector<std::string> DataStatements() const;

  // Section 0 filled with `databaseName` (see the class comment). Throws
  // std::invalid_argument for a malformed composite format.
  std::string DatabaseStatement(std::string_view databaseName) const;

  // Section 3 filled with `site`: {0} SiteName, {1} SiteProtoco, {2}
  // SitePort, {3} SiteChildDomain, {4} SiteRootDomain, {5}
  // TargetSiteProtoco, {6} TargetSitePort, {7} TargetSiteChildDomain, {8}
  // TargetSiteRootDomain, {9} Email, {10} QQ; texts with every single quote
  // doubled (they stand inside string literals), ports in decimal. One
  // pass: a value holding a placeholder is not filled again. Throws
  // std::invalid_argument for a malformed composite format.
  std::string SiteInsert(const DataAccess::Model::Site& site) const;

  // Section 4 with its placeholders replaced (see above); the texts go in
  // with every single quote doubled. One pass over the section: a value
  // holding a placeholder text is placed as it is, never replaced again.
  std::string SiteData(std::int64_t siteId, std::string_view userName, std::string_view password,
                       std::string_view encoding) const;

  // The script of the system database's dialect (DbHelperSQL's connection
  // string): Load(PathOf(dialect)). Throws std::runtime_error when the
  // connection string names no known database, and what Load throws. A new
  // site's creator reads it before the site row is added, so a missing or
  // short script adds nothing.
  static SiteDataScript ForSystemDatabase();

  // Runs SiteData(...) as one batch through DbHelperSQL::ExecuteSql: the
  // initial data of the new site `siteId` (the console's site addition and
  // the automatic child sites). Database errors propagate.
  void AddSiteData(std::int64_t siteId, std::string_view userName, std::string_view password,
                   std::string_view encoding) const;

 private:
  std::vector<std::string> sections_;
};

// Text with every single quote doubled, for placing inside an SQL string literal.
std::string QuoteSqlText(std::string_view text);

// Fills a composite format in one pass: "{n}" becomes values[n], "{{" and
// "}}" a single brace. Throws std::invalid_argument for an index past the
// values, a lone brace or an unclosed placeholder.
std::string FillComposite(std::string_view format, const std::vector<std::string>& values);

}  // namespace Quon::Plenthor::Web::Business
