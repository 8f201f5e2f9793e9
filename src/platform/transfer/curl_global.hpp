#pragma once

namespace Quon::Plenthor::Platform::Transfer::Detail {

// Runs curl_global_init once per process before any other libcurl call.
// Throws TransferError (Setup) if libcurl cannot start.
void EnsureCurlStarted();

}  // namespace Quon::Plenthor::Platform::Transfer::Detail
