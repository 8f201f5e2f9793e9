#include "quon/platform/transfer/cookie_share.hpp"

#include "curl_global.hpp"
#include "quon/platform/transfer/transfer_error.hpp"

#include <curl/curl.h>

#include <array>
#include <mutex>

namespace Quon::Plenthor::Platform::Transfer {

struct CookieShare::State {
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

CookieShare::CookieShare() : state_(std::make_unique<State>()) {
  Detail::EnsureCurlStarted();
  state_->share = curl_share_init();
  if (state_->share == nullptr) throw TransferError(TransferFailure::Setup, "cannot create a cookie jar");
  const bool ok = curl_share_setopt(state_->share, CURLSHOPT_USERDATA, &state_->mutexes) == CURLSHE_OK &&
                  curl_share_setopt(state_->share, CURLSHOPT_LOCKFUNC, LockShare) == CURLSHE_OK &&
                  curl_share_setopt(state_->share, CURLSHOPT_UNLOCKFUNC, UnlockShare) == CURLSHE_OK &&
                  curl_share_setopt(state_->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE) == CURLSHE_OK;
  if (!ok) {
    curl_share_cleanup(state_->share);
    throw TransferError(TransferFailure::Setup, "cannot set up a cookie jar");
  }
}

CookieShare::~CookieShare() { curl_share_cleanup(state_->share); }

void* CookieShare::Handle() const { return state_->share; }

}  // namespace Quon::Plenthor::Platform::Transfer
