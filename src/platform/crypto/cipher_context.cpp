/*
 * Runs the legacy DES-family ciphers and MD5 through OpenSSL, using algorithms fetched once into a
 * private library context. RunCipher and Md5Digest both obtain the shared CipherContext, check
 * that the algorithm they need was fetched, and throw CryptoError with the text stored at set-up
 * if it was not. Each RunCipher call creates its own EVP_CIPHER_CTX, so calls share only the
 * immutable fetched objects.
 */
#include "cipher_context.hpp"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <memory>
#include <mutex>

#include "quon/platform/crypto/crypto_error.hpp"

namespace Quon::Plenthor::Platform::Crypto::Internal {
namespace {

// Takes the oldest error queued on the calling thread and then empties the queue, so a later
// failure cannot report a leftover from this one. Call it right after the failing OpenSSL call.
std::string OpenSslReason() {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return "no detail";
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

// One per process, built on first use and released at exit. The fetched
// ciphers and digest are immutable and may be used from any thread.
class CipherContext {
 public:
  // The static local is initialised once, even when threads race for it. An OpenSSL failure in the
  // constructor is stored, not thrown, so set-up is not retried and later calls meet the same
  // result.
  static const CipherContext& Get() {
    static const CipherContext context;
    return context;
  }

  CipherContext(const CipherContext&) = delete;
  CipherContext& operator=(const CipherContext&) = delete;

  // Releases in reverse order of creation: fetched algorithms, then providers, then the library
  // context they belong to. Members left null by an early return in the constructor are tolerated.
  ~CipherContext() {
    EVP_MD_free(md5_);
    for (EVP_CIPHER* cipher : ciphers_) EVP_CIPHER_free(cipher);
    if (default_ != nullptr) OSSL_PROVIDER_unload(default_);
    if (legacy_ != nullptr) OSSL_PROVIDER_unload(legacy_);
    OSSL_LIB_CTX_free(library_);
  }

  // nullptr with `error` set when the cipher could not be had.
  const EVP_CIPHER* Cipher(BlockCipher which) const { return ciphers_[static_cast<int>(which)]; }
  const EVP_MD* Md5() const { return md5_; }
  const std::string& Error() const { return error_; }

 private:
  CipherContext() {
    library_ = OSSL_LIB_CTX_new();
    if (library_ == nullptr) {
      error_ = "cannot create an OpenSSL library context: " + OpenSslReason();
      return;
    }
    // A missing legacy provider does not end set-up, because the default provider can still supply
    // MD5 and the triple DES ciphers.
    legacy_ = OSSL_PROVIDER_load(library_, "legacy");
    if (legacy_ == nullptr) error_ = "OpenSSL legacy provider unavailable (needed for DES): " + OpenSslReason();
    default_ = OSSL_PROVIDER_load(library_, "default");
    if (default_ == nullptr) {
      error_ = "OpenSSL default provider unavailable: " + OpenSslReason();
      return;
    }
    // The order must match the enumerators of BlockCipher, whose values index ciphers_.
    static constexpr const char* kNames[] = {"DES-CBC", "DES-EDE-ECB", "DES-EDE3-ECB"};
    for (int i = 0; i < 3; ++i) {
      ciphers_[i] = EVP_CIPHER_fetch(library_, kNames[i], nullptr);
      // Keeps the first reason, so a missing legacy provider is not masked by the failed fetch
      // that follows from it.
      if (ciphers_[i] == nullptr && error_.empty()) {
        error_ = std::string("OpenSSL has no ") + kNames[i] + ": " + OpenSslReason();
      }
    }
    md5_ = EVP_MD_fetch(library_, "MD5", nullptr);
    if (md5_ == nullptr && error_.empty()) error_ = "OpenSSL has no MD5: " + OpenSslReason();
    ERR_clear_error();
  }

  OSSL_LIB_CTX* library_ = nullptr;
  OSSL_PROVIDER* legacy_ = nullptr;
  OSSL_PROVIDER* default_ = nullptr;
  EVP_CIPHER* ciphers_[3] = {nullptr, nullptr, nullptr};
  EVP_MD* md5_ = nullptr;
  std::string error_;
};

const unsigned char* Bytes(std::string_view data) { return reinterpret_cast<const unsigned char*>(data.data()); }

}  // namespace

std::string RunCipher(BlockCipher which, std::string_view key, std::string_view iv, std::string_view data,
                      bool encrypt) {
  const CipherContext& context = CipherContext::Get();
  const EVP_CIPHER* cipher = context.Cipher(which);
  if (cipher == nullptr) throw CryptoError(context.Error());

  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  if (!ctx) throw CryptoError("cannot create a cipher context: " + OpenSslReason());
  if (EVP_CipherInit_ex2(ctx.get(), cipher, Bytes(key), iv.empty() ? nullptr : Bytes(iv), encrypt ? 1 : 0,
                         nullptr) != 1) {
    throw CryptoError("cipher set-up failed: " + OpenSslReason());
  }
  // OpenSSL takes and returns lengths as int; the margin of 64 leaves room for the padding block
  // in written + final.
  if (data.size() > static_cast<std::size_t>(INT32_MAX) - 64) throw CryptoError("cipher input too large");

  // Padding can add up to one block: with 8-byte blocks, encrypting 13 bytes reserves 21, Update
  // writes 8, Final writes 8 more, and the resize below leaves 16.
  std::string out(data.size() + static_cast<std::size_t>(EVP_CIPHER_get_block_size(cipher)), '\0');
  int written = 0;
  int final = 0;
  auto* buffer = reinterpret_cast<unsigned char*>(out.data());
  if (EVP_CipherUpdate(ctx.get(), buffer, &written, Bytes(data), static_cast<int>(data.size())) != 1 ||
      EVP_CipherFinal_ex(ctx.get(), buffer + written, &final) != 1) {
    const std::string reason = OpenSslReason();
    throw CryptoError(encrypt ? "encryption failed: " + reason
                              : "decryption failed (wrong key or damaged ciphertext): " + reason);
  }
  out.resize(static_cast<std::size_t>(written + final));
  return out;
}

std::string Md5Digest(std::string_view data) {
  const CipherContext& context = CipherContext::Get();
  if (context.Md5() == nullptr) throw CryptoError(context.Error());
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &length, context.Md5(), nullptr) != 1) {
    throw CryptoError("MD5 digest failed: " + OpenSslReason());
  }
  return std::string(reinterpret_cast<const char*>(digest), length);
}

}  // namespace Quon::Plenthor::Platform::Crypto::Internal
