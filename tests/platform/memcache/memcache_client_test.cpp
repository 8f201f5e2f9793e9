#include "quon/platform/memcache/memcache_client.hpp"

#include <gtest/gtest.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <filesystem>
#include <future>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <thread>

#include "quon/testing/private_memcached.hpp"
#include "quon/platform/memcache/in_process_store.hpp"
#include "quon/platform/memcache/libmemcached_store.hpp"
#include "quon/platform/memcache/meta_client.hpp"
#include "quon/testing/services.hpp"

namespace Quon::Plenthor::Platform::Memcache {
namespace {

using namespace std::chrono_literals;

constexpr std::chrono::seconds kThirtyOneDays = 31 * 24h;

// Collects what the client reports.
struct LogLines {
  std::mutex Mutex;
  std::vector<std::string> Lines;
  MemcacheClient::LogHook Hook() {
    return [this](std::string_view line) {
      std::lock_guard lock(Mutex);
      Lines.emplace_back(line);
    };
  }
  std::size_t Count() {
    std::lock_guard lock(Mutex);
    return Lines.size();
  }
  std::string All() {
    std::lock_guard lock(Mutex);
    std::string all;
    for (const auto& line : Lines) all += line + "\n";
    return all;
  }
};

enum class StoreKind { InProcess, Memcached };

// Every test of this fixture runs on both stores. On the shared memcached of
// scripts/test each test writes only keys under its own prefix and never
// flushes.
class MemcacheClientTest : public ::testing::TestWithParam<StoreKind> {
 protected:
  void SetUp() override {
    if (GetParam() == StoreKind::InProcess) {
      client_ = std::make_unique<MemcacheClient>(std::make_unique<InProcessStore>(), log_.Hook());
    } else {
      std::string address;
      QUON_REQUIRE_SERVICE(Quon::Plenthor::Testing::FindMemcached(), address);
      address_ = address;
      client_ = std::make_unique<MemcacheClient>(
          std::make_unique<LibmemcachedStore>(LibmemcachedStoreSettings{{address}, 4, 1000ms, {}}), log_.Hook());
    }
    prefix_ = Quon::Plenthor::Testing::UniqueName("mc") + "_";
  }

  std::string Key(const std::string& name) const { return prefix_ + name; }

