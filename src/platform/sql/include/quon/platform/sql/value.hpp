#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace Quon::Plenthor::Platform::Sql {

// What a database value holds.
enum class ValueKind { Null, Integer, Real, Text, Bytes };

// One value read from or sent to a database: NULL, a 64-bit integer, a
// double, UTF-8 text or raw bytes. Both backends read the same row into equal
// values: integers and bits (0/1) as Integer, date-times as their ISO text
// "YYYY-MM-DD HH:MM:SS[.fff]", texts as Text, binary columns as Bytes.
// A default-constructed value is NULL. Values are plain data: copyable,
// comparable, not synchronised.
class Value {
 public:
  Value() = default;
  Value(std::nullptr_t) {}
  // Any integer; a bool becomes 1 or 0.
  template <std::integral T>
  Value(T v) : data_(static_cast<std::int64_t>(v)) {}
  Value(double v) : data_(v) {}
  Value(std::string text) : data_(std::move(text)) {}
  Value(std::string_view text) : data_(std::string(text)) {}
  Value(const char* text) : data_(std::string(text)) {}

  // A binary value holding `bytes` as they are.
  static Value FromBytes(std::string bytes);

  ValueKind Kind() const { return static_cast<ValueKind>(data_.index()); }
  bool IsNull() const { return Kind() == ValueKind::Null; }

  // The held integer, real, or text/bytes. Throws std::logic_error when the
  // value is of another kind.
  std::int64_t AsInteger() const;
  double AsReal() const;
  const std::string& AsText() const;

  // The value as text: "" for NULL, decimal for integers, the shortest text
  // that reads back as the same double for reals, texts and bytes as held.
  std::string ToText() const;

  friend bool operator==(const Value&, const Value&) = default;

 private:
  struct Blob {
    std::string Data;
    friend bool operator==(const Blob&, const Blob&) = default;
  };
  std::variant<std::monostate, std::int64_t, double, std::string, Blob> data_;
};

}  // namespace Quon::Plenthor::Platform::Sql
