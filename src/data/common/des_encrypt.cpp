#include "quon/data/common/dencrypt/des_encrypt.hpp"

#include "quon/data/common/config_helper.hpp"
#include "quon/platform/config/configuration.hpp"
#include "quon/platform/crypto/des.hpp"

namespace Quon::Plenthor::DataAccess::Common::DEncrypt {

using Platform::Crypto::Des;

std::string RequiredKeySetting(std::string_view setting) {
  std::optional<std::string> key = ConfigHelper::GetConfigString(setting);
  if (!key) throw Platform::Config::ConfigError("configuration key \"" + std::string(setting) + "\" is not set");
  return std::move(*key);
}

std::string DESEncrypt::Encrypt(std::string_view Text) { return Encrypt(Text, RequiredKeySetting(KeySetting)); }

std::string DESEncrypt::Decrypt(std::string_view Text) { return Decrypt(Text, RequiredKeySetting(KeySetting)); }

std::string DESEncrypt::Encrypt(std::string_view Text, std::string_view sKey) { return Des::EncryptHexText(Text, sKey); }

std::string DESEncrypt::Decrypt(std::string_view Text, std::string_view sKey) { return Des::DecryptHexText(Text, sKey); }

}  // namespace Quon::Plenthor::DataAccess::Common::DEncrypt
