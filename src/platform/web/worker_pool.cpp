#include "quon/platform/web/worker_pool.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <stdexcept>

namespace Quon::Plenthor::Platform::Web {

// Shared with the threads, so a detached thread never outlives what it uses.
struct WorkerPool::State {
  std::mutex Mutex;
  std::condition_variable WorkReady;
  std::condition_variable Idle;
  std::deque<std::function<void()>> Queue;
  std::size_t Capacity = 0;
  std::size_t Running = 0;
  bool Stopping = false;
};

WorkerPool::WorkerPool(std::size_t threads, std::size_t queueCapacity) : state_(std::make_shared<State>()) {
  if (threads == 0) throw std::invalid_argument("a worker pool needs at least one thread");
  state_->Capacity = queueCapacity;
  threads_.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([state = state_] { Work(state); });
}

WorkerPool::~WorkerPool() { Stop(std::chrono::milliseconds(0)); }

bool WorkerPool::TryPost(std::function<void()> task) {
  {
    std::lock_guard lock(state_->Mutex);
    if (state_->Stopping || state_->Queue.size() >= state_->Capacity) return false;
    state_->Queue.push_back(std::move(task));
  }
  state_->WorkReady.notify_one();
  return true;
}

WorkerPool::StopResult WorkerPool::Stop(std::chrono::milliseconds grace) {
  if (stopped_) return {};
  stopped_ = true;
  StopResult result;
  std::deque<std::function<void()>> dropped;
  {
    std::unique_lock lock(state_->Mutex);
    state_->Stopping = true;
    state_->WorkReady.notify_all();
    state_->Idle.wait_for(lock, grace, [&] { return state_->Queue.empty() && state_->Running == 0; });
    result.Dropped = state_->Queue.size();
    result.Unfinished = state_->Running;
    dropped.swap(state_->Queue);
  }
  state_->WorkReady.notify_all();
  dropped.clear();  // outside the lock: a task's captures may do anything when destroyed
  for (auto& thread : threads_) {
    if (result.Unfinished == 0) {
      thread.join();
    } else {
      thread.detach();
    }
  }
  threads_.clear();
  return result;
}

void WorkerPool::Work(const std::shared_ptr<State>& state) {
  std::unique_lock lock(state->Mutex);
  while (true) {
    state->WorkReady.wait(lock, [&] { return state->Stopping || !state->Queue.empty(); });
    if (state->Queue.empty()) return;  // stopping and nothing left
    std::function<void()> task = std::move(state->Queue.front());
    state->Queue.pop_front();
    ++state->Running;
    lock.unlock();
    try {
      task();
    } catch (...) {
      // Tasks report their own failures; the thread goes on.
    }
    task = nullptr;
    lock.lock();
    --state->Running;
    if (state->Queue.empty() && state->Running == 0) state->Idle.notify_all();
  }
}

}  // namespace Quon::Plenthor::Platform::Web