  LogLines log_;
  std::unique_ptr<MemcacheClient> client_;
  std::string prefix_;
  std::string address_;
};

TEST_P(MemcacheClientTest, SetReplacesAndGetReadsBinaryValues) {
  const std::string binary("a\0b\r\nEND\r\n\xff", 11);
  EXPECT_FALSE(client_->Get(Key("v")));
  ASSERT_TRUE(client_->Set(Key("v"), "first", 60s));
  ASSERT_TRUE(client_->Set(Key("v"), binary, 60s));
  EXPECT_EQ(client_->Get(Key("v")), binary);
  EXPECT_TRUE(client_->Remove(Key("v")));
  EXPECT_FALSE(client_->Get(Key("v")));
  EXPECT_FALSE(client_->Remove(Key("v")));
  EXPECT_EQ(log_.All(), "");
}

TEST_P(MemcacheClientTest, ZeroNegativeAndThirtyOneDayLifetimesAreReadable) {
  // 31 days is beyond memcached's relative range: sent as a relative value it
  // would name a moment in 1970 and the item would be gone at once.
  const struct {
    std::string name;
    std::chrono::seconds ttl;
  } cases[] = {{"zero", 0s}, {"negative", -5s}, {"month", kThirtyOneDays}, {"limit", 2'592'000s}};
  for (const auto& c : cases) {
    ASSERT_TRUE(client_->Set(Key(c.name), c.name, c.ttl)) << c.name;
    EXPECT_EQ(client_->Get(Key(c.name)), c.name) << c.name;
  }
}

// memcached refuses a value over its item size (without an exception, the
// old value gone, the key and size logged but not the value); the in-process
// store keeps any size up to its cap.
TEST_P(MemcacheClientTest, AValueOverOneMebibyteIsRefusedByMemcachedAndKeptInProcess) {
  ASSERT_TRUE(client_->Set(Key("big"), "old", 60s));
  const std::string tooLarge(kMaxValueBytes + 1, 'x');
  if (GetParam() == StoreKind::InProcess) {
    EXPECT_TRUE(client_->Set(Key("big"), tooLarge, 60s));
    EXPECT_EQ(client_->Get(Key("big")), tooLarge);
    return;
  }
  bool stored = true;
  EXPECT_NO_THROW(stored = client_->Set(Key("big"), tooLarge, 60s));
  EXPECT_FALSE(stored);
  EXPECT_FALSE(client_->Get(Key("big")));  // memcached drops the old value too
  const std::string log = log_.All();
  EXPECT_NE(log.find(Key("big")), std::string::npos) << log;
  EXPECT_NE(log.find(std::to_string(kMaxValueBytes + 1) + " bytes"), std::string::npos) << log;
  EXPECT_EQ(log.find("xxxxxxxx"), std::string::npos) << "the value reached the log";

  const std::string fits(1000 * 1000, 'y');
  EXPECT_TRUE(client_->Set(Key("fits"), fits, 60s));
  EXPECT_EQ(client_->Get(Key("fits")), fits);
}

TEST_P(MemcacheClientTest, OverLongAndSpaceKeysAreStoredUnderDistinctValidKeys) {
  const std::string base = Key("");
  const std::string long250 = base + std::string(250 - base.size(), 'k');
  const std::string long251 = long250 + "k";
  const std::string keys[] = {long250, long251, long251 + "k", base + "a b", base + "a\tb", base + "a\nb",
                              base + "\xE4\xB8\xAD"};
  for (const auto& key : keys) ASSERT_TRUE(client_->Set(key, "value of " + key, 60s)) << key;
  for (const auto& key : keys) EXPECT_EQ(client_->Get(key), "value of " + key) << key;
  EXPECT_EQ(log_.All(), "");
}

TEST_P(MemcacheClientTest, GetManyAnswersEveryKeyInOrder) {
  ASSERT_TRUE(client_->Set(Key("a"), "1", 60s));
  ASSERT_TRUE(client_->Set(Key("b"), "", 60s));
  ASSERT_TRUE(client_->Set(Key("c c"), "3", 60s));
  const auto values = client_->GetMany({Key("a"), Key("missing"), Key("b"), Key("c c"), Key("a")});
  ASSERT_EQ(values.size(), 5u);
  EXPECT_EQ(values[0], "1");
  EXPECT_FALSE(values[1]);
  EXPECT_EQ(values[2], "");
  EXPECT_EQ(values[3], "3");
  EXPECT_EQ(values[4], "1");
  EXPECT_TRUE(client_->GetMany({}).empty());
}

// Values larger than any read buffer, next to small ones, come back whole
// and in order; a removal or re-store made through another client is what
// the very next read sees.
TEST_P(MemcacheClientTest, LargeValuesReadWholeAndChangesShowAtOnce) {
  std::string large(300 * 1024 + 7, '\0');
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7 % 251);
  large.replace(8190, 10, "\r\nEND\r\n\r\n");
  const std::string page(100 * 1024, 'p');
  ASSERT_TRUE(client_->Set(Key("large"), large, 60s));
  ASSERT_TRUE(client_->Set(Key("page"), page, 60s));
  ASSERT_TRUE(client_->Set(Key("small"), "s", 60s));
  for (int round = 0; round < 3; ++round) {
    const auto values = client_->GetMany({Key("small"), Key("large"), Key("missing"), Key("page"), Key("small")});
    ASSERT_EQ(values.size(), 5u);
    EXPECT_EQ(values[0], "s");
    EXPECT_TRUE(values[1] == large) << "round " << round;
    EXPECT_FALSE(values[2]);
    EXPECT_TRUE(values[3] == page) << "round " << round;
    EXPECT_EQ(values[4], "s");
  }

