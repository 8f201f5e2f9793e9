#include "mysql_connection.hpp"

#include "backend_common.hpp"
#include "quon/platform/sql/mysql_statement_lexer.hpp"

#include <mysql.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Quon::Plenthor::Platform::Sql {
namespace {

// The client library sets itself up once, before main and so before any
// thread could race it; mysql_init would otherwise do it on first use.
struct ClientLibrary {
  ClientLibrary() { mysql_library_init(0, nullptr, nullptr); }
  ~ClientLibrary() { mysql_library_end(); }
};
const ClientLibrary kClientLibrary;

// Seconds to wait for a connection before giving up.
constexpr unsigned kConnectTimeoutSeconds = 10;

// The parts of "mysql://user[:password]@host[:port]/database[?socket=PATH]".
struct Address {
  std::string User, Password, Host, Database, Socket;
  unsigned Port = 0;
};

std::string PercentDecode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2])));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// Throws DatabaseError for a malformed address; the message never holds it.
Address Parse(std::string_view uri) {
  Address address;
  uri.remove_prefix(std::string_view("mysql://").size());
  const std::size_t query = uri.find('?');
  std::string_view rest = uri.substr(0, query);
  if (query != std::string_view::npos) {
    std::string_view options = uri.substr(query + 1);
    while (!options.empty()) {
      const std::size_t amp = options.find('&');
      const std::string_view option = options.substr(0, amp);
      options = amp == std::string_view::npos ? std::string_view() : options.substr(amp + 1);
      if (option.starts_with("socket=")) {
        address.Socket = PercentDecode(option.substr(7));
      } else if (!option.empty()) {
        throw DatabaseError("a mysql:// connection string knows only the option socket=PATH");
      }
    }
  }
  const std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) throw DatabaseError("a mysql:// connection string needs /database (may be empty)");
  address.Database = PercentDecode(rest.substr(slash + 1));
  std::string_view authority = rest.substr(0, slash);
  const std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) {
    const std::string_view userInfo = authority.substr(0, at);
    const std::size_t colon = userInfo.find(':');
    address.User = PercentDecode(userInfo.substr(0, colon));
    if (colon != std::string_view::npos) address.Password = PercentDecode(userInfo.substr(colon + 1));
    authority.remove_prefix(at + 1);
  }
  // A port follows the last ":" that is not inside an IPv6 "[...]".
  const std::size_t bracket = authority.rfind(']');
  std::size_t colon = authority.rfind(':');
  if (bracket != std::string_view::npos && colon != std::string_view::npos && colon < bracket) {
    colon = std::string_view::npos;
  }
  address.Host = std::string(authority.substr(0, colon));
  if (address.Host.size() > 2 && address.Host.front() == '[' && address.Host.back() == ']') {
    address.Host = address.Host.substr(1, address.Host.size() - 2);
  }
  if (colon != std::string_view::npos) {
    const std::string port(authority.substr(colon + 1));
    char* end = nullptr;
    const unsigned long value = std::strtoul(port.c_str(), &end, 10);
    if (port.empty() || *end != '\0' || value == 0 || value > 65535) {
      throw DatabaseError("a mysql:// connection string has a bad port");
    }
    address.Port = static_cast<unsigned>(value);
  }
  if (address.Host.empty()) address.Host = "localhost";
  return address;
}

// Field types that read as integers or reals.
bool IsIntegerType(enum_field_types type) {
  return type == MYSQL_TYPE_TINY || type == MYSQL_TYPE_SHORT || type == MYSQL_TYPE_LONG ||
         type == MYSQL_TYPE_LONGLONG || type == MYSQL_TYPE_INT24 || type == MYSQL_TYPE_YEAR;
}

// The binary character set: its strings are bytes, not text.
constexpr unsigned kBinaryCharset = 63;

// What reading a column needs of its field description.
struct FieldKind {
  enum_field_types type;
  unsigned charsetnr;
};

