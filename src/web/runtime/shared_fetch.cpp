#include "quon/web/runtime/shared_fetch.hpp"

namespace Quon::Plenthor::Web::Business {

SharedFetch::Page SharedFetch::Run(const std::string& key, const std::function<FetchedPage()>& work,
                                   std::chrono::milliseconds patience, const std::function<FetchedPage()>& onFailure,
                                   const std::function<FetchedPage()>& timedOut, std::chrono::milliseconds linger) {
  std::shared_future<Page> waiting;
  std::promise<Page> leader;
  bool leads = false;
  {
    const std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    if (linger.count() > 0) {
      if (const auto it = recent_.find(key); it != recent_.end()) {
        if (now < it->second.Until) return it->second.Answer;
        recent_.erase(it);
      }
      // Old entries go as new ones come.
      for (auto it = recent_.begin(); it != recent_.end();) it = now >= it->second.Until ? recent_.erase(it) : std::next(it);
    }
    if (const auto it = flights_.find(key); it != flights_.end()) {
      waiting = it->second;
    } else {
      flights_.emplace(key, leader.get_future().share());
      leads = true;
    }
  }
  if (!leads) {
    if (waiting.wait_for(patience) == std::future_status::ready) return waiting.get();
    return std::make_shared<const FetchedPage>(timedOut());
  }
  // Whatever happens, the waiting requests get a page and the key is freed.
  const auto publish = [&](Page page) {
    {
      const std::lock_guard lock(mutex_);
      flights_.erase(key);
      if (linger.count() > 0) recent_[key] = Recent{page, std::chrono::steady_clock::now() + linger};
    }
    leader.set_value(page);
    return page;
  };
  Page page;
  try {
    page = std::make_shared<const FetchedPage>(work());
  } catch (...) {
    publish(std::make_shared<const FetchedPage>(onFailure()));
    throw;
  }
  return publish(std::move(page));
}

}  // namespace Quon::Plenthor::Web::Business
