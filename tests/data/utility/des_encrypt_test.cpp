#include "quon/data/utility/des_encrypt.hpp"

#include "quon/data/utility/database_error.hpp"
#include "quon/platform/config/configuration.hpp"
#include "quon/platform/crypto/crypto_error.hpp"
#include "quon/platform/crypto/des.hpp"
#include "quon/testing/temp_dir.hpp"
#include "quon/testing/test_runtime.hpp"

#include <gtest/gtest.h>

namespace Quon::Plenthor::DataAccess::Utility {
namespace {

using Platform::Config::ConfigError;

// Expected values from
//   printf '%s' TEXT | openssl enc -des-cbc -provider legacy -provider default
//     -K 3363366530623861 -iv 3363366530623861 | xxd -p -u     (one line)
// where K = IV = the ASCII bytes of "3c6e0b8a", the start of MD5("key").
TEST(DESEncryptTest, EncryptsAsTheLegacyFormatDoes) {
  struct {
    std::string_view plain, cipher;
  } const cases[] = {
      {"abc", "5C3F7DD130538FD7"},
      {"\xe4\xb8\xad\xe6\x96\x87", "08AEB4DDE28986B9"},  // "中文" in UTF-8
      {"", "C19CE34A42818079"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DESEncrypt::Encrypt(c.plain, "key"), c.cipher) << c.plain;
    EXPECT_EQ(DESEncrypt::Decrypt(c.cipher, "key"), c.plain) << c.cipher;
  }
}

TEST(DESEncryptTest, DecryptTakesEitherCaseAndRefusesOtherText) {
  EXPECT_EQ(DESEncrypt::Decrypt("5c3f7dd130538fd7", "key"), "abc");
  for (const char* bad : {"ABC", "5C3F7DD130538FD", "5C3F7DD130538FZ7"}) {
    EXPECT_THROW(DESEncrypt::Decrypt(bad, "key"), FormatError) << bad;
  }
  EXPECT_THROW(DESEncrypt::Decrypt("5C3F7DD130538FD7", "other"), Platform::Crypto::CryptoError);
  // The common library's cipher writes through the same platform call.
  EXPECT_EQ(DESEncrypt::Decrypt(Platform::Crypto::Des::EncryptHexText("common text", "k2"), "k2"), "common text");
}

TEST(DESEncryptTest, TheFormsWithoutAKeyUseTheSettingAndHaveNoBuiltInKey) {
  auto runtime = Testing::InstallRuntime();  // no configuration file
  for (const auto& call : {+[] { DESEncrypt::Encrypt("x"); }, +[] { DESEncrypt::Decrypt("5C3F7DD130538FD7"); }}) {
    try {
      call();
      ADD_FAILURE();
    } catch (const ConfigError& e) {
      EXPECT_NE(std::string(e.what()).find("DESEncryptKey"), std::string::npos) << e.what();
    }
  }
  Testing::TempDir folder;
  runtime = Testing::InstallRuntime(folder.Write("quon.json", "{}"));
  EXPECT_THROW(DESEncrypt::Encrypt("x"), ConfigError);
  runtime->Configuration()->Set("DESEncryptKey", "key");
  EXPECT_EQ(DESEncrypt::Encrypt("abc"), "5C3F7DD130538FD7");
  EXPECT_EQ(DESEncrypt::Decrypt("5C3F7DD130538FD7"), "abc");
}

}  // namespace
}  // namespace Quon::Plenthor::DataAccess::Utility
