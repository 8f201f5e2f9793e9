#include "quon/web/runtime/site_data_script.hpp"

#include "quon/data/utility/db_helper_sql.hpp"
#include "quon/platform/text/text_util.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace Quon::Plenthor::Web::Business {
namespace {

using Platform::Text::TextUtil;

std::vector<std::string> Split(std::string_view text, std::string_view separator) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(separator, start);
    if (at == std::string_view::npos) break;
    pieces.emplace_back(text.substr(start, at - start));
    start = at + separator.size();
  }
  pieces.emplace_back(text.substr(start));
  return pieces;
}

// True when `statement` holds nothing but blanks and "--" comment lines.
bool IsBlank(std::string_view statement) {
  std::size_t at = 0;
  while (at < statement.size()) {
    const char c = statement[at];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++at;
    } else if (statement.substr(at, 2) == "--") {
      at = statement.find('\n', at);
      if (at == std::string_view::npos) return true;
    } else {
      return false;
    }
  }
  return true;
}

std::vector<std::string> Statements(std::string_view section, std::string_view separator) {
  std::vector<std::string> statements;
  for (std::string& piece : Split(section, separator)) {
    if (!IsBlank(piece)) statements.push_back(std::move(piece));
  }
  return statements;
}

}  // namespace

std::string QuoteSqlText(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size());
  for (const char c : text) {
    quoted += c;
    if (c == '\'') quoted += '\'';
  }
  return quoted;
}

SiteDataScript::SiteDataScript(std::string text) : sections_(Split(text, SectionSeparator)) {
  if (sections_.size() < MinimumSections) {
    throw std::invalid_argument("the install script has " + std::to_string(sections_.size()) +
                                " sections; it needs at least " + std::to_string(MinimumSections));
  }
}

SiteDataScript SiteDataScript::Load(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  if (!file || !(text << file.rdbuf())) throw std::runtime_error("cannot read the install script " + path.string());
  std::string content = std::move(text).str();
  if (content.starts_with("\xEF\xBB\xBF")) content.erase(0, 3);
  try {
    return SiteDataScript(std::move(content));
  } catch (const std::invalid_argument& e) {
    throw std::invalid_argument(std::string(e.what()) + " (" + path.string() + ")");
  }
}

std::filesystem::path SiteDataScript::ShareFolder() { return std::filesystem::path(QUON_SHARE_FOLDER); }

std::filesystem::path SiteDataScript::PathOf(Platform::Sql::Dialect dialect) {
  return ShareFolder() / "db" / (dialect == Platform::Sql::Dialect::Sqlite ? "sqlite" : "postgresql") / "install.sql";
}

std::vector<std::string> SiteDataScript::TableStatements() const {
  return Statements(Section(1), TableStatementSeparator);
}

std::vector<std::string> SiteDataScript::DataStatements() const {
  return Statements(Section(2), DataStatementSeparator);
}

std::string SiteDataScript::SiteData(std::int64_t siteId, std::string_view userName, std::string_view password,
                                     std::string_view encoding) const {
  std::string text = Section(4);
  text = TextUtil::ReplaceAll(text, SiteIdPlaceholder, std::to_string(siteId));
  text = TextUtil::ReplaceAll(text, UserNamePlaceholder, QuoteSqlText(userName));
  text = TextUtil::ReplaceAll(text, PasswordPlaceholder, QuoteSqlText(password));
  text = TextUtil::ReplaceAll(text, EncodingPlaceholder, QuoteSqlText(encoding));
  return text;
}

SiteDataScript SiteDataScript::ForSystemDatabase() {
  const auto dialect = Platform::Sql::DialectOf(DataAccess::Utility::DbHelperSQL::connectionString());
  if (!dialect) throw std::runtime_error("the connection string names no known database");
  return Load(PathOf(*dialect));
}

void SiteDataScript::AddSiteData(std::int64_t siteId, std::string_view userName, std::string_view password,
                                 std::string_view encoding) const {
  DataAccess::Utility::DbHelperSQL::ExecuteSql(SiteData(siteId, userName, password, encoding));
}

}  // namespace Quon::Plenthor::Web::Business
