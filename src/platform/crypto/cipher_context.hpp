#pragma once

#include <string>
#include <string_view>

namespace Quon::Plenthor::Platform::Crypto::Internal {

// The block ciphers the legacy formats use, fetched once from a private
// OpenSSL library context holding the "legacy" and "default" providers.
enum class BlockCipher { DesCbc, DesEdeEcb, DesEde3Ecb };

// Encrypts (`encrypt` true) or decrypts `data` with PKCS #7 padding. The
// key and IV lengths are the caller's to check. Throws CryptoError when the
// provider or cipher is missing or OpenSSL refuses a step (on decryption:
// bad length or padding).
std::string RunCipher(BlockCipher cipher, std::string_view key, std::string_view iv, std::string_view data,
                      bool encrypt);

// The 16-byte MD5 digest of `data` (from the same context).
std::string Md5Digest(std::string_view data);

}  // namespace Quon::Plenthor::Platform::Crypto::Internal
