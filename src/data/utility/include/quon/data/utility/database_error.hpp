#pragma once

#include "quon/platform/sql/database_error.hpp"

#include <stdexcept>

namespace Quon::Plenthor::DataAccess::Utility {

// A database failure: the message and the SQLite extended code or the
// PostgreSQL SQLSTATE (Code()). Messages never hold a connection string.
using DatabaseError = Platform::Sql::DatabaseError;

// A value that should be an integer is not (Exists, GetMaxID).
class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace Quon::Plenthor::DataAccess::Utility
