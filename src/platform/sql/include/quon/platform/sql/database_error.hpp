#pragma once

#include "quon/platform/core/error.hpp"

#include <string>

namespace Quon::Plenthor::Platform::Sql {

// A failure reported by a database or found before a statement ran (a
// connection that does not open, a placeholder without a parameter, a batch
// statement that fails). The message never contains a connection string or a
// password. `Code` is the SQLite extended result code in decimal, the
// PostgreSQL SQLSTATE, or "" for failures found by this library.
class DatabaseError : public Platform::Error {
 public:
  explicit DatabaseError(const std::string& message, std::string code = {})
      : Platform::Error(message), code_(std::move(code)) {}
  const std::string& Code() const { return code_; }

 private:
  std::string code_;
};

}  // namespace Quon::Plenthor::Platform::Sql
