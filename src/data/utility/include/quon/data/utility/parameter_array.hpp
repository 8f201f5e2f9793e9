#pragma once

#include "quon/platform/sql/data_table.hpp"
#include "quon/platform/sql/parameter.hpp"

#include <optional>
#include <span>
#include <vector>

namespace Quon::Plenthor::DataAccess::Utility {

using Platform::Sql::DataRow;
using Platform::Sql::DataSet;
using Platform::Sql::DataTable;
using Platform::Sql::DbType;
using Platform::Sql::Parameter;
using Platform::Sql::ParameterDirection;
using Platform::Sql::Value;

// A parameter array: entries may be absent (skipped). Operations take it by
// reference (as a span over the caller's array), so output parameters and
// return values come back in the caller's own entries; inputs are never
// modified, so one array serves several calls.
using ParameterArray = std::vector<std::optional<Parameter>>;
using Parameters = std::span<std::optional<Parameter>>;

}  // namespace Quon::Plenthor::DataAccess::Utility