  // The other writer: its own connections to the same store.
  MemcacheClient* other = client_.get();
  std::unique_ptr<MemcacheClient> second;
  if (GetParam() == StoreKind::Memcached) {
    second = std::make_unique<MemcacheClient>(std::make_unique<LibmemcachedStore>(
        LibmemcachedStoreSettings{{address_}, 1, 1000ms, {}}));
    other = second.get();
  }
  for (int round = 0; round < 20; ++round) {
    const std::string value = "v" + std::to_string(round) + std::string(static_cast<std::size_t>(round) * 997, 'x');
    ASSERT_TRUE(other->Set(Key("page"), value, 60s));
    EXPECT_TRUE(client_->GetMany({Key("page"), Key("small")})[0] == value) << "re-store " << round;
    ASSERT_TRUE(other->Remove(Key("page")));
    EXPECT_FALSE(client_->GetMany({Key("page"), Key("small")})[0]) << "removal " << round;
  }
  EXPECT_EQ(log_.All(), "");
}

// Every store of a key gives it a new CAS number; one unchanged number means
// one unchanged value (the meta protocol check of the hit road relies on it).
TEST_P(MemcacheClientTest, CasReadsGiveANewNumberPerStoreAndNoneForAMissingKey) {
  ASSERT_TRUE(client_->Set(Key("a"), "one", 60s));
  ASSERT_TRUE(client_->Set(Key("b"), "two", 60s));
  const auto first = client_->GetManyWithCas({Key("a"), Key("b"), Key("none"), Key("a")});
  ASSERT_EQ(first.size(), 4u);
  ASSERT_TRUE(first[0].Value && first[1].Value);
  EXPECT_EQ(*first[0].Value, "one");
  EXPECT_EQ(*first[1].Value, "two");
  EXPECT_NE(first[0].Cas, 0u);
  EXPECT_NE(first[0].Cas, first[1].Cas);
  EXPECT_FALSE(first[2].Value);
  EXPECT_EQ(first[2].Cas, 0u);
  EXPECT_EQ(first[3].Cas, first[0].Cas);
  EXPECT_EQ(client_->GetManyWithCas({Key("a")})[0].Cas, first[0].Cas);  // reading changes nothing
  ASSERT_TRUE(client_->Set(Key("a"), "one", 60s));  // the same bytes again
  EXPECT_NE(client_->GetManyWithCas({Key("a")})[0].Cas, first[0].Cas);
  if (const auto local = client_->LocalCas({Key("b"), Key("none")})) {
    EXPECT_EQ(*local, (std::vector<std::uint64_t>{first[1].Cas, 0}));
  }
}

TEST_P(MemcacheClientTest, TypedEntriesShareOneDecimalForm) {
  const std::chrono::sys_seconds when{1'767'225'600s};
  ASSERT_TRUE(client_->SetNumber(Key("n"), -42, 60s));
  ASSERT_TRUE(client_->SetTime(Key("t"), when, 60s));
  ASSERT_TRUE(client_->Set(Key("text"), "text/html; charset=utf-8", 60s));
  ASSERT_TRUE(client_->Set(Key("bad"), "\xC3\x28", 60s));
  EXPECT_EQ(client_->Get(Key("n")), "-42");
  EXPECT_EQ(client_->GetNumber(Key("n")), -42);
  EXPECT_EQ(client_->Get(Key("t")), "1767225600");
  EXPECT_EQ(client_->GetTime(Key("t")), when);
  EXPECT_EQ(client_->GetText(Key("text")), "text/html; charset=utf-8");
  EXPECT_FALSE(client_->GetText(Key("bad")));
  EXPECT_FALSE(client_->GetNumber(Key("text")));
}

INSTANTIATE_TEST_SUITE_P(BothStores, MemcacheClientTest,
                         ::testing::Values(StoreKind::InProcess, StoreKind::Memcached),
                         [](const auto& info) { return info.param == StoreKind::InProcess ? "InProcess" : "Memcached"; });

// A clock the test moves by hand.
struct ManualClock {
  std::chrono::system_clock::time_point Now{std::chrono::sys_days{std::chrono::year{2026} / 12 / 31}};
  std::function<std::chrono::system_clock::time_point()> Function() {
    return [this] { return Now; };
  }
};

TEST(InProcessStoreTest, LifetimesFollowMemcachedRules) {
  ManualClock clock;
  MemcacheClient client(std::make_unique<InProcessStore>(InProcessStoreSettings{1 << 20, clock.Function()}), {},
                        clock.Function());
  ASSERT_TRUE(client.Set("never", "v", 0s));
  ASSERT_TRUE(client.Set("negative", "v", -1s));
  ASSERT_TRUE(client.Set("second", "v", 1s));
  ASSERT_TRUE(client.Set("thirty", "v", 2'592'000s));
  ASSERT_TRUE(client.Set("month", "v", kThirtyOneDays));

  const struct {
    std::chrono::seconds after;
    std::string key;
    bool present;
  } cases[] = {
      {0s, "second", true},          {1s, "second", false},        {2'591'999s, "thirty", true},
      {2'592'000s, "thirty", false}, {kThirtyOneDays - 1s, "month", true}, {kThirtyOneDays, "month", false},
      {kThirtyOneDays, "never", true}, {kThirtyOneDays, "negative", true},
  };
  const auto start = clock.Now;
  for (const auto& c : cases) {
    clock.Now = start + c.after;
    EXPECT_EQ(client.Get(c.key).has_value(), c.present) << c.key << " after " << c.after.count() << " s";
  }
}

TEST(InProcessStoreTest, ByteCapEvictsLeastRecentlyUsed) {
  // Items of 1 + 100 bytes under a 350-byte cap: three fit.
  InProcessStore store(InProcessStoreSettings{350, {}});
  const std::string value(100, 'v');
  for (const char* key : {"a", "b", "c"}) store.Set(key, value, 0);
  ASSERT_TRUE(store.Get("a"));  // "b" is now the least recently used
  store.Set("d", value, 0);
  EXPECT_TRUE(store.Get("a"));
  EXPECT_FALSE(store.Get("b"));
  EXPECT_TRUE(store.Get("c"));
  EXPECT_TRUE(store.Get("d"));
  EXPECT_EQ(store.Bytes(), 303u);
  EXPECT_THROW(store.Set("e", std::string(400, 'v'), 0), MemcacheError);
  EXPECT_FALSE(store.Get("e"));
  store.Flush();
  EXPECT_EQ(store.Bytes(), 0u);
  EXPECT_FALSE(store.Get("a"));
}

TEST(MemcacheClientCreateTest, NoServersMeansTheInProcessStore) {
  auto client = MemcacheClient::Create(MemcacheSettings{});
  ASSERT_TRUE(client->Set("k", "v", 0s));
  EXPECT_EQ(client->Get("k"), "v");
  EXPECT_THROW(MemcacheClient::Create(MemcacheSettings{{"127.0.0.1:notaport"}}), std::invalid_argument);
  EXPECT_THROW(MemcacheClient::Create(MemcacheSettings{{":11211"}}), std::invalid_argument);
}

// Flushing and stopping need a memcached of the test's own.
TEST(PrivateMemcachedTest, FlushEmptiesAndAnOutageIsAMissNotAnError) {
  Testing::PrivateMemcached server;
  ASSERT_TRUE(server.Start());
  LogLines log;
  auto client = MemcacheClient::Create(MemcacheSettings{{server.Address()}, 2, 500ms}, log.Hook());
  ASSERT_TRUE(client->Set("a", "1", 0s));
  ASSERT_TRUE(client->Set("b", "2", 0s));
  EXPECT_TRUE(client->Flush());
  EXPECT_FALSE(client->Get("a"));
  EXPECT_EQ(client->GetMany({"a", "b"}), (std::vector<std::optional<std::string>>{std::nullopt, std::nullopt}));
  ASSERT_TRUE(client->Set("c", "3", 0s));
  EXPECT_EQ(log.All(), "");

  server.Stop();
  std::optional<std::string> value = "junk";
  EXPECT_NO_THROW(value = client->Get("c"));
  EXPECT_FALSE(value);
  EXPECT_EQ(client->GetMany({"c", "d"}).size(), 2u);
  EXPECT_FALSE(client->Set("c", "secret-value", 0s));
  EXPECT_FALSE(client->Flush());
  // The first failure is reported; the server is skipped for a back-off
  // then, and its failures are reported once a minute.
  const std::string all = log.All();
  EXPECT_NE(all.find("get of key c failed"), std::string::npos) << all;
  EXPECT_EQ(log.Count(), 1u) << all;
  EXPECT_EQ(all.find("secret-value"), std::string::npos) << all;
}

// Two servers: keys spread over both, one multi-get reads them all, and with
// one server down the other's keys still answer.
TEST(PrivateMemcachedTest, KeysSpreadOverServersAndSurviveOneOutage) {
  Testing::PrivateMemcached first, second;
  ASSERT_TRUE(first.Start());
  ASSERT_TRUE(second.Start());
  LogLines log;
  auto client = MemcacheClient::Create(MemcacheSettings{{first.Address(), second.Address()}, 2, 500ms}, log.Hook());
  std::vector<std::string> keys;
  for (int i = 0; i < 40; ++i) keys.push_back("key" + std::to_string(i));
  for (const auto& key : keys) ASSERT_TRUE(client->Set(key, "v" + key, 0s)) << key;
  const auto all = client->GetMany(keys);
  for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(all[i], "v" + keys[i]) << keys[i];

  auto onFirst = MemcacheClient::Create(MemcacheSettings{{first.Address()}, 1, 500ms});
  std::size_t held = 0;
  for (const auto& key : keys) held += onFirst->Get(key).has_value() ? 1 : 0;
  EXPECT_GT(held, 0u);
  EXPECT_LT(held, keys.size());

  second.Stop();
  const auto partial = client->GetMany(keys);
  std::size_t answered = 0;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (partial[i]) {
      EXPECT_EQ(partial[i], "v" + keys[i]);
      ++answered;
    }
  }
  EXPECT_EQ(answered, held) << log.All();
}

// A loopback server that gives each connection, in turn, one canned answer
// to its first request and closes it.
class CannedServer {
 public:
  explicit CannedServer(std::vector<std::string> answers) : answers_(std::move(answers)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      throw std::runtime_error("cannot listen on loopback");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      for (const auto& answer : answers_) {
        const int client = ::accept(fd_, nullptr, nullptr);
        if (client < 0) return;
        char request[4096];
        std::string seen;
        while (seen.find("\r\n") == std::string::npos) {
          const ssize_t got = ::recv(client, request, sizeof request, 0);
          if (got <= 0) break;
          seen.append(request, static_cast<std::size_t>(got));
        }
        (void)::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
        ::shutdown(client, SHUT_RDWR);
        ::close(client);
      }
    });
  }
  ~CannedServer() {
    ::shutdown(fd_, SHUT_RDWR);
    thread_.join();
    ::close(fd_);
  }
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  std::vector<std::string> answers_;
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
};

