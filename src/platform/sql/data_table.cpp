#include "quon/platform/sql/data_table.hpp"

#include <stdexcept>

namespace Quon::Plenthor::Platform::Sql {
namespace {

std::string LowerAscii(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

bool Fits(DbType type, const Value& value) {
  const ValueKind kind = value.Kind();
  if (kind == ValueKind::Null || type == DbType::Variant) return true;
  switch (type) {
    case DbType::Int:
    case DbType::BigInt:
      return kind == ValueKind::Integer;
    case DbType::Bit:
      return kind == ValueKind::Integer && (value.AsInteger() == 0 || value.AsInteger() == 1);
    case DbType::Real:
      return kind == ValueKind::Integer || kind == ValueKind::Real;
    case DbType::DateTime:
    case DbType::NVarChar:
    case DbType::NChar:
    case DbType::VarChar:
    case DbType::Text:
      return kind == ValueKind::Text;
    case DbType::Binary:
      return kind == ValueKind::Bytes;
    case DbType::Variant:
      return true;
  }
  return false;
}

}  // namespace

bool IsTextType(DbType type) {
  return type == DbType::NVarChar || type == DbType::NChar || type == DbType::VarChar || type == DbType::Text;
}

std::optional<std::size_t> DataColumnCollection::Find(std::string_view name) const {
  const auto it = index_.find(LowerAscii(name));
  if (it == index_.end()) return std::nullopt;
  return it->second;
}

std::size_t DataColumnCollection::IndexOf(std::string_view name) const {
  if (const auto index = Find(name)) return *index;
  throw std::out_of_range("no column named " + std::string(name));
}

void DataColumnCollection::Add(DataColumn column) {
  if (column.ColumnName.empty()) throw std::invalid_argument("a column needs a name");
  const auto [it, inserted] = index_.emplace(LowerAscii(column.ColumnName), columns_.size());
  if (!inserted) throw std::invalid_argument("duplicate column " + column.ColumnName);
  columns_.push_back(std::move(column));
}

void DataRow::Set(std::size_t index, Value value) {
  const DataColumn& column = (*columns_)[index];
  if (!Fits(column.DataType, value)) {
    throw std::invalid_argument("value does not fit the type of column " + column.ColumnName);
  }
  items_.at(index) = std::move(value);
}

DataTable::DataTable() : columns_(std::make_shared<DataColumnCollection>()) {}

DataTable::DataTable(std::string tableName)
    : TableName(std::move(tableName)), columns_(std::make_shared<DataColumnCollection>()) {}

void DataTable::AddColumn(std::string name, DbType type) {
  if (!rows_.empty()) throw std::logic_error("columns cannot be added to a table that has rows");
  // Rows made by NewRow keep the column set they were made with.
  if (columns_.use_count() > 1) columns_ = std::make_shared<DataColumnCollection>(*columns_);
  columns_->Add(DataColumn{std::move(name), type});
}

DataRow DataTable::NewRow() const { return DataRow(columns_, std::vector<Value>(columns_->Count())); }

void DataTable::AddRow(DataRow row) {
  if (row.columns_ != columns_) throw std::invalid_argument("the row belongs to another table");
  rows_.push_back(std::move(row));
}

void DataTable::AddRow(std::vector<Value> values) {
  if (values.size() != columns_->Count()) {
    throw std::invalid_argument("a row needs " + std::to_string(columns_->Count()) + " values");
  }
  DataRow row = NewRow();
  for (std::size_t i = 0; i < values.size(); ++i) row.Set(i, std::move(values[i]));
  rows_.push_back(std::move(row));
}

const DataTable* DataSet::Find(std::string_view name) const {
  for (const DataTable& table : Tables) {
    if (table.TableName == name) return &table;
  }
  return nullptr;
}

}  // namespace Quon::Plenthor::Platform::Sql
