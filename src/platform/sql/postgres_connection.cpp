#include "postgres_connection.hpp"

#include "backend_common.hpp"
#include "quon/platform/sql/statement_lexer.hpp"

#include <libpq-fe.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace Quon::Plenthor::Platform::Sql {
namespace {

// Type OIDs of the PostgreSQL catalogue (pg_type.dat).
constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kText = 25, kOid = 26;
constexpr Oid kFloat4 = 700, kFloat8 = 701, kTimestamp = 1114, kNumeric = 1700;

struct ResultCloser {
  void operator()(PGresult* result) const { PQclear(result); }
};
using Result = std::unique_ptr<PGresult, ResultCloser>;

std::string Trim(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// The password that `uri` carries, if libpq can read one from it.
std::string PasswordOf(const std::string& uri) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(uri.c_str(), &error);
  if (error != nullptr) PQfreemem(error);
  std::string password;
  if (options != nullptr) {
    for (PQconninfoOption* o = options; o->keyword != nullptr; ++o) {
      if (std::string(o->keyword) == "password" && o->val != nullptr) password = o->val;
    }
    PQconninfoFree(options);
  }
  return password;
}

Oid TypeOf(const Parameter& p) {
  switch (p.Type) {
    case DbType::Int:
      return kInt4;
    case DbType::BigInt:
      return kInt8;
    case DbType::Bit:
      return kInt2;
    case DbType::Real:
      return kFloat8;
    case DbType::DateTime:
      return kTimestamp;
    case DbType::NVarChar:
    case DbType::NChar:
    case DbType::VarChar:
    case DbType::Text:
      return kText;
    case DbType::Binary:
      return kBytea;
    case DbType::Variant:
      break;
  }
  switch (p.Value.Kind()) {
    case ValueKind::Integer:
      return kInt8;
    case ValueKind::Real:
      return kFloat8;
    case ValueKind::Bytes:
      return kBytea;
    default:
      return 0;  // the server infers it, as for a quoted literal
  }
}

// A column value in text format as a Value of the column's kind.
Value Read(const PGresult* result, int row, int column) {
  if (PQgetisnull(result, row, column)) return {};
  const char* text = PQgetvalue(result, row, column);
  const std::string value(text, static_cast<std::size_t>(PQgetlength(result, row, column)));
  switch (PQftype(result, column)) {
    case kBool:
      return Value(value == "t" ? 1 : 0);
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid:
      return Value(static_cast<std::int64_t>(std::strtoll(value.c_str(), nullptr, 10)));
    case kFloat4:
    case kFloat8:
      return Value(std::strtod(value.c_str(), nullptr));
    case kNumeric:
      if (value.find_first_not_of("-0123456789") == std::string::npos) {
        return Value(static_cast<std::int64_t>(std::strtoll(value.c_str(), nullptr, 10)));
      }
      return Value(std::strtod(value.c_str(), nullptr));
    case kBytea: {
      std::string bytes;
      for (std::size_t i = 2; i + 1 < value.size(); i += 2) {
        bytes.push_back(static_cast<char>(HexValue(value[i]) * 16 + HexValue(value[i + 1])));
      }
      return Value::FromBytes(std::move(bytes));
    }
    default:
      return Value(value);
  }
}

// Statement parameters in libpq's arrays; texts stay owned here.
class BoundValues {
 public:
  void Add(const Value& value, Oid type) {
    types_.push_back(type);
    if (value.IsNull()) {
      texts_.emplace_back();
      nulls_.push_back(true);
    } else {
      texts_.push_back(value.ToText());
      nulls_.push_back(false);
    }
    binary_.push_back(value.Kind() == ValueKind::Bytes ? 1 : 0);
  }