Value Convert(const FieldKind& field, std::string bytes) {
  if (IsIntegerType(field.type)) return Value(static_cast<std::int64_t>(std::strtoll(bytes.c_str(), nullptr, 10)));
  switch (field.type) {
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
      return Value(std::strtod(bytes.c_str(), nullptr));
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
      if (bytes.find_first_not_of("-0123456789") == std::string::npos) {
        return Value(static_cast<std::int64_t>(std::strtoll(bytes.c_str(), nullptr, 10)));
      }
      return Value(std::strtod(bytes.c_str(), nullptr));
    case MYSQL_TYPE_BIT: {
      std::int64_t number = 0;
      for (unsigned char byte : bytes) number = number * 256 + byte;
      return Value(number);
    }
    case MYSQL_TYPE_NULL:
      return {};
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB:
    case MYSQL_TYPE_STRING:
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_VARCHAR:
      if (field.charsetnr == kBinaryCharset) return Value::FromBytes(std::move(bytes));
      return Value(std::move(bytes));
    default:
      return Value(std::move(bytes));  // date-times and the rest as their text
  }
}

struct StatementCloser {
  void operator()(MYSQL_STMT* stmt) const { mysql_stmt_close(stmt); }
};
using Statement = std::unique_ptr<MYSQL_STMT, StatementCloser>;

struct MetadataCloser {
  void operator()(MYSQL_RES* result) const { mysql_free_result(result); }
};

// Parameter values in MYSQL_BIND form; the values stay owned here.
class BoundParameters {
 public:
  explicit BoundParameters(std::vector<Value> values) : values_(std::move(values)), binds_(values_.size()) {
    integers_.resize(values_.size());
    reals_.resize(values_.size());
    for (std::size_t i = 0; i < values_.size(); ++i) {
      MYSQL_BIND& bind = binds_[i];
      const Value& value = values_[i];
      switch (value.Kind()) {
        case ValueKind::Null:
          bind.buffer_type = MYSQL_TYPE_NULL;
          break;
        case ValueKind::Integer:
          integers_[i] = value.AsInteger();
          bind.buffer_type = MYSQL_TYPE_LONGLONG;
          bind.buffer = &integers_[i];
          break;
        case ValueKind::Real:
          reals_[i] = value.AsReal();
          bind.buffer_type = MYSQL_TYPE_DOUBLE;
          bind.buffer = &reals_[i];
          break;
        case ValueKind::Text:
        case ValueKind::Bytes:
          bind.buffer_type = value.Kind() == ValueKind::Text ? MYSQL_TYPE_STRING : MYSQL_TYPE_BLOB;
          bind.buffer = const_cast<char*>(value.AsText().data());
          bind.buffer_length = static_cast<unsigned long>(value.AsText().size());
          break;
      }
    }
  }
  MYSQL_BIND* Binds() { return binds_.empty() ? nullptr : binds_.data(); }

 private:
  std::vector<Value> values_;
  std::vector<MYSQL_BIND> binds_;
  std::vector<long long> integers_;
  std::vector<double> reals_;
};

// Column buffers for fetching every column as its bytes (numbers and
// date-times as their text, which the client library writes).
class ResultColumns {
 public:
  explicit ResultColumns(MYSQL_STMT* stmt) : stmt_(stmt) {
    std::unique_ptr<MYSQL_RES, MetadataCloser> metadata(mysql_stmt_result_metadata(stmt));
    const unsigned count = mysql_stmt_field_count(stmt);
    if (metadata == nullptr && count > 0) throw DatabaseError("cannot read the columns of a MySQL result");
    for (unsigned i = 0; i < count; ++i) {
      const MYSQL_FIELD* field = mysql_fetch_field_direct(metadata.get(), i);
      fields_.push_back({field->type, field->charsetnr});
      names_.emplace_back(field->name, field->name_length);
    }
    buffers_.assign(count, std::string(64, '\0'));
    lengths_.assign(count, 0);
    nulls_.assign(count, 0);
    errors_.assign(count, 0);
    binds_.resize(count);
    for (unsigned i = 0; i < count; ++i) {
      binds_[i].buffer_type = MYSQL_TYPE_STRING;
      binds_[i].buffer = buffers_[i].data();
      binds_[i].buffer_length = static_cast<unsigned long>(buffers_[i].size());
      binds_[i].length = &lengths_[i];
      binds_[i].is_null = &nulls_[i];
      binds_[i].error = &errors_[i];
    }
  }

