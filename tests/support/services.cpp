#include "quon/testing/services.hpp"

#include <arpa/inet.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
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

std::string UniqueName(const std::string& prefix) {
  static std::atomic<unsigned> counter{0};
  return prefix + "_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
}

}  // namespace Quon::Plenthor::Testing
