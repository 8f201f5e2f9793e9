#pragma once

#include "quon/platform/sql/connection.hpp"

namespace Quon::Plenthor::Platform::Sql {

// One transaction on a connection: begun by the constructor (SQLite: BEGIN
// IMMEDIATE, which takes the write lock at once, so that a batch that reads
// before it writes waits for other writers instead of failing with
// SQLITE_BUSY; PostgreSQL: BEGIN; MySQL: START TRANSACTION), ended by
// Commit or Rollback, and rolled back by the destructor when neither ran.
// On MySQL a DDL statement commits implicitly, so a transaction that holds
// one cannot be rolled back past it. The connection must outlive the
// transaction. Not copyable or movable.
class Transaction {
 public:
  // Throws DatabaseError when the transaction cannot begin, and
  // std::logic_error when one is already open on `connection`.
  explicit Transaction(Connection& connection);
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  // Rolls back an open transaction; never throws.
  ~Transaction();

  // Throws DatabaseError (the transaction is then rolled back) and
  // std::logic_error when already ended.
  void Commit();
  // Throws DatabaseError when the database refuses; std::logic_error when
  // already ended. A failed rollback still ends this object's transaction.
  void Rollback();

  Connection& GetConnection() const { return connection_; }

 private:
  Connection& connection_;
  bool open_ = true;
};

}  // namespace Quon::Plenthor::Platform::Sql