  const std::vector<std::string>& Names() const { return names_; }

  // Binds the buffers; call once after execution, before fetching.
  bool Bind() { return binds_.empty() || mysql_stmt_bind_result(stmt_, binds_.data()) == 0; }

  // The fetched row's values; false when the client library refuses a column.
  bool Read(std::vector<Value>& row) {
    row.clear();
    for (unsigned i = 0; i < binds_.size(); ++i) {
      if (nulls_[i]) {
        row.emplace_back();
        continue;
      }
      std::string bytes;
      if (lengths_[i] > buffers_[i].size()) {
        bytes.assign(lengths_[i], '\0');
        MYSQL_BIND whole{};
        unsigned long length = 0;
        whole.buffer_type = MYSQL_TYPE_STRING;
        whole.buffer = bytes.data();
        whole.buffer_length = lengths_[i];
        whole.length = &length;
        if (mysql_stmt_fetch_column(stmt_, &whole, i, 0) != 0) return false;
      } else {
        bytes.assign(buffers_[i].data(), lengths_[i]);
      }
      row.push_back(Convert(fields_[i], std::move(bytes)));
    }
    return true;
  }

 private:
  MYSQL_STMT* stmt_;
  std::vector<FieldKind> fields_;
  std::vector<std::string> names_;
  std::vector<std::string> buffers_;
  std::vector<unsigned long> lengths_;
  std::vector<my_bool> nulls_;
  std::vector<my_bool> errors_;
  std::vector<MYSQL_BIND> binds_;
};

