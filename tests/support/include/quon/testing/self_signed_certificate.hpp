#pragma once

#include <string>
#include <vector>

namespace Quon::Plenthor::Testing {

// A fresh key pair and a self-signed X.509 certificate for a test's TLS
// server, made with OpenSSL when asked for (an EC P-256 key; valid from an
// hour ago for two days). No client trusts it unless given CertificatePem,
// so a client that checks certificates refuses a server that uses it.
struct SelfSignedCertificate {
  std::string CertificatePem;
  std::string PrivateKeyPem;  // PKCS #8, unencrypted

  // Subject CN is the first entry of `ipAddresses` (else of `dnsNames`);
  // every name and address is also a subjectAltName. Throws
  // std::runtime_error when OpenSSL fails.
  static SelfSignedCertificate Make(const std::vector<std::string>& dnsNames = {"www.target.test"},
                                    const std::vector<std::string>& ipAddresses = {"127.0.0.1"});
};

}  // namespace Quon::Plenthor::Testing
