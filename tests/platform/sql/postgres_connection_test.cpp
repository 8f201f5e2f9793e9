#include "quon/platform/sql/connection.hpp"

#include "quon/testing/services.hpp"

#include <gtest/gtest.h>

namespace Quon::Plenthor::Platform::Sql {
namespace {

std::string WithOption(const std::string& uri, const std::string& option) {
  return uri + (uri.find('?') == std::string::npos ? "?" : "&") + option;
}

TEST(PostgresConnectionTest, FailedOpenNeverShowsThePassword) {
  std::string uri;
  QUON_REQUIRE_SERVICE(Testing::FindPostgres(), uri);
  const std::string secret = "Pw-7f3c9e2a";
  const std::string cases[] = {
      // A server that exists, a database that does not.
      WithOption(uri, "password=" + secret + "&dbname=no_such_database_" + secret),
      // Nothing listens there.
      "postgresql://quon:" + secret + "@127.0.0.1:1/x?connect_timeout=2",
  };
  for (const std::string& text : cases) {
    try {
      Open(text);
      ADD_FAILURE() << "opened";
    } catch (const DatabaseError& e) {
      EXPECT_EQ(std::string(e.what()).find(secret), std::string::npos) << e.what();
      EXPECT_EQ(e.Code(), "08001");
    }
  }
}

TEST(PostgresConnectionTest, SessionUsesUtf8AndIsoDates) {
  std::string uri;
  QUON_REQUIRE_SERVICE(Testing::FindPostgres(), uri);
  const auto connection = Open(uri);
  const ExecuteResult result = connection->Execute("SHOW client_encoding; SELECT current_setting('DateStyle')", {});
  EXPECT_EQ(result.Rows->Rows()[0][0], Value("UTF8"));
  const ExecuteResult style = connection->Execute("SELECT current_setting('DateStyle')", {});
  EXPECT_EQ(style.Rows->Rows()[0][0].AsText().substr(0, 3), "ISO");
}

// Under SQL_ASCII varchar(n) counts bytes and texts are not checked.
TEST(PostgresConnectionTest, RefusesNonUtf8Databases) {
  std::string uri;
  QUON_REQUIRE_SERVICE(Testing::FindPostgres(), uri);
  const std::string name = Testing::UniqueName("quon_ascii");
  const auto admin = Open(uri);
  admin->Execute("CREATE DATABASE " + name + " ENCODING 'SQL_ASCII' TEMPLATE template0 LC_COLLATE 'C' LC_CTYPE 'C'", {});
  try {
    Open(WithOption(uri, "dbname=" + name));
    ADD_FAILURE() << "opened";
  } catch (const DatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("UTF8"), std::string::npos) << e.what();
  }
  admin->Execute("DROP DATABASE " + name, {});
}

}  // namespace
}  // namespace Quon::Plenthor::Platform::Sql
