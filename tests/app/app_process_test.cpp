#include "quon/app/application.hpp"
#include "quon/testing/server_process.hpp"
#include "quon/testing/temp_dir.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace Quon::Plenthor::App {
namespace {

using namespace std::chrono_literals;
using Testing::ServerProcess;

std::string ConfigWithListen(const std::string& listen) {
  return R"({"ConnectionString": "sqlite:quon.db", "DataFolder": "var", "Listen": )" + listen + "}";
}

TEST(AppProcessTest, ListensAnswersAndStopsOnEachStopSignal) {
  for (const int signal : {SIGTERM, SIGINT}) {
    Testing::TempDir dir;
    const auto config = dir.Write("quon.json", ConfigWithListen(R"([{"Address": "127.0.0.1", "Port": 0}])"));
    ServerProcess server({"--config", config.string()}, dir.Path());
    const auto ports = server.WaitForListeners();
    ASSERT_EQ(ports.size(), 1u) << server.StandardError();
    EXPECT_EQ(server.StandardOutput(), "listening on http://127.0.0.1:" + std::to_string(ports[0]) + "\n");

    const std::string answer =
        Testing::HttpExchange(ports[0], "GET /a.html HTTP/1.1\r\nHost: www.mirror.test\r\nConnection: close\r\n\r\n");
    // An empty database has no site for the address.
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 500 ")) << answer;
    EXPECT_TRUE(std::filesystem::exists(dir.Path() / "var" / "quon.db"));  // the database was installed

    const auto stopAsked = std::chrono::steady_clock::now();
    server.Signal(signal);
    EXPECT_EQ(server.WaitForExit(15s), kExitStopped) << server.StandardError();
    EXPECT_LT(std::chrono::steady_clock::now() - stopAsked, 10s);
  }
}

TEST(AppProcessTest, EveryListenerPrintsItsLine) {
  Testing::TempDir dir;
  const auto config = dir.Write(
      "quon.json", ConfigWithListen(R"([{"Address": "127.0.0.1", "Port": 0}, {"Address": "::1", "Port": 0}])"));
  ServerProcess server({"--config", config.string()}, dir.Path());
  const auto ports = server.WaitForListeners(2);
  ASSERT_EQ(ports.size(), 2u) << server.StandardError();
  EXPECT_EQ(server.StandardOutput(), "listening on http://127.0.0.1:" + std::to_string(ports[0]) +
                                         "\nlistening on http://[::1]:" + std::to_string(ports[1]) + "\n");
  server.Signal(SIGTERM);
  EXPECT_EQ(server.WaitForExit(15s), kExitStopped);
}

TEST(AppProcessTest, ConfigurationErrorsExitTwoNamingTheKey) {
  struct {
    const char* json;
    const char* named;
  } const cases[] = {
      {R"({"ConnectionString": "sqlite:q.db", "Lissen": []})", "\"Lissen\""},
      {R"({"ConnectionString": "sqlite:q.db", "Listen": ["127.0.0.1:8080"]})", "\"Listen\""},
      {R"({"ConnectionString": "sqlite:q.db", "Listen": [{"Port": 99999}]})", "\"Listen[0].Port\""},
      {R"({"Listen": [{"Port": 0}]})", "\"ConnectionString\""},
      {R"({"ConnectionString": "sqlite:q.db", "LogConfig": "missing.properties"})", "\"LogConfig\""},
      {R"({"ConnectionString": "sqlite:q.db", "CnzzKey": "short"})", "CnzzKey"},
      {R"({"ConnectionString": "sqlite:q.db",)", "not valid JSON"},
  };
  for (const auto& c : cases) {
    Testing::TempDir dir;
    const auto config = dir.Write("quon.json", c.json);
    ServerProcess server({"--config", config.string()}, dir.Path());
    EXPECT_EQ(server.WaitForExit(30s), kExitBadConfig) << c.json;
    EXPECT_NE(server.StandardError().find(c.named), std::string::npos) << c.json << ": " << server.StandardError();
    EXPECT_EQ(server.StandardOutput(), "") << c.json;
  }
}

// A missing configuration file starts the installer (tests/e2e/install_http_test.cpp).
TEST(AppProcessTest, UnknownOptionExitsTwo) {
  Testing::TempDir dir;
  ServerProcess server({"--bogus"}, dir.Path());
  EXPECT_EQ(server.WaitForExit(30s), kExitBadConfig);
}

TEST(AppProcessTest, ATakenPortExitsOne) {
  const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(holder, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(holder, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(holder, 1), 0);
  socklen_t length = sizeof address;
  ::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length);
  const int port = ntohs(address.sin_port);

  Testing::TempDir dir;
  const auto config =
      dir.Write("quon.json", ConfigWithListen(R"([{"Address": "127.0.0.1", "Port": )" + std::to_string(port) + "}]"));
  ServerProcess server({"--config", config.string()}, dir.Path());
  EXPECT_EQ(server.WaitForExit(30s), kExitFailed) << server.StandardError();
  EXPECT_NE(server.StandardError().find(std::to_string(port)), std::string::npos) << server.StandardError();
  EXPECT_EQ(server.StandardOutput(), "");
  ::close(holder);
}

}  // namespace
}  // namespace Quon::Plenthor::App
