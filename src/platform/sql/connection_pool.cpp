#include "quon/platform/sql/connection_pool.hpp"

namespace Quon::Plenthor::Platform::Sql {

ConnectionPool::Lease::~Lease() {
  if (connection_ != nullptr) pool_->Return(std::move(connection_));
}

ConnectionPool::ConnectionPool(std::string connectionString, std::size_t maxIdle)
    : connectionString_(std::move(connectionString)), maxIdle_(maxIdle) {}

ConnectionPool::Lease ConnectionPool::Acquire() {
  {
    std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      std::unique_ptr<Connection> connection = std::move(idle_.back());
      idle_.pop_back();
      return Lease(this, std::move(connection));
    }
  }
  return Lease(this, Open(connectionString_));
}

std::size_t ConnectionPool::IdleCount() const {
  std::lock_guard lock(mutex_);
  return idle_.size();
}

void ConnectionPool::Return(std::unique_ptr<Connection> connection) {
  bool reusable = false;
  try {
    reusable = connection->IsReusable();
  } catch (...) {
    reusable = false;
  }
  std::unique_lock lock(mutex_);
  if (reusable && idle_.size() < maxIdle_) {
    idle_.push_back(std::move(connection));
    return;
  }
  lock.unlock();
  connection.reset();  // closed outside the lock
}

}  // namespace Quon::Plenthor::Platform::Sql
