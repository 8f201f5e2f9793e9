#include "quon/platform/web/session.hpp"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "quon/platform/web/background_tasks.hpp"

namespace Quon::Plenthor::Platform::Web {
namespace {

using namespace std::chrono_literals;

TEST(SessionTest, CreatedOnFirstWriteOnly) {
  auto store = std::make_shared<SessionStore>();
  SessionHandle session(store, "");
  EXPECT_FALSE(session.Get("LoginUser_1").has_value());
  session.Remove("x");
  EXPECT_EQ(session.Id(), "");
  EXPECT_EQ(store->Count(), 0u);

  session.Set("LoginUser_1", std::string("admin"));
  EXPECT_TRUE(session.IsNew());
  EXPECT_EQ(session.Id().size(), 32u);
  EXPECT_EQ(session.Id().find_first_not_of("0123456789abcdef"), std::string::npos);

  SessionHandle next(store, session.Id());
  EXPECT_FALSE(next.IsNew());
  EXPECT_EQ(std::any_cast<std::string>(next.Get("LoginUser_1")), "admin");
  next.Abandon();
  EXPECT_FALSE(SessionHandle(store, session.Id()).Get("LoginUser_1").has_value());
  EXPECT_THROW(SessionHandle().Set("x", 1), std::logic_error);
}

TEST(SessionTest, IdsAreRandomAndUnknownIdsAreNotAdopted) {
  auto store = std::make_shared<SessionStore>();
  std::set<std::string> ids;
  for (int i = 0; i < 1000; ++i) ids.insert(store->Create());
  EXPECT_EQ(ids.size(), 1000u);
  SessionHandle forged(store, std::string(32, 'a'));
  EXPECT_EQ(forged.Id(), "");
  forged.Set("k", 1);
  EXPECT_NE(forged.Id(), std::string(32, 'a'));
}

TEST(SessionTest, IdleSessionsExpireAndTheCapHolds) {
  auto store = std::make_shared<SessionStore>(SessionSettings{100ms, 3});
  SessionHandle first(store, "");
  first.Set("k", 1);
  std::this_thread::sleep_for(150ms);
  EXPECT_FALSE(SessionHandle(store, first.Id()).Get("k").has_value());
  EXPECT_EQ(store->Count(), 0u);

  auto capped = std::make_shared<SessionStore>(SessionSettings{std::chrono::hours(1), 3});
  std::vector<std::string> ids;
  for (int i = 0; i < 4; ++i) ids.push_back(capped->Create());
  EXPECT_EQ(capped->Count(), 3u);
  EXPECT_FALSE(capped->Touch(ids[0]));  // the longest idle went
  EXPECT_TRUE(capped->Touch(ids[3]));
}

TEST(BackgroundTasksTest, FullQueueDropsAndReports) {
  std::mutex mutex;
  std::vector<std::string> log;
  BackgroundTasks tasks(BackgroundTaskSettings{1, 1}, [&](std::string_view line) {
    std::lock_guard lock(mutex);
    log.emplace_back(line);
  });
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::promise<void> started;
  ASSERT_TRUE(tasks.Run([&, released] {
    started.set_value();
    released.wait();
  }, "refresh of page 1"));
  started.get_future().wait();
  std::atomic<int> ran{0};
  EXPECT_TRUE(tasks.Run([&] { ++ran; }, "refresh of page 2"));
  EXPECT_FALSE(tasks.Run([&] { ++ran; }, "refresh of page 3"));
  release.set_value();
  EXPECT_EQ(tasks.Stop(2s), 0u);
  EXPECT_EQ(ran, 1);
  std::lock_guard lock(mutex);
  EXPECT_EQ(log, std::vector<std::string>{"background refresh of page 3 dropped: the queue is full or stopping"});
}

TEST(BackgroundTasksTest, FailingTaskIsReportedAndGoesNoFurther) {
  std::vector<std::string> log;
  BackgroundTasks tasks(BackgroundTaskSettings{1, 4}, [&](std::string_view line) { log.emplace_back(line); });
  ASSERT_TRUE(tasks.Run([] { throw std::runtime_error("target down"); }, "refresh of page 4"));
  std::atomic<bool> after{false};
  ASSERT_TRUE(tasks.Run([&] { after = true; }));
  EXPECT_EQ(tasks.Stop(2s), 0u);
  EXPECT_TRUE(after);
  EXPECT_EQ(log, std::vector<std::string>{"background refresh of page 4 failed: target down"});
}

TEST(BackgroundTasksTest, StopReportsWorkLeftUndone) {
  std::vector<std::string> log;
  BackgroundTasks tasks(BackgroundTaskSettings{1, 4}, [&](std::string_view line) { log.emplace_back(line); });
  auto gate = std::make_shared<std::promise<void>>();
  std::shared_future<void> opened = gate->get_future().share();
  std::promise<void> started;
  tasks.Run([opened, &started] {
    started.set_value();
    opened.wait();
  });
  started.get_future().wait();
  tasks.Run([] {});
  tasks.Run([] {});
  EXPECT_EQ(tasks.Stop(50ms), 3u);  // one running, two queued
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0], "background work dropped at stop: 2 queued, 1 still running");
  EXPECT_FALSE(tasks.Run([] {}));
  gate->set_value();  // the detached thread ends on its own
  std::this_thread::sleep_for(20ms);
}

TEST(WorkerPoolTest, RefusesWhenFullAndDrainsOnStop) {
  WorkerPool pool(2, 2);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> started{0}, finished{0};
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(pool.TryPost([&, released] {
      ++started;
      released.wait();
      ++finished;
    }));
  }
  while (started < 2) std::this_thread::yield();
  EXPECT_TRUE(pool.TryPost([&] { ++finished; }));
  EXPECT_TRUE(pool.TryPost([&] { ++finished; }));
  EXPECT_FALSE(pool.TryPost([&] { ++finished; }));
  release.set_value();
  const auto result = pool.Stop(5s);
  EXPECT_EQ(result.Dropped, 0u);
  EXPECT_EQ(result.Unfinished, 0u);
  EXPECT_EQ(finished, 4);
  EXPECT_THROW(WorkerPool(0, 1), std::invalid_argument);
}

}  // namespace
}  // namespace Quon::Plenthor::Platform::Web