  int Count() const { return static_cast<int>(types_.size()); }
  const Oid* Types() const { return types_.data(); }
  const int* Formats() const { return binary_.data(); }
  const char* const* Values() {
    pointers_.clear();
    lengths_.clear();
    for (std::size_t i = 0; i < texts_.size(); ++i) {
      pointers_.push_back(nulls_[i] ? nullptr : texts_[i].c_str());
      lengths_.push_back(static_cast<int>(texts_[i].size()));
    }
    return pointers_.data();
  }
  const int* Lengths() const { return lengths_.data(); }
  void ClearValues() {
    texts_.clear();
    nulls_.clear();
  }

 private:
  std::vector<Oid> types_;
  std::vector<int> binary_;
  std::vector<std::string> texts_;
  std::vector<bool> nulls_;
  std::vector<const char*> pointers_;
  std::vector<int> lengths_;
};

bool CountsRows(const PGresult* result) {
  const std::string status = PQcmdStatus(const_cast<PGresult*>(result));
  return status.starts_with("INSERT") || status.starts_with("UPDATE") || status.starts_with("DELETE") ||
         status.starts_with("MERGE");
}

class PostgresConnection final : public Connection {
 public:
  explicit PostgresConnection(const std::string& uri) : password_(PasswordOf(uri)) {
    conn_ = PQconnectdb(uri.c_str());
    if (PQstatus(conn_) != CONNECTION_OK) {
      const std::string message = Redact(Trim(PQerrorMessage(conn_)), password_);
      PQfinish(conn_);
      throw DatabaseError("cannot connect to PostgreSQL: " + message, "08001");
    }
    // Server notices (such as "drop cascades to ...") are not errors; they
    // would otherwise go to stderr.
    PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
    try {
      if (PQsetClientEncoding(conn_, "UTF8") != 0) Fail("cannot set client_encoding UTF8");
      const char* encoding = PQparameterStatus(conn_, "server_encoding");
      // Under SQL_ASCII varchar(n) counts bytes, and texts are not checked.
      if (encoding == nullptr || std::string(encoding) != "UTF8") {
        throw DatabaseError(std::string("the database encoding is ") + (encoding ? encoding : "unknown") +
                            "; only UTF8 databases are supported");
      }
      Execute("SET DateStyle = ISO", {});
    } catch (...) {
      PQfinish(conn_);
      throw;
    }
  }

  ~PostgresConnection() override { PQfinish(conn_); }

  Dialect GetDialect() const override { return Dialect::PostgreSql; }

  ExecuteResult Run(std::string_view sql, std::span<const Parameter> parameters, int timeoutSeconds) override {
    const Deadline deadline(timeoutSeconds);
    ExecuteResult result;
    // libpq runs one command per PQexecParams; PQexec would run a batch as
    // one implicit transaction and report only the last count.
    for (const LexedStatement& statement : SplitStatements(sql)) {
      BoundValues bound = BindStatement(statement, parameters);
      const char* const* values = bound.Values();
      if (deadline.Expired()) throw TimedOut(TimeoutCode(Dialect::PostgreSql));
      // A session-level SET would stay on the pooled connection; SET LOCAL
      // ends with the statement's own transaction (or the caller's, where
      // the limit is reset right after the statement).
      const bool ownTransaction = deadline.Limited() && !InTransaction();
      if (deadline.Limited()) {
        const std::string limit = "SET LOCAL statement_timeout = " + std::to_string(deadline.RemainingMs());
        Command(ownTransaction ? "BEGIN; " + limit : limit);
      }
      Result res(PQexecParams(conn_, statement.Text.c_str(), bound.Count(), bound.Types(), values, bound.Lengths(),
                              bound.Formats(), 0));
      try {
        Check(res.get());
        if (ownTransaction) {
          Command("COMMIT");
        } else if (deadline.Limited()) {
          Command("SET LOCAL statement_timeout TO DEFAULT");
        }
      } catch (...) {
        if (ownTransaction) Result rollback(PQexec(conn_, "ROLLBACK"));
        throw;
      }
      if (CountsRows(res.get())) result.RowsAffected += std::strtoll(PQcmdTuples(res.get()), nullptr, 10);
      if (PQresultStatus(res.get()) == PGRES_TUPLES_OK && !result.Rows) result.Rows = ReadTable(res.get());
    }
    return result;
  }

