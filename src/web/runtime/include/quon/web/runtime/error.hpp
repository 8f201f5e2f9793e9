#pragma once

#include "quon/platform/web/request_context.hpp"
#include "quon/platform/web/response.hpp"

#include <chrono>
#include <cstddef>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace Quon::Plenthor::Web {

namespace Business {
class Runtime;
}

// The error page (the router's: Router::SetErrorPage(Path)). The router
// transfers every failed fixed endpoint, and every ErrorPageError of the
// mirror road, here with the error pending and the answer's status set
// (the HttpError's, else 500); a direct visit has no error and keeps 200.
//
// The message: of the pending error, or of the error it wraps
// (std::nested_exception, one level), the fixed text of an HttpError
// (Message(), never its detail), HTML-encoded; any other error shows
// GenericMessage; no error, no message.
//
// Unless the failing address is the site root (the request URL resolved
// against "/"; the failing address is the request URL, or the text after the
// first ";" when it holds one), the page carries a refresh to the root after
// refreshTime seconds (refreshMeta) and redirectMessage says so.
//
// With an error, when the request's site has a profile with EnableErrorLog,
// or when no site or profile can be read for the request, two lines go to
// the runtime's log (CommonHelper::LogError): the request URL, and the
// error's type, message and nested chain. Without a profile at most
// MaxLogPairsPerSecond pairs a second are written (LogLimiter); the number
// left out is told with the next pair written. The page never fails for
// want of a site. One object per request.
class Error {
 public:
  static constexpr std::string_view Path = "/quon-error";
  // {0} the delay in seconds, {1} the site root.
  static constexpr std::string_view RefreshMetaFormat = "<meta http-equiv=\"refresh\" content=\"{0};url={1}\">";
  // {0} the delay in seconds.
  static constexpr std::string_view RedirectMessageFormat = "You will be taken to the home page in {0} seconds.";
  static constexpr std::string_view GenericMessage = "The request could not be completed.";
  static constexpr std::size_t MaxLogPairsPerSecond = 10;

  // Lets at most MaxLogPairsPerSecond pairs through per second of the
  // steady clock and counts the rest. Thread-safe.
  class LogLimiter {
   public:
    using Clock = std::chrono::steady_clock;
    // True when a pair may be written at `now`; `dropped` gets the pairs left
    // out since the last one written (then reset).
    bool Admit(Clock::time_point now, std::size_t& dropped);

   private:
    std::mutex mutex_;
    Clock::time_point windowStart_{};
    std::size_t inWindow_ = 0;
    std::size_t dropped_ = 0;
  };

  Error(Business::Runtime& runtime, std::shared_ptr<LogLimiter> limiter);

  std::string refreshMeta;
  int refreshTime = 5;
  std::string errorMessage;
  std::string redirectMessage;

  void Page_Load(Platform::Web::RequestContext& context, Platform::Web::Response& response);

  // The message the page shows for `error` (see the class), not yet encoded.
  static std::string VisitorMessage(std::exception_ptr error);
  // "type: message", then for each wrapped error " <- type: message".
  static std::string Describe(std::exception_ptr error);

 private:
  bool ShouldLog(const Platform::Web::RequestContext& context, bool& throttled) const;

  Business::Runtime& runtime_;
  std::shared_ptr<LogLimiter> limiter_;
};

}  // namespace Quon::Plenthor::Web
