#pragma once

#include "quon/data/dal/dal_sql.hpp"
#include "quon/data/dal/table_policy.hpp"
#include "quon/data/model/table.hpp"
#include "quon/data/utility/db_helper_sql.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

namespace Quon::Plenthor::DataAccess::DAL {

using Utility::DataRow;
using Utility::DataSet;
using Utility::DataTable;
using Utility::ParameterArray;
using Utility::Parameters;

// The column positions of a record's columns in one result table, resolved
// once for the table and used for each of its rows.
template <class Record>
class ColumnIndexes {
 public:
  static constexpr std::size_t Count = std::size(Model::Table<Record>::Columns);

  // Throws std::out_of_range naming the first column the result lacks.
  explicit ColumnIndexes(const Platform::Sql::DataColumnCollection& columns) {
    for (std::size_t i = 0; i < Count; ++i) positions_[i] = columns.IndexOf(Model::Table<Record>::Columns[i].Name);
  }
  std::size_t operator[](std::size_t column) const { return positions_[column]; }

 private:
  std::array<std::size_t, Count> positions_{};
};

// The data access class of one table: the only code that speaks SQL about
// it. Stateless: any number of threads may share one object, and creating
// one costs nothing. Every call runs through DbHelperSQL on a connection of
// its own and outside any transaction; nothing is caught: database errors
// reach the caller as the helper throws them (Query's as std::runtime_error).
//
// Conditions (strWhere), orderings (filedOrder, orderby) and key lists are
// program text placed into the statement verbatim: callers compose them from
// fixed wording and the program's own integers, and pass every value that
// came from a request as a named parameter in `cmdParms`.
//
// The table's five named statements are registered in the procedure
// registry once, before the first operation of any object of the class.
template <class Record>
class Dal {
  using Traits = Model::Table<Record>;
  using Policy = TablePolicy<Record>;
  static constexpr bool PairKey = Policy::KeyCount == 2;
  static constexpr bool ByProcedure = Policy::Access == RecordAccess::Procedures;

 public:
  using RecordType = Record;
  // Add gives the new key, or (for a pair key) whether exactly one row was added.
  using AddResult = std::conditional_t<PairKey, bool, int>;

  Dal() = default;

  // The table's statements (registering them on the first call).
  static const TableStatements& Statements() {
    static const TableStatements statements = BuildStatements(
        TableShape{Traits::Name, std::span<const Model::ColumnInfo>(Traits::Columns), Policy::KeyCount}, ByProcedure);
    return statements;
  }

  // The largest value of the (first) key column plus 1; 1 for an empty table.
  int GetMaxId() const { return Utility::DbHelperSQL::GetMaxID(Statements().FirstKey, Statements().Table); }

  // True when a row has the key.
  bool Exists(int key) const
    requires(!PairKey)
  {
    return ExistsBy(std::array<int, 1>{key});
  }
  bool Exists(int UserId, int SiteId) const
    requires PairKey
  {
    return ExistsBy(std::array<int, 2>{UserId, SiteId});
  }

  // Inserts one row from `model` and returns the key the database assigned
  // (the record's own key field is not read). Throws DatabaseError when the
  // insert gives no key (the row may have been stored). For a pair key:
  // true when exactly one row was added; an existing pair throws the
  // database's duplicate-key DatabaseError. With bound text (a policy), no
  // key gives 0.
  AddResult Add(const Record& model) const {
    const TableStatements& s = Statements();
    ParameterArray parameters;
    constexpr bool identity = Traits::Columns[0].Presence == Model::Presence::Identity;
    Traits::ForEachColumn([&](const Model::ColumnInfo& column, auto member) {
      if (identity && &column == &Traits::Columns[0]) {
        if constexpr (ByProcedure) {
          Platform::Sql::Parameter key = ColumnParameter(column, {});
          key.Direction = Platform::Sql::ParameterDirection::Output;
          parameters.push_back(std::move(key));
        }
        return;
      }
      parameters.push_back(ColumnParameter(column, FieldValue(model.*member)));
    });
    if constexpr (!ByProcedure) {
      return ToInt(Utility::DbHelperSQL::GetSingle(s.InsertSql, parameters), 0);
    } else {
      int rows = 0;
      Utility::DbHelperSQL::RunProcedure(s.InsertName, parameters, rows);
      if constexpr (PairKey) {
        return rows == 1;
      } else {
        const Platform::Sql::Value& key = parameters.front()->Value;
        if (key.IsNull()) throw Utility::DatabaseError("inserting into " + s.Table + " gave no key");
        return ToInt(key, 0);
      }
    }
  }

