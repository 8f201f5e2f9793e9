/*
 * Creates yescrypt password hashes and checks passwords against them or against MD5 digests in
 * hexadecimal. Hash generates a fresh setting and runs Crypt with it. Verify chooses by the shape
 * of the stored text, and for yescrypt passes the stored hash itself as the setting, so that its
 * salt and cost are used again. Crypt reports failure as an empty string, which Hash turns into an
 * exception and Verify into a mismatch.
 */
#include "quon/platform/crypto/password_hash.hpp"

#include <crypt.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

#include "quon/platform/crypto/crypto_error.hpp"
#include "quon/platform/crypto/digest.hpp"
#include "quon/platform/crypto/hmac.hpp"

namespace Quon::Plenthor::Platform::Crypto {
namespace {

constexpr std::string_view kYescryptPrefix = "$y$";

bool IsLegacyMd5(std::string_view stored) {
  return stored.size() == 32 &&
         std::all_of(stored.begin(), stored.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// crypt_rn into a heap buffer (struct crypt_data is 32 KiB). Empty on failure.
std::string Crypt(std::string_view password, const char* setting) {
  // crypt_rn reads a C string and would stop at the NUL, so passwords differing only behind it
  // would get the same hash.
  if (password.find('\0') != std::string_view::npos) return {};
  const std::string phrase(password);
  auto data = std::make_unique<crypt_data>();
  std::memset(data.get(), 0, sizeof(crypt_data));
  const char* result = crypt_rn(phrase.c_str(), setting, data.get(), static_cast<int>(sizeof(crypt_data)));
  // libxcrypt also signals failure by a result that starts with '*', which no valid hash does.
  if (result == nullptr || result[0] == '*') return {};
  return std::string(result);
}

}  // namespace

std::string PasswordHash::Hash(std::string_view password) {
  if (password.find('\0') != std::string_view::npos) throw CryptoError("a password holds a NUL byte");
  char setting[CRYPT_GENSALT_OUTPUT_SIZE];
  // With a null pointer for the random bytes libxcrypt draws the salt itself, and a count of 0
  // selects its default cost.
  if (crypt_gensalt_rn(kYescryptPrefix.data(), 0, nullptr, 0, setting, sizeof setting) == nullptr) {
    throw CryptoError("no salt for a password hash");
  }
  std::string hash = Crypt(password, setting);
  if (hash.empty()) throw CryptoError("the password hash failed");
  return hash;
}

bool PasswordHash::Verify(std::string_view password, std::string_view stored) {
  if (password.empty() || stored.empty()) return false;
  // ToHex writes lower-case digits, so the stored digits are lowered before the byte comparison.
  if (IsLegacyMd5(stored)) return ConstantTimeEquals(ToHex(Md5(password)), Lower(stored));
  if (!stored.starts_with(kYescryptPrefix)) return false;
  const std::string setting(stored);
  const std::string computed = Crypt(password, setting.c_str());
  return !computed.empty() && ConstantTimeEquals(computed, stored);
}

bool PasswordHash::NeedsRehash(std::string_view stored) { return !stored.starts_with(kYescryptPrefix); }

}  // namespace Quon::Plenthor::Platform::Crypto
