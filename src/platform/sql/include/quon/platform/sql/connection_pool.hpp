#pragma once

#include "quon/platform/sql/connection.hpp"

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace Quon::Plenthor::Platform::Sql {

// Connections to one database, reused between calls. Acquire hands out an
// idle connection or opens a new one; when a lease ends, the connection goes
// back only if it is reusable (open, healthy, no transaction in progress)
// and fewer than `maxIdle` connections are idle; otherwise it is closed.
// Thread-safe; the number of connections in use at once is not limited.
class ConnectionPool {
 public:
  class Lease {
   public:
    Lease(Lease&&) noexcept = default;
    Lease& operator=(Lease&&) = delete;
    ~Lease();
    Connection& operator*() const { return *connection_; }
    Connection* operator->() const { return connection_.get(); }

   private:
    friend class ConnectionPool;
    Lease(ConnectionPool* pool, std::unique_ptr<Connection> connection)
        : pool_(pool), connection_(std::move(connection)) {}
    ConnectionPool* pool_;
    std::unique_ptr<Connection> connection_;
  };

  // Default idle bound: 8 connections.
  explicit ConnectionPool(std::string connectionString, std::size_t maxIdle = 8);
  ConnectionPool(const ConnectionPool&) = delete;
  ConnectionPool& operator=(const ConnectionPool&) = delete;

  // Throws DatabaseError when a new connection cannot be opened. The pool
  // must outlive its leases.
  Lease Acquire();

  std::size_t IdleCount() const;

 private:
  void Return(std::unique_ptr<Connection> connection);

  const std::string connectionString_;
  const std::size_t maxIdle_;
  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<Connection>> idle_;
};

}  // namespace Quon::Plenthor::Platform::Sql
