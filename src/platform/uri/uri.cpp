#include "quon/platform/uri/uri.hpp"

#include <charconv>
#include <vector>

#include "hex_digit.hpp"

namespace Quon::Plenthor::Platform::Uri {
namespace {

using Detail::EscapeAt;

constexpr char kHex[] = "0123456789ABCDEF";

bool IsUnreserved(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

bool MustEscape(unsigned char c) {
  switch (c) {
    case ' ': case '"': case '<': case '>': case '^': case '`': case '{': case '|': case '}':
      return true;
    default:
      return c < 0x20 || c >= 0x7F;
  }
}

void AppendEscaped(std::string& out, unsigned char c) {
  out.push_back('%');
  out.push_back(kHex[c >> 4]);
  out.push_back(kHex[c & 0x0F]);
}

// Escapes what may not stand in a URI; keeps well-formed escapes (decoding
// those of unreserved characters when `decodeUnreserved`); "%" alone is %25.
std::string Escape(std::string_view text, bool decodeUnreserved) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '%') {
      const int byte = EscapeAt(text, i);
      if (byte < 0) {
        out.append("%25");
      } else if (decodeUnreserved && IsUnreserved(byte)) {
        out.push_back(static_cast<char>(byte));
        i += 2;
      } else {
        out.append(text.substr(i, 3));
        i += 2;
      }
    } else if (MustEscape(c)) {
      AppendEscaped(out, c);
    } else {
      out.push_back(static_cast<char>(c));
    }
  }
  return out;
}

// `mark` followed by `rest`.
std::string Prefixed(char mark, std::string_view rest) {
  std::string text;
  text.reserve(rest.size() + 1);
  text.push_back(mark);
  return text.append(rest);
}

// RFC 3986 §5.2.4.
std::string RemoveDotSegments(std::string_view input) {
  std::vector<std::string_view> segments;
  bool trailingSlash = false;
  const bool absolute = !input.empty() && input.front() == '/';
  std::size_t start = absolute ? 1 : 0;
  while (start <= input.size()) {
    auto end = input.find('/', start);
    if (end == std::string_view::npos) end = input.size();
    const std::string_view segment = input.substr(start, end - start);
    const bool last = end == input.size();
    if (segment == ".") {
      trailingSlash = last;
    } else if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
      trailingSlash = last;
    } else {
      segments.push_back(segment);
      trailingSlash = false;
    }
    start = end + 1;
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) out.push_back('/');
    out.append(segments[i]);
  }
  if (trailingSlash && !segments.empty()) out.push_back('/');
  return out;
}

// Tab, CR and LF removed anywhere; spaces and controls cut at both ends.
std::string Clean(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c != '\t' && c != '\r' && c != '\n') out.push_back(c);
  }
  return out;
}

bool IsSpecial(std::string_view scheme) { return scheme == "http" || scheme == "https"; }

// The length of a valid scheme at the start of `text` followed by ":", or 0.
std::size_t SchemeLength(std::string_view text) {
  if (text.empty() || !((text[0] | 0x20) >= 'a' && (text[0] | 0x20) <= 'z')) return 0;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ':') return i;
    const bool ok = ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
                    c == '.';
    if (!ok) return 0;
  }
  return 0;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

[[noreturn]] void Fail(std::string_view why, std::string_view text) {
  std::string message = "invalid URI (";
  message.append(why);
  message.append("): ");
  message.append(text.substr(0, 200));
  throw UriFormatException(message);
}

