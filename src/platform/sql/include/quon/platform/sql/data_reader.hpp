#pragma once

#include "quon/platform/sql/connection.hpp"
#include "quon/platform/sql/connection_pool.hpp"
#include "quon/platform/sql/data_table.hpp"

#include <cstddef>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace Quon::Plenthor::Platform::Sql {

// A forward-only reader over the rows of one statement. Move-only. A reader
// made from a pool lease owns that connection: Close(), destruction, or a
// failure while opening releases the rows first and then gives the
// connection back to its pool (or closes it). A reader over a borrowed
// connection leaves the connection to its owner, who must keep it alive
// until the reader is closed. Not synchronised: one thread at a time.
class DataReader {
 public:
  // Opens `sql` on the leased connection (see Connection::OpenCursor).
  // Throws DatabaseError; the lease has then been given back.
  DataReader(ConnectionPool::Lease lease, std::string_view sql, std::span<const Parameter> parameters);
  // Opens `sql` on `connection`, which the reader does not own.
  DataReader(Connection& connection, std::string_view sql, std::span<const Parameter> parameters);

  DataReader(DataReader&&) noexcept;
  DataReader& operator=(DataReader&&) noexcept;
  ~DataReader();

  // Moves to the next row; false at the end (and on a closed reader).
  // Throws DatabaseError when the statement fails mid-way.
  bool Read();

  std::size_t FieldCount() const { return columns_->Count(); }
  // The name of column `index`; std::out_of_range for a bad position.
  const std::string& GetName(std::size_t index) const { return (*columns_)[index].ColumnName; }
  // A value of the current row by position or by name (ignoring ASCII
  // case). Throws std::logic_error before the first Read, after the last
  // row or once closed, std::out_of_range for an unknown column.
  const Value& operator[](std::size_t index) const;
  const Value& operator[](std::string_view name) const;

  // Discards the remaining rows and releases the connection. Idempotent.
  void Close();
  bool IsClosed() const { return cursor_ == nullptr; }

 private:
  void Open(Connection& connection, std::string_view sql, std::span<const Parameter> parameters);

  std::unique_ptr<RowCursor> cursor_;
  std::unique_ptr<ConnectionPool::Lease> lease_;  // released after cursor_
  std::shared_ptr<DataColumnCollection> columns_;
  std::vector<Value> row_;
  bool onRow_ = false;
};

}  // namespace Quon::Plenthor::Platform::Sql