  std::unique_ptr<RowCursor> OpenCursor(std::string_view sql, std::span<const Parameter> parameters) override;

  bool InTransaction() override { return PQtransactionStatus(conn_) != PQTRANS_IDLE; }

  BoundValues BindStatement(const LexedStatement& statement, std::span<const Parameter> parameters) const {
    BoundValues bound;
    for (const std::string& name : statement.Parameters) {
      const Parameter* parameter = FindParameter(parameters, name);
      if (parameter == nullptr) throw DatabaseError("no parameter for placeholder @" + name);
      bound.Add(parameter->Value, TypeOf(*parameter));
    }
    return bound;
  }

  // Runs a fixed command text without parameters.
  void Command(const std::string& text) {
    Result res(PQexec(conn_, text.c_str()));
    Check(res.get());
  }

  void BulkInsert(std::string_view table, const DataTable& rows) override {
    RequirePlainName(table);
    if (rows.RowCount() == 0) return;
    const std::vector<TableColumn> destination = DestinationColumns(table, rows.Columns().Count());
    std::string names;
    std::string values;
    std::vector<Oid> types;
    for (std::size_t i = 0; i < destination.size(); ++i) {
      if (destination[i].Generated) continue;
      names += (names.empty() ? "" : ", ") + destination[i].Name;
      types.push_back(TypeOf(Parameter{"", rows.Columns()[i].DataType, 0, ParameterDirection::Input, {}}));
      values += (values.empty() ? "$" : ", $") + std::to_string(types.size());
    }
    Execute("BEGIN", {});
    try {
      const std::string insert = "INSERT INTO " + std::string(table) + " (" + names + ") VALUES (" + values + ")";
      Result prepared(PQprepare(conn_, "", insert.c_str(), static_cast<int>(types.size()), types.data()));
      Check(prepared.get());
      for (const DataRow& row : rows.Rows()) {
        BoundValues bound;
        for (std::size_t i = 0; i < destination.size(); ++i) {
          if (!destination[i].Generated) bound.Add(row[i], 0);
        }
        const char* const* pointers = bound.Values();
        Result res(PQexecPrepared(conn_, "", bound.Count(), pointers, bound.Lengths(), bound.Formats(), 0));
        Check(res.get());
      }
      Execute("COMMIT", {});
    } catch (...) {
      Result rollback(PQexec(conn_, "ROLLBACK"));
      throw;
    }
  }

  bool IsReusable() override {
    return PQstatus(conn_) == CONNECTION_OK && PQtransactionStatus(conn_) == PQTRANS_IDLE;
  }

  PGconn* Native() const { return conn_; }

  struct TableColumn {
    std::string Name;
    bool Generated;
  };

  [[noreturn]] void Fail(const std::string& what) const {
    throw DatabaseError(what + ": " + Redact(Trim(PQerrorMessage(conn_)), password_));
  }

  void Check(const PGresult* result) const {
    const ExecStatusType status = PQresultStatus(result);
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_EMPTY_QUERY) return;
    const char* primary = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
    const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    const std::string message = primary != nullptr ? primary : Trim(PQerrorMessage(conn_));
    throw DatabaseError(Redact(message, password_), state != nullptr ? state : "");
  }

  static DataTable ReadTable(const PGresult* result) {
    DataTable table;
    const int columns = PQnfields(result);
    for (int c = 0; c < columns; ++c) {
      const std::string name = PQfname(result, c);
      table.AddColumn(UniqueColumnName(table.Columns(), name));
    }
    const int rows = PQntuples(result);
    for (int r = 0; r < rows; ++r) {
      std::vector<Value> values;
      values.reserve(static_cast<std::size_t>(columns));
      for (int c = 0; c < columns; ++c) values.push_back(Read(result, r, c));
      table.AddRow(std::move(values));
    }
    return table;
  }