// Decodes, in the text form, runs of escapes that make one well-formed
// non-ASCII UTF-8 character, and escapes of unreserved characters.
std::string DecodeForText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const int byte = text[i] == '%' ? EscapeAt(text, i) : -1;
    if (byte < 0) {
      out.push_back(text[i++]);
      continue;
    }
    if (IsUnreserved(byte)) {
      out.push_back(static_cast<char>(byte));
      i += 3;
      continue;
    }
    std::size_t need = 0;
    std::uint32_t min = 0;
    std::uint32_t cp = 0;
    if (byte >= 0xC2 && byte <= 0xDF) {
      need = 1, min = 0x80, cp = static_cast<std::uint32_t>(byte & 0x1F);
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      need = 2, min = 0x800, cp = static_cast<std::uint32_t>(byte & 0x0F);
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      need = 3, min = 0x10000, cp = static_cast<std::uint32_t>(byte & 0x07);
    }
    bool ok = need > 0;
    std::string bytes(1, static_cast<char>(byte));
    for (std::size_t k = 1; ok && k <= need; ++k) {
      const int next = i + 3 * k < text.size() ? EscapeAt(text, i + 3 * k) : -1;
      ok = next >= 0 && (next & 0xC0) == 0x80;
      if (ok) {
        cp = (cp << 6) | static_cast<std::uint32_t>(next & 0x3F);
        bytes.push_back(static_cast<char>(next));
      }
    }
    ok = ok && cp >= min && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    if (ok) {
      out.append(bytes);
      i += 3 * (need + 1);
    } else {
      out.append(text.substr(i, 3));
      i += 3;
    }
  }
  return out;
}

// The pieces of a reference before normalisation.
struct Pieces {
  std::string scheme;
  bool hasAuthority = false;
  std::string authority;
  std::string path;
  bool hasQuery = false;
  std::string query;
  bool hasFragment = false;
  std::string fragment;
};

// Splits what follows the scheme (or a whole relative reference).
void SplitRest(std::string_view rest, bool special, Pieces& pieces) {
  auto isSlash = [special](char c) { return c == '/' || (special && c == '\\'); };
  if (special && pieces.hasAuthority) {
    while (!rest.empty() && isSlash(rest.front())) rest.remove_prefix(1);
  } else if (rest.size() >= 2 && isSlash(rest[0]) && isSlash(rest[1])) {
    pieces.hasAuthority = true;
    rest.remove_prefix(2);
  }
  if (pieces.hasAuthority) {
    std::size_t end = 0;
    while (end < rest.size() && !isSlash(rest[end]) && rest[end] != '?' && rest[end] != '#') ++end;
    pieces.authority.assign(rest.substr(0, end));
    rest.remove_prefix(end);
  }
  const auto hash = rest.find('#');
  if (hash != std::string_view::npos) {
    pieces.hasFragment = true;
    pieces.fragment.assign(rest.substr(hash + 1));
    rest = rest.substr(0, hash);
  }
  const auto question = rest.find('?');
  if (question != std::string_view::npos) {
    pieces.hasQuery = true;
    pieces.query.assign(rest.substr(question + 1));
    rest = rest.substr(0, question);
  }
  pieces.path.assign(rest);
  if (special) {
    for (char& c : pieces.path) {
      if (c == '\\') c = '/';
    }
  }
}

}  // namespace

int Uri::DefaultPort(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return -1;
}

std::optional<Uri> Uri::Build(std::string_view text, std::string_view& why) {
  const std::string cleaned = Clean(text);
  const std::size_t schemeLength = SchemeLength(cleaned);
  if (schemeLength == 0) {
    why = "no scheme";
    return std::nullopt;
  }
  Pieces pieces;
  pieces.scheme = Lower(std::string_view(cleaned).substr(0, schemeLength));
  const bool special = IsSpecial(pieces.scheme);
  pieces.hasAuthority = special;
  SplitRest(std::string_view(cleaned).substr(schemeLength + 1), special, pieces);

  Uri uri;
  uri.scheme_ = pieces.scheme;
  uri.hasAuthority_ = pieces.hasAuthority;
  if (pieces.hasAuthority) {
    std::string_view authority = pieces.authority;
    const auto at = authority.rfind('@');
    if (at != std::string_view::npos) {
      uri.userInfo_ = Escape(authority.substr(0, at), false);
      authority.remove_prefix(at + 1);
    }
    std::string_view host = authority;
    std::string_view port;
    const auto close = authority.find(']');
    const auto colon = authority.find(':', close == std::string_view::npos ? 0 : close);
    if (colon != std::string_view::npos) {
      host = authority.substr(0, colon);
      port = authority.substr(colon + 1);
    }
    if (host.empty()) {
      if (special) {
        why = "empty host";
        return std::nullopt;
      }
    } else {
      auto normalized = NormalizeHost(host);
      if (!normalized) {
        why = "bad host";
        return std::nullopt;
      }
      uri.host_ = std::move(*normalized);
    }
    uri.port_ = DefaultPort(uri.scheme_);
    if (!port.empty()) {
      int value = 0;
      const auto parsed = std::from_chars(port.data(), port.data() + port.size(), value);
      if (parsed.ec != std::errc() || parsed.ptr != port.data() + port.size() || value < 0 || value > 65535 ||
          port.size() > 5 || port.front() == '+') {
        why = "bad port";
        return std::nullopt;
      }
      uri.port_ = value;
    }
  }
  const bool hierarchical = pieces.hasAuthority || (!pieces.path.empty() && pieces.path.front() == '/');
  if (hierarchical) {
    const std::string path = RemoveDotSegments(Escape(pieces.path, true));
    uri.path_ = path.empty() || path.front() != '/' ? Prefixed('/', path) : path;
  } else {
    uri.path_ = Escape(pieces.path, false);
  }
  if (pieces.hasQuery) uri.query_ = Prefixed('?', Escape(pieces.query, false));
  if (pieces.hasFragment) uri.fragment_ = Prefixed('#', Escape(pieces.fragment, false));
  return uri;
}