// A broken or refused answer reads as a miss and is logged; the next call
// connects afresh and reads normally.
TEST(CannedMemcachedTest, BrokenAnswersReadAsMissesAndTheNextCallReconnects) {
  const std::string good = "VALUE k 0 2\r\nok\r\nEND\r\n";
  const struct {
    std::string name;
    std::string answer;
  } cases[] = {
      {"server error", "SERVER_ERROR out of memory\r\n"},
      {"unknown line", "ERROR\r\n"},
      {"cut value", "VALUE k 0 10\r\nabc"},
      {"value past its length", "VALUE k 0 1\r\nxyz\r\nEND\r\n"},
      {"bad length", "VALUE k 0 many\r\nx\r\nEND\r\n"},
      {"no end", "VALUE k 0 2\r\nok\r\n"},
  };
  for (const auto& c : cases) {
    CannedServer server({c.answer, good});
    LogLines log;
    auto client = MemcacheClient::Create(MemcacheSettings{{server.Address()}, 1, 500ms}, log.Hook());
    EXPECT_EQ(client->GetMany({"k", "j"}), (std::vector<std::optional<std::string>>{std::nullopt, std::nullopt}))
        << c.name;
    EXPECT_NE(log.All().find("read as misses"), std::string::npos) << c.name << ": " << log.All();
    std::this_thread::sleep_for(1100ms);  // the server's back-off
    EXPECT_EQ(client->GetMany({"j", "k"}), (std::vector<std::optional<std::string>>{std::nullopt, "ok"})) << c.name;
  }
}

