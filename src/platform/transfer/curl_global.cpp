#include "curl_global.hpp"

#include "quon/platform/transfer/transfer_error.hpp"

#include <curl/curl.h>

#include <mutex>

namespace Quon::Plenthor::Platform::Transfer::Detail {

void EnsureCurlStarted() {
  static std::once_flag once;
  static CURLcode started = CURLE_OK;
  std::call_once(once, [] { started = curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (started != CURLE_OK) {
    throw TransferError(TransferFailure::Setup, std::string("libcurl did not start: ") + curl_easy_strerror(started));
  }
}

}  // namespace Quon::Plenthor::Platform::Transfer::Detail
