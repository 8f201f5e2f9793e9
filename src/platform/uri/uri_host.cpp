// Host names of URIs: DNS names, IPv4 and IPv6 addresses, IDNA.
#include <arpa/inet.h>
#include <unicode/uidna.h>

#include <cstdint>
#include <vector>

#include "quon/platform/text/text_util.hpp"
#include "quon/platform/uri/uri.hpp"

namespace Quon::Plenthor::Platform::Uri {
namespace {

using Platform::Text::TextUtil;

constexpr std::size_t kMaxHostLength = 253;
constexpr std::size_t kMaxLabelLength = 63;

bool IsDigits(std::string_view text, int base) {
  if (text.empty()) return base == 16;
  for (const char c : text) {
    const bool digit = c >= '0' && c <= '9';
    const bool hex = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (!(digit || (base == 16 && hex))) return false;
  }
  return true;
}

bool IsHexPrefixed(std::string_view part) { return part.size() >= 2 && part[0] == '0' && (part[1] | 0x20) == 'x'; }

// A label that browsers read as a number: decimal digits or "0x" and hex.
bool IsNumber(std::string_view part) {
  return IsHexPrefixed(part) ? IsDigits(part.substr(2), 16) : IsDigits(part, 10) && !part.empty();
}

// One part of an IPv4 address: decimal, octal with a leading 0, or hex.
std::optional<std::uint64_t> ParseNumber(std::string_view part) {
  int base = 10;
  if (IsHexPrefixed(part)) {
    part.remove_prefix(2);
    base = 16;
  } else if (part.size() > 1 && part[0] == '0') {
    part.remove_prefix(1);
    base = 8;
  }
  std::uint64_t value = 0;
  for (const char c : part) {
    int digit = 0;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if ((c | 0x20) >= 'a' && (c | 0x20) <= 'f') {
      digit = (c | 0x20) - 'a' + 10;
    } else {
      return std::nullopt;
    }
    if (digit >= base) return std::nullopt;
    value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  return value;
}

// The dotted quad of a host whose last label is a number, the way browsers
// read it (so "127.1" and "0x7f000001" are 127.0.0.1, as the resolver would
// also take them); std::nullopt when it is no address.
std::optional<std::string> ParseIpv4(std::string_view host) {
  const auto parts = TextUtil::Split(host, '.');
  if (parts.size() > 4) return std::nullopt;
  std::uint64_t address = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (parts[i].empty()) return std::nullopt;
    const auto value = ParseNumber(parts[i]);
    if (!value) return std::nullopt;
    if (i + 1 < parts.size()) {
      if (*value > 255) return std::nullopt;
      address = (address << 8) | *value;
    } else {
      const std::size_t remaining = 5 - parts.size();  // bytes the last part fills
      if (remaining < 4 && *value >= (1ull << (8 * remaining))) return std::nullopt;
      address = (address << (8 * remaining)) | *value;
    }
  }
  return std::to_string((address >> 24) & 0xFF) + "." + std::to_string((address >> 16) & 0xFF) + "." +
         std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

std::optional<std::string> ParseIpv6(std::string_view host) {
  if (host.size() < 2 || host.front() != '[' || host.back() != ']') return std::nullopt;
  const std::string inner(host.substr(1, host.size() - 2));
  unsigned char bytes[16];
  if (inner.find('%') != std::string::npos || inet_pton(AF_INET6, inner.c_str(), bytes) != 1) return std::nullopt;
  char text[INET6_ADDRSTRLEN];
  if (inet_ntop(AF_INET6, bytes, text, sizeof text) == nullptr) return std::nullopt;
  return "[" + std::string(text) + "]";
}

// The ASCII form of a name with non-ASCII characters (UTS #46, as browsers).
std::optional<std::string> ToAscii(std::string_view host) {
  static const UIDNA* idna = [] {
    UErrorCode error = U_ZERO_ERROR;
    return uidna_openUTS46(UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ, &error);
  }();
  if (idna == nullptr || host.size() > 1024) return std::nullopt;
  char out[1024];
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  UErrorCode error = U_ZERO_ERROR;
  const int32_t length = uidna_nameToASCII_UTF8(idna, host.data(), static_cast<int32_t>(host.size()), out,
                                                sizeof out, &info, &error);
  // Hyphen placement is not checked, as browsers do not check it.
  const uint32_t ignored = UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;
  if (U_FAILURE(error) || (info.errors & ~ignored) != 0) return std::nullopt;
  return std::string(out, static_cast<std::size_t>(length));
}

bool IsDnsName(std::string_view host) {
  if (host.empty() || host.size() > kMaxHostLength) return false;
  for (std::size_t start = 0;;) {
    const std::size_t dot = host.find('.', start);
    const std::string_view label = host.substr(start, dot == std::string_view::npos ? dot : dot - start);
    if (label.empty() || label.size() > kMaxLabelLength) return false;
    for (const char c : label) {
      const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
      if (!ok) return false;
    }
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

}  // namespace

std::optional<std::string> Uri::NormalizeHost(std::string_view host) {
  if (host.empty()) return std::nullopt;
  if (host.front() == '[') return ParseIpv6(host);
  std::string name;
  bool ascii = true;
  for (const char c : host) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) {
    name.assign(host);
    for (char& c : name) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
  } else {
    auto converted = ToAscii(host);
    if (!converted) return std::nullopt;
    name = std::move(*converted);
  }
  // The last label decides whether the host is an IPv4 address.
  const std::size_t lastDot = name.rfind('.');
  if (IsNumber(std::string_view(name).substr(lastDot == std::string::npos ? 0 : lastDot + 1))) return ParseIpv4(name);
  if (!IsDnsName(name)) return std::nullopt;
  return name;
}

}  // namespace Quon::Plenthor::Platform::Uri