  // Sets every non-key column of the row with the record's key; true when a
  // row was changed.
  bool Update(const Record& model) const {
    ParameterArray parameters;
    Traits::ForEachColumn([&](const Model::ColumnInfo& column, auto member) {
      parameters.push_back(ColumnParameter(column, FieldValue(model.*member)));
    });
    if constexpr (!ByProcedure) {
      // The key goes last, after the columns it sets.
      std::rotate(parameters.begin(), parameters.begin() + 1, parameters.end());
    }
    return Write(Statements().UpdateName, Statements().UpdateSql, parameters);
  }

  // Deletes the row with the key; true when there was one.
  bool Delete(int key) const
    requires(!PairKey)
  {
    ParameterArray parameters = KeyParameters(std::array<int, 1>{key});
    return Write(Statements().DeleteName, Statements().DeleteSql, parameters);
  }
  bool Delete(int UserId, int SiteId) const
    requires PairKey
  {
    ParameterArray parameters = KeyParameters(std::array<int, 2>{UserId, SiteId});
    return Write(Statements().DeleteName, Statements().DeleteSql, parameters);
  }

  // Deletes the rows whose key is in `keyList` (keys in decimal separated by
  // commas, or a query that yields keys); true when a row was deleted.
  // Throws DatabaseError, running nothing, when keyList is blank.
  bool DeleteList(std::string_view keyList, Parameters cmdParms = {}) const
    requires(!PairKey)
  {
    return Utility::DbHelperSQL::ExecuteSql(DeleteListSql(Statements(), keyList), cmdParms) > 0;
  }

  // The record with the key, or nothing.
  std::optional<Record> GetModel(int key) const
    requires(!PairKey)
  {
    return GetModelBy(std::array<int, 1>{key});
  }
  std::optional<Record> GetModel(int UserId, int SiteId) const
    requires PairKey
  {
    return GetModelBy(std::array<int, 2>{UserId, SiteId});
  }

  // A new record (constructor defaults) with every column of `row` read by
  // name (see ReadColumn: a NULL text is "", any other NULL keeps the
  // default). Throws std::out_of_range when the row lacks a column and
  // Utility::FormatError for a bad number or date.
  Record DataRowToModel(const DataRow& row) const { return DataRowToModel(row, ColumnIndexes<Record>(row.Columns())); }
  Record DataRowToModel(const DataRow& row, const ColumnIndexes<Record>& indexes) const {
    Record record;
    std::size_t i = 0;
    Traits::ForEachColumn([&](const Model::ColumnInfo& column, auto member) {
      ReadColumn(row[indexes[i++]], column.Name, record.*member);
    });
    return record;
  }

  // Every column of the rows that strWhere selects (all rows when blank), in
  // the order the server returns them: no ordering of its own.
  DataSet GetList(std::string_view strWhere, Parameters cmdParms = {}) const {
    return Utility::DbHelperSQL::Query(ListSql(Statements(), strWhere), cmdParms);
  }

  // As GetList, always ordered by filedOrder, and at most Top rows when Top
  // is above 0. Throws DatabaseError, running nothing, for a blank filedOrder.
  DataSet GetList(int Top, std::string_view strWhere, std::string_view filedOrder, Parameters cmdParms = {}) const {
    return Utility::DbHelperSQL::Query(TopListSql(Statements(), Top, strWhere, filedOrder), cmdParms);
  }

