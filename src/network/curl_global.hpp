#pragma once

namespace Quon::Plenthor::Network::Detail {

// Runs curl_global_init once per process before any other libcurl call.
// Throws HttpException if libcurl cannot start.
void EnsureCurlStarted();

}  // namespace Quon::Plenthor::Network::Detail
