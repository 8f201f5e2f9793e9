#pragma once

// The few ways in which a table's data access class departs from the family.
// Every table not named here takes the primary template.

#include "quon/data/model/records.hpp"

#include <cstddef>

namespace Quon::Plenthor::DataAccess::DAL {

// How the single-record operations (Exists, Add, Update, Delete, GetModel)
// reach the database.
enum class RecordAccess {
  Procedures,  // the table's five named statements, through RunProcedure
  BoundText,   // the same statements as SQL text through Exists, GetSingle, ExecuteSql and Query
};

// The family: one identity key column, the five named statements, no word table.
struct FamilyPolicy {
  // The leading columns that form the key.
  static constexpr std::size_t KeyCount = 1;
  static constexpr RecordAccess Access = RecordAccess::Procedures;
  // The word-table operations AddList, DeleteModels and GetDataTableSchema.
  static constexpr bool HasWordTable = false;
};

template <class Record>
struct TablePolicy : FamilyPolicy {};

// The link between an administrator and a site: keyed on (UserId, SiteId),
// no identity column, no DeleteList.
template <>
struct TablePolicy<Model::UserSite> : FamilyPolicy {
  static constexpr std::size_t KeyCount = 2;
};

template <>
struct TablePolicy<Model::BillboardExtractionRule> : FamilyPolicy {
  static constexpr RecordAccess Access = RecordAccess::BoundText;
};

template <>
struct TablePolicy<Model::TitleOriginal> : FamilyPolicy {
  static constexpr bool HasWordTable = true;
};

}  // namespace Quon::Plenthor::DataAccess::DAL
