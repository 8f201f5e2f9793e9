#pragma once

#include "quon/data/model/table.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace Quon::Plenthor::DataAccess::Model {

// The text form of one field value: numbers in decimal, booleans "True" or
// "False", dates "YYYY-MM-DD HH:MM:SS", texts as they are; nothing when the
// value is absent.
inline std::optional<std::string> FieldText(bool value) { return value ? "True" : "False"; }
inline std::optional<std::string> FieldText(std::int32_t value) { return std::to_string(value); }
inline std::optional<std::string> FieldText(std::int64_t value) { return std::to_string(value); }
inline std::optional<std::string> FieldText(const DateTime& value) { return value.ToString(); }
inline std::optional<std::string> FieldText(const std::string& value) { return value; }
template <class T>
std::optional<std::string> FieldText(const std::optional<T>& value) {
  if (!value) return std::nullopt;
  return FieldText(*value);
}

// The text of the stored field of `record` named exactly `name` (case
// included), or nothing when no stored field has that name or its value is
// absent.
template <class Record>
std::optional<std::string> GetFieldValue(const Record& record, std::string_view name) {
  std::optional<std::string> found;
  Table<Record>::ForEachColumn([&](const ColumnInfo& column, auto member) {
    if (column.Name == name) found = FieldText(record.*member);
  });
  return found;
}

}  // namespace Quon::Plenthor::DataAccess::Model
