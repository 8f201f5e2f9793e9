#include "quon/data/utility/db_helper_my_sql.hpp"

#include "command_runner.hpp"
#include "quon/data/utility/pub_constant.hpp"


namespace Quon::Plenthor::DataAccess::Utility {

std::shared_ptr<const DbHelperSQLP> DbHelperMySQL::Instance() {
  static Internal::HelperSlot slot;
  return slot.Get(PubConstant::MySqlConnectionString());  // throws the decided error
}

std::string DbHelperMySQL::connectionString() { return PubConstant::MySqlConnectionString(); }

int DbHelperMySQL::GetMaxID(std::string_view FieldName, std::string_view TableName) {
  return Instance()->GetMaxID(FieldName, TableName);
}
bool DbHelperMySQL::Exists(std::string_view strSql, Parameters cmdParms) { return Instance()->Exists(strSql, cmdParms); }
int DbHelperMySQL::ExecuteSql(std::string_view SQLString, Parameters cmdParms) {
  return Instance()->ExecuteSql(SQLString, cmdParms);
}
int DbHelperMySQL::ExecuteSql(std::string_view SQLString, const std::string& content) {
  return Instance()->ExecuteSql(SQLString, content);
}
int DbHelperMySQL::ExecuteSqlByTime(std::string_view SQLString, int Times) {
  return Instance()->ExecuteSqlByTime(SQLString, Times);
}
int DbHelperMySQL::ExecuteSqlInsertImg(std::string_view strSQL, const std::string& fs) {
  return Instance()->ExecuteSqlInsertImg(strSQL, fs);
}
std::optional<Value> DbHelperMySQL::ExecuteSqlGet(std::string_view SQLString, const std::string& content) {
  return Instance()->ExecuteSqlGet(SQLString, content);
}
std::optional<Value> DbHelperMySQL::GetSingle(std::string_view SQLString, Parameters cmdParms) {
  return Instance()->GetSingle(SQLString, cmdParms);
}
std::optional<Value> DbHelperMySQL::GetSingle(std::string_view SQLString, int Times) {
  return Instance()->GetSingle(SQLString, Times);
}
DataReader DbHelperMySQL::ExecuteReader(std::string_view strSQL, Parameters cmdParms) {
  return Instance()->ExecuteReader(strSQL, cmdParms);
}
DataSet DbHelperMySQL::Query(std::string_view SQLString, Parameters cmdParms) {
  return Instance()->Query(SQLString, cmdParms);
}
DataSet DbHelperMySQL::Query(std::string_view SQLString, int Times) { return Instance()->Query(SQLString, Times); }
int DbHelperMySQL::ExecuteSqlTran(const std::vector<std::string>& SQLStringList) {
  return Instance()->ExecuteSqlTran(SQLStringList);
}
void DbHelperMySQL::ExecuteSqlTran(SqlCommandList& SQLStringList) { Instance()->ExecuteSqlTran(SQLStringList); }
int DbHelperMySQL::ExecuteSqlTran(std::vector<CommandInfo>& cmdList) { return Instance()->ExecuteSqlTran(cmdList); }
void DbHelperMySQL::ExecuteSqlTranWithIndentity(std::vector<CommandInfo>& SQLStringList) {
  Instance()->ExecuteSqlTranWithIndentity(SQLStringList);
}
void DbHelperMySQL::ExecuteSqlTranWithIndentity(SqlCommandList& SQLStringList) {
  Instance()->ExecuteSqlTranWithIndentity(SQLStringList);
}

}  // namespace Quon::Plenthor::DataAccess::Utility
