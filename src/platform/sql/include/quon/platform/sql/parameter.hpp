#pragma once

#include "quon/platform/sql/value.hpp"

#include <string>

namespace Quon::Plenthor::Platform::Sql {

// The declared SQL type of a parameter or an in-memory column. Variant leaves
// the type to the value (and, on PostgreSQL, to the statement).
enum class DbType { Variant, Int, BigInt, Bit, Real, DateTime, NVarChar, NChar, VarChar, Text, Binary };

enum class ParameterDirection { Input, Output, InputOutput, ReturnValue };

// A named statement parameter. `Name` is matched exactly against the
// statement's `@name` placeholders; a leading "@" in `Name` is optional.
// `Size` is the declared width of a text parameter (0: unbounded). A NULL
// `Value` is sent as SQL NULL.
struct Parameter {
  std::string Name;
  DbType Type = DbType::Variant;
  int Size = 0;
  ParameterDirection Direction = ParameterDirection::Input;
  Sql::Value Value;
};

// True for the text types (NVarChar, NChar, VarChar, Text).
bool IsTextType(DbType type);

}  // namespace Quon::Plenthor::Platform::Sql
