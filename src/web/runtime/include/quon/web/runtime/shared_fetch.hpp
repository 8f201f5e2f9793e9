#pragma once

#include "quon/platform/web/worker_pool.hpp"
#include "quon/web/runtime/fetched_page.hpp"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace Quon::Plenthor::Web::Business {

// Requests that miss on the same page key at the same time share one fetch
// and rewrite: the first becomes the leader and runs it, the others wait for
// its page, so the target sees one request, not one per visitor. One table
// per runtime (per process); several servers each fetch once. Thread-safe.
class SharedFetch {
 public:
  using Page = std::shared_ptr<const FetchedPage>;
  // Gets the page of a run; must not throw.
  using Done = std::function<void(Page)>;

  // How long a waiting request allows the leader beyond the fetch timeout.
  static constexpr std::chrono::seconds RewriteAllowance{10};

  // Runs `work` for `key` unless a run for the same key is under way, in
  // which case it waits for that run's page, at most `patience`; a wait that
  // runs out gives `timedOut()`. The leader always publishes: when `work`
  // throws, the waiting requests get `onFailure()` and the exception goes on
  // to the leader's caller. Later requests (after the run) start a new one.
  // With a `linger` above zero, a run's page also answers the requests for
  // the same key that come within `linger` after it (the road asks for that
  // while memcached cannot keep pages, so a page is fetched at most once a
  // second).
  Page Run(const std::string& key, const std::function<FetchedPage()>& work, std::chrono::milliseconds patience,
           const std::function<FetchedPage()>& onFailure, const std::function<FetchedPage()>& timedOut,
           std::chrono::milliseconds linger = std::chrono::milliseconds(0));

  // The same without waiting: `done` gets the page once, on the thread
  // that publishes it (a thread of `pool`), or before Start returns (a page
  // still lingering, a pool that refuses the run, which then runs here). A
  // leader's `work` runs on `pool`; one that only gets a thread `patience`
  // after it was queued does not fetch, and the run gives `timedOut()`, so
  // no request waits much beyond `patience` behind a long queue. A `work`
  // that throws gives `onFailure()`.
  void Start(const std::string& key, std::function<FetchedPage()> work, Platform::Web::WorkerPool& pool,
             std::chrono::milliseconds patience, std::function<FetchedPage()> onFailure,
             std::function<FetchedPage()> timedOut, std::chrono::milliseconds linger, Done done);

 private:
  struct Flight {
    std::vector<Done> Waiting;
  };
  struct Recent {
    Page Answer;
    std::chrono::steady_clock::time_point Until;
  };

  // Takes `key`'s run over, or joins the one under way with `done`: true
  // when the caller leads it. A lingering page goes to `done` at once (and
  // `lingered` is set).
  bool Join(const std::string& key, std::chrono::milliseconds linger, Done done, bool& lingered);
  // Ends `key`'s run with `page`: every waiting request gets it.
  void Publish(const std::string& key, const Page& page, std::chrono::milliseconds linger);

  std::mutex mutex_;
  std::unordered_map<std::string, std::shared_ptr<Flight>> flights_;
  std::unordered_map<std::string, Recent> recent_;
};

}  // namespace Quon::Plenthor::Web::Business
