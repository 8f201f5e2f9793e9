#include "quon/data/common/dencrypt/rsa_cryption.hpp"

#include "quon/platform/crypto/crypto_error.hpp"
#include "quon/platform/text/encoding.hpp"
#include "quon/platform/uri/base64.hpp"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

#include <array>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <vector>

namespace Quon::Plenthor::DataAccess::Common::DEncrypt {
namespace {

using Platform::Crypto::CryptoError;
using Platform::Uri::Base64;

// The old format works on UTF-16LE text: invalid UTF-8 is read as U+FFFD;
// unpaired surrogates and a final odd byte decode to U+FFFD.
const Platform::Text::Encoding& Utf16Le() {
  static const Platform::Text::Encoding encoding = *Platform::Text::Encoding::Find("utf-16le");
  return encoding;
}

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using ContextPtr = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;
using BigPtr = std::unique_ptr<BIGNUM, decltype(&BN_free)>;

struct Component {
  const char* Tag;
  const char* Param;
};
// The XML elements in the order they are written, and OpenSSL's names.
constexpr std::array<Component, 8> kComponents = {{
    {"Modulus", OSSL_PKEY_PARAM_RSA_N},
    {"Exponent", OSSL_PKEY_PARAM_RSA_E},
    {"P", OSSL_PKEY_PARAM_RSA_FACTOR1},
    {"Q", OSSL_PKEY_PARAM_RSA_FACTOR2},
    {"DP", OSSL_PKEY_PARAM_RSA_EXPONENT1},
    {"DQ", OSSL_PKEY_PARAM_RSA_EXPONENT2},
    {"InverseQ", OSSL_PKEY_PARAM_RSA_COEFFICIENT1},
    {"D", OSSL_PKEY_PARAM_RSA_D},
}};

[[noreturn]] void Fail(const std::string& what) { throw CryptoError("RSA: " + what); }

std::string ToXml(const EVP_PKEY* key, bool withPrivate) {
  std::string xml = "<RSAKeyValue>";
  for (std::size_t i = 0; i < (withPrivate ? kComponents.size() : 2); ++i) {
    BIGNUM* raw = nullptr;
    if (EVP_PKEY_get_bn_param(key, kComponents[i].Param, &raw) != 1) Fail("cannot read a key component");
    const BigPtr number(raw, BN_free);
    std::string bytes(static_cast<std::size_t>(BN_num_bytes(number.get())), '\0');
    BN_bn2bin(number.get(), reinterpret_cast<unsigned char*>(bytes.data()));
    xml += "<" + std::string(kComponents[i].Tag) + ">" + Base64::Encode(bytes) + "</" + kComponents[i].Tag + ">";
  }
  return xml + "</RSAKeyValue>";
}

// The bytes of element `tag` of `xml`, or nothing when it is absent.
std::optional<std::string> Element(std::string_view xml, std::string_view tag) {
  const std::string open = "<" + std::string(tag) + ">";
  const std::size_t begin = xml.find(open);
  if (begin == std::string_view::npos) return std::nullopt;
  const std::size_t end = xml.find("</" + std::string(tag) + ">", begin);
  if (end == std::string_view::npos) Fail("the key element " + std::string(tag) + " is not closed");
  std::string_view text = xml.substr(begin + open.size(), end - begin - open.size());
  std::string compact;
  for (const char c : text) {
    if (c != ' ' && c != '\r' && c != '\n' && c != '\t') compact += c;
  }
  std::optional<std::string> bytes = Base64::TryDecode(compact);
  if (!bytes || bytes->empty()) Fail("the key element " + std::string(tag) + " is not Base64");
  return bytes;
}

KeyPtr FromXml(std::string_view xml, bool needPrivate) {
  if (xml.find("<RSAKeyValue>") == std::string_view::npos) Fail("the key is not an RSAKeyValue text");
  std::unique_ptr<OSSL_PARAM_BLD, decltype(&OSSL_PARAM_BLD_free)> builder(OSSL_PARAM_BLD_new(), OSSL_PARAM_BLD_free);
  std::vector<BigPtr> numbers;
  bool hasPrivate = true;
  for (std::size_t i = 0; i < kComponents.size(); ++i) {
    const std::optional<std::string> bytes = Element(xml, kComponents[i].Tag);
    if (!bytes) {
      if (i < 2) Fail("the key has no " + std::string(kComponents[i].Tag));
      hasPrivate = false;
      continue;
    }
    numbers.emplace_back(BN_bin2bn(reinterpret_cast<const unsigned char*>(bytes->data()),
                                   static_cast<int>(bytes->size()), nullptr),
                         BN_free);
    if (numbers.back() == nullptr ||
        OSSL_PARAM_BLD_push_BN(builder.get(), kComponents[i].Param, numbers.back().get()) != 1) {
      Fail("cannot build the key");
    }
  }
  if (needPrivate && !hasPrivate) Fail("the key has no private part");
  std::unique_ptr<OSSL_PARAM, decltype(&OSSL_PARAM_free)> params(OSSL_PARAM_BLD_to_param(builder.get()),
                                                                 OSSL_PARAM_free);
  const ContextPtr context(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr), EVP_PKEY_CTX_free);
  EVP_PKEY* key = nullptr;
  if (params == nullptr || context == nullptr || EVP_PKEY_fromdata_init(context.get()) != 1 ||
      EVP_PKEY_fromdata(context.get(), &key, hasPrivate ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY, params.get()) != 1) {
    Fail("the key components do not make a key");
  }
  return KeyPtr(key, EVP_PKEY_free);
}

ContextPtr Context(const KeyPtr& key) {
  ContextPtr context(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr), EVP_PKEY_CTX_free);
  if (context == nullptr) Fail("no context for the key");
  return context;
}

