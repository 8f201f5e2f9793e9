#pragma once

#include <memory>

namespace Quon::Plenthor::Platform::Transfer {
class CookieShare;
}

namespace Quon::Plenthor::Network {

// A cookie jar: cookies that responses set are stored here and sent back on
// later fetches that use the same jar, by the usual domain, path, secure and
// expiry rules. It is never emptied; cookies expire by their own lifetimes.
// Thread-safe: any number of fetches may use one jar at once. Neither
// copyable nor movable; it must outlive every fetch that uses it.
class CookieContainer {
 public:
  // An empty jar. Throws HttpException if libcurl cannot create it.
  CookieContainer();
  ~CookieContainer();
  CookieContainer(const CookieContainer&) = delete;
  CookieContainer& operator=(const CookieContainer&) = delete;

  // The platform jar holding the cookies, for the transfer code; valid for
  // the jar's lifetime.
  Platform::Transfer::CookieShare& Share() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace Quon::Plenthor::Network
