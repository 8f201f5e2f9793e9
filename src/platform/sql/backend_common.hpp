#pragma once

#include "quon/platform/sql/database_error.hpp"
#include "quon/platform/sql/parameter.hpp"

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

}  // namespace Quon::Plenthor::Platform::Sql
