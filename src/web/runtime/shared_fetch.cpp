#include "quon/web/runtime/shared_fetch.hpp"

#include <future>

namespace Quon::Plenthor::Web::Business {

bool SharedFetch::Join(const std::string& key, std::chrono::milliseconds linger, Done done, bool& lingered) {
  lingered = false;
  Page lingering;
  {
    const std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    if (linger.count() > 0) {
      if (const auto it = recent_.find(key); it != recent_.end()) {
        if (now < it->second.Until) {
          lingering = it->second.Answer;
        } else {
          recent_.erase(it);
        }
      }
      if (!lingering) {
        // Old entries go as new ones come.
        for (auto it = recent_.begin(); it != recent_.end();) it = now >= it->second.Until ? recent_.erase(it) : std::next(it);
      }
    }
    if (!lingering) {
      if (const auto it = flights_.find(key); it != flights_.end()) {
        it->second->Waiting.push_back(std::move(done));
        return false;
      }
      auto flight = std::make_shared<Flight>();
      flight->Waiting.push_back(std::move(done));
      flights_.emplace(key, std::move(flight));
      return true;
    }
  }
  lingered = true;
  done(std::move(lingering));
  return false;
}

void SharedFetch::Publish(const std::string& key, const Page& page, std::chrono::milliseconds linger) {
  std::shared_ptr<Flight> flight;
  {
    const std::lock_guard lock(mutex_);
    if (const auto it = flights_.find(key); it != flights_.end()) {
      flight = std::move(it->second);
      flights_.erase(it);
    }
    if (linger.count() > 0) recent_[key] = Recent{page, std::chrono::steady_clock::now() + linger};
  }
  if (flight == nullptr) return;
  for (const Done& done : flight->Waiting) done(page);
}

SharedFetch::Page SharedFetch::Run(const std::string& key, const std::function<FetchedPage()>& work,
                                   std::chrono::milliseconds patience, const std::function<FetchedPage()>& onFailure,
                                   const std::function<FetchedPage()>& timedOut, std::chrono::milliseconds linger) {
  auto promise = std::make_shared<std::promise<Page>>();
  std::future<Page> waiting = promise->get_future();
  bool lingered = false;
  // The leader gets its own page back from Publish too.
  const bool leads = Join(key, linger, [promise](Page page) { promise->set_value(std::move(page)); }, lingered);
  if (lingered) return waiting.get();
  if (!leads) {
    if (waiting.wait_for(patience) == std::future_status::ready) return waiting.get();
    return std::make_shared<const FetchedPage>(timedOut());
  }
  Page page;
  try {
    page = std::make_shared<const FetchedPage>(work());
  } catch (...) {
    // Whatever happens, the waiting requests get a page and the key is freed.
    Publish(key, std::make_shared<const FetchedPage>(onFailure()), linger);
    throw;
  }
  Publish(key, page, linger);
  return page;
}

void SharedFetch::Start(const std::string& key, std::function<FetchedPage()> work, Platform::Web::WorkerPool& pool,
                        std::chrono::milliseconds patience, std::function<FetchedPage()> onFailure,
                        std::function<FetchedPage()> timedOut, std::chrono::milliseconds linger, Done done) {
  bool lingered = false;
  if (!Join(key, linger, std::move(done), lingered)) return;
  struct Run {
    std::function<FetchedPage()> Work, OnFailure, TimedOut;
    std::chrono::steady_clock::time_point Queued;
  };
  auto run = std::make_shared<Run>(Run{std::move(work), std::move(onFailure), std::move(timedOut),
                                       std::chrono::steady_clock::now()});
  auto lead = [this, key, run, patience, linger](bool queued) {
    Page page;
    try {
      if (queued && std::chrono::steady_clock::now() - run->Queued > patience) {
        page = std::make_shared<const FetchedPage>(run->TimedOut());
      } else {
        page = std::make_shared<const FetchedPage>(run->Work());
      }
    } catch (...) {
      try {
        page = std::make_shared<const FetchedPage>(run->OnFailure());
      } catch (...) {
        FetchedPage failed;
        failed.Status = 500;
        page = std::make_shared<const FetchedPage>(std::move(failed));
      }
    }
    Publish(key, page, linger);
  };
  // A full queue: the run goes on here rather than not at all.
  if (!pool.TryPost([lead] { lead(true); })) lead(false);
}

}  // namespace Quon::Plenthor::Web::Business
