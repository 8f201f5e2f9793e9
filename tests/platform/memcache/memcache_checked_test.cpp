// The checked forms of the memcache client: answers as the plain forms give
// them, and every store failure thrown instead of read as a miss or false.
#include "quon/platform/memcache/memcache_client.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "quon/platform/memcache/in_process_store.hpp"
#include "quon/platform/memcache/libmemcached_store.hpp"
#include "quon/testing/private_memcached.hpp"
#include "quon/testing/services.hpp"

namespace Quon::Plenthor::Platform::Memcache {
namespace {

using namespace std::chrono_literals;

struct Reports {
  std::mutex Mutex;
  std::vector<std::string> Lines;
  MemcacheClient::LogHook Hook() {
    return [this](std::string_view line) {
      const std::lock_guard lock(Mutex);
      Lines.emplace_back(line);
    };
  }
  std::size_t Count() {
    const std::lock_guard lock(Mutex);
    return Lines.size();
  }
};

std::unique_ptr<MemcacheClient> ServersClient(const std::string& address, Reports& reports) {
  return std::make_unique<MemcacheClient>(
      std::make_unique<LibmemcachedStore>(LibmemcachedStoreSettings{{address}, 2, 500ms, {}}), reports.Hook());
}

// On the shared memcached (own key prefix) and the in-process store: the
// checked forms read, replace and remove as the plain ones do.
TEST(MemcacheCheckedTest, AnswersLikeThePlainFormsOnBothStores) {
  Reports reports;
  std::vector<std::unique_ptr<MemcacheClient>> clients;
  clients.push_back(std::make_unique<MemcacheClient>(std::make_unique<InProcessStore>(), reports.Hook()));
  if (const auto lookup = Testing::FindMemcached(); lookup.Available) {
    clients.push_back(ServersClient(lookup.Address, reports));
  } else if (lookup.Required) {
    FAIL() << lookup.Reason;
  }
  const std::string prefix = Testing::UniqueName("checked") + "_";
  for (auto& client : clients) {
    SCOPED_TRACE(client->IsInProcess() ? "in-process store" : "memcached");
    const std::string key = prefix + "page", other = prefix + "other";
    EXPECT_EQ(client->GetChecked(key), std::nullopt);
    client->SetChecked(key, std::string("\xD6\xD0\xCE\xC4", 4), 60s);  // GBK bytes of 中文
    client->SetChecked(other, "b", 60s);
    EXPECT_EQ(client->GetChecked(key), std::string("\xD6\xD0\xCE\xC4", 4));
    const auto many = client->GetManyChecked({key, prefix + "absent", other});
    ASSERT_EQ(many.size(), 3u);
    EXPECT_EQ(many[0], std::string("\xD6\xD0\xCE\xC4", 4));
    EXPECT_EQ(many[1], std::nullopt);
    EXPECT_EQ(many[2], "b");
    EXPECT_TRUE(client->RemoveChecked(key));
    EXPECT_FALSE(client->RemoveChecked(key));
    EXPECT_EQ(client->GetChecked(key), std::nullopt);
    client->RemoveChecked(other);
  }
  EXPECT_EQ(reports.Count(), 0u);
}

// A value over the store's largest value is refused before the store sees
// it: the error names key and size, and the key keeps its old value (a
// refused set in memcached itself would have dropped it).
TEST(MemcacheCheckedTest, AValueOverTheLargestIsRefusedAndTheOldOneStays) {
  std::string address;
  QUON_REQUIRE_SERVICE(Testing::FindMemcached(), address);
  Reports reports;
  auto client = ServersClient(address, reports);
  const std::string key = Testing::UniqueName("checked") + "_big";
  client->SetChecked(key, "old", 60s);
  const std::string tooLarge(kMaxValueBytes + 1, 'x');
  try {
    client->SetChecked(key, tooLarge, 60s);
    FAIL() << "stored a value over 1 MiB";
  } catch (const MemcacheError& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find(key), std::string::npos) << what;
    EXPECT_NE(what.find(std::to_string(kMaxValueBytes + 1)), std::string::npos) << what;
  }
  EXPECT_EQ(client->GetChecked(key), "old");
  // memcached's own refusal (a value just under the limit plus its item
  // header) passes through too.
  EXPECT_THROW(client->SetChecked(key, std::string(kMaxValueBytes, 'y'), 60s), MemcacheError);
  client->RemoveChecked(key);
  EXPECT_EQ(reports.Count(), 0u);

  auto small = std::make_unique<MemcacheClient>(std::make_unique<InProcessStore>(InProcessStoreSettings{4096, {}}));
  small->SetChecked("k", "old", 60s);
  EXPECT_THROW(small->SetChecked("k", std::string(5000, 'z'), 60s), MemcacheError);
  EXPECT_EQ(small->GetChecked("k"), "old");
}

// A stopped server: each checked form throws (the plain forms read a miss
// and false), and nothing is reported through the log hook by them.
TEST(MemcacheCheckedTest, AStoppedServerThrowsFromEveryCheckedForm) {
  Testing::PrivateMemcached server;
  ASSERT_TRUE(server.Start());
  Reports reports;
  auto client = ServersClient(server.Address(), reports);
  client->SetChecked("page", "body", 60s);
  EXPECT_EQ(client->GetChecked("page"), "body");
  server.Stop();
  const std::vector<std::pair<std::string, std::function<void()>>> calls{
      {"get", [&] { client->GetChecked("page"); }},
      {"get many", [&] { client->GetManyChecked({"page", "other"}); }},
      {"set", [&] { client->SetChecked("page", "new", 60s); }},
      {"remove", [&] { client->RemoveChecked("page"); }},
  };
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    EXPECT_THROW(call(), MemcacheError);
  }
  EXPECT_EQ(reports.Count(), 0u);
  EXPECT_EQ(client->Get("page"), std::nullopt);
  EXPECT_FALSE(client->Set("page", "new", 60s));
  EXPECT_GT(reports.Count(), 0u);
}

}  // namespace
}  // namespace Quon::Plenthor::Platform::Memcache