// Runs a two-call OpenSSL operation (`op(ctx, out, &length, in, inLength)`:
// first for the size, then for the bytes) after `init` and PKCS #1 v1.5
// padding (and, when `digest`, its signature digest).
template <class Init, class Op>
std::string TwoCall(const KeyPtr& key, Init init, Op op, std::string_view input, bool digest, const char* what) {
  const ContextPtr context = Context(key);
  const auto* in = reinterpret_cast<const unsigned char*>(input.data());
  std::size_t length = 0;
  if (init(context.get()) != 1 || EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1 ||
      (digest && EVP_PKEY_CTX_set_signature_md(context.get(), EVP_sha256()) != 1) ||
      op(context.get(), nullptr, &length, in, input.size()) != 1) {
    Fail(std::string("cannot ") + what);
  }
  std::string out(length, '\0');
  if (op(context.get(), reinterpret_cast<unsigned char*>(out.data()), &length, in, input.size()) != 1) {
    Fail(std::string("cannot ") + what + " with this key and input");
  }
  out.resize(length);
  return out;
}

std::string Sha256(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1) Fail("SHA-256 failed");
  return std::string(reinterpret_cast<const char*>(digest), length);
}

std::string DecodeBase64(std::string_view text, const char* what) {
  std::optional<std::string> bytes = Base64::TryDecode(text);
  if (!bytes) throw Platform::Crypto::CipherTextFormatError(std::string("RSA: the ") + what + " is not Base64");
  return std::move(*bytes);
}

}  // namespace

void RSACryption::RSAKey(std::string& xmlKeys, std::string& xmlPublicKey) {
  EVP_PKEY* raw = EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<std::size_t>(KeyBits));
  if (raw == nullptr) Fail("key generation failed");
  const KeyPtr key(raw, EVP_PKEY_free);
  xmlKeys = ToXml(key.get(), true);
  xmlPublicKey = ToXml(key.get(), false);
}

std::string RSACryption::RSAEncrypt(std::string_view xmlPublicKey, std::string_view text) {
  return RSAEncryptBytes(xmlPublicKey, Utf16Le().Encode(text));
}

std::string RSACryption::RSAEncryptBytes(std::string_view xmlPublicKey, std::string_view bytes) {
  return Base64::Encode(
      TwoCall(FromXml(xmlPublicKey, false), EVP_PKEY_encrypt_init, EVP_PKEY_encrypt, bytes, false, "encrypt"));
}

std::string RSACryption::RSADecrypt(std::string_view xmlPrivateKey, std::string_view base64) {
  return Utf16Le().Decode(RSADecryptBytes(xmlPrivateKey, base64));
}

std::string RSACryption::RSADecryptBytes(std::string_view xmlPrivateKey, std::string_view base64) {
  const std::string cipher = DecodeBase64(base64, "ciphertext");
  return TwoCall(FromXml(xmlPrivateKey, true), EVP_PKEY_decrypt_init, EVP_PKEY_decrypt, cipher, false, "decrypt");
}

std::string RSACryption::GetHash(std::string_view text) { return Sha256(text); }

std::string RSACryption::GetHashBase64(std::string_view text) { return Base64::Encode(Sha256(text)); }

std::string RSACryption::GetFileHash(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read the file " + file.string());
  const std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) throw std::runtime_error("cannot read the file " + file.string());
  return Sha256(data);
}

std::string RSACryption::SignatureFormatter(std::string_view xmlPrivateKey, std::string_view hash) {
  return TwoCall(FromXml(xmlPrivateKey, true), EVP_PKEY_sign_init, EVP_PKEY_sign, hash, true, "sign");
}

std::string RSACryption::SignatureFormatterBase64(std::string_view xmlPrivateKey, std::string_view hash) {
  return Base64::Encode(SignatureFormatter(xmlPrivateKey, hash));
}

bool RSACryption::SignatureDeformatter(std::string_view xmlPublicKey, std::string_view hash,
                                       std::string_view signature) {
  const KeyPtr key = FromXml(xmlPublicKey, false);
  const ContextPtr context = Context(key);
  if (EVP_PKEY_verify_init(context.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(context.get(), RSA_PKCS1_PADDING) != 1 ||
      EVP_PKEY_CTX_set_signature_md(context.get(), EVP_sha256()) != 1) {
    Fail("cannot verify");
  }
  return EVP_PKEY_verify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                         reinterpret_cast<const unsigned char*>(hash.data()), hash.size()) == 1;
}

bool RSACryption::SignatureDeformatterBase64(std::string_view xmlPublicKey, std::string_view hashBase64,
                                             std::string_view signatureBase64) {
  return SignatureDeformatter(xmlPublicKey, DecodeBase64(hashBase64, "digest"),
                              DecodeBase64(signatureBase64, "signature"));
}

}  // namespace Quon::Plenthor::DataAccess::Common::DEncrypt
