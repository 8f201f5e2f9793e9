#pragma once

#include "quon/platform/sql/data_table.hpp"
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

// A result may repeat a name ("SELECT 1, 1"): later copies get a number
// ("1", "11"), the first free one.
inline std::string UniqueColumnName(const DataColumnCollection& columns, const std::string& name) {
  std::string unique = name;
  for (int n = 1; columns.Find(unique); ++n) unique = name + std::to_string(n);
  return unique;
}

// `text` with every occurrence of `secret` replaced by "***".
inline std::string Redact(std::string text, const std::string& secret) {
  if (secret.empty()) return text;
  for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at)) {
    text.replace(at, secret.size(), "***");
  }
  return text;
}

// The value of a hexadecimal digit, or -1.
inline int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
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
