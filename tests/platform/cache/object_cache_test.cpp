/*
 * Exercises ObjectCache: typed values, lifetimes, file dependencies, key snapshots, the generation
 * counter and locking. Most tests share a fixture whose cache reads its time from a FakeClock, so
 * lifetimes of hours pass without waiting. Put and Text wrap Set and Get for strings. File
 * dependencies are tested with real files in a temporary folder, as they follow the state of the
 * file and not the clock. The last tests use the process-wide instance and a cache shared by
 * several threads.
 */
#include "quon/platform/cache/object_cache.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "quon/testing/temp_dir.hpp"

namespace Quon::Plenthor::Platform::Cache {
namespace {

using namespace std::chrono_literals;
using Testing::TempDir;

// Truncating writes into the same inode. The stream is a temporary that closes at the end of the
// statement, so the content is in the file before the next cache read.
void Overwrite(const std::filesystem::path& file, const std::string& content) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
}

// A clock that moves only when the test moves it.
class FakeClock {
 public:
  // The returned function keeps a pointer to this clock, so the clock must live as long as a cache
  // may still call it.
  ObjectCache::ClockFunction Function() {
    return [this] { return ObjectCache::TimePoint(std::chrono::nanoseconds(now_.load())); };
  }
  void Advance(std::chrono::nanoseconds span) { now_ += span.count(); }

 private:
  // Starting well above zero keeps moments slightly before now, such as an expiry of now - 1 ms,
  // positive.
  std::atomic<long long> now_{std::chrono::nanoseconds(1000h).count()};
};

class ObjectCacheTest : public ::testing::Test {
 protected:
  FakeClock clock_;
  // Declared after clock_, so it is built later and destroyed earlier than the clock its function
  // points to.
  ObjectCache cache_{clock_.Function()};

