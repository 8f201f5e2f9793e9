#pragma once

#include "quon/data/business/tables.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Quon::Plenthor::Web::Business::Selection {

using DataAccess::Utility::ParameterArray;
using Platform::Sql::DbType;
using Platform::Sql::Parameter;
using Platform::Sql::ParameterDirection;

inline std::optional<Parameter> Integer(std::string name, std::int64_t value) {
  return Parameter{std::move(name), DbType::Int, 0, ParameterDirection::Input, value};
}

inline std::optional<Parameter> Text(std::string name, std::string value) {
  return Parameter{std::move(name), DbType::NVarChar, 0, ParameterDirection::Input, std::move(value)};
}

// The records of `Table` that `where` (program text with @SiteId) selects
// for one site.
template <class Table>
auto OfSite(std::string_view where, std::int64_t siteId) {
  ParameterArray parameters{Integer("SiteId", siteId)};
  return Table{}.GetModelList(where, parameters);
}

}  // namespace Quon::Plenthor::Web::Business::Selection
