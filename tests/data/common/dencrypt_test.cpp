#include "quon/data/common/dencrypt/dencrypt.hpp"

#include "quon/data/common/dencrypt/des_encrypt.hpp"
#include "quon/data/common/dencrypt/hash_encode.hpp"
#include "quon/platform/config/configuration.hpp"
#include "quon/platform/crypto/crypto_error.hpp"
#include "quon/platform/crypto/des.hpp"
#include "quon/platform/crypto/triple_des.hpp"
#include "quon/testing/temp_dir.hpp"
#include "quon/testing/test_runtime.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace Quon::Plenthor::DataAccess::Common::DEncrypt {
namespace {

using Platform::Config::ConfigError;

std::string ErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const ConfigError& e) {
    return e.what();
  }
  return "(no ConfigError)";
}

class DEncryptTest : public ::testing::Test {
 protected:
  // A runtime on a configuration file of `values`, with a web cache of its own.
  void Install(const nlohmann::json& values) {
    runtime_ = Testing::InstallRuntime(folder_.Write("quon.json", values.dump()));
  }

 private:
  Testing::TempDir folder_;
  std::unique_ptr<Web::Business::Runtime> runtime_;
};

TEST_F(DEncryptTest, RoundTripsWithGivenAndConfiguredKeys) {
  Install({{"DEncryptKey", "triple key"}, {"DESEncryptKey", "single key"}});
  const std::string text = "中文 text 123";
  for (const std::string& key : {std::string("k"), std::string("\xe5\xaf\x86")}) {
    EXPECT_EQ(DEncrypt::Decrypt(DEncrypt::Encrypt(text, key), key), text);
    EXPECT_EQ(DESEncrypt::Decrypt(DESEncrypt::Encrypt(text, key), key), text);
  }
  // The configured keys are those of the platform ciphers' text forms.
  EXPECT_EQ(DEncrypt::Encrypt(text), Platform::Crypto::TripleDes::EncryptBase64Text(text, "triple key"));
  EXPECT_EQ(DEncrypt::Decrypt(DEncrypt::Encrypt(text)), text);
  EXPECT_EQ(DESEncrypt::Encrypt(text), Platform::Crypto::Des::EncryptHexText(text, "single key"));
  EXPECT_EQ(DESEncrypt::Decrypt(DESEncrypt::Encrypt(text)), text);
  EXPECT_THROW(DESEncrypt::Decrypt(DESEncrypt::Encrypt(text, "a"), "b"), Platform::Crypto::CryptoError);
  EXPECT_THROW(DEncrypt::Decrypt("not base64!", "a"), Platform::Crypto::CipherTextFormatError);

  const std::string gbk = "\xd6\xd0";  // 中 in GBK
  EXPECT_EQ(DEncrypt::Decrypt(DEncrypt::Encrypt(gbk, "k"), "k", *Platform::Text::Encoding::Find("gbk")),
            "\xe4\xb8\xad");
  EXPECT_EQ(DEncrypt::MakeMD5("abc"), std::string("\x90\x01\x50\x98\x3c\xd2\x4f\xb0\xd6\x96\x3f\x7d\x28\xe1\x7f\x72", 16));
}

TEST_F(DEncryptTest, AMissingKeyIsAnErrorNamingIt) {
  Install(nlohmann::json::object());
  EXPECT_NE(ErrorOf([] { DEncrypt::Encrypt("x"); }).find("DEncryptKey"), std::string::npos);
  EXPECT_NE(ErrorOf([] { DEncrypt::Decrypt("x"); }).find("DEncryptKey"), std::string::npos);
  EXPECT_NE(ErrorOf([] { DESEncrypt::Encrypt("x"); }).find("DESEncryptKey"), std::string::npos);
  EXPECT_NE(ErrorOf([] { DESEncrypt::Decrypt("x"); }).find("DESEncryptKey"), std::string::npos);
}

TEST(HashEncodeTest, RandomValuesAndDigests) {
  for (int i = 0; i < 50; ++i) {
    const long long value = std::stoll(HashEncode::GetRandomValue());
    EXPECT_GE(value, 1);
    EXPECT_LE(value, 2147483647LL);
  }
  const std::string digest = HashEncode::HashEncoding("a");
  EXPECT_EQ(std::count(digest.begin(), digest.end(), 'O'), 64);
  EXPECT_EQ(digest, HashEncode::HashEncoding("a"));
  EXPECT_NE(digest, HashEncode::HashEncoding("b"));
  // SHA-512 of UTF-16LE "a" (61 00) begins with 0x5C 0x2C (openssl dgst -sha512).
  EXPECT_EQ(digest.substr(0, 6), "92O44O");
  EXPECT_NE(HashEncode::GetSecurity(), HashEncode::GetSecurity());
}

}  // namespace
}  // namespace Quon::Plenthor::DataAccess::Common::DEncrypt
