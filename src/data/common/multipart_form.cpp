/*
 * Builds a multipart/form-data request body in memory. The constructor fixes one random boundary,
 * the Add methods append complete parts to body_, and FormData adds the closing delimiter to a
 * copy, so parts can still be added after it was called. ContentType names the same boundary and
 * has to accompany that body.
 */
#include "quon/data/common/multipart_form.hpp"

#include "quon/platform/crypto/crypto_error.hpp"

#include <openssl/rand.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace Quon::Plenthor::DataAccess::Common {

MultipartForm::MultipartForm() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw Platform::Crypto::CryptoError("no random bytes for a boundary");
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
  char hex[33];
  // Each call writes two digits and a NUL that the next call overwrites; the last NUL needs the
  // 33rd byte.
  for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", bytes[i]);
  boundary_ = "--------------------------" + std::string(hex, 32);
}

std::string MultipartForm::ContentType() const { return "multipart/form-data; boundary=" + boundary_; }

std::string MultipartForm::FormData() const { return body_ + "--" + boundary_ + "--\r\n"; }

// Quotes become "%22" and line breaks are dropped, because either would end the quoted value or
// the header line early: `a"b` gives `"a%22b"`.
std::string MultipartForm::Quoted(std::string_view text) const {
  std::string out = "\"";
  for (const char c : StringEncoding.Encode(text)) {
    if (c == '"') {
      out += "%22";
    } else if (c != '\r' && c != '\n') {
      out += c;
    }
  }
  return out + "\"";
}

void MultipartForm::AddString(std::string_view name, std::string_view value) {
  body_ += "--" + boundary_ + "\r\nContent-Disposition: form-data; name=" + Quoted(name) + "\r\n\r\n" +
           StringEncoding.Encode(value) + "\r\n";
}

void MultipartForm::AddFlie(std::string_view name, const std::filesystem::path& filename) {
  std::ifstream in(filename, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read the file " + filename.string());
  const std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) throw std::runtime_error("cannot read the file " + filename.string());
  // Only the last component of the path is sent, not the local directories.
  AddFlie(name, filename.filename().string(), data, data.size());
}

// The bytes are copied as they are, without StringEncoding. A dataLength beyond the end of
// fileData takes just what is there.
void MultipartForm::AddFlie(std::string_view name, std::string_view filename, std::string_view fileData,
                            std::size_t dataLength) {
  body_ += "--" + boundary_ + "\r\nContent-Disposition: form-data; name=" + Quoted(name) +
           "; filename=" + Quoted(filename) + "\r\nContent-Type: application/octet-stream\r\n\r\n" +
           std::string(fileData.substr(0, dataLength)) + "\r\n";
}

}  // namespace Quon::Plenthor::DataAccess::Common
