/*
 * Gives typed access to a database value and turns it into text; asking for the wrong kind throws
 * std::logic_error, without converting between integer and real.
 */
#include "quon/platform/sql/value.hpp"

#include <charconv>
#include <stdexcept>

namespace Quon::Plenthor::Platform::Sql {

Value Value::FromBytes(std::string bytes) {
  Value value;
  value.data_ = Blob{std::move(bytes)};
  return value;
}

std::int64_t Value::AsInteger() const {
  if (const auto* v = std::get_if<std::int64_t>(&data_)) return *v;
  throw std::logic_error("database value is not an integer");
}

double Value::AsReal() const {
  if (const auto* v = std::get_if<double>(&data_)) return *v;
  throw std::logic_error("database value is not a real number");
}

// Serves text and bytes alike. The reference points into this Value and must not outlive it.
const std::string& Value::AsText() const {
  if (const auto* v = std::get_if<std::string>(&data_)) return *v;
  if (const auto* b = std::get_if<Blob>(&data_)) return b->Data;
  throw std::logic_error("database value is not text");
}

std::string Value::ToText() const {
  switch (Kind()) {
    case ValueKind::Null:
      return {};
    case ValueKind::Integer:
      return std::to_string(std::get<std::int64_t>(data_));
    case ValueKind::Real: {
      char buffer[64];
      // Writes the shortest digits that read back as the same double, whatever the locale: 0.1
      // gives "0.1".
      const auto result = std::to_chars(buffer, buffer + sizeof buffer, std::get<double>(data_));
      return std::string(buffer, result.ptr);
    }
    case ValueKind::Text:
    case ValueKind::Bytes:
      return AsText();
  }
  return {};
}

}  // namespace Quon::Plenthor::Platform::Sql