// The embedded store keeps any size up to its cap, in one shared buffer.
TEST(InProcessStoreTest, KeepsValuesOverOneMebibyteUpToItsCapAndSharesTheBuffer) {
  InProcessStore store(InProcessStoreSettings{8 << 20, {}});
  const std::string big(3 << 20, 'b');
  store.Set("big", big, 0);
  const auto read = store.GetManyWithCas({"big"});
  ASSERT_TRUE(read[0].Value);
  EXPECT_TRUE(*read[0].Value == big);
  EXPECT_EQ(store.GetManyWithCas({"big"})[0].Value.get(), read[0].Value.get());  // no copy per read
  EXPECT_EQ(store.MaxValueBytes(), std::size_t{8} << 20);
  EXPECT_THROW(store.Set("huge", std::string(9 << 20, 'h'), 0), MemcacheError);
  EXPECT_EQ(store.CasOf({"huge"})[0], 0u);
}

// A failed server is skipped: 1 s, doubling per failure in a row up to 30 s;
// one probe at a time once a back-off ran out; one good answer ends it.
TEST(ServerHealthTest, BackOffDoublesUpToThirtySecondsAndOneGoodAnswerEndsIt) {
  ServerHealth health;
  EXPECT_TRUE(health.MayCall());
  EXPECT_TRUE(health.Failed());
  EXPECT_TRUE(health.InBackOff());
  EXPECT_FALSE(health.MayCall());
  EXPECT_FALSE(health.Failed());
  EXPECT_EQ(health.Failures(), 2u);
  EXPECT_TRUE(health.Succeeded());
  EXPECT_FALSE(health.InBackOff());
  EXPECT_TRUE(health.MayCall());
  ASSERT_TRUE(health.Failed());
  std::this_thread::sleep_for(1100ms);
  EXPECT_TRUE(health.MayCall());   // the probe
  EXPECT_FALSE(health.MayCall());  // the others wait for it
  health.Failed();                 // 2 s now
  std::this_thread::sleep_for(1100ms);
  EXPECT_FALSE(health.MayCall());
  EXPECT_EQ(ServerHealth::kLongestBackOff, 30s);
}

