#pragma once

#include "quon/data/utility/db_helper_sql.hpp"

namespace Quon::Plenthor::DataAccess::Utility {

// The database helper's operations on a MariaDB or MySQL database, as
// static operations on the connection string of the configuration key
// "ConnectionString", which for this helper must be
// "mysql://user[:password]@host[:port]/database[?socket=PATH]"
// (PubConstant::MySqlConnectionString, taken at the first call; its error is
// thrown by every operation until PubConstant::Reset). The system's own
// database is never MySQL: the rest of the system refuses that form.
//
// Each operation behaves as DbHelperSQLP's of the same name. MySQL specifics:
// `@name` placeholders become "?" marks bound by the server (system
// variables `@@name` and text inside literals, quoted names and comments
// stay as written); an UPDATE counts the rows it matched, also those whose
// values did not change; a DDL statement commits implicitly, so a batch
// that holds one cannot be rolled back past it. Thread-safe.
class DbHelperMySQL {
 public:
  static std::string connectionString();

  static int GetMaxID(std::string_view FieldName, std::string_view TableName);
  static bool Exists(std::string_view strSql, Parameters cmdParms = {});
  static int ExecuteSql(std::string_view SQLString, Parameters cmdParms = {});
  static int ExecuteSql(std::string_view SQLString, const std::string& content);
  static int ExecuteSqlByTime(std::string_view SQLString, int Times);
  static int ExecuteSqlInsertImg(std::string_view strSQL, const std::string& fs);
  static std::optional<Value> ExecuteSqlGet(std::string_view SQLString, const std::string& content);
  static std::optional<Value> GetSingle(std::string_view SQLString, Parameters cmdParms = {});
  static std::optional<Value> GetSingle(std::string_view SQLString, int Times);
  static DataReader ExecuteReader(std::string_view strSQL, Parameters cmdParms = {});
  static DataSet Query(std::string_view SQLString, Parameters cmdParms = {});
  static DataSet Query(std::string_view SQLString, int Times);
  static int ExecuteSqlTran(const std::vector<std::string>& SQLStringList);
  static void ExecuteSqlTran(SqlCommandList& SQLStringList);
  static int ExecuteSqlTran(std::vector<CommandInfo>& cmdList);
  static void ExecuteSqlTranWithIndentity(std::vector<CommandInfo>& SQLStringList);
  static void ExecuteSqlTranWithIndentity(SqlCommandList& SQLStringList);

 private:
  static std::shared_ptr<const DbHelperSQLP> Instance();
};

}  // namespace Quon::Plenthor::DataAccess::Utility
