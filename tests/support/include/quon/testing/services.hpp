#pragma once

#include <gtest/gtest.h>

#include <string>

namespace Quon::Plenthor::Testing {

// The outcome of looking for a test service that scripts/test started and
// announced in an environment variable.
struct ServiceLookup {
  bool Available = false;
  bool Required = false;  // CI=true: a missing service fails instead of skipping
  std::string Address;    // the variable's value when available
  std::string Reason;     // why it is not available
};

// QUON_TEST_MEMCACHED ("127.0.0.1:port"); available once the server answers
// "version".
ServiceLookup FindMemcached();

// QUON_TEST_POSTGRES (a libpq URI); available once "select 1" answers.
ServiceLookup FindPostgres();

// QUON_TEST_MARIADB ("mysql://root@localhost/?socket=PATH", no database);
// available once "select 1" answers over the socket.
ServiceLookup FindMariaDb();

// A name no other test process uses at the same time: `prefix` + pid + a
// counter. For key prefixes, database and schema names of tests that share
// one service (letters, digits and "_" only).
std::string UniqueName(const std::string& prefix);

}  // namespace Quon::Plenthor::Testing

// In a test body or SetUp: binds `address` to the service's address, or ends
// the test, failing it under CI=true and skipping it otherwise.
#define QUON_REQUIRE_SERVICE(lookupCall, address)                   \
  do {                                                              \
    const auto quonLookup_ = (lookupCall);                          \
    if (!quonLookup_.Available) {                                   \
      if (quonLookup_.Required) FAIL() << quonLookup_.Reason;       \
      GTEST_SKIP() << quonLookup_.Reason;                           \
    }                                                               \
    (address) = quonLookup_.Address;                                \
  } while (false)
