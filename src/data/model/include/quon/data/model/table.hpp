#pragma once

// Column traits of every record: Table<Record> names the table and lists its
// stored columns in column order, and ForEachColumn visits each stored
// column with a pointer to the record's field. Generic data access code is
// written once over these traits.

#include "quon/data/model/column.hpp"
#include "quon/data/model/records.hpp"

#include <cstddef>
#include <span>
#include <string_view>
#include <type_traits>

namespace Quon::Plenthor::DataAccess::Model {

template <class Record>
struct Table;

// One table as plain data: its name and stored columns.
struct TableInfo {
  std::string_view Name;
  std::span<const ColumnInfo> Columns;
};

#define QUON_TABLE(Ns, T)                                                          \
  template <>                                                                      \
  struct Table<QUON_MODEL_NAMESPACE_##Ns::T> {                                     \
    using Record = QUON_MODEL_NAMESPACE_##Ns::T;                                   \
    static constexpr std::string_view Name = #T;                                   \
    /* Calls f(const ColumnInfo&, member pointer) for each stored column. */      \
    template <class F>                                                             \
    static constexpr void ForEachColumn(F&& f);                                    \
    static constexpr ColumnInfo Columns[] = {
#define QUON_COLUMN(T, Field, Type, Pres, Default) QUON_MODEL_COLUMN_##Pres(Field, Type, Pres, Default)
#define QUON_MODEL_COLUMN_STORED(Field, Type, Pres, Default)                              \
  ColumnInfo{#Field, QUON_MODEL_DBTYPE_##Type, QUON_MODEL_SIZE_##Type, Presence::Pres, \
             QUON_MODEL_DEFAULT_##Default},
#define QUON_MODEL_COLUMN_Identity QUON_MODEL_COLUMN_STORED
#define QUON_MODEL_COLUMN_Key QUON_MODEL_COLUMN_STORED
#define QUON_MODEL_COLUMN_Required QUON_MODEL_COLUMN_STORED
#define QUON_MODEL_COLUMN_Optional QUON_MODEL_COLUMN_STORED
#define QUON_MODEL_COLUMN_RecordOnly(Field, Type, Pres, Default)
#define QUON_END(Ns, T) \
  }                     \
  ;                     \
  }                     \
  ;
#include "schema.def"
#undef QUON_TABLE
#undef QUON_COLUMN
#undef QUON_END

#define QUON_TABLE(Ns, T)                                                    \
  template <class F>                                                         \
  constexpr void Table<QUON_MODEL_NAMESPACE_##Ns::T>::ForEachColumn(F&& f) { \
    using R = QUON_MODEL_NAMESPACE_##Ns::T;                                  \
    [[maybe_unused]] std::size_t i = 0;
#define QUON_COLUMN(T, Field, Type, Pres, Default) QUON_MODEL_VISIT_##Pres(Field)
#define QUON_MODEL_VISIT_STORED(Field) f(Columns[i++], &R::Field);
#define QUON_MODEL_VISIT_Identity QUON_MODEL_VISIT_STORED
#define QUON_MODEL_VISIT_Key QUON_MODEL_VISIT_STORED
#define QUON_MODEL_VISIT_Required QUON_MODEL_VISIT_STORED
#define QUON_MODEL_VISIT_Optional QUON_MODEL_VISIT_STORED
#define QUON_MODEL_VISIT_RecordOnly(Field)
#define QUON_END(Ns, T) }
#include "schema.def"
#undef QUON_TABLE
#undef QUON_COLUMN
#undef QUON_END

// Calls f(std::type_identity<Record>{}) for every table, in schema order.
template <class F>
constexpr void ForEachTable(F&& f) {
#define QUON_TABLE(Ns, T) f(std::type_identity<QUON_MODEL_NAMESPACE_##Ns::T>{});
#define QUON_COLUMN(T, Field, Type, Pres, Default)
#define QUON_END(Ns, T)
#include "schema.def"
#undef QUON_TABLE
#undef QUON_COLUMN
#undef QUON_END
}

// Every table of the schema, in schema order.
std::span<const TableInfo> AllTables();

// The table named `name` (exact), or nullptr.
const TableInfo* FindTable(std::string_view name);

}  // namespace Quon::Plenthor::DataAccess::Model
