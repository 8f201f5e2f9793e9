#pragma once

#include "quon/data/utility/database_error.hpp"
#include "quon/data/utility/parameter_array.hpp"
#include "quon/platform/sql/connection.hpp"
#include "quon/platform/sql/data_reader.hpp"
#include "quon/platform/sql/transaction.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace Quon::Plenthor::DataAccess::Utility {

// How a command's text is read: as SQL, or as the name of a registered
// procedure (ProcedureRegistry).
enum class CommandType { Text, StoredProcedure };

// Commands on a connection string, a connection or a transaction given
// with every call. Parameters as for DbHelperSQLP, except that an Input or
// InputOutput parameter without a value throws DatabaseError naming it
// (it is not sent as NULL); Output parameters of a text command are filled
// from the first result row as DbHelperSQLP fills them. A connection string
// is "sqlite:PATH", "postgresql://..." (as PubConstant::Resolve reads them)
// or "mysql://..."; its connections come from the process's shared pools.
// Thread-safe; a Connection or Transaction argument is used by one thread
// at a time, as always.
class SqlHelper {
 public:
  // The four optional connection-string settings, read once from the
  // process configuration at first use (sqlite paths resolved against
  // DataFolder). Reading one that is missing or malformed throws
  // DatabaseError naming the key, so that the call that wanted to open a
  // connection on it fails.
  static std::string ConnectionStringLocalTransaction();
  static std::string ConnectionStringInventoryDistributedTransaction();
  static std::string ConnectionStringOrderDistributedTransaction();
  static std::string ConnectionStringProfile();

  // The rows affected (a procedure: the rows its statement changed).
  static int ExecuteNonQuery(std::string_view connectionString, CommandType cmdType, std::string_view cmdText,
                             Parameters commandParameters = {});
  static int ExecuteNonQuery(Platform::Sql::Connection& connection, CommandType cmdType, std::string_view cmdText,
                             Parameters commandParameters = {});
  static int ExecuteNonQuery(Platform::Sql::Transaction& trans, CommandType cmdType, std::string_view cmdText,
                             Parameters commandParameters = {});

  // An open reader over one statement. With a connection string the reader
  // owns its pooled connection until it is closed or destroyed (also when
  // opening fails); with a connection it borrows it.
  static Platform::Sql::DataReader ExecuteReader(std::string_view connectionString, CommandType cmdType,
                                                 std::string_view cmdText, Parameters commandParameters = {});
  static Platform::Sql::DataReader ExecuteReader(Platform::Sql::Connection& connection, CommandType cmdType,
                                                 std::string_view cmdText, Parameters commandParameters = {});

  // The first column of the first row: nothing when there is no row, a
  // NULL Value when the column is NULL.
  static std::optional<Value> ExecuteScalar(std::string_view connectionString, CommandType cmdType,
                                            std::string_view cmdText, Parameters commandParameters = {});
  static std::optional<Value> ExecuteScalar(Platform::Sql::Connection& connection, CommandType cmdType,
                                            std::string_view cmdText, Parameters commandParameters = {});

  // Stores a copy of `commandParameters` under `cacheKey`, replacing an
  // earlier one.
  static void CacheParameters(std::string cacheKey, ParameterArray commandParameters);
  // A new copy of the parameters cached under `cacheKey`, or nothing: the
  // caller may change it freely without touching the cache.
  static std::optional<ParameterArray> GetCachedParameters(std::string_view cacheKey);
};

}  // namespace Quon::Plenthor::DataAccess::Utility
