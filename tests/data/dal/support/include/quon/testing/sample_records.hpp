#pragma once

#include "quon/data/model/field_text.hpp"
#include "quon/data/model/table.hpp"

#include <string>
#include <utility>
#include <vector>

namespace Quon::Plenthor::Testing {

// A record of `Record` whose stored fields depend on `variant` (1, 2, ...)
// and, for variant 1, all differ from the constructor defaults: non-ASCII texts that fit
// their columns, numbers, flipped bits, and dates with whole seconds. Key
// fields are left as they are.
template <class Record>
Record SampleRecord(int variant) {
  using DataAccess::Model::DateTime;
  using DataAccess::Model::Presence;
  Record record;
  int i = 0;
  DataAccess::Model::Table<Record>::ForEachColumn([&](const DataAccess::Model::ColumnInfo& column, auto member) {
    ++i;
    if (column.IsKey()) return;
    auto& field = record.*member;
    using Field = std::remove_cvref_t<decltype(field)>;
    if constexpr (std::is_same_v<Field, bool>) {
      field = variant % 2 == 1 ? !(Record{}.*member) : Record{}.*member;  // odd variants flip the default
    } else if constexpr (std::is_same_v<Field, std::optional<std::string>>) {
      std::string text = "\xe4\xb8\xad\xc3\xa9" + std::to_string(variant) + std::string(column.Name);  // "中é"
      const int width = column.Size == 0 ? 1000 : column.Size;
      std::string cut;
      int points = 0;
      for (std::size_t at = 0; at < text.size() && points < width; ++points) {
        std::size_t next = at + 1;
        while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
        cut += text.substr(at, next - at);
        at = next;
      }
      field = cut;
    } else if constexpr (std::is_same_v<Field, DateTime> || std::is_same_v<Field, std::optional<DateTime>>) {
      field = DateTime(2020 + variant, 2, 3, 4, 5, i % 60);
    } else if constexpr (std::is_same_v<Field, std::int64_t> || std::is_same_v<Field, std::optional<std::int64_t>>) {
      field = (std::int64_t{1} << 40) + variant * 100 + i;
    } else {
      field = 1000 * variant + i;
    }
  });
  return record;
}

// The text of every stored field, key fields included when `withKey`.
template <class Record>
std::vector<std::pair<std::string, std::optional<std::string>>> FieldTexts(const Record& record,
                                                                           bool withKey = true) {
  std::vector<std::pair<std::string, std::optional<std::string>>> texts;
  DataAccess::Model::Table<Record>::ForEachColumn([&](const DataAccess::Model::ColumnInfo& column, auto member) {
    if (withKey || !column.IsKey()) texts.emplace_back(std::string(column.Name), DataAccess::Model::FieldText(record.*member));
  });
  return texts;
}

}  // namespace Quon::Plenthor::Testing
