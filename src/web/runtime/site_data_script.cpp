#include "quon/web/runtime/site_data_script.hpp"

#include "quon/data/utility/db_helper_sql.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace Quon::Plenthor::Web::Business {
namespace {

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

std::string FillComposite(std::string_view format, const std::vector<std::string>& values) {
  std::string out;
  out.reserve(format.size());
  for (std::size_t at = 0; at < format.size(); ++at) {
    const char c = format[at];
    if (c == '}') {
      if (at + 1 < format.size() && format[at + 1] == '}') {
        out += '}';
        ++at;
        continue;
      }
      throw std::invalid_argument("a lone \"}\" in a composite format");
    }
    if (c != '{') {
      out += c;
      continue;
    }
    if (at + 1 < format.size() && format[at + 1] == '{') {
      out += '{';
      ++at;
      continue;
    }
    const std::size_t close = format.find('}', at);
    if (close == std::string_view::npos || close == at + 1 || close - at > 4) {
      throw std::invalid_argument("an unclosed placeholder in a composite format");
    }
    std::size_t index = 0;
    for (const char digit : format.substr(at + 1, close - at - 1)) {
      if (digit < '0' || digit > '9') throw std::invalid_argument("a placeholder that is no index in a composite format");
      index = index * 10 + static_cast<std::size_t>(digit - '0');
    }
    if (index >= values.size()) throw std::invalid_argument("a placeholder past the values of a composite format");
    out += values[index];
    at = close;
  }
  return out;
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

std::string SiteDataScript::DatabaseStatement(std::string_view databaseName) const {
  std::string quoted;
  for (const char c : databaseName) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return FillComposite(Section(0), {quoted});
}

std::string SiteDataScript::SiteInsert(const DataAccess::Model::Site& site) const {
  const auto text = [](const std::optional<std::string>& value) { return QuoteSqlText(value.value_or("")); };
  return FillComposite(Section(3), {text(site.SiteName), text(site.SiteProtoco), std::to_string(site.SitePort),
                                    text(site.SiteChildDomain), text(site.SiteRootDomain), text(site.TargetSiteProtoco),
                                    std::to_string(site.TargetSitePort), text(site.TargetSiteChildDomain),
                                    text(site.TargetSiteRootDomain), text(site.Email), text(site.QQ)});
}

std::string SiteDataScript::SiteData(std::int64_t siteId, std::string_view userName, std::string_view password,
                                     std::string_view encoding) const {
  const std::pair<std::string_view, std::string> values[] = {
      {SiteIdPlaceholder, std::to_string(siteId)},
      {UserNamePlaceholder, QuoteSqlText(userName)},
      {PasswordPlaceholder, QuoteSqlText(password)},
      {EncodingPlaceholder, QuoteSqlText(encoding)},
  };
  const std::string& section = Section(4);
  std::string text;
  text.reserve(section.size());
  std::size_t at = 0;
  while (at < section.size()) {
    const std::size_t mark = section.find("{#", at);
    if (mark == std::string::npos) break;
    text.append(section, at, mark - at);
    at = mark;
    bool placed = false;
    for (const auto& [placeholder, value] : values) {
      if (std::string_view(section).substr(mark).starts_with(placeholder)) {
        text += value;
        at = mark + placeholder.size();
        placed = true;
        break;
      }
    }
    if (!placed) {
      text += "{#";
      at = mark + 2;
    }
  }
  text.append(section, at);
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