// A hanging server (SIGSTOP) held each call for its whole timeout, and a
// request made several; now the first call waits, the others fail at once.
TEST(LibmemcachedStoreOutageTest, AHangingServerHoldsOneCallPerBackOffAndIsReportedOnceAMinute) {
  ASSERT_TRUE(std::filesystem::exists("/usr/bin/memcached"));
  Testing::PrivateMemcached server;
  ASSERT_TRUE(server.Start());
  LogLines log;
  MemcacheClient client(std::make_unique<LibmemcachedStore>(LibmemcachedStoreSettings{{server.Address()}, 2, 500ms, {}}),
                        log.Hook());
  ASSERT_TRUE(client.Set("k", "v", 60s));
  server.Pause();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(client.Get("k"));
  const auto first = std::chrono::steady_clock::now() - start;
  EXPECT_GE(first, 400ms);
  for (int i = 0; i < 50; ++i) {
    EXPECT_FALSE(client.Get("k"));
    EXPECT_FALSE(client.Set("k", "w", 60s));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, first + 200ms);
  EXPECT_TRUE(client.Degraded());
  EXPECT_EQ(log.Count(), 1u) << log.All();
  server.Resume();
  std::this_thread::sleep_for(1100ms);
  const auto until = std::chrono::steady_clock::now() + 5s;
  while (!client.Get("k") && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(100ms);
  EXPECT_EQ(client.Get("k"), "v");
  EXPECT_FALSE(client.Degraded());
}

// The meta protocol check: "mg <key> c" gives the CAS number a "gets" gives,
// 0 for a missing key; checks of one moment share writes and come back in order.
TEST(MetaClientTest, ChecksGiveTheNumbersOfGetsAndFailFastWhileTheServerIsDown) {
  ASSERT_TRUE(std::filesystem::exists("/usr/bin/memcached"));
  Testing::PrivateMemcached server;
  ASSERT_TRUE(server.Start());
  MemcacheClient client(std::make_unique<LibmemcachedStore>(LibmemcachedStoreSettings{{server.Address()}, 2, 500ms, {}}));
  ASSERT_TRUE(client.Set("a", "1", 60s));
  ASSERT_TRUE(client.Set("b", "2", 60s));
  const auto read = client.GetManyWithCas({"a", "b"});

  boost::asio::io_context io;
  auto work = boost::asio::make_work_guard(io);
  std::thread thread([&] { io.run(); });
  MetaClient meta({&io}, MetaClientSettings{{server.Address()}, {}, 500ms});
  meta.Start();
  const std::string commands = MetaClient::Commands({"a", "none", "b"});
  std::vector<std::future<std::vector<std::uint64_t>>> answers;
  std::vector<std::shared_ptr<std::promise<std::vector<std::uint64_t>>>> promises;
  for (int i = 0; i < 100; ++i) {
    auto promise = std::make_shared<std::promise<std::vector<std::uint64_t>>>();
    answers.push_back(promise->get_future());
    meta.Check(0, 0, commands, 3, [promise](bool answered, const std::uint64_t* cas, std::size_t count) {
      promise->set_value(answered ? std::vector<std::uint64_t>(cas, cas + count) : std::vector<std::uint64_t>{});
    });
  }
  for (auto& answer : answers) {
    EXPECT_EQ(answer.get(), (std::vector<std::uint64_t>{read[0].Cas, 0, read[1].Cas}));
  }
  EXPECT_GE(meta.Epoch(), 1u);

  server.Pause();
  std::promise<bool> hung;
  meta.Check(0, 0, commands, 3, [&](bool answered, const std::uint64_t*, std::size_t) { hung.set_value(answered); });
  auto hungAnswer = hung.get_future();
  ASSERT_EQ(hungAnswer.wait_for(2s), std::future_status::ready);
  EXPECT_FALSE(hungAnswer.get());
  bool now = true;
  meta.Check(0, 0, commands, 3, [&](bool answered, const std::uint64_t*, std::size_t) { now = answered; });
  EXPECT_FALSE(now);  // in the back-off: at once, on this thread
  server.Resume();
  meta.Stop();
  work.reset();
  thread.join();
}

namespace {
std::vector<std::uint64_t> CheckNow(MetaClient& meta, const std::vector<std::string>& keys) {
  auto promise = std::make_shared<std::promise<std::vector<std::uint64_t>>>();
  auto answer = promise->get_future();
  meta.Check(0, 0, MetaClient::Commands(keys), keys.size(),
             [promise](bool answered, const std::uint64_t* cas, std::size_t count) {
               promise->set_value(answered ? std::vector<std::uint64_t>(cas, cas + count)
                                           : std::vector<std::uint64_t>{99});
             });
  if (answer.wait_for(2s) != std::future_status::ready) return {98};
  return answer.get();
}
}  // namespace

// Each number lands on its own key whatever the mix of present and absent
// keys: a re-store shows a new number, a delete or an expiry a 0, on the very
// next check; a check with no key present at all still ends.
TEST(MetaClientTest, ChecksPlaceEachNumberOnItsKeyAndSeeChangesAtOnce) {
  ASSERT_TRUE(std::filesystem::exists("/usr/bin/memcached"));
  Testing::PrivateMemcached server;
  ASSERT_TRUE(server.Start());
  MemcacheClient client(std::make_unique<LibmemcachedStore>(LibmemcachedStoreSettings{{server.Address()}, 2, 500ms, {}}));
  ASSERT_TRUE(client.Set("p", "1", 60s));
  ASSERT_TRUE(client.Set("q", "2", 60s));
  ASSERT_TRUE(client.Set("short", "3", 1s));

  boost::asio::io_context io;
  auto work = boost::asio::make_work_guard(io);
  std::thread thread([&] { io.run(); });
  MetaClient meta({&io}, MetaClientSettings{{server.Address()}, {}, 500ms});
  meta.Start();

  auto casOf = [&](const std::string& key) { return client.GetManyWithCas({key})[0].Cas; };
  const std::uint64_t p = casOf("p");
  const std::uint64_t q = casOf("q");
  ASSERT_NE(p, 0u);
  ASSERT_NE(q, 0u);
  EXPECT_EQ(CheckNow(meta, {"x", "p", "y", "z", "q", "w"}), (std::vector<std::uint64_t>{0, p, 0, 0, q, 0}));
  EXPECT_EQ(CheckNow(meta, {"x", "y", "z"}), (std::vector<std::uint64_t>{0, 0, 0}));
  EXPECT_EQ(CheckNow(meta, {"q", "p"}), (std::vector<std::uint64_t>{q, p}));

  ASSERT_TRUE(client.Set("p", "1", 60s));  // the same value stored again
  const std::uint64_t p2 = casOf("p");
  EXPECT_NE(p2, p);
  EXPECT_EQ(CheckNow(meta, {"x", "p", "q"}), (std::vector<std::uint64_t>{0, p2, q}));
  ASSERT_TRUE(client.Remove("q"));
  EXPECT_EQ(CheckNow(meta, {"x", "p", "q"}), (std::vector<std::uint64_t>{0, p2, 0}));
  ASSERT_TRUE(client.Set("x", "4", 60s));
  EXPECT_EQ(CheckNow(meta, {"x", "p", "q"}), (std::vector<std::uint64_t>{casOf("x"), p2, 0}));

  std::this_thread::sleep_for(2100ms);  // memcached counts expiry in whole seconds
  EXPECT_EQ(CheckNow(meta, {"short", "p"}), (std::vector<std::uint64_t>{0, p2}));

  // Many checks of one moment, each with its own mix, answered in order.
  std::vector<std::future<std::vector<std::uint64_t>>> answers;
  for (int i = 0; i < 200; ++i) {
    auto promise = std::make_shared<std::promise<std::vector<std::uint64_t>>>();
    answers.push_back(promise->get_future());
    const std::vector<std::string> keys = i % 2 == 0 ? std::vector<std::string>{"none", "p"} : std::vector<std::string>{"none"};
    meta.Check(0, 0, MetaClient::Commands(keys), keys.size(), [promise](bool answered, const std::uint64_t* cas, std::size_t count) {
      promise->set_value(answered ? std::vector<std::uint64_t>(cas, cas + count) : std::vector<std::uint64_t>{99});
    });
  }
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ(answers[i].get(), i % 2 == 0 ? (std::vector<std::uint64_t>{0, p2}) : (std::vector<std::uint64_t>{0}));
  }
  meta.Stop();
  work.reset();
  thread.join();
}

