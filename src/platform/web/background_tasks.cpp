#include "quon/platform/web/background_tasks.hpp"

#include <exception>

namespace Quon::Plenthor::Platform::Web {

BackgroundTasks::BackgroundTasks(BackgroundTaskSettings settings, LogHook log)
    : log_(std::move(log)), pool_(settings.Threads, settings.QueueCapacity) {}

bool BackgroundTasks::Run(std::function<void()> task, std::string_view description) {
  const bool queued = pool_.TryPost([task = std::move(task), description = std::string(description), log = log_] {
    try {
      task();
    } catch (const std::exception& e) {
      Report(log, "background " + description + " failed: " + e.what());
    } catch (...) {
      Report(log, "background " + description + " failed");
    }
  });
  if (!queued) Report(log_, "background " + std::string(description) + " dropped: the queue is full or stopping");
  return queued;
}

std::size_t BackgroundTasks::Stop(std::chrono::milliseconds grace) {
  const WorkerPool::StopResult result = pool_.Stop(grace);
  const std::size_t lost = result.Dropped + result.Unfinished;
  if (lost > 0) {
    Report(log_, "background work dropped at stop: " + std::to_string(result.Dropped) + " queued, " +
                     std::to_string(result.Unfinished) + " still running");
  }
  return lost;
}

}  // namespace Quon::Plenthor::Platform::Web
