#include "quon/data/model/table.hpp"

#include <array>

namespace Quon::Plenthor::DataAccess::Model {
namespace {

constexpr auto kTables = [] {
  std::array<TableInfo, 0
#define QUON_TABLE(Ns, T) +1
#define QUON_COLUMN(T, Field, Type, Pres, Default)
#define QUON_END(Ns, T)
#include "schema.def"
#undef QUON_TABLE
#undef QUON_COLUMN
#undef QUON_END
             >
      tables{};
  std::size_t i = 0;
  ForEachTable([&](auto tag) {
    using Traits = Table<typename decltype(tag)::type>;
    tables[i++] = TableInfo{Traits::Name, std::span<const ColumnInfo>(Traits::Columns)};
  });
  return tables;
}();

}  // namespace

std::span<const TableInfo> AllTables() { return kTables; }

const TableInfo* FindTable(std::string_view name) {
  for (const TableInfo& table : kTables) {
    if (table.Name == name) return &table;
  }
  return nullptr;
}

}  // namespace Quon::Plenthor::DataAccess::Model
