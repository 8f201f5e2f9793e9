#include "quon/common/md5.hpp"

#include "quon/platform/crypto/digest.hpp"

namespace Quon::Plenthor::Common::Crypto {

std::string MD5::EncryptString(std::string_view plainText) {
  if (plainText.empty()) return {};
  return Platform::Crypto::ToHex(Platform::Crypto::Md5(plainText));
}

}  // namespace Quon::Plenthor::Common::Crypto