class MySqlConnection final : public Connection {
 public:
  explicit MySqlConnection(const std::string& uri) {
    const Address address = Parse(uri);
    password_ = address.Password;
    mysql_ = mysql_init(nullptr);
    if (mysql_ == nullptr) throw DatabaseError("cannot start a MySQL client connection");
    mysql_options(mysql_, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    mysql_options(mysql_, MYSQL_OPT_CONNECT_TIMEOUT, &kConnectTimeoutSeconds);
    // Counting matched rather than changed rows makes an UPDATE that stores
    // an unchanged value count as the other backends do.
    const unsigned long flags = CLIENT_FOUND_ROWS;
    if (mysql_real_connect(mysql_, address.Host.c_str(), address.User.c_str(),
                           address.Password.empty() ? nullptr : address.Password.c_str(),
                           address.Database.empty() ? nullptr : address.Database.c_str(), address.Port,
                           address.Socket.empty() ? nullptr : address.Socket.c_str(), flags) == nullptr) {
      const std::string message = Redact(mysql_error(mysql_), password_);
      const std::string code = std::to_string(mysql_errno(mysql_));
      mysql_close(mysql_);
      throw DatabaseError("cannot connect to MySQL: " + message, code);
    }
  }

  ~MySqlConnection() override { mysql_close(mysql_); }

  Dialect GetDialect() const override { return Dialect::MySql; }

  ExecuteResult Run(std::string_view sql, std::span<const Parameter> parameters, int timeoutSeconds) override {
    const Deadline deadline(timeoutSeconds);
    ExecuteResult result;
    for (const LexedStatement& statement : SplitMySqlStatements(sql)) {
      std::vector<Value> values = ValuesFor(statement, parameters);
      if (deadline.Expired()) throw TimedOut(TimeoutCode(Dialect::MySql));
      std::string text = statement.Text;
      if (deadline.Limited()) {
        // Applies to this statement only; nothing stays on the session.
        char limit[64];
        std::snprintf(limit, sizeof limit, "SET STATEMENT max_statement_time=%.3f FOR ",
                      static_cast<double>(deadline.RemainingMs()) / 1000.0);
        text = limit + text;
      }
      Statement stmt = Start(text, std::move(values));
      // A statement may give several results (CALL); every one is read.
      do {
        if (mysql_stmt_field_count(stmt.get()) > 0) {
          ReadResult(stmt.get(), result);
        } else {
          // After a result with rows this would be its row count.
          result.RowsAffected += static_cast<std::int64_t>(mysql_stmt_affected_rows(stmt.get()));
        }
        const int next = mysql_stmt_next_result(stmt.get());
        if (next > 0) FailStatement(stmt.get());
        if (next != 0) break;
      } while (true);
    }
    return result;
  }

  std::unique_ptr<RowCursor> OpenCursor(std::string_view sql, std::span<const Parameter> parameters) override;

  void BulkInsert(std::string_view table, const DataTable& rows) override {
    RequirePlainName(table);
    if (rows.RowCount() == 0) return;
    const Parameter name{"@t", DbType::Text, 0, ParameterDirection::Input, Value(table)};
    const ExecuteResult info = Execute(
        "SELECT column_name, extra FROM information_schema.columns "
        "WHERE table_schema = DATABASE() AND table_name = @t ORDER BY ordinal_position",
        std::span(&name, 1));
    std::vector<bool> generated;
    std::string names, marks;
    for (const DataRow& row : info.Rows->Rows()) {
      const std::string extra = row[1].ToText();
      generated.push_back(extra.find("auto_increment") != std::string::npos ||
                          extra.find("GENERATED") != std::string::npos);
      if (generated.back()) continue;
      names += (names.empty() ? "`" : ", `") + row[0].ToText() + "`";
      marks += marks.empty() ? "?" : ", ?";
    }
    RequireColumnCount(table, generated.size(), rows.Columns().Count());
    const std::string insert = "INSERT INTO `" + std::string(table) + "` (" + names + ") VALUES (" + marks + ")";
    Execute("START TRANSACTION", {});
    try {
      for (const DataRow& row : rows.Rows()) {
        std::vector<Value> values;
        for (std::size_t i = 0; i < generated.size(); ++i) {
          if (!generated[i]) values.push_back(row[i]);
        }
        Statement stmt = Start(insert, std::move(values));
      }
      Execute("COMMIT", {});
    } catch (...) {
      mysql_rollback(mysql_);
      throw;
    }
  }

  bool IsReusable() override { return !broken_ && !InTransaction(); }

  bool InTransaction() override { return (mysql_->server_status & SERVER_STATUS_IN_TRANS) != 0; }

  [[noreturn]] void FailStatement(MYSQL_STMT* stmt) {
    // An error that arrives while rows are fetched may be kept on the
    // connection rather than on the statement.
    const bool onStatement = mysql_stmt_errno(stmt) != 0;
    const unsigned code = onStatement ? mysql_stmt_errno(stmt) : mysql_errno(mysql_);
    const std::string message = onStatement ? mysql_stmt_error(stmt) : mysql_error(mysql_);
    // Client-side errors (2000-2999) leave the connection in doubt.
    if (code >= 2000 && code < 3000) broken_ = true;
    throw DatabaseError(Redact(message.empty() ? "the MySQL statement failed" : message, password_),
                        std::to_string(code));
  }

  // Prepares `text`, binds `values` to its "?" in order and executes it.
  Statement Start(const std::string& text, std::vector<Value> values) {
    Statement stmt(mysql_stmt_init(mysql_));
    if (stmt == nullptr) {
      broken_ = true;
      throw DatabaseError("cannot create a MySQL statement");
    }
    if (mysql_stmt_prepare(stmt.get(), text.data(), static_cast<unsigned long>(text.size())) != 0) {
      FailStatement(stmt.get());
    }
    if (mysql_stmt_param_count(stmt.get()) != values.size()) {
      throw DatabaseError("placeholders are written @name; the statement has " +
                          std::to_string(mysql_stmt_param_count(stmt.get())) + " parameter marks for " +
                          std::to_string(values.size()) + " @names");
    }
    BoundParameters bound(std::move(values));
    if (mysql_stmt_bind_param(stmt.get(), bound.Binds()) != 0) FailStatement(stmt.get());
    if (mysql_stmt_execute(stmt.get()) != 0) FailStatement(stmt.get());
    return stmt;
  }

 private:
  static std::vector<Value> ValuesFor(const LexedStatement& statement, std::span<const Parameter> parameters) {
    std::vector<Value> values;
    for (const std::string& name : statement.Parameters) {
      const Parameter* parameter = FindParameter(parameters, name);
      if (parameter == nullptr) throw DatabaseError("no parameter for placeholder @" + name);
      values.push_back(parameter->Value);
    }
    return values;
  }

  void ReadResult(MYSQL_STMT* stmt, ExecuteResult& result) {
    ResultColumns columns(stmt);
    if (!columns.Bind()) FailStatement(stmt);
    const bool collect = !result.Rows;
    if (collect) {
      result.Rows = DataTable();
      for (const std::string& name : columns.Names()) {
        result.Rows->AddColumn(UniqueColumnName(result.Rows->Columns(), name));
      }
    }
    std::vector<Value> row;
    while (true) {
      const int fetched = mysql_stmt_fetch(stmt);
      if (fetched == MYSQL_NO_DATA) break;
      if (fetched == 1) FailStatement(stmt);
      if (!collect) continue;
      if (!columns.Read(row)) FailStatement(stmt);
      result.Rows->AddRow(row);
    }
    mysql_stmt_free_result(stmt);
  }

  std::string password_;
  MYSQL* mysql_ = nullptr;
  bool broken_ = false;
};

// Rows fetched one at a time from an unbuffered result. Closing the
// statement early reads away the rest, so the connection is free again.
class MySqlCursor final : public RowCursor {
 public:
  MySqlCursor(MySqlConnection& connection, Statement stmt)
      : connection_(connection), stmt_(std::move(stmt)), columns_(stmt_.get()) {
    if (!columns_.Bind()) connection_.FailStatement(stmt_.get());
  }

