#pragma once

#include "quon/platform/sql/database_error.hpp"
#include "quon/platform/sql/parameter.hpp"

#include <chrono>
#include <span>
#include <string>
#include <string_view>

namespace Quon::Plenthor::Platform::Sql {

// Throws DatabaseError unless `name` is a plain table name (letters, digits
// and "_", not starting with a digit), so that it can be placed in SQL text.
inline void RequirePlainName(std::string_view name) {
  bool ok = !name.empty() && !(name[0] >= '0' && name[0] <= '9');
  for (char c : name) {
    ok = ok && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_');
  }
  if (!ok) throw DatabaseError("not a plain table name: " + std::string(name));
}

// Throws DatabaseError unless a bulk copy of `given` columns fits a table
// found with `found` columns (0: no such table).
inline void RequireColumnCount(std::string_view table, std::size_t found, std::size_t given) {
  if (found == 0) throw DatabaseError("no table named " + std::string(table));
  if (found != given) {
    throw DatabaseError("bulk copy into " + std::string(table) + " needs " + std::to_string(found) +
                        " columns, got " + std::to_string(given));
  }
}

// The position of the parameter named `name` ("@" optional on both sides).
inline const Parameter* FindParameter(std::span<const Parameter> parameters, std::string_view name) {
  if (name.starts_with('@')) name.remove_prefix(1);
  for (const Parameter& p : parameters) {
    std::string_view own = p.Name;
    if (own.starts_with('@')) own.remove_prefix(1);
    if (own == name && p.Direction != ParameterDirection::ReturnValue) return &p;
  }
  return nullptr;
}

// The end of a timed call; a call without a time-out never expires.
class Deadline {
 public:
  explicit Deadline(int timeoutSeconds)
      : limited_(timeoutSeconds > 0),
        end_(std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds)) {}
  bool Limited() const { return limited_; }
  bool Expired() const { return limited_ && std::chrono::steady_clock::now() >= end_; }
  // Milliseconds left, at least 1 (a limited call never asks for "none").
  long long RemainingMs() const {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end_ - std::chrono::steady_clock::now());
    return left.count() < 1 ? 1 : left.count();
  }

 private:
  bool limited_;
  std::chrono::steady_clock::time_point end_;
};

// The error of a timed call that ran out of time between its statements.
inline DatabaseError TimedOut(std::string_view code) {
  return DatabaseError("the command ran out of time", std::string(code));
}

}  // namespace Quon::Plenthor::Platform::Sql
