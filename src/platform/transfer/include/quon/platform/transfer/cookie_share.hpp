#pragma once

#include <memory>

namespace Quon::Plenthor::Platform::Transfer {

// A cookie jar that any number of transfers use at once: cookies that a
// response sets are kept for later transfers with the same jar, by their own
// domain, path and lifetime rules (libcurl's cookie engine). Nothing is read
// from or written to disk. Thread-safe; must outlive the transfers using it.
class CookieShare {
 public:
  // Throws TransferError (Setup) when libcurl cannot make the jar.
  CookieShare();
  ~CookieShare();
  CookieShare(const CookieShare&) = delete;
  CookieShare& operator=(const CookieShare&) = delete;

  // The libcurl share handle (CURLSH*).
  void* Handle() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace Quon::Plenthor::Platform::Transfer