// Checks of the same keys asked before the connection's next write share
// one check: memcached is asked once, and every caller gets the numbers.
TEST(MetaClientTest, ChecksOfOneMomentWithTheSameKeysAreAskedOnce) {
  ASSERT_TRUE(std::filesystem::exists("/usr/bin/memcached"));
  Testing::PrivateMemcached server;
  ASSERT_TRUE(server.Start());
  MemcacheClient client(std::make_unique<LibmemcachedStore>(LibmemcachedStoreSettings{{server.Address()}, 2, 500ms, {}}));
  ASSERT_TRUE(client.Set("p", "1", 60s));
  const std::uint64_t p = client.GetManyWithCas({"p"})[0].Cas;

  boost::asio::io_context io;
  auto work = boost::asio::make_work_guard(io);
  std::thread thread([&] { io.run(); });
  MetaClient meta({&io}, MetaClientSettings{{server.Address()}, {}, 500ms});
  meta.Start();
  ASSERT_EQ(CheckNow(meta, {"p"}), (std::vector<std::uint64_t>{p}));

  // The loop is held while the checks are asked, so all wait for one write.
  std::promise<void> release;
  boost::asio::post(io, [gate = release.get_future().share()] { gate.wait(); });
  const std::uint64_t before = server.Stat("cmd_get");
  std::vector<std::future<std::vector<std::uint64_t>>> answers;
  for (int i = 0; i < 60; ++i) {
    auto promise = std::make_shared<std::promise<std::vector<std::uint64_t>>>();
    answers.push_back(promise->get_future());
    const std::vector<std::string> keys = i % 3 == 2 ? std::vector<std::string>{"none"} : std::vector<std::string>{"p", "none"};
    meta.Check(0, 0, MetaClient::Commands(keys), keys.size(), [promise](bool answered, const std::uint64_t* cas, std::size_t count) {
      promise->set_value(answered ? std::vector<std::uint64_t>(cas, cas + count) : std::vector<std::uint64_t>{99});
    });
  }
  release.set_value();
  for (int i = 0; i < 60; ++i) {
    EXPECT_EQ(answers[i].get(), i % 3 == 2 ? (std::vector<std::uint64_t>{0}) : (std::vector<std::uint64_t>{p, 0}));
  }
  EXPECT_EQ(server.Stat("cmd_get") - before, 3u);

  // Once that write is out, the same keys are asked again: a re-store shows.
  ASSERT_TRUE(client.Set("p", "2", 60s));
  const std::uint64_t p2 = client.GetManyWithCas({"p"})[0].Cas;
  EXPECT_EQ(CheckNow(meta, {"p", "none"}), (std::vector<std::uint64_t>{p2, 0}));
  meta.Stop();
  work.reset();
  thread.join();
}

}  // namespace
}  // namespace Quon::Plenthor::Platform::Memcache
