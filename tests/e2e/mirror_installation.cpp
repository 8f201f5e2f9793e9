/*
 * Sets up a throwaway server installation and talks to it over plain sockets. The constructor
 * creates the SQLite database and the log settings, Start writes the configuration and launches
 * the child process, Request sends one message and parses the raw reply, and Stop ends the child
 * and inspects its log. The connection string, the port and the child process are the state these
 * steps share, so rows can be added before Start, while Request and Stop need a started server.
 */
#include "mirror_installation.hpp"

#include "quon/platform/sql/connection.hpp"
#include "quon/web/runtime/database_installer.hpp"
#include "quon/web/runtime/site_data_script.hpp"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <chrono>
#include <fstream>
#include <filesystem>
#include <vector>

namespace Quon::Plenthor::Testing {

using namespace std::chrono_literals;

// The port was free at the moment of the call and is not reserved: the socket is closed before the
// caller binds it, so another process can take it in between. Start copes with that by trying
// again.
std::uint16_t FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("no socket for a free port");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // sin_port is still zero here, which lets the kernel choose the port; getsockname then writes
  // the chosen one back into the same structure.
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    throw std::runtime_error("cannot bind a free port");
  }
  ::close(fd);
  return ntohs(address.sin_port);
}

namespace {

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
           return std::tolower(x) == std::tolower(y);
         });
}

// Joins the chunks of a chunked body. For "5\r\nhello\r\n0\r\n\r\n" the size line ends at 1 and
// gives 5, "hello" is copied, 1 + 2 + 5 + 2 = 10 bytes are dropped, and the size 0 ends the loop.
// A body cut short yields what arrived.
std::string Unchunk(std::string_view body) {
  std::string out;
  while (!body.empty()) {
    const std::size_t lineEnd = body.find("\r\n");
    if (lineEnd == std::string_view::npos) break;
    const std::size_t size = std::stoul(std::string(body.substr(0, lineEnd)), nullptr, 16);
    if (size == 0) break;
    out.append(body.substr(lineEnd + 2, size));
    // The clamp matters for a truncated last chunk: remove_prefix beyond the end of a view is
    // undefined.
    body.remove_prefix(std::min(body.size(), lineEnd + 2 + size + 2));
  }
  return out;
}

}  // namespace

std::optional<std::string> HttpAnswer::Header(std::string_view name) const {
  // Starting at the first line break skips the status line, so its text cannot match as a header.
  std::size_t at = Head.find("\r\n");
  while (at != std::string::npos) {
    const std::size_t start = at + 2;
    const std::size_t end = Head.find("\r\n", start);
    // The last header has no line break behind it, because Head is cut before the blank line; npos
    // as the length then takes the rest.
    const std::string_view line = std::string_view(Head).substr(start, end == std::string::npos ? end : end - start);
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos && EqualsIgnoreCase(line.substr(0, colon), name)) {
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
      return std::string(value);
    }
    at = end;
  }
  return std::nullopt;
}

HttpAnswer ParseHttpAnswer(const std::string& raw) {
  HttpAnswer answer;
  const std::size_t end = raw.find("\r\n\r\n");
  answer.Head = raw.substr(0, end);
  answer.Body = end == std::string::npos ? "" : raw.substr(end + 4);
  // In "HTTP/1.1 200 OK" the code is the three characters from index 9. Input that is too short or
  // not HTTP leaves Status at 0, so a test can tell no answer from a bad one.
  if (raw.size() > 12 && raw.starts_with("HTTP/")) answer.Status = std::stoi(raw.substr(9, 3));
  const auto encoding = answer.Header("Transfer-Encoding");
  if (encoding && EqualsIgnoreCase(*encoding, "chunked")) answer.Body = Unchunk(answer.Body);
  return answer;
}

