#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "quon/platform/web/log_hook.hpp"
#include "quon/platform/web/worker_pool.hpp"

namespace Quon::Plenthor::Platform::Web {

struct BackgroundTaskSettings {
  std::size_t Threads = 2;          // 2 unless configured
  std::size_t QueueCapacity = 256;  // waiting tasks; 256 unless configured
};

// Fire-and-forget work beside the requests (page refreshes). A full queue
// drops the new task and reports it; a task's exception is reported and goes
// no further. Thread-safe.
class BackgroundTasks {
 public:
  explicit BackgroundTasks(BackgroundTaskSettings settings = {}, LogHook log = {});

  // Queues `task`; false (reported with `description`) when the queue is
  // full or the pool is stopping.
  bool Run(std::function<void()> task, std::string_view description = "task");

  // Gives queued and running tasks `grace` to finish, then drops the rest;
  // returns how many did not run or finish, and reports them when any.
  std::size_t Stop(std::chrono::milliseconds grace);

 private:
  LogHook log_;
  WorkerPool pool_;
};

}  // namespace Quon::Plenthor::Platform::Web