Uri Uri::Parse(std::string_view text) {
  std::string_view why;
  std::optional<Uri> uri = Build(text, why);
  if (!uri) Fail(why, text);
  return std::move(*uri);
}

std::optional<Uri> Uri::TryParse(std::string_view text) {
  std::string_view why;
  return Build(text, why);
}

Uri Uri::Resolve(const Uri& base, std::string_view reference) {
  std::string ref = Clean(reference);
  const bool special = IsSpecial(base.scheme_);
  const std::size_t schemeLength = SchemeLength(ref);
  if (schemeLength > 0) {
    const std::string scheme = Lower(std::string_view(ref).substr(0, schemeLength));
    const std::string_view rest = std::string_view(ref).substr(schemeLength + 1);
    const bool relativeSameScheme =
        special && scheme == base.scheme_ && (rest.empty() || (rest.front() != '/' && rest.front() != '\\'));
    if (!relativeSameScheme) return Parse(ref);
    ref.erase(0, schemeLength + 1);
  }
  Pieces pieces;
  SplitRest(ref, special, pieces);
  std::string target = base.scheme_ + ":";
  if (pieces.hasAuthority) {
    target += "//" + pieces.authority + pieces.path;
    if (pieces.hasQuery) target += "?" + pieces.query;
  } else {
    if (base.hasAuthority_) {
      target += "//";
      if (!base.userInfo_.empty()) target += base.userInfo_ + "@";
      target += base.Authority();
    }
    if (pieces.path.empty()) {
      target += base.path_;
      target += pieces.hasQuery ? "?" + pieces.query : base.query_;
    } else {
      if (pieces.path.front() == '/') {
        target += pieces.path;
      } else {
        const bool baseHierarchical = base.hasAuthority_ || (!base.path_.empty() && base.path_.front() == '/');
        if (!baseHierarchical) Fail("relative path against an opaque base", reference);
        const auto slash = base.path_.rfind('/');
        target += base.path_.substr(0, slash + 1) + pieces.path;
      }
      if (pieces.hasQuery) target += "?" + pieces.query;
    }
  }
  if (pieces.hasFragment) target += "#" + pieces.fragment;
  return Parse(target);
}

std::string Uri::Authority() const {
  if (port_ < 0 || IsDefaultPort()) return host_;
  return host_ + ":" + std::to_string(port_);
}

std::string Uri::Origin() const { return hasAuthority_ ? scheme_ + "://" + Authority() : scheme_ + ":"; }

std::string Uri::AbsoluteUri() const {
  std::string text = scheme_ + ":";
  if (hasAuthority_) {
    text += "//";
    if (!userInfo_.empty()) text += userInfo_ + "@";
    text += Authority();
  }
  return text + path_ + query_ + fragment_;
}

std::string Uri::UnescapeDataString(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const int byte = EscapeAt(text, i);
    if (byte < 0) {
      out.push_back(text[i]);
    } else {
      out.push_back(static_cast<char>(byte));
      i += 2;
    }
  }
  return out;
}

std::string Uri::Text() const { return Origin() + DecodeForText(path_) + DecodeForText(query_); }

}  // namespace Quon::Plenthor::Platform::Uri
