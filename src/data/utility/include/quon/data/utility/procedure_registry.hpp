#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Quon::Plenthor::DataAccess::Utility {

// What running a named procedure reports (see DbHelperSQLP::RunProcedure).
enum class ProcedureKind {
  Exists,  // a COUNT(*) query: return value 1 when the count is above 0, else 0
  Insert,  // INSERT ... RETURNING key: the key goes to the first output parameter
  Update,  // rowsAffected: the rows changed
  Delete,  // rowsAffected: the rows deleted
  Select,  // the rows go to the result table
};

struct Procedure {
  ProcedureKind Kind;
  std::string Statement;  // SQL text with @name placeholders, for both dialects
};

// The stored procedures of the system: named statements kept in the
// process, since SQLite has none and PostgreSQL's CALL reports no row count.
// Thread-safe.
class ProcedureRegistry {
 public:
  // Registers `name`, replacing an earlier statement of that name.
  static void Register(std::string name, ProcedureKind kind, std::string statement);
  // The procedure named `name` (exact), or nothing.
  static std::optional<Procedure> Find(std::string_view name);
};

}  // namespace Quon::Plenthor::DataAccess::Utility