  std::vector<TableColumn> DestinationColumns(std::string_view table, std::size_t given) {
    // Unquoted names are stored in lower case.
    std::string lower(table);
    for (char& c : lower) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    const Parameter name{"@t", DbType::Text, 0, ParameterDirection::Input, Value(lower)};
    const ExecuteResult info = Execute(
        "SELECT column_name, is_identity, is_generated FROM information_schema.columns "
        "WHERE table_schema = current_schema() AND table_name = @t ORDER BY ordinal_position",
        std::span(&name, 1));
    std::vector<TableColumn> columns;
    for (const DataRow& row : info.Rows->Rows()) {
      columns.push_back({row[0].AsText(), row[1].ToText() == "YES" || row[2].ToText() == "ALWAYS"});
    }
    RequireColumnCount(table, columns.size(), given);
    return columns;
  }

  std::string password_;
  PGconn* conn_ = nullptr;
};

// One statement in single-row mode: each Next takes one result from libpq.
// Destroyed before its end, it asks the server to cancel the statement and
// reads away whatever is still coming, so the connection is idle again.
class PostgresCursor final : public RowCursor {
 public:
  explicit PostgresCursor(PostgresConnection& connection) : connection_(connection) {}

  ~PostgresCursor() override {
    if (done_) return;
    PGconn* conn = connection_.Native();
    if (PGcancel* cancel = PQgetCancel(conn)) {
      char error[256];
      PQcancel(cancel, error, sizeof error);
      PQfreeCancel(cancel);
    }
    while (PGresult* rest = PQgetResult(conn)) PQclear(rest);
  }

  // Takes the first result, which carries the column names.
  void Start() {
    Result first(PQgetResult(connection_.Native()));
    if (first == nullptr) throw DatabaseError("the statement returned nothing");
    Take(std::move(first));
  }

  const std::vector<std::string>& Names() const override { return names_; }

  bool Next(std::vector<Value>& row) override {
    if (pending_ == nullptr && !done_) Take(Result(PQgetResult(connection_.Native())));
    if (pending_ == nullptr) return false;
    row.clear();
    for (int c = 0; c < PQnfields(pending_.get()); ++c) row.push_back(Read(pending_.get(), 0, c));
    pending_.reset();
    return true;
  }

 private:
  void Take(Result result) {
    if (result == nullptr) {
      done_ = true;
      return;
    }
    const ExecStatusType status = PQresultStatus(result.get());
    if (names_.empty() && (status == PGRES_SINGLE_TUPLE || status == PGRES_TUPLES_OK)) {
      for (int c = 0; c < PQnfields(result.get()); ++c) names_.emplace_back(PQfname(result.get(), c));
    }
    if (status == PGRES_SINGLE_TUPLE) {
      pending_ = std::move(result);
      return;
    }
    // The end of the rows (or a statement without rows): read to the end.
    while (PGresult* rest = PQgetResult(connection_.Native())) PQclear(rest);
    done_ = true;
    connection_.Check(result.get());
  }

  PostgresConnection& connection_;
  std::vector<std::string> names_;
  Result pending_;
  bool done_ = false;
};

std::unique_ptr<RowCursor> PostgresConnection::OpenCursor(std::string_view sql, std::span<const Parameter> parameters) {
  const std::vector<LexedStatement> statements = SplitStatements(sql);
  if (statements.size() != 1) throw DatabaseError("a reader runs exactly one statement");
  BoundValues bound = BindStatement(statements[0], parameters);
  const char* const* values = bound.Values();
  if (PQsendQueryParams(conn_, statements[0].Text.c_str(), bound.Count(), bound.Types(), values, bound.Lengths(),
                        bound.Formats(), 0) != 1) {
    Fail("cannot send the statement");
  }
  auto cursor = std::make_unique<PostgresCursor>(*this);
  if (PQsetSingleRowMode(conn_) != 1) Fail("cannot read rows one at a time");
  cursor->Start();
  return cursor;
}

}  // namespace

std::unique_ptr<Connection> OpenPostgres(const std::string& uri) { return std::make_unique<PostgresConnection>(uri); }

}  // namespace Quon::Plenthor::Platform::Sql