  // A miss comes back as the text "<miss>", so hits and misses can be compared in the same way.
  // Like any Get, this read renews a sliding lifetime and drops a dead entry.
  std::string Text(std::string_view key) {
    const auto value = cache_.Get<std::string>(key);
    return value ? *value : "<miss>";
  }
  // Default options mean no lifetime and no dependency: the entry stays until it is replaced,
  // removed or cleared.
  void Put(const std::string& key, std::string value, EntryOptions options = {}) {
    cache_.Set(key, std::make_shared<const std::string>(std::move(value)), std::move(options));
  }
};

TEST_F(ObjectCacheTest, StoresReplacesAndRemovesTypedValues) {
  EXPECT_EQ(cache_.Get<std::string>("a"), nullptr);
  Put("a", "one");
  cache_.Set("n", std::make_shared<const int>(42));
  EXPECT_EQ(Text("a"), "one");
  EXPECT_EQ(*cache_.Get<int>("n"), 42);

  // Another type is a miss that leaves the entry alone; keys keep their case.
  EXPECT_EQ(cache_.Get<long>("n"), nullptr);
  EXPECT_EQ(*cache_.Get<int>("n"), 42);
  EXPECT_EQ(Text("A"), "<miss>");

  // The shared pointer keeps the old value alive after the cache has let go of it, which is what
  // the check on held relies on.
  const auto held = cache_.Get<std::string>("a");
  Put("a", "two");  // replace
  EXPECT_EQ(Text("a"), "two");
  EXPECT_EQ(*held, "one");  // a reader keeps what it got
  EXPECT_EQ(cache_.GetValue("a")->Type(), std::type_index(typeid(std::string)));

  EXPECT_TRUE(cache_.Remove("a"));
  EXPECT_FALSE(cache_.Remove("a"));
  EXPECT_EQ(Text("a"), "<miss>");
  EXPECT_EQ(cache_.Count(), 1u);
  cache_.Clear();
  EXPECT_EQ(cache_.Count(), 0u);
}

TEST_F(ObjectCacheTest, ReplacingDropsTheOldLifetime) {
  // The second Put gives no options. If the first one's expiry survived the replacement, the entry
  // would be gone after a minute.
  Put("k", "short", {.AbsoluteExpiration = cache_.Now() + 1min});
  Put("k", "forever");
  clock_.Advance(24h);
  EXPECT_EQ(Text("k"), "forever");
}

TEST_F(ObjectCacheTest, AbsoluteExpiryLivesWhileNowIsBeforeIt) {
  struct {
    std::chrono::milliseconds lifetime, readAfter;
    bool alive;
  } const cases[] = {
      {0ms, 0ms, false},  // expiry = now: already dead (a lifetime setting of 0 reads again)
      {-1ms, 0ms, false},
      {180min, 180min - 1ms, true},
      {180min, 180min, false},
      {180min, 181min, false},
  };
  for (const auto& c : cases) {
    cache_.Clear();
    // The expiry is counted from the cache's present time, because earlier cases have already
    // moved the clock.
    Put("k", "v", {.AbsoluteExpiration = cache_.Now() + c.lifetime});
    clock_.Advance(c.readAfter);
    EXPECT_EQ(Text("k") == "v", c.alive) << c.lifetime.count() << " ms, read after " << c.readAfter.count();
  }
}

// Each read comes 59 minutes after the one before and starts a new hour. Without renewal the
// second read, at 118 minutes, would already miss.
TEST_F(ObjectCacheTest, SlidingExpiryIsRenewedByEachRead) {
  Put("k", "v", {.SlidingExpiration = 1h});
  for (int i = 0; i < 5; ++i) {
    clock_.Advance(59min);
    EXPECT_EQ(Text("k"), "v") << "read " << i;  // 5 h after storing, still alive
  }
  // From the last read 1 h - 1 ms goes by, then Keys() is called, then the last millisecond. If
  // the snapshot renewed the entry, the final read would still find it.
  clock_.Advance(1h - 1ms);
  EXPECT_EQ(cache_.Keys(), std::vector<std::string>{"k"});  // a snapshot does not renew
  clock_.Advance(1ms);
  EXPECT_EQ(Text("k"), "<miss>");
  EXPECT_EQ(cache_.Count(), 0u);  // the dead entry was dropped by the read
}

TEST_F(ObjectCacheTest, WithBothLifetimesTheEarlierWins) {
  // The read at 50 minutes moves the sliding end to 110 minutes, but the absolute end stays at 90,
  // so the read at 100 minutes misses. For "s" it is the other way round: 30 minutes of sliding
  // end long before the 10 hours.
  Put("k", "v", {.AbsoluteExpiration = cache_.Now() + 90min, .SlidingExpiration = 1h});
  clock_.Advance(50min);
  EXPECT_EQ(Text("k"), "v");
  clock_.Advance(50min);  // sliding would allow it, the absolute moment has passed
  EXPECT_EQ(Text("k"), "<miss>");

  Put("s", "v", {.AbsoluteExpiration = cache_.Now() + 10h, .SlidingExpiration = 30min});
  clock_.Advance(30min);
  EXPECT_EQ(Text("s"), "<miss>");
}

TEST_F(ObjectCacheTest, NegativeSlidingIsRefusedAndChangesNothing) {
  Put("k", "v");
  // The options have to be checked before the old entry is touched, otherwise "v" would be lost
  // when the exception is thrown.
  EXPECT_THROW(Put("k", "w", {.SlidingExpiration = -1ms}), std::invalid_argument);
  EXPECT_EQ(Text("k"), "v");
}

TEST_F(ObjectCacheTest, HugeLifetimesDoNotOverflow) {
  // This many milliseconds do not fit into 64-bit nanoseconds, so a plain conversion or addition
  // to now would overflow.
  Put("k", "v", {.SlidingExpiration = std::chrono::milliseconds::max()});
  clock_.Advance(100000h);
  EXPECT_EQ(Text("k"), "v");
  // The first read has renewed the lifetime; the second shows that the renewed end did not wrap
  // round into the past.
  EXPECT_EQ(Text("k"), "v");
}

TEST_F(ObjectCacheTest, FileDependencyDropsTheEntryWhenTheFileChanges) {
  TempDir dir;
  struct Change {
    const char* what;
    void (*apply)(const std::filesystem::path& file);
  } const changes[] = {
      {"rewritten with other content", [](const std::filesystem::path& f) { Overwrite(f, "longer text"); }},
      {"same size, new mtime",
       [](const std::filesystem::path& f) {
         // UTIME_OMIT leaves the access time as it is. Only the modification time moves, away from
         // the 1000000000 set below, while size and content stay the same.
         const timespec times[2] = {{0, UTIME_OMIT}, {1234567890, 5}};
         ASSERT_EQ(utimensat(AT_FDCWD, f.c_str(), times, 0), 0);
       }},
      {"removed", [](const std::filesystem::path& f) { std::filesystem::remove(f); }},
      {"replaced by rename",
       [](const std::filesystem::path& f) {
         const auto other = f.string() + ".new";
         Overwrite(other, "template");  // same size and content
         const timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
         utimensat(AT_FDCWD, other.c_str(), times, 0);
         // The rename puts another inode under the same path, so a check of size or content alone
         // would see no difference.
         std::filesystem::rename(other, f);
       }},
  };
  for (const auto& change : changes) {
    // Each round writes the file afresh, since the change before it may have altered, removed or
    // replaced it.
    const auto file = dir.Write("search.html", "template");
    const timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
    // A fixed old modification time makes a rewrite that follows at once differ for certain, even
    // where file times are coarse.
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    Put("SearchTemplate_1", "parsed", {.SlidingExpiration = 30min, .FileDependencies = {file}});
    EXPECT_EQ(Text("SearchTemplate_1"), "parsed") << change.what;
    EXPECT_EQ(Text("SearchTemplate_1"), "parsed") << change.what;
    change.apply(file);
    EXPECT_EQ(Text("SearchTemplate_1"), "<miss>") << change.what;
    EXPECT_EQ(cache_.Count(), 0u) << change.what;
  }
}

TEST_F(ObjectCacheTest, FileDependencyOnAMissingFileWatchesForIt) {
  TempDir dir;
  const auto missing = dir.Path() / "later.html";
  // That the file is absent is recorded as its state, so the entry lives while nothing is there
  // and is dropped once the file appears.
  Put("k", "v", {.FileDependencies = {missing}});
  EXPECT_EQ(Text("k"), "v");
  dir.Write("later.html", "now here");
  EXPECT_EQ(Text("k"), "<miss>");
}

TEST_F(ObjectCacheTest, KeySnapshotListsLiveEntriesOnly) {
  Put("SiteOnly_1_CacheObject_", "a", {.SlidingExpiration = 1h});
  Put("SiteOnly_12_CacheObject_", "b", {.SlidingExpiration = 1h});
  Put("Billboard_http://x.test/", "c", {.AbsoluteExpiration = cache_.Now() + 10min});
  Put("RedirectRules", "d");
  clock_.Advance(10min);
  std::vector<std::string> keys = cache_.Keys();
  // The order of the snapshot is not relied on; sorting makes the comparison independent of it. In
  // the sorted list '2' comes before '_'.
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<std::string>{"RedirectRules", "SiteOnly_12_CacheObject_", "SiteOnly_1_CacheObject_"}));

  // Walking a snapshot while the cache changes: a removed key is simply gone.
  for (const auto& key : keys) {
    // The prefix fits both SiteOnly_1_ and SiteOnly_12_, so two of the three keys go. With
    // RedirectRules and the three added entries the count is 4, the expired Billboard entry no
    // longer being among them.
    if (key.starts_with("SiteOnly_1")) cache_.Remove(key);
    Put("added_while_walking_" + key, "x");
  }
  EXPECT_EQ(Text("RedirectRules"), "d");
  EXPECT_EQ(cache_.Count(), 4u);
}

