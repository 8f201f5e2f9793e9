// quon-schema sqlite|postgresql: prints the script that creates the system's
// tables in that dialect (the content of db/<dialect>/tables.sql).

#include "quon/data/model/ddl.hpp"

#include <iostream>
#include <string_view>

int main(int argc, char** argv) {
  using Quon::Plenthor::Platform::Sql::Dialect;
  const std::string_view dialect = argc == 2 ? argv[1] : "";
  if (dialect != "sqlite" && dialect != "postgresql") {
    std::cerr << "usage: quon-schema sqlite|postgresql\n";
    return 2;
  }
  std::cout << Quon::Plenthor::DataAccess::Model::CreateTablesScript(dialect == "sqlite" ? Dialect::Sqlite
                                                                                        : Dialect::PostgreSql);
  return std::cout.good() ? 0 : 1;
}
