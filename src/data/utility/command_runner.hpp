#pragma once

// The steps every helper of this library shares: pools, parameter
// preparation, output parameters, procedures and batches. Internal.

#include "quon/data/utility/command_info.hpp"
#include "quon/data/utility/db_helper_sql.hpp"
#include "quon/platform/sql/connection.hpp"
#include "quon/platform/sql/connection_pool.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Quon::Plenthor::DataAccess::Utility::Internal {

using Platform::Sql::Connection;
using Platform::Sql::ConnectionPool;
using Platform::Sql::ExecuteResult;

// One pool per connection string for the whole process.
std::shared_ptr<ConnectionPool> SharedPool(const std::string& connectionString);

// The helper of the connection string a static facade currently uses,
// replaced when that string changes (after PubConstant::Reset). Thread-safe.
class HelperSlot {
 public:
  std::shared_ptr<const DbHelperSQLP> Get(const std::string& connectionString);

 private:
  std::mutex mutex_;
  std::shared_ptr<const DbHelperSQLP> helper_;
};

// How an Input or InputOutput parameter without a value is sent.
enum class MissingValue { SendNull, Refuse };

// The parameters as sent: absent entries skipped, over-long text inputs cut
// to their declared size; with Refuse an input without a value throws
// DatabaseError naming it. The caller's entries stay as they are.
std::vector<Parameter> Prepare(Parameters parameters, MissingValue missing = MissingValue::SendNull);

// After a text command: each Output or InputOutput parameter takes the
// column of its name (without "@", ignoring case) of the first result row,
// when the result has such a column and a row.
void FillOutputs(Parameters parameters, const ExecuteResult& result);

// Prepare, Execute and FillOutputs in one step.
ExecuteResult RunText(Connection& connection, std::string_view sql, Parameters parameters, int timeoutSeconds = 0,
                      MissingValue missing = MissingValue::SendNull);

// The first column of the first row; nothing for no row or NULL.
std::optional<Value> FirstValue(const ExecuteResult& result);

// A value read as int.Parse reads its text; FormatError otherwise.
std::int64_t ParseInteger(const Value& value);

// Runs the registered procedure `name` on `connection` (see
// DbHelperSQLP::RunProcedure): the Insert key goes to the first Output or
// InputOutput parameter, the return value to every ReturnValue parameter.
struct ProcedureRun {
  ExecuteResult Result;
  int ReturnValue = 0;
};
ProcedureRun RunProcedure(Connection& connection, std::string_view name, Parameters parameters,
                          int timeoutSeconds = 0, MissingValue missing = MissingValue::SendNull);

// The statement of the registered procedure `name`; DatabaseError when unknown.
std::string ProcedureStatement(std::string_view name);

// The batches (see DbHelperSQLP::ExecuteSqlTran and
// ExecuteSqlTranWithIndentity), each on one connection in one transaction.
int RunTextBatch(ConnectionPool& pool, const std::vector<std::string>& texts);
void RunPairBatch(ConnectionPool& pool, SqlCommandList& commands);
int RunCommandBatch(ConnectionPool& pool, std::vector<CommandInfo>& commands);
void RunIdentityBatch(ConnectionPool& pool, std::vector<CommandInfo>& commands);
void RunIdentityBatch(ConnectionPool& pool, SqlCommandList& commands);

}  // namespace Quon::Plenthor::DataAccess::Utility::Internal
