#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace Quon::Plenthor::Platform::Web {

// A fixed set of threads working off a bounded queue. Posting never blocks:
// a full queue refuses the task. Thread-safe.
class WorkerPool {
 public:
  // Throws std::invalid_argument for zero threads.
  WorkerPool(std::size_t threads, std::size_t queueCapacity);
  // Stops with no grace: queued tasks are dropped, running ones are left to
  // finish on their own threads.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues `task`; false when `queueCapacity` tasks already wait or the pool
  // is stopping. An exception escaping a task is swallowed.
  bool TryPost(std::function<void()> task);

  struct StopResult {
    std::size_t Dropped = 0;     // queued tasks that never ran
    std::size_t Unfinished = 0;  // tasks still running when the grace ran out
  };

  // Takes no more tasks and gives queued and running ones `grace` to finish;
  // then drops what is still queued. Threads of unfinished tasks are
  // detached and end after their task. Later calls return {}.
  StopResult Stop(std::chrono::milliseconds grace);

 private:
  struct State;
  static void Work(const std::shared_ptr<State>& state);

  std::shared_ptr<State> state_;
  std::vector<std::thread> threads_;
  bool stopped_ = false;
};

}  // namespace Quon::Plenthor::Platform::Web
