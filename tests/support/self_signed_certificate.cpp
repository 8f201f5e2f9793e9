#include "quon/testing/self_signed_certificate.hpp"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <memory>
#include <stdexcept>

namespace Quon::Plenthor::Testing {
namespace {

template <class T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, std::integral_constant<decltype(Free), Free>>;

[[noreturn]] void Fail(const char* step) {
  char reason[256] = "no detail";
  if (const unsigned long code = ERR_get_error()) ERR_error_string_n(code, reason, sizeof reason);
  ERR_clear_error();
  throw std::runtime_error(std::string("self-signed certificate: ") + step + " failed: " + reason);
}

void Check(int ok, const char* step) {
  if (ok != 1) Fail(step);
}

std::string ReadAll(BIO* bio) {
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<std::size_t>(size));
}

void AddExtension(X509* certificate, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, certificate, certificate, nullptr, nullptr, 0);
  Owned<X509_EXTENSION, X509_EXTENSION_free> extension(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str()));
  if (!extension) Fail("extension");
  Check(X509_add_ext(certificate, extension.get(), -1), "X509_add_ext");
}

}  // namespace

SelfSignedCertificate SelfSignedCertificate::Make(const std::vector<std::string>& dnsNames,
                                                  const std::vector<std::string>& ipAddresses) {
  const std::string commonName = !ipAddresses.empty() ? ipAddresses.front() : !dnsNames.empty() ? dnsNames.front() : "";
  if (commonName.empty()) throw std::invalid_argument("self-signed certificate needs a name or an address");

  Owned<EVP_PKEY, EVP_PKEY_free> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  if (!key) Fail("EC key generation");

  Owned<X509, X509_free> certificate(X509_new());
  if (!certificate) Fail("X509_new");
  Check(X509_set_version(certificate.get(), X509_VERSION_3), "X509_set_version");
  Check(ASN1_INTEGER_set(X509_get_serialNumber(certificate.get()), 1), "serial number");
  if (X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600) == nullptr) Fail("notBefore");
  if (X509_gmtime_adj(X509_getm_notAfter(certificate.get()), 2 * 24 * 3600) == nullptr) Fail("notAfter");
  Check(X509_set_pubkey(certificate.get(), key.get()), "X509_set_pubkey");

  X509_NAME* name = X509_get_subject_name(certificate.get());
  Check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName.c_str()),
                                   -1, -1, 0),
        "subject name");
  Check(X509_set_issuer_name(certificate.get(), name), "issuer name");

  std::string alternatives;
  for (const auto& dns : dnsNames) alternatives += (alternatives.empty() ? "DNS:" : ",DNS:") + dns;
  for (const auto& ip : ipAddresses) alternatives += (alternatives.empty() ? "IP:" : ",IP:") + ip;
  AddExtension(certificate.get(), NID_subject_alt_name, alternatives);
  AddExtension(certificate.get(), NID_basic_constraints, "critical,CA:FALSE");
  AddExtension(certificate.get(), NID_ext_key_usage, "serverAuth");
  if (X509_sign(certificate.get(), key.get(), EVP_sha256()) <= 0) Fail("X509_sign");

  SelfSignedCertificate result;
  Owned<BIO, BIO_free_all> certificateBio(BIO_new(BIO_s_mem()));
  Owned<BIO, BIO_free_all> keyBio(BIO_new(BIO_s_mem()));
  if (!certificateBio || !keyBio) Fail("BIO_new");
  Check(PEM_write_bio_X509(certificateBio.get(), certificate.get()), "PEM_write_bio_X509");
  Check(PEM_write_bio_PrivateKey(keyBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr),
        "PEM_write_bio_PrivateKey");
  result.CertificatePem = ReadAll(certificateBio.get());
  result.PrivateKeyPem = ReadAll(keyBio.get());
  return result;
}

}  // namespace Quon::Plenthor::Testing
