#include "quon/constant/settings.hpp"

#include <algorithm>
#include <charconv>
#include <mutex>
#include <stdexcept>
#include <string_view>

namespace Quon::Plenthor::Constant {
namespace {

bool IsAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsAlnumText(std::string_view text) {
  return std::all_of(text.begin(), text.end(), IsAlnum);
}

// A DNS name: dot-separated labels of letters, digits and inner hyphens,
// 1-63 characters each, at most 253 in all.
bool IsDnsName(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = host.find('.', start);
    const std::string_view label = host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (label.empty() || label.size() > 63) return false;
    if (label.front() == '-' || label.back() == '-') return false;
    for (char c : label) {
      if (!IsAlnum(c) && c != '-') return false;
    }
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

// Splits "http(s)://host[:port]<rest>"; false when the scheme, host or port is bad.
bool SplitAddress(std::string_view address, std::string_view& rest) {
  std::string_view tail;
  if (address.starts_with("http://")) {
    tail = address.substr(7);
  } else if (address.starts_with("https://")) {
    tail = address.substr(8);
  } else {
    return false;
  }
  const std::size_t end = tail.find_first_of("/?#");
  std::string_view authority = tail.substr(0, end);
  rest = end == std::string_view::npos ? std::string_view{} : tail.substr(end);
  const std::size_t colon = authority.find(':');
  if (colon != std::string_view::npos) {
    const std::string_view port = authority.substr(colon + 1);
    int value = 0;
    const auto [ptr, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    if (port.empty() || ec != std::errc{} || ptr != port.data() + port.size() || value < 1 || value > 65535) {
      return false;
    }
    authority = authority.substr(0, colon);
  }
  return IsDnsName(authority);
}

bool IsBaseAddress(std::string_view address) {
  std::string_view rest;
  return SplitAddress(address, rest) && rest.empty();
}

// An absolute http(s) address whose path and query hold no white space,
// quotes, angle brackets or backslashes, so it can sit in markup unescaped.
bool IsFeedAddress(std::string_view address) {
  std::string_view rest;
  if (!SplitAddress(address, rest)) return false;
  return std::none_of(rest.begin(), rest.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u <= 0x20 || u >= 0x7F || c == '"' || c == '\'' || c == '<' || c == '>' || c == '\\' || c == '`';
  });
}

void Require(bool valid, std::string_view name, std::string_view rule) {
  if (!valid) throw std::invalid_argument(std::string(name) + " must be " + std::string(rule));
}

void Validate(const OutsideSettings& s) {
  auto empty_or = [](const std::string& v, bool ok) { return v.empty() || ok; };
  Require(empty_or(s.CnzzCompanionAddress, IsBaseAddress(s.CnzzCompanionAddress)), "CnzzCompanionAddress",
          "empty or an address of the form scheme://host[:port] (http or https)");
  Require(empty_or(s.CnzzCounterAddress, IsBaseAddress(s.CnzzCounterAddress)), "CnzzCounterAddress",
          "empty or an address of the form scheme://host[:port] (http or https)");
  Require(empty_or(s.CnzzKey, s.CnzzKey.size() == 8 && IsAlnumText(s.CnzzKey)), "CnzzKey",
          "empty or exactly 8 letters or digits");
  Require(IsAlnumText(s.CnzzAccountId), "CnzzAccountId", "letters and digits only");
  Require(IsAlnumText(s.BaiduSiteKey), "BaiduSiteKey", "letters and digits only");
  Require(empty_or(s.NewsAddress, IsFeedAddress(s.NewsAddress)), "NewsAddress", "empty or an absolute http(s) address");
  Require(empty_or(s.BugsAddress, IsFeedAddress(s.BugsAddress)), "BugsAddress", "empty or an absolute http(s) address");
  Require(empty_or(s.HelpAddress, IsFeedAddress(s.HelpAddress)), "HelpAddress", "empty or an absolute http(s) address");
  Require(empty_or(s.NoticeAddress, IsFeedAddress(s.NoticeAddress)), "NoticeAddress",
          "empty or an absolute http(s) address");
}

std::mutex& Guard() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<const OutsideSettings>& Slot() {
  static std::shared_ptr<const OutsideSettings> current = std::make_shared<const OutsideSettings>();
  return current;
}

}  // namespace

void Settings::Install(OutsideSettings settings) {
  Validate(settings);
  auto next = std::make_shared<const OutsideSettings>(std::move(settings));
  std::lock_guard lock(Guard());
  Slot() = std::move(next);
}

std::shared_ptr<const OutsideSettings> Settings::Current() {
  std::lock_guard lock(Guard());
  return Slot();
}

}  // namespace Quon::Plenthor::Constant
