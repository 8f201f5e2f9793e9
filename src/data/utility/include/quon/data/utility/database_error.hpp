#pragma once

#include "quon/platform/core/error.hpp"

#include "quon/platform/sql/database_error.hpp"


namespace Quon::Plenthor::DataAccess::Utility {

// A database failure: the message and the SQLite extended code or the
// PostgreSQL SQLSTATE (Code()). Messages never hold a connection string.
using DatabaseError = Platform::Sql::DatabaseError;

// A value that should be an integer is not (Exists, GetMaxID).
class FormatError : public Platform::Error {
 public:
  using Platform::Error::Error;
};

}  // namespace Quon::Plenthor::DataAccess::Utility
