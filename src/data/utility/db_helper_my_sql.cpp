#include "quon/data/utility/db_helper_my_sql.hpp"

#include "command_runner.hpp"
#include "quon/data/utility/pub_constant.hpp"

namespace Quon::Plenthor::DataAccess::Utility {

std::string MySqlDatabase::ConnectionString() { return PubConstant::MySqlConnectionString(); }

std::shared_ptr<const DbHelperSQLP> MySqlDatabase::Instance() {
  static Internal::HelperSlot slot;
  return slot.Get(PubConstant::MySqlConnectionString());  // throws the decided error
}

}  // namespace Quon::Plenthor::DataAccess::Utility
