#include "quon/testing/services.hpp"

#include <arpa/inet.h>
#include <libpq-fe.h>
#include <mysql.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <memory>

namespace Quon::Plenthor::Testing {
namespace {

ServiceLookup Start(const char* variable) {
  ServiceLookup lookup;
  const char* ci = std::getenv("CI");
  lookup.Required = ci != nullptr && std::string(ci) == "true";
  const char* value = std::getenv(variable);
  if (value == nullptr || *value == '\0') {
    lookup.Reason = std::string(variable) + " is not set (scripts/test starts the service and sets it)";
  } else {
    lookup.Address = value;
  }
  return lookup;
}

// Sends "version" to memcached at "host:port" and expects "VERSION ...".
bool MemcachedAnswers(const std::string& address, std::string& reason) {
  const auto colon = address.rfind(':');
  if (colon == std::string::npos) {
    reason = "bad memcached address " + address;
    return false;
  }
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(std::atoi(address.c_str() + colon + 1)));
  if (inet_pton(AF_INET, address.substr(0, colon).c_str(), &sa.sin_addr) != 1) {
    reason = "bad memcached address " + address;
    return false;
  }
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) {
    reason = "socket failed";
    return false;
  }
  timeval timeout{2, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  bool ok = false;
  if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) {
    static constexpr char kRequest[] = "version\r\n";
    if (send(fd, kRequest, sizeof kRequest - 1, 0) == static_cast<ssize_t>(sizeof kRequest - 1)) {
      char buffer[128] = {};
      const ssize_t n = recv(fd, buffer, sizeof buffer - 1, 0);
      ok = n > 0 && std::string(buffer, static_cast<std::size_t>(n)).starts_with("VERSION ");
    }
  }
  close(fd);
  if (!ok) reason = "memcached at " + address + " does not answer";
  return ok;
}

bool PostgresAnswers(const std::string& uri, std::string& reason) {
  std::unique_ptr<PGconn, decltype(&PQfinish)> conn(PQconnectdb(uri.c_str()), &PQfinish);
  if (PQstatus(conn.get()) != CONNECTION_OK) {
    reason = std::string("PostgreSQL does not answer: ") + PQerrorMessage(conn.get());
    return false;
  }
  std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(conn.get(), "select 1"), &PQclear);
  if (PQresultStatus(result.get()) != PGRES_TUPLES_OK || std::string(PQgetvalue(result.get(), 0, 0)) != "1") {
    reason = std::string("PostgreSQL select 1 failed: ") + PQerrorMessage(conn.get());
    return false;
  }
  return true;
}

// "%XX" escapes decoded; anything else, a malformed escape included, kept.
std::string DecodePercent(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool escape = text[i] == '%' && i + 2 < text.size() &&
                        std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                        std::isxdigit(static_cast<unsigned char>(text[i + 2]));
    if (escape) {
      out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// "mysql://user@localhost/?socket=PATH": connects over the socket and
// expects "select 1" to answer 1.
bool MariaDbAnswers(const std::string& uri, std::string& reason) {
  const std::string prefix = "mysql://";
  const auto at = uri.find('@');
  const auto socket = uri.find("?socket=");
  if (!uri.starts_with(prefix) || at == std::string::npos || socket == std::string::npos) {
    reason = "QUON_TEST_MARIADB is not mysql://USER@localhost/?socket=PATH: " + uri;
    return false;
  }
  const std::string user = uri.substr(prefix.size(), at - prefix.size());
  const std::string path = DecodePercent(uri.substr(socket + 8));
  std::unique_ptr<MYSQL, decltype(&mysql_close)> conn(mysql_init(nullptr), &mysql_close);
  const unsigned timeout = 2;
  mysql_options(conn.get(), MYSQL_OPT_CONNECT_TIMEOUT, &timeout);
  if (mysql_real_connect(conn.get(), "localhost", user.c_str(), nullptr, nullptr, 0, path.c_str(), 0) == nullptr) {
    reason = std::string("MariaDB does not answer: ") + mysql_error(conn.get());
    return false;
  }
  bool ok = mysql_query(conn.get(), "select 1") == 0;
  if (ok) {
    std::unique_ptr<MYSQL_RES, decltype(&mysql_free_result)> result(mysql_store_result(conn.get()), &mysql_free_result);
    MYSQL_ROW row = result ? mysql_fetch_row(result.get()) : nullptr;
    ok = row != nullptr && row[0] != nullptr && std::string(row[0]) == "1";
  }
  if (!ok) reason = std::string("MariaDB select 1 failed: ") + mysql_error(conn.get());
  return ok;
}

}  // namespace

ServiceLookup FindMemcached() {
  ServiceLookup lookup = Start("QUON_TEST_MEMCACHED");
  if (!lookup.Address.empty()) lookup.Available = MemcachedAnswers(lookup.Address, lookup.Reason);
  return lookup;
}

ServiceLookup FindPostgres() {
  ServiceLookup lookup = Start("QUON_TEST_POSTGRES");
  if (!lookup.Address.empty()) lookup.Available = PostgresAnswers(lookup.Address, lookup.Reason);
  return lookup;
}

ServiceLookup FindMariaDb() {
  ServiceLookup lookup = Start("QUON_TEST_MARIADB");
  if (!lookup.Address.empty()) lookup.Available = MariaDbAnswers(lookup.Address, lookup.Reason);
  return lookup;
}

std::string UniqueName(const std::string& prefix) {
  static std::atomic<unsigned> counter{0};
  return prefix + "_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
}

}  // namespace Quon::Plenthor::Testing
