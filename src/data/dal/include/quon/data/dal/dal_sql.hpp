#pragma once

// The non-generic parts of the data access classes: the SQL texts built from
// a table's column traits, the named statements they register, and reading
// one column value into a record field. Used by Dal<T>; not needed by callers.

#include "quon/data/model/column.hpp"
#include "quon/data/model/date_time.hpp"
#include "quon/platform/sql/parameter.hpp"
#include "quon/platform/sql/value.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace Quon::Plenthor::DataAccess::DAL {

// A table as the statements see it: name, stored columns in column order,
// and how many of the leading columns form the key (1, or 2 for a pair).
struct TableShape {
  std::string_view Name;
  std::span<const Model::ColumnInfo> Columns;
  std::size_t KeyCount = 1;
};

// Every statement of one table. The single-record statements name their
// values as "@" + column name; the key conditions compare each key column.
struct TableStatements {
  std::string Table;
  std::string ColumnList;    // "c1, c2, ..." in column order
  std::string DefaultOrder;  // the key columns ascending
  std::string FirstKey;      // the first key column, measured by GetMaxId
  // Procedure names (registered when `registered` was asked for).
  std::string ExistsName, InsertName, UpdateName, DeleteName, SelectName;
  // The statements themselves.
  std::string ExistsSql;  // SELECT COUNT(*) ... WHERE key
  std::string InsertSql;  // INSERT of the non-identity columns; RETURNING the identity if any
  std::string UpdateSql;  // UPDATE of the non-key columns WHERE key
  std::string DeleteSql;  // DELETE ... WHERE key
  std::string SelectSql;  // SELECT every column ... WHERE key
};

// Builds the statements of `shape`; with `registerProcedures`, registers the
// five single-record statements in the procedure registry under the names
// "<Table>_Exists", "<Table>_ADD", "<Table>_Update", "<Table>_Delete" and
// "<Table>_GetModel" (replacing statements of those names).
TableStatements BuildStatements(const TableShape& shape, bool registerProcedures);

// " WHERE " + strWhere (verbatim, untrimmed) when strWhere is not blank after
// trimming white space; "" otherwise.
std::string WhereClause(std::string_view strWhere);

// The list texts, each with the condition as WhereClause adds it.
std::string ListSql(const TableStatements& s, std::string_view strWhere);
// Always ORDER BY filedOrder; LIMIT Top when Top > 0. Throws DatabaseError
// before anything runs when filedOrder is blank.
std::string TopListSql(const TableStatements& s, int Top, std::string_view strWhere, std::string_view filedOrder);
std::string CountSql(const TableStatements& s, std::string_view strWhere);
// Rows numbered by ROW_NUMBER() OVER (ORDER BY orderby, else the default
// order) in a subquery, the window startIndex..endIndex (both included),
// ordered by the row number.
std::string PageSql(const TableStatements& s, std::string_view strWhere, std::string_view orderby, int startIndex,
                    int endIndex);
// DELETE ... WHERE key IN (keyList). Throws DatabaseError before anything
// runs when keyList is blank: SQLite would accept "IN ()" and delete nothing,
// PostgreSQL rejects it, and the two backends must agree.
std::string DeleteListSql(const TableStatements& s, std::string_view keyList);

// An int result of GetSingle/RunProcedure output: nothing gives `absent`.
int ToInt(const std::optional<Platform::Sql::Value>& value, int absent);

// Reading one column value into a field. NULL leaves the field as it is,
// except for texts, which become "". Integers are an optional sign and
// decimal digits; dates "YYYY-MM-DD HH:MM:SS" with an optional fraction of a
// second, which is dropped; both throw Utility::FormatError naming the column
// for any other non-empty text. Bits are true for "1" and for any case of
// "true", false for every other non-empty text.
void ReadColumn(const Platform::Sql::Value& value, std::string_view column, std::optional<std::string>& field);
void ReadColumn(const Platform::Sql::Value& value, std::string_view column, std::int32_t& field);
void ReadColumn(const Platform::Sql::Value& value, std::string_view column, std::optional<std::int32_t>& field);
void ReadColumn(const Platform::Sql::Value& value, std::string_view column, std::int64_t& field);
void ReadColumn(const Platform::Sql::Value& value, std::string_view column, std::optional<std::int64_t>& field);
void ReadColumn(const Platform::Sql::Value& value, std::string_view column, Model::DateTime& field);
void ReadColumn(const Platform::Sql::Value& value, std::string_view column, std::optional<Model::DateTime>& field);
void ReadColumn(const Platform::Sql::Value& value, std::string_view column, bool& field);

// The value a field is sent as: absent is NULL, bits 1/0, dates in their
// text form.
inline Platform::Sql::Value FieldValue(const std::string& v) { return Platform::Sql::Value(v); }
inline Platform::Sql::Value FieldValue(std::int32_t v) { return Platform::Sql::Value(v); }
inline Platform::Sql::Value FieldValue(std::int64_t v) { return Platform::Sql::Value(v); }
inline Platform::Sql::Value FieldValue(bool v) { return Platform::Sql::Value(v); }
inline Platform::Sql::Value FieldValue(const Model::DateTime& v) { return Platform::Sql::Value(v.ToString()); }
template <class T>
Platform::Sql::Value FieldValue(const std::optional<T>& v) {
  return v ? FieldValue(*v) : Platform::Sql::Value();
}

// An input parameter for `column` ("@" + its name, its type and size).
Platform::Sql::Parameter ColumnParameter(const Model::ColumnInfo& column, Platform::Sql::Value value);

// An Int input parameter (size 4).
Platform::Sql::Parameter IntParameter(std::string name, int value);
// A DateTime input parameter with the text form of `value`.
Platform::Sql::Parameter DateTimeParameter(std::string name, const Model::DateTime& value);
// A DateTime input parameter of `text` read as "YYYY-MM-DD HH:MM:SS" (blanks
// around it ignored); throws Utility::FormatError for any other text.
Platform::Sql::Parameter DateTimeParameter(std::string name, std::string_view text);

// `text` as an optional sign and decimal digits within int's range; throws
// Utility::FormatError naming `what` otherwise, also for an empty text.
int ParseInt(std::string_view text, std::string_view what);

}  // namespace Quon::Plenthor::DataAccess::DAL
