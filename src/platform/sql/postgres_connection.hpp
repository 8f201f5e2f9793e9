#pragma once

#include "quon/platform/sql/connection.hpp"

#include <memory>
#include <string>

namespace Quon::Plenthor::Platform::Sql {

// Opens a PostgreSQL connection from a libpq URI.
std::unique_ptr<Connection> OpenPostgres(const std::string& uri);

}  // namespace Quon::Plenthor::Platform::Sql
