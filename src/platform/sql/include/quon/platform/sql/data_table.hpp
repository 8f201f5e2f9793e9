#pragma once

#include "quon/platform/sql/parameter.hpp"
#include "quon/platform/sql/value.hpp"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace Quon::Plenthor::Platform::Sql {

struct DataColumn {
  std::string ColumnName;
  DbType DataType = DbType::Variant;  // Variant: any kind of value
};

// The columns of a table. Names are found ignoring ASCII case (PostgreSQL
// returns `siteid` for `SiteId`); the lookup is built once per column set and
// shared by every row of the table.
class DataColumnCollection {
 public:
  std::size_t Count() const { return columns_.size(); }
  const DataColumn& operator[](std::size_t index) const { return columns_.at(index); }
  std::vector<DataColumn>::const_iterator begin() const { return columns_.begin(); }
  std::vector<DataColumn>::const_iterator end() const { return columns_.end(); }

  // The position of `name`, or nothing when no column has that name.
  std::optional<std::size_t> Find(std::string_view name) const;
  // The position of `name`; throws std::out_of_range naming the column.
  std::size_t IndexOf(std::string_view name) const;

  // Appends a column; throws std::invalid_argument when the name is empty or
  // already taken (ignoring case).
  void Add(DataColumn column);

 private:
  std::vector<DataColumn> columns_;
  std::unordered_map<std::string, std::size_t> index_;  // ASCII-lower-cased name -> position
};

// One row: a value per column of its table. Reading by name goes through the
// table's shared column set. A row of a typed column accepts only values of
// a matching kind (see Set).
class DataRow {
 public:
  const DataColumnCollection& Columns() const { return *columns_; }
  std::size_t Count() const { return items_.size(); }

  // Throws std::out_of_range for a bad position or an unknown name.
  const Value& operator[](std::size_t index) const { return items_.at(index); }
  const Value& operator[](std::string_view name) const { return items_[columns_->IndexOf(name)]; }

  // Sets one value. NULL fits every column. Int, BigInt and Bit columns take
  // integers (Bit only 0 and 1), Real takes integers and reals, DateTime and
  // the text types take text, Binary takes bytes, Variant anything. Throws
  // std::invalid_argument naming the column otherwise; the row is unchanged.
  void Set(std::size_t index, Value value);
  void Set(std::string_view name, Value value) { Set(columns_->IndexOf(name), std::move(value)); }

 private:
  friend class DataTable;
  DataRow(std::shared_ptr<const DataColumnCollection> columns, std::vector<Value> items)
      : columns_(std::move(columns)), items_(std::move(items)) {}
  std::shared_ptr<const DataColumnCollection> columns_;
  std::vector<Value> items_;
};

// An in-memory table: named columns (typed for tables built in code, Variant
// for query results) and rows in the order they were added or read.
class DataTable {
 public:
  DataTable();
  explicit DataTable(std::string tableName);

  std::string TableName;

  const DataColumnCollection& Columns() const { return *columns_; }
  // Adds a column. Throws std::logic_error once the table has rows, and
  // std::invalid_argument for an empty or duplicate name.
  void AddColumn(std::string name, DbType type = DbType::Variant);

  // A new row of all NULLs for this table's columns; not yet part of it.
  DataRow NewRow() const;
  // Appends `row`, which must come from NewRow of this table (same columns);
  // throws std::invalid_argument otherwise.
  void AddRow(DataRow row);
  // Appends a row of `values`, one per column, each checked as by Set.
  void AddRow(std::vector<Value> values);

  const std::vector<DataRow>& Rows() const { return rows_; }
  std::size_t RowCount() const { return rows_.size(); }

 private:
  std::shared_ptr<DataColumnCollection> columns_;
  std::vector<DataRow> rows_;
};

// A set of tables; every query of the database helper fills exactly one.
struct DataSet {
  std::vector<DataTable> Tables;
  // The first table named `name` (exact), or nullptr.
  const DataTable* Find(std::string_view name) const;
};

}  // namespace Quon::Plenthor::Platform::Sql
