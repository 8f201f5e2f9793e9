#include "quon/data/utility/des_encrypt.hpp"

#include "quon/data/utility/database_error.hpp"
#include "quon/platform/config/configuration.hpp"
#include "quon/platform/crypto/crypto_error.hpp"
#include "quon/platform/crypto/des.hpp"

namespace Quon::Plenthor::DataAccess::Utility {
namespace {

using Platform::Config::ConfigError;

std::string DefaultKey() {
  const auto snapshot = Platform::Config::Configuration::ProcessSnapshot();
  if (snapshot == nullptr) {
    throw ConfigError("no configuration is loaded, so there is no key \"DESEncryptKey\" for DESEncrypt");
  }
  const std::optional<std::string> key = snapshot->Text(DESEncrypt::KeySetting);
  if (!key) throw ConfigError("the configuration key \"DESEncryptKey\" (DESEncrypt's key) is missing");
  return *key;
}

}  // namespace

std::string DESEncrypt::Encrypt(std::string_view Text) { return Encrypt(Text, DefaultKey()); }

std::string DESEncrypt::Encrypt(std::string_view Text, std::string_view sKey) {
  return Platform::Crypto::Des::EncryptHexText(Text, sKey);
}

std::string DESEncrypt::Decrypt(std::string_view Text) { return Decrypt(Text, DefaultKey()); }

std::string DESEncrypt::Decrypt(std::string_view Text, std::string_view sKey) {
  try {
    return Platform::Crypto::Des::DecryptHexText(Text, sKey);
  } catch (const Platform::Crypto::CipherTextFormatError& e) {
    throw FormatError(e.what());
  }
}

}  // namespace Quon::Plenthor::DataAccess::Utility
