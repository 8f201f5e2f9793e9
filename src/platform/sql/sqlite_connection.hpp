#pragma once

#include "quon/platform/sql/connection.hpp"

#include <memory>
#include <string>

namespace Quon::Plenthor::Platform::Sql {

// Opens the SQLite file at `path` (created when missing).
std::unique_ptr<Connection> OpenSqlite(const std::string& path);

}  // namespace Quon::Plenthor::Platform::Sql