  // The number of rows strWhere selects.
  int GetRecordCount(std::string_view strWhere, Parameters cmdParms = {}) const {
    return ToInt(Utility::DbHelperSQL::GetSingle(CountSql(Statements(), strWhere), cmdParms), 0);
  }

  // The rows numbered startIndex to endIndex (both included, from 1) of those
  // strWhere selects, numbered in the order orderby (blank: ascending key),
  // in that order; the database does the numbering. Each row also carries
  // its number as the column PageRowNumber.
  DataSet GetListByPage(std::string_view strWhere, std::string_view orderby, int startIndex, int endIndex,
                        Parameters cmdParms = {}) const {
    return Utility::DbHelperSQL::Query(PageSql(Statements(), strWhere, orderby, startIndex, endIndex), cmdParms);
  }

  // A new, empty word table: the table's columns in column order, typed,
  // every one accepting NULL, without a table name.
  DataTable GetDataTableSchema() const
    requires Policy::HasWordTable
  {
    DataTable table;
    for (const Model::ColumnInfo& column : Traits::Columns) table.AddColumn(std::string(column.Name), column.Type);
    return table;
  }

  // Inserts every row of `table` (from GetDataTableSchema) in one batch, all
  // or none; the database assigns the keys. No rows: nothing is written.
  // Throws the bulk copy's DatabaseError (e.g. a text longer than its column).
  void AddList(const DataTable& table) const
    requires Policy::HasWordTable
  {
    Utility::DbHelperSQL::BulkToDatabase(table, Statements().Table);
  }

  // Deletes the rows that `where` selects; reports no count. A blank
  // condition makes the statement invalid (DatabaseError): it never deletes
  // the whole table.
  void DeleteModels(std::string_view where, Parameters cmdParms = {}) const
    requires Policy::HasWordTable
  {
    Utility::DbHelperSQL::ExecuteSql("DELETE FROM " + Statements().Table + " WHERE " + std::string(where), cmdParms);
  }

 private:
  template <std::size_t N>
  static ParameterArray KeyParameters(const std::array<int, N>& keys) {
    ParameterArray parameters;
    for (std::size_t i = 0; i < N; ++i) parameters.push_back(ColumnParameter(Traits::Columns[i], keys[i]));
    return parameters;
  }

  template <std::size_t N>
  bool ExistsBy(const std::array<int, N>& keys) const {
    ParameterArray parameters = KeyParameters(keys);
    if constexpr (ByProcedure) {
      int rows = 0;
      return Utility::DbHelperSQL::RunProcedure(Statements().ExistsName, parameters, rows) == 1;
    } else {
      return Utility::DbHelperSQL::Exists(Statements().ExistsSql, parameters);
    }
  }

  static bool Write(const std::string& procedure, const std::string& sql, ParameterArray& parameters) {
    if constexpr (ByProcedure) {
      int rows = 0;
      Utility::DbHelperSQL::RunProcedure(procedure, parameters, rows);
      return rows > 0;
    } else {
      return Utility::DbHelperSQL::ExecuteSql(sql, parameters) > 0;
    }
  }

  template <std::size_t N>
  std::optional<Record> GetModelBy(const std::array<int, N>& keys) const {
    ParameterArray parameters = KeyParameters(keys);
    const DataSet set = ByProcedure ? Utility::DbHelperSQL::RunProcedure(Statements().SelectName, parameters, "ds")
                                    : Utility::DbHelperSQL::Query(Statements().SelectSql, parameters);
    if (set.Tables.empty() || set.Tables.front().RowCount() == 0) return std::nullopt;
    return DataRowToModel(set.Tables.front().Rows().front());
  }
};

}  // namespace Quon::Plenthor::DataAccess::DAL