// Expired entries still count until something removes them. Here no read touches them, so the drop
// from 100 to 1 is the work of Set alone.
TEST_F(ObjectCacheTest, SetSweepsDeadEntriesNobodyReads) {
  for (int i = 0; i < 100; ++i) Put("old" + std::to_string(i), "v", {.AbsoluteExpiration = cache_.Now() + 10s});
  EXPECT_EQ(cache_.Count(), 100u);
  clock_.Advance(1min);
  Put("new", "v");
  EXPECT_EQ(cache_.Count(), 1u);
}

// A value whose destructor calls the cache: it deadlocks if the cache
// destroys values while it holds its lock.
struct CallsBack {
  CallsBack(ObjectCache* c, std::atomic<int>* d) : cache(c), destroyed(d) {}
  // A copy would raise the destroyed counter a second time and spoil the totals.
  CallsBack(const CallsBack&) = delete;
  ObjectCache* cache;
  std::atomic<int>* destroyed;
  ~CallsBack() {
    (void)cache->Count();
    ++*destroyed;
  }
};

TEST_F(ObjectCacheTest, ValuesAreDestroyedOutsideTheLock) {
  std::atomic<int> destroyed{0};
  auto put = [&](const std::string& key, EntryOptions options = {}) {
    // The cache gets the only reference, so the destructor runs at the very moment the cache gives
    // the value up.
    cache_.Set(key, std::make_shared<const CallsBack>(&cache_, &destroyed), std::move(options));
  };
  put("replaced");
  put("replaced");  // replace
  put("removed");
  cache_.Remove("removed");
  put("expired", {.AbsoluteExpiration = cache_.Now() + 1s});
  put("swept", {.AbsoluteExpiration = cache_.Now() + 1s});
  clock_.Advance(2s);
  EXPECT_EQ(cache_.Get<CallsBack>("expired"), nullptr);  // dropped by a read
  clock_.Advance(1min);
  put("sweeper");  // sweeps "swept"
  // Four values are gone: the first "replaced", "removed", "expired" and "swept". Clear() then
  // destroys the second "replaced" and "sweeper", which makes six.
  EXPECT_EQ(destroyed.load(), 4);
  cache_.Clear();
  EXPECT_EQ(destroyed.load(), 6);
}

