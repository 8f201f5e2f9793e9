#pragma once

#include "quon/platform/web/request_context.hpp"
#include "quon/platform/web/response.hpp"

#include <chrono>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace Quon::Plenthor::Web::Business {

class Runtime;

// The refresh call-back of mirrored pages (UnaccessibleHandler::RefreshPath,
// "/quon-refresh?u=<UrlParser::EncryptString of the page URL>"): answers the
// page's expiry time at once and, when the page is due, queues one background
// refresh of it on the runtime's BackgroundTasks.
//
// The parameter RefreshQueryName must decode to an absolute URL on the
// request's own scheme, host and port; otherwise, or when it is missing,
// HttpError 400 (BadAddressText) and nothing is queued. The answer is the
// page's "_Expire" entry (epoch seconds) as local "YYYY-MM-DD HH:MM:SS",
// EarliestTimeText when there is none (a static copy has none).
//
// The page is due unless one of these holds (checked before queuing): it is
// a search address ("/so_..."); the site has no active profile; its target
// URL (UrlParser::ConvertToRawUrl) contains, ignoring case, the FilePath of
// one of the site's NotUpdatePages; the profile's CacheExpireTime is absent
// or not above 0; the expiry is not yet past. At most one refresh per page
// key is queued or running, and none starts again within RepeatInterval of
// the last one's start (the queue's drops count as starts).
//
// The task runs the mirror handler on a copy of the request carrying the
// items "URL" (the page URL) and "refresh", with a discard-mode response: the
// page is fetched and rewritten again and kept anew, as memcached entries or
// as its static copy. Its failures are logged; a full queue drops it (logged
// by the queue).
//
// A handler serves one request; the Gate it is given is shared by all
// requests of one runtime, which outlives the handler and its tasks.
class ValidateStaticFileHandler {
 public:
  static constexpr std::string_view BadAddressText = "The refresh address is not valid.";
  static constexpr std::string_view EarliestTimeText = "0001-01-01 00:00:00";
  static constexpr std::chrono::seconds RepeatInterval{30};

  // Which page keys have a refresh queued or running, and when each last
  // started. Keeps at most about MaxEntries keys (older idle ones are
  // forgotten first). Thread-safe.
  class Gate {
   public:
    static constexpr std::size_t MaxEntries = 10'000;
    using Clock = std::chrono::steady_clock;

    // True (and the key marked busy) when no refresh of `key` is busy and
    // none started within RepeatInterval before `now`.
    bool TryEnter(const std::string& key, Clock::time_point now);
    // Marks `key` idle again (its start time stays).
    void Leave(const std::string& key);
    std::size_t Size() const;

   private:
    struct Entry {
      bool Busy = false;
      Clock::time_point Started;
    };
    mutable std::mutex mutex_;
    std::unordered_map<std::string, Entry> entries_;
  };

  ValidateStaticFileHandler(Runtime& runtime, std::shared_ptr<Gate> gate);

  void ProcessRequest(Platform::Web::RequestContext& context, Platform::Web::Response& response) const;
  bool IsReusable() const { return false; }

 private:
  Runtime& runtime_;
  std::shared_ptr<Gate> gate_;
};

}  // namespace Quon::Plenthor::Web::Business
