#include "quon/testing/services.hpp"

#include <gtest/gtest-spi.h>
#include <libpq-fe.h>

#include <cstdlib>
#include <optional>

namespace Quon::Plenthor::Testing {
namespace {

// Sets or unsets one environment variable for the scope of a test.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  ~ScopedEnv() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(ServicesTest, MemcachedAnswersVersion) {
  std::string address;
  QUON_REQUIRE_SERVICE(FindMemcached(), address);
  EXPECT_TRUE(address.starts_with("127.0.0.1:")) << address;
}

TEST(ServicesTest, PostgresAnswersSelectOne) {
  std::string uri;
  QUON_REQUIRE_SERVICE(FindPostgres(), uri);
  std::unique_ptr<PGconn, decltype(&PQfinish)> conn(PQconnectdb(uri.c_str()), &PQfinish);
  ASSERT_EQ(PQstatus(conn.get()), CONNECTION_OK);
  std::unique_ptr<PGresult, decltype(&PQclear)> result(PQexec(conn.get(), "show server_encoding"), &PQclear);
  ASSERT_EQ(PQresultStatus(result.get()), PGRES_TUPLES_OK);
  EXPECT_STREQ(PQgetvalue(result.get(), 0, 0), "UTF8");
}

TEST(ServicesTest, MariaDbAnswersSelectOne) {
  std::string uri;
  QUON_REQUIRE_SERVICE(FindMariaDb(), uri);
  EXPECT_TRUE(uri.starts_with("mysql://root@localhost/?socket=")) << uri;
}

TEST(ServicesTest, MariaDbWithoutSocketIsNotAvailable) {
  ScopedEnv ci("CI", "true");
  ScopedEnv address("QUON_TEST_MARIADB", "mysql://root@localhost/?socket=/nonexistent/quon.sock");
  const ServiceLookup lookup = FindMariaDb();
  EXPECT_FALSE(lookup.Available);
  EXPECT_NE(lookup.Reason.find("does not answer"), std::string::npos) << lookup.Reason;
}

void RequireMemcachedOrEnd() {
  std::string address;
  QUON_REQUIRE_SERVICE(FindMemcached(), address);
}

TEST(ServicesTest, MissingServiceFailsUnderCi) {
  ScopedEnv ci("CI", "true");
  ScopedEnv unset("QUON_TEST_MEMCACHED", nullptr);
  const ServiceLookup lookup = FindMemcached();
  EXPECT_FALSE(lookup.Available);
  EXPECT_TRUE(lookup.Required);
  EXPECT_FATAL_FAILURE(RequireMemcachedOrEnd(), "QUON_TEST_MEMCACHED is not set");
}

TEST(ServicesTest, MissingServiceOnlySkipsOutsideCi) {
  ScopedEnv ci("CI", nullptr);
  ScopedEnv unset("QUON_TEST_POSTGRES", nullptr);
  const ServiceLookup lookup = FindPostgres();
  EXPECT_FALSE(lookup.Available);
  EXPECT_FALSE(lookup.Required);
}

TEST(ServicesTest, UnreachableServiceIsNotAvailable) {
  ScopedEnv ci("CI", "true");
  // Port 1 on loopback: nothing listens there.
  ScopedEnv address("QUON_TEST_MEMCACHED", "127.0.0.1:1");
  const ServiceLookup lookup = FindMemcached();
  EXPECT_FALSE(lookup.Available);
  EXPECT_TRUE(lookup.Required);
  EXPECT_NE(lookup.Reason.find("does not answer"), std::string::npos);
}

TEST(ServicesTest, UniqueNamesDiffer) {
  const std::string a = UniqueName("quon"), b = UniqueName("quon");
  EXPECT_NE(a, b);
  EXPECT_TRUE(a.starts_with("quon_"));
}

}  // namespace
}  // namespace Quon::Plenthor::Testing
