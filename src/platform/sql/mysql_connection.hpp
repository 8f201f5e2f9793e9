#pragma once

#include "quon/platform/sql/connection.hpp"

#include <memory>
#include <string>

namespace Quon::Plenthor::Platform::Sql {

// Opens a MariaDB / MySQL connection from
// "mysql://user[:password]@host[:port]/database[?socket=PATH]".
std::unique_ptr<Connection> OpenMySql(const std::string& uri);

}  // namespace Quon::Plenthor::Platform::Sql
