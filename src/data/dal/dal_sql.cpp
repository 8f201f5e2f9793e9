#include "quon/data/dal/dal_sql.hpp"

#include "quon/data/utility/database_error.hpp"
#include "quon/data/utility/procedure_registry.hpp"

#include <charconv>
#include <limits>
#include <stdexcept>

namespace Quon::Plenthor::DataAccess::DAL {
namespace {

using Platform::Sql::Value;
using Platform::Sql::ValueKind;
using Utility::DatabaseError;
using Utility::FormatError;
using Utility::ProcedureKind;
using Utility::ProcedureRegistry;

bool IsBlank(std::string_view text) { return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos; }

std::string Join(std::span<const Model::ColumnInfo> columns, std::string_view separator,
                 std::string (*piece)(const Model::ColumnInfo&)) {
  std::string text;
  for (const Model::ColumnInfo& column : columns) {
    if (!text.empty()) text += separator;
    text += piece(column);
  }
  return text;
}

std::string Name(const Model::ColumnInfo& c) { return std::string(c.Name); }
std::string Placeholder(const Model::ColumnInfo& c) { return "@" + std::string(c.Name); }
std::string Assignment(const Model::ColumnInfo& c) { return std::string(c.Name) + " = @" + std::string(c.Name); }
std::string Ascending(const Model::ColumnInfo& c) { return std::string(c.Name) + " ASC"; }

// The value's text, or nothing for NULL and for empty text.
std::optional<std::string> NonEmptyText(const Value& value) {
  if (value.IsNull()) return std::nullopt;
  std::string text = value.ToText();
  if (text.empty()) return std::nullopt;
  return text;
}

std::optional<std::int64_t> ParseInteger(const Value& value, std::string_view column, std::int64_t low,
                                         std::int64_t high) {
  if (value.Kind() == ValueKind::Integer) {
    const std::int64_t number = value.AsInteger();
    if (number < low || number > high) {
      throw FormatError("column " + std::string(column) + ": " + std::to_string(number) + " is out of range");
    }
    return number;
  }
  const std::optional<std::string> text = NonEmptyText(value);
  if (!text) return std::nullopt;
  const char* begin = text->data();
  const char* end = begin + text->size();
  if (begin != end && *begin == '+') ++begin;
  std::int64_t number = 0;
  const auto [ptr, ec] = std::from_chars(begin, end, number);
  if (begin == end || ec != std::errc{} || ptr != end || number < low || number > high) {
    throw FormatError("column " + std::string(column) + ": \"" + *text + "\" is not an integer in range");
  }
  return number;
}

std::optional<Model::DateTime> ParseDate(const Value& value, std::string_view column) {
  const std::optional<std::string> text = NonEmptyText(value);
  if (!text) return std::nullopt;
  std::optional<Model::DateTime> date = Model::DateTime::TryParse(*text);
  if (!date) throw FormatError("column " + std::string(column) + ": \"" + *text + "\" is not a date and time");
  return date;
}

constexpr std::int64_t kIntMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t kIntMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kBigMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kBigMax = std::numeric_limits<std::int64_t>::max();

}  // namespace

TableStatements BuildStatements(const TableShape& shape, bool registerProcedures) {
  const auto keys = shape.Columns.first(shape.KeyCount);
  const auto rest = shape.Columns.subspan(shape.KeyCount);
  const bool identity = shape.Columns.front().Presence == Model::Presence::Identity;
  const auto inserted = identity ? rest : shape.Columns;

  TableStatements s;
  s.Table = std::string(shape.Name);
  s.ColumnList = Join(shape.Columns, ", ", Name);
  s.DefaultOrder = Join(keys, ", ", Ascending);
  s.FirstKey = std::string(keys.front().Name);
  const std::string keyCondition = " WHERE " + Join(keys, " AND ", Assignment);

  s.ExistsSql = "SELECT COUNT(*) FROM " + s.Table + keyCondition;
  s.InsertSql = "INSERT INTO " + s.Table + " (" + Join(inserted, ", ", Name) + ") VALUES (" +
                Join(inserted, ", ", Placeholder) + ")";
  if (identity) s.InsertSql += " RETURNING " + s.FirstKey;
  s.UpdateSql = "UPDATE " + s.Table + " SET " + Join(rest, ", ", Assignment) + keyCondition;
  s.DeleteSql = "DELETE FROM " + s.Table + keyCondition;
  s.SelectSql = "SELECT " + s.ColumnList + " FROM " + s.Table + keyCondition;

  s.ExistsName = s.Table + "_Exists";
  s.InsertName = s.Table + "_ADD";
  s.UpdateName = s.Table + "_Update";
  s.DeleteName = s.Table + "_Delete";
  s.SelectName = s.Table + "_GetModel";
  if (registerProcedures) {
    ProcedureRegistry::Register(s.ExistsName, ProcedureKind::Exists, s.ExistsSql);
    ProcedureRegistry::Register(s.InsertName, ProcedureKind::Insert, s.InsertSql);
    ProcedureRegistry::Register(s.UpdateName, ProcedureKind::Update, s.UpdateSql);
    ProcedureRegistry::Register(s.DeleteName, ProcedureKind::Delete, s.DeleteSql);
    ProcedureRegistry::Register(s.SelectName, ProcedureKind::Select, s.SelectSql);
  }
  return s;
}

std::string WhereClause(std::string_view strWhere) {
  if (IsBlank(strWhere)) return {};
  return " WHERE " + std::string(strWhere);
}

std::string ListSql(const TableStatements& s, std::string_view strWhere) {
  return "SELECT " + s.ColumnList + " FROM " + s.Table + WhereClause(strWhere);
}

std::string TopListSql(const TableStatements& s, int Top, std::string_view strWhere, std::string_view filedOrder) {
  if (IsBlank(filedOrder)) throw DatabaseError("the ordering of a " + s.Table + " list is empty");
  std::string sql = ListSql(s, strWhere) + " ORDER BY " + std::string(filedOrder);
  if (Top > 0) sql += " LIMIT " + std::to_string(Top);
  return sql;
}

std::string CountSql(const TableStatements& s, std::string_view strWhere) {
  return "SELECT COUNT(*) FROM " + s.Table + WhereClause(strWhere);
}

std::string PageSql(const TableStatements& s, std::string_view strWhere, std::string_view orderby, int startIndex,
                    int endIndex) {
  const std::string order = IsBlank(orderby) ? s.DefaultOrder : std::string(orderby);
  return "SELECT " + s.ColumnList + ", PageRowNumber FROM (SELECT ROW_NUMBER() OVER (ORDER BY " + order +
         ") AS PageRowNumber, " + s.ColumnList + " FROM " + s.Table + WhereClause(strWhere) +
         ") PagedRows WHERE PageRowNumber BETWEEN " + std::to_string(startIndex) + " AND " +
         std::to_string(endIndex) + " ORDER BY PageRowNumber";
}

std::string DeleteListSql(const TableStatements& s, std::string_view keyList) {
  if (IsBlank(keyList)) throw DatabaseError("the key list for deleting " + s.Table + " rows is empty");
  return "DELETE FROM " + s.Table + " WHERE " + s.FirstKey + " IN (" + std::string(keyList) + ")";
}

int ToInt(const std::optional<Value>& value, int absent) {
  if (!value) return absent;
  const std::optional<std::int64_t> number = ParseInteger(*value, "result", kIntMin, kIntMax);
  return number ? static_cast<int>(*number) : absent;
}

void ReadColumn(const Value& value, std::string_view, std::optional<std::string>& field) { field = value.ToText(); }

void ReadColumn(const Value& value, std::string_view column, std::int32_t& field) {
  if (auto n = ParseInteger(value, column, kIntMin, kIntMax)) field = static_cast<std::int32_t>(*n);
}

void ReadColumn(const Value& value, std::string_view column, std::optional<std::int32_t>& field) {
  if (auto n = ParseInteger(value, column, kIntMin, kIntMax)) field = static_cast<std::int32_t>(*n);
}

void ReadColumn(const Value& value, std::string_view column, std::int64_t& field) {
  if (auto n = ParseInteger(value, column, kBigMin, kBigMax)) field = *n;
}

void ReadColumn(const Value& value, std::string_view column, std::optional<std::int64_t>& field) {
  if (auto n = ParseInteger(value, column, kBigMin, kBigMax)) field = *n;
}

void ReadColumn(const Value& value, std::string_view column, Model::DateTime& field) {
  if (auto date = ParseDate(value, column)) field = *date;
}

void ReadColumn(const Value& value, std::string_view column, std::optional<Model::DateTime>& field) {
  if (auto date = ParseDate(value, column)) field = *date;
}

void ReadColumn(const Value& value, std::string_view, bool& field) {
  const std::optional<std::string> text = NonEmptyText(value);
  if (!text) return;
  std::string lower = *text;
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  field = *text == "1" || lower == "true";
}

Platform::Sql::Parameter ColumnParameter(const Model::ColumnInfo& column, Value value) {
  return Platform::Sql::Parameter{"@" + std::string(column.Name), column.Type, column.Size,
                                  Platform::Sql::ParameterDirection::Input, std::move(value)};
}

Platform::Sql::Parameter IntParameter(std::string name, int value) {
  return Platform::Sql::Parameter{std::move(name), Platform::Sql::DbType::Int, 4,
                                  Platform::Sql::ParameterDirection::Input, Value(value)};
}

Platform::Sql::Parameter DateTimeParameter(std::string name, const Model::DateTime& value) {
  return Platform::Sql::Parameter{std::move(name), Platform::Sql::DbType::DateTime, 0,
                                  Platform::Sql::ParameterDirection::Input, Value(value.ToString())};
}

Platform::Sql::Parameter DateTimeParameter(std::string name, std::string_view text) {
  const std::size_t begin = text.find_first_not_of(" \t\r\n");
  const std::string_view trimmed =
      begin == std::string_view::npos ? std::string_view() : text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
  const std::optional<Model::DateTime> date = Model::DateTime::TryParse(trimmed);
  if (!date) throw FormatError("\"" + std::string(text) + "\" is not a date and time");
  return DateTimeParameter(std::move(name), *date);
}

int ParseInt(std::string_view text, std::string_view what) {
  const std::optional<std::int64_t> number = ParseInteger(Value(text), what, kIntMin, kIntMax);
  if (!number) throw FormatError(std::string(what) + " is empty");
  return static_cast<int>(*number);
}

}  // namespace Quon::Plenthor::DataAccess::DAL
