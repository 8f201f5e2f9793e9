#include "quon/network/cookie_container.hpp"

#include "curl_global.hpp"
#include "quon/network/http_exception.hpp"

#include <curl/curl.h>

#include <array>
#include <mutex>

namespace Quon::Plenthor::Network {

struct CookieContainer::State {
  // One mutex per lock-data kind: libcurl locks the share's own data
  // (CURL_LOCK_DATA_SHARE) besides the cookies.
  std::array<std::mutex, CURL_LOCK_DATA_LAST> mutexes;
  CURLSH* share = nullptr;
};

namespace {

void LockShare(CURL*, curl_lock_data data, curl_lock_access, void* user) {
  static_cast<std::array<std::mutex, CURL_LOCK_DATA_LAST>*>(user)->at(data).lock();
}

void UnlockShare(CURL*, curl_lock_data data, void* user) {
  static_cast<std::array<std::mutex, CURL_LOCK_DATA_LAST>*>(user)->at(data).unlock();
}

}  // namespace

CookieContainer::CookieContainer() : state_(std::make_unique<State>()) {
  Detail::EnsureCurlStarted();
  state_->share = curl_share_init();
  if (state_->share == nullptr) throw HttpException(HttpErrorKind::Connection, "cannot create a cookie jar");
  const bool ok = curl_share_setopt(state_->share, CURLSHOPT_USERDATA, &state_->mutexes) == CURLSHE_OK &&
                  curl_share_setopt(state_->share, CURLSHOPT_LOCKFUNC, LockShare) == CURLSHE_OK &&
                  curl_share_setopt(state_->share, CURLSHOPT_UNLOCKFUNC, UnlockShare) == CURLSHE_OK &&
                  curl_share_setopt(state_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE) == CURLSHE_OK;
  if (!ok) {
    curl_share_cleanup(state_->share);
    throw HttpException(HttpErrorKind::Connection, "cannot set up a cookie jar");
  }
}

CookieContainer::~CookieContainer() { curl_share_cleanup(state_->share); }

void* CookieContainer::Handle() const { return state_->share; }

}  // namespace Quon::Plenthor::Network