// dir_ is declared before connectionString_ and so is constructed first; swapping the two members
// would read the path of an unbuilt folder.
MirrorInstallation::MirrorInstallation() : connectionString_("sqlite:" + (dir_.Path() / "quon.db").string()) {
  const auto script =
      Web::Business::SiteDataScript::Load(Web::Business::SiteDataScript::PathOf(Platform::Sql::Dialect::Sqlite));
  if (!Web::Business::DatabaseInstaller::InstallIfEmpty(connectionString_, script)) {
    throw std::runtime_error("the tables were not installed on the fresh database");
  }
  dir_.Write("log.properties",
             "log4j.rootLogger=DEBUG, stderr\n"
             "log4j.appender.stderr=org.apache.log4j.ConsoleAppender\n"
             "log4j.appender.stderr.Target=System.err\n"
             "log4j.appender.stderr.layout=org.apache.log4j.PatternLayout\n"
             "log4j.appender.stderr.layout.ConversionPattern=%c: %m%n\n");
}

void MirrorInstallation::Run(const std::string& sql) const { Platform::Sql::Open(connectionString_)->Execute(sql, {}); }

// The query must return a row with an integer in its first column; at(0) throws on an empty
// result.
std::int64_t MirrorInstallation::Count(const std::string& sql) const {
  return Platform::Sql::Open(connectionString_)->Execute(sql, {}).Rows->Rows().at(0)[0].AsInteger();
}

void MirrorInstallation::Start(const std::string& memcached, const ExtraMembers& extraMembers, std::uint16_t port) {
  // Up to five tries (0 to 4), repeated only when the port was picked here and the log says it was
  // taken. A port the caller asked for gets one try.
  for (int attempt = 0;; ++attempt) {
    port_ = port != 0 ? port : FreePort();
    std::string config = R"({"ConnectionString": ")" + connectionString_ +
                         R"(", "DataFolder": ".", "LogConfig": "log.properties", "MemcachedServers": [")" +
                         memcached + R"("], "Listen": [{"Address": "127.0.0.1", "Port": )" + std::to_string(port_) +
                         "}]";
    // The text lands between the Listen array and the closing brace, so it must be bare members
    // without a trailing comma.
    if (extraMembers) config += ", " + extraMembers(port_);
    config += "}";
    const auto file = dir_.Write("quon.json", config);
    server_ = std::make_unique<ServerProcess>(std::vector<std::string>{"--config", file.string()}, dir_.Path(), binary_);
    if (server_->WaitForListeners().size() == 1) return;
    const bool taken = server_->StandardError().find("Address already in use") != std::string::npos;
    if (port != 0 || !taken || attempt == 4) break;
  }
  // FAIL returns from this function alone, so the caller has to check for a fatal failure before
  // it goes on.
  FAIL() << server_->StandardError();
}

void MirrorInstallation::Stop() {
  server_->Signal(SIGTERM);
  EXPECT_EQ(server_->WaitForExit(15s), 0) << server_->StandardError();
  // Read after the exit, since the leak report is written while the process ends.
  const std::string log = server_->StandardError();
  for (const char* report : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"}) {
    EXPECT_EQ(log.find(report), std::string::npos) << log;
  }
}

bool MirrorInstallation::Running() { return server_ != nullptr && !server_->WaitForExit(0ms); }

std::string MirrorInstallation::Log() const { return server_ == nullptr ? "" : server_->StandardError(); }
std::string MirrorInstallation::Output() const { return server_ == nullptr ? "" : server_->StandardOutput(); }

std::uint64_t MirrorInstallation::ResidentBytes() const {
  if (server_ == nullptr) return 0;
  std::ifstream status("/proc/" + std::to_string(server_->Pid()) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // stoull skips the blanks after the label and stops at the unit: 1234 kB gives 1263616 bytes.
    if (line.starts_with("VmRSS:")) return std::stoull(line.substr(6)) * 1024;  // "VmRSS:   1234 kB"
  }
  return 0;
}

// Leaves a block of ten ids per process: pid 4321 owns 43210 to 43219, so a test can number
// several sites from the base.
int MirrorInstallation::UniqueSiteId() { return static_cast<int>(::getpid()) * 10; }

HttpAnswer MirrorInstallation::Request(const std::string& method, const std::string& host, const std::string& target,
                                       const std::string& extraHeaders, std::chrono::milliseconds timeout) const {
  const std::string hostLine = host.empty() ? "" : "Host: " + host + "\r\n";
  return ParseHttpAnswer(HttpExchange(
      port_, method + " " + target + " HTTP/1.1\r\n" + hostLine + extraHeaders + "Connection: close\r\n\r\n", timeout));
}

}  // namespace Quon::Plenthor::Testing