// The generation moves with every change of what a read can find, and only then.
TEST_F(ObjectCacheTest, TheGenerationGrowsWithEveryChangeAndOnlyThen) {
  std::uint64_t last = cache_.Generation();
  // Each call compares with the previous one and moves the mark, so it answers only for the steps
  // in between. Where several changes are made as preparation, last is set by hand to leave them
  // out.
  const auto grew = [&] {
    const std::uint64_t now = cache_.Generation();
    const bool moved = now > last;
    last = now;
    return moved;
  };
  Put("a", "1");
  EXPECT_TRUE(grew());
  EXPECT_EQ(Text("a"), "1");
  EXPECT_EQ(Text("missing"), "<miss>");
  EXPECT_FALSE(cache_.Remove("missing"));
  EXPECT_EQ(cache_.Keys().size(), 1u);
  EXPECT_FALSE(grew());  // reads, misses and a failed removal change nothing
  Put("a", "2");
  EXPECT_TRUE(grew());
  EXPECT_TRUE(cache_.Remove("a"));
  EXPECT_TRUE(grew());
  Put("b", "1");
  Put("c", "1");
  last = cache_.Generation();
  cache_.Clear();
  EXPECT_TRUE(grew());

  // A sliding lifetime renewed by a read is no change; one that ran out is,
  // when a read meets it.
  Put("s", "1", {.SlidingExpiration = 10s});
  last = cache_.Generation();
  clock_.Advance(9s);
  EXPECT_EQ(Text("s"), "1");
  EXPECT_FALSE(grew());
  // The read at 9 s moved the end to 19 s and the clock now stands at 20 s. The generation is seen
  // to grow after the read that drops the entry.
  clock_.Advance(11s);
  EXPECT_EQ(Text("s"), "<miss>");
  EXPECT_TRUE(grew());

  // So is an entry a changed file drops.
  const TempDir dir;
  const auto file = dir.Write("dependency.txt", "one");
  Put("f", "1", {.FileDependencies = {file}});
  last = cache_.Generation();
  EXPECT_EQ(Text("f"), "1");
  EXPECT_FALSE(grew());
  std::filesystem::remove(file);
  EXPECT_EQ(Text("f"), "<miss>");
  EXPECT_TRUE(grew());
}

TEST(ObjectCacheInstanceTest, OneProcessWideInstanceWithAnInjectableClock) {
  ObjectCache& cache = ObjectCache::Instance();
  EXPECT_EQ(&cache, &ObjectCache::Instance());
  FakeClock clock;
  // The shared instance now calls into a local clock, so the default clock has to be put back
  // before this test returns.
  cache.SetClock(clock.Function());
  cache.Set("instance_test", std::make_shared<const std::string>(""), {.AbsoluteExpiration = cache.Now() + 180min});
  clock.Advance(180min - 1ns);
  ASSERT_NE(cache.Get<std::string>("instance_test"), nullptr);
  EXPECT_EQ(*cache.Get<std::string>("instance_test"), "");  // an empty text is a value
  clock.Advance(1ns);
  EXPECT_EQ(cache.Get<std::string>("instance_test"), nullptr);
  // A null function restores the steady clock. The time is taken before the call to Now(), so
  // Now() can be equal or later but not earlier.
  cache.SetClock(nullptr);
  const auto before = std::chrono::steady_clock::now();
  EXPECT_GE(cache.Now(), before);
}

TEST(ObjectCacheConcurrencyTest, ManyThreadsSetReadRemoveAndSnapshot) {
  TempDir dir;
  const auto file = dir.Write("dependency", "x");
  ObjectCache cache;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        const std::string key = std::to_string(i % 16) + "k";
        // Adding t makes the threads do different things to the same key at the same i. As 16 and
        // 5 have no common factor, each thread goes through every pairing of key and action once
        // in 80 rounds.
        switch ((i + t) % 5) {
          case 0:
            cache.Set(key, std::make_shared<const std::string>(key), {.SlidingExpiration = 1h});
            break;
          case 1:
            cache.Set(key, std::make_shared<const std::string>(key), {.FileDependencies = {file}});
            break;
          case 2:
            cache.Remove(key);
            break;
          case 3:
            for (const auto& k : cache.Keys()) (void)k.size();
            break;
          default:
            // A value is always stored equal to its key, so a mismatch would mean a mixed-up or
            // damaged entry. A miss is normal, as other threads remove keys.
            if (const auto value = cache.Get<std::string>(key); value && *value != key) ++wrong;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  EXPECT_LE(cache.Count(), 16u);
}

}  // namespace
}  // namespace Quon::Plenthor::Platform::Cache
