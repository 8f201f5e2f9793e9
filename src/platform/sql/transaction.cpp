/*
 * Ties a database transaction to an object's lifetime: construction begins it, and destruction
 * rolls it back if neither Commit nor Rollback has ended it. Ending it twice throws
 * std::logic_error.
 */
#include "quon/platform/sql/transaction.hpp"

#include <stdexcept>

namespace Quon::Plenthor::Platform::Sql {
namespace {

std::string_view BeginText(Dialect dialect) {
  switch (dialect) {
    case Dialect::Sqlite:
      return "BEGIN IMMEDIATE";
    case Dialect::MySql:
      return "START TRANSACTION";
    case Dialect::PostgreSql:
      break;
  }
  return "BEGIN";
}

}  // namespace

Transaction::Transaction(Connection& connection) : connection_(connection) {
  if (connection_.InTransaction()) throw std::logic_error("a transaction is already open on this connection");
  connection_.Execute(BeginText(connection_.GetDialect()), {});
}

Transaction::~Transaction() {
  if (!open_) return;
  try {
    Rollback();
  } catch (...) {
    // The connection is then not reusable and its pool closes it.
  }
}

void Transaction::Commit() {
  if (!open_) throw std::logic_error("the transaction has already ended");
  try {
    connection_.Execute("COMMIT", {});
  } catch (...) {
    // A failed COMMIT can leave the transaction open, so it is rolled back before the error goes
    // on.
    Rollback();
    throw;
  }
  open_ = false;
}

void Transaction::Rollback() {
  if (!open_) throw std::logic_error("the transaction has already ended");
  // Cleared first, so the destructor does not repeat a ROLLBACK that failed.
  open_ = false;
  // SQLite ends a transaction by itself after some errors.
  if (connection_.InTransaction()) connection_.Execute("ROLLBACK", {});
}

}  // namespace Quon::Plenthor::Platform::Sql
