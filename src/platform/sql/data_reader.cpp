#include "quon/platform/sql/data_reader.hpp"

#include "backend_common.hpp"

#include <stdexcept>

namespace Quon::Plenthor::Platform::Sql {

DataReader::DataReader(ConnectionPool::Lease lease, std::string_view sql, std::span<const Parameter> parameters) {
  auto owned = std::make_unique<ConnectionPool::Lease>(std::move(lease));
  Open(**owned, sql, parameters);  // on failure `owned` gives the connection back
  lease_ = std::move(owned);
}

DataReader::DataReader(Connection& connection, std::string_view sql, std::span<const Parameter> parameters) {
  Open(connection, sql, parameters);
}

DataReader::DataReader(DataReader&&) noexcept = default;

DataReader& DataReader::operator=(DataReader&& other) noexcept {
  if (this != &other) {
    Close();
    cursor_ = std::move(other.cursor_);
    lease_ = std::move(other.lease_);
    columns_ = std::move(other.columns_);
    row_ = std::move(other.row_);
    onRow_ = other.onRow_;
    other.onRow_ = false;
  }
  return *this;
}

DataReader::~DataReader() { Close(); }

void DataReader::Open(Connection& connection, std::string_view sql, std::span<const Parameter> parameters) {
  cursor_ = connection.OpenCursor(sql, parameters);
  columns_ = std::make_shared<DataColumnCollection>();
  for (const std::string& name : cursor_->Names()) {
    columns_->Add(DataColumn{UniqueColumnName(*columns_, name)});
  }
}

bool DataReader::Read() {
  onRow_ = false;
  if (cursor_ == nullptr) return false;
  onRow_ = cursor_->Next(row_);
  return onRow_;
}

const Value& DataReader::operator[](std::size_t index) const {
  if (!onRow_) throw std::logic_error("the reader is not on a row");
  return row_.at(index);
}

const Value& DataReader::operator[](std::string_view name) const {
  if (!onRow_) throw std::logic_error("the reader is not on a row");
  return row_.at(columns_->IndexOf(name));
}

void DataReader::Close() {
  onRow_ = false;
  cursor_.reset();  // discards the rest of the rows first
  lease_.reset();   // then the connection goes back
}

}  // namespace Quon::Plenthor::Platform::Sql
