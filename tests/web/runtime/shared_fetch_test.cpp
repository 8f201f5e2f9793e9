#include "quon/web/runtime/shared_fetch.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace Quon::Plenthor::Web::Business {
namespace {

using namespace std::chrono_literals;

FetchedPage PageOf(std::string body, int status = 200) {
  FetchedPage page;
  page.Status = status;
  page.Body = std::move(body);
  return page;
}

// Pages handed to Start's callbacks, for the test to wait on.
struct Answers {
  std::mutex Mutex;
  std::condition_variable Changed;
  std::vector<SharedFetch::Page> Pages;
  SharedFetch::Done Collect() {
    return [this](SharedFetch::Page page) {
      std::lock_guard lock(Mutex);
      Pages.push_back(std::move(page));
      Changed.notify_all();
    };
  }
  std::vector<SharedFetch::Page> WaitFor(std::size_t count) {
    std::unique_lock lock(Mutex);
    Changed.wait_for(lock, 5s, [&] { return Pages.size() >= count; });
    return Pages;
  }
};

const auto kFailed = [] { return PageOf("failed", 500); };
const auto kLate = [] { return PageOf("late", 502); };

// Requests that join a run under way get its page from the pool's thread;
// the caller of Start never waits, and the work runs once.
TEST(SharedFetchTest, StartedRunsShareOnePageAndNobodyWaits) {
  SharedFetch fetches;
  Platform::Web::WorkerPool pool(2, 8);
  std::promise<void> release;
  std::shared_future<void> held = release.get_future().share();
  std::atomic<int> runs{0};
  Answers answers;
  for (int i = 0; i < 5; ++i) {
    fetches.Start("K", [&] { ++runs; held.wait(); return PageOf("page"); }, pool, 10s, kFailed, kLate, 0ms,
                  answers.Collect());
  }
  std::this_thread::sleep_for(100ms);
  {
    std::lock_guard lock(answers.Mutex);
    EXPECT_TRUE(answers.Pages.empty());  // nothing before the work ends
  }
  release.set_value();
  const auto pages = answers.WaitFor(5);
  ASSERT_EQ(pages.size(), 5u);
  for (const auto& page : pages) EXPECT_EQ(page->Body, "page");
  EXPECT_EQ(runs, 1);

  // A later request starts a new run; a blocking Run joins a started one.
  std::promise<void> second;
  std::shared_future<void> secondHeld = second.get_future().share();
  Answers later;
  fetches.Start("K", [&] { ++runs; secondHeld.wait(); return PageOf("again"); }, pool, 10s, kFailed, kLate, 0ms,
                later.Collect());
  auto joined = std::async(std::launch::async, [&] {
    return fetches.Run("K", [] { return PageOf("never"); }, 10s, kFailed, kLate);
  });
  std::this_thread::sleep_for(100ms);
  second.set_value();
  EXPECT_EQ(joined.get()->Body, "again");
  EXPECT_EQ(later.WaitFor(1).at(0)->Body, "again");
  EXPECT_EQ(runs, 2);
}

// A run that got no thread within the patience does not fetch: its requests
// get the late page. One that throws gives every request the failure page.
TEST(SharedFetchTest, ALateOrFailingRunAnswersEveryRequest) {
  SharedFetch fetches;
  Platform::Web::WorkerPool pool(1, 8);
  std::promise<void> release;
  std::shared_future<void> held = release.get_future().share();
  Answers busy;
  fetches.Start("busy", [&] { held.wait(); return PageOf("busy"); }, pool, 10s, kFailed, kLate, 0ms, busy.Collect());
  std::atomic<int> runs{0};
  Answers queued;
  for (int i = 0; i < 2; ++i) {
    fetches.Start("queued", [&] { ++runs; return PageOf("fetched"); }, pool, 50ms, kFailed, kLate, 0ms,
                  queued.Collect());
  }
  std::this_thread::sleep_for(200ms);
  release.set_value();
  const auto late = queued.WaitFor(2);
  ASSERT_EQ(late.size(), 2u);
  for (const auto& page : late) EXPECT_EQ(page->Status, 502);
  EXPECT_EQ(runs, 0);

  Answers failing;
  for (int i = 0; i < 3; ++i) {
    fetches.Start("failing", [&]() -> FetchedPage { throw std::runtime_error("broken"); }, pool, 10s, kFailed, kLate,
                  0ms, failing.Collect());
  }
  const auto failed = failing.WaitFor(3);
  ASSERT_EQ(failed.size(), 3u);
  for (const auto& page : failed) EXPECT_EQ(page->Body, "failed");
}

// A pool that takes no more work: the run goes on in the caller, and with a
// linger its page answers the next request for the key at once.
TEST(SharedFetchTest, AFullPoolRunsHereAndALingeringPageAnswersAtOnce) {
  SharedFetch fetches;
  Platform::Web::WorkerPool pool(1, 1);
  pool.Stop(0ms);  // refuses every task from now on
  const auto caller = std::this_thread::get_id();
  std::thread::id ranOn;
  Answers answers;
  fetches.Start("K", [&] { ranOn = std::this_thread::get_id(); return PageOf("here"); }, pool, 10s, kFailed, kLate,
                1000ms, answers.Collect());
  ASSERT_EQ(answers.Pages.size(), 1u);
  EXPECT_EQ(answers.Pages.front()->Body, "here");
  EXPECT_EQ(ranOn, caller);
  std::atomic<int> runs{0};
  fetches.Start("K", [&] { ++runs; return PageOf("refetched"); }, pool, 10s, kFailed, kLate, 1000ms,
                answers.Collect());
  ASSERT_EQ(answers.Pages.size(), 2u);
  EXPECT_EQ(answers.Pages.back()->Body, "here");
  EXPECT_EQ(runs, 0);
}

}  // namespace
}  // namespace Quon::Plenthor::Web::Business