  ~MySqlCursor() override {
    mysql_stmt_free_result(stmt_.get());
    while (mysql_stmt_next_result(stmt_.get()) == 0) mysql_stmt_free_result(stmt_.get());
  }

  const std::vector<std::string>& Names() const override { return columns_.Names(); }

  bool Next(std::vector<Value>& row) override {
    if (done_) return false;
    const int fetched = mysql_stmt_fetch(stmt_.get());
    if (fetched == MYSQL_NO_DATA) {
      done_ = true;
      return false;
    }
    if (fetched == 1 || !columns_.Read(row)) {
      done_ = true;
      connection_.FailStatement(stmt_.get());
    }
    return true;
  }

 private:
  MySqlConnection& connection_;
  Statement stmt_;
  ResultColumns columns_;
  bool done_ = false;
};

std::unique_ptr<RowCursor> MySqlConnection::OpenCursor(std::string_view sql, std::span<const Parameter> parameters) {
  const std::vector<LexedStatement> statements = SplitMySqlStatements(sql);
  if (statements.size() != 1) throw DatabaseError("a reader runs exactly one statement");
  Statement stmt = Start(statements[0].Text, ValuesFor(statements[0], parameters));
  if (mysql_stmt_field_count(stmt.get()) == 0) {
    while (mysql_stmt_next_result(stmt.get()) == 0) mysql_stmt_free_result(stmt.get());
    throw DatabaseError("a reader needs a statement that returns rows");
  }
  return std::make_unique<MySqlCursor>(*this, std::move(stmt));
}

}  // namespace

std::unique_ptr<Connection> OpenMySql(const std::string& uri) { return std::make_unique<MySqlConnection>(uri); }

}  // namespace Quon::Plenthor::Platform::Sql
