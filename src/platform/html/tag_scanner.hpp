#pragma once

#include "quon/platform/core/ascii.hpp"

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace Quon::Plenthor::Platform::Html::Detail {

inline bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }
inline bool IsAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
inline char AsciiLower(char c) { return Ascii::ToLower(c); }

inline void AppendLower(std::string& out, std::string_view text) {
  for (char c : text) out.push_back(AsciiLower(c));
}
inline std::string Lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  AppendLower(out, text);
  return out;
}

// The end of a tag name starting at `p`: white space, `/`, `>` (and `?` in a
// declaration) end it.
inline const char* ScanName(const char* p, const char* end, bool declaration) {
  while (p < end && !IsSpace(*p) && *p != '/' && *p != '>' && !(declaration && *p == '?')) ++p;
  return p;
}

// One attribute of a start tag as written.
struct TagAttribute {
  const char* lead = nullptr;  // leading white space (and stray `/`) start here
  const char* name = nullptr;
  std::size_t nameLength = 0;
  const char* value = nullptr;  // nullptr: no `=`
  std::size_t valueLength = 0;
  char quote = 0;  // '"', '\'' or 0
  const char* end = nullptr;  // just after the attribute (its closing quote included)
};

struct TagEnd {
  const char* attributesEnd;  // where the text after the last attribute starts
  const char* end;            // just after `>`, or the end of input
  bool selfClosed;            // ended with `/>`
};

// Scans the attributes of a tag from `p` (just after its name) and calls
// `onAttribute(const TagAttribute&)` for each. Values are `"…"`, `'…'` or
// unquoted up to white space or `>`; an open quote runs to `end`. In a
// declaration `?>` also ends the tag.
template <class OnAttribute>
TagEnd ScanAttributes(const char* p, const char* end, bool declaration, OnAttribute&& onAttribute) {
  const char* lead = p;
  for (;;) {
    while (p < end && (IsSpace(*p) || *p == '/')) {
      if (*p == '/' && p + 1 < end && p[1] == '>') return {lead, p + 2, true};
      ++p;
    }
    if (p >= end) return {lead, end, false};
    if (*p == '>') return {lead, p + 1, false};
    if (declaration && *p == '?' && p + 1 < end && p[1] == '>') return {lead, p + 2, false};
    TagAttribute a;
    a.lead = lead;
    a.name = p++;
    while (p < end && !IsSpace(*p) && *p != '/' && *p != '>' && *p != '=') ++p;
    a.nameLength = static_cast<std::size_t>(p - a.name);
    const char* q = p;
    while (q < end && IsSpace(*q)) ++q;
    if (q < end && *q == '=') {
      ++q;
      while (q < end && IsSpace(*q)) ++q;
      if (q < end && (*q == '"' || *q == '\'')) {
        a.quote = *q;
        a.value = q + 1;
        const auto* close = static_cast<const char*>(std::memchr(a.value, a.quote, static_cast<std::size_t>(end - a.value)));
        p = close != nullptr ? close + 1 : end;
        a.valueLength = static_cast<std::size_t>((close != nullptr ? close : end) - a.value);
      } else {
        a.value = q;
        while (q < end && !IsSpace(*q) && *q != '>') ++q;
        a.valueLength = static_cast<std::size_t>(q - a.value);
        p = q;
      }
    }
    a.end = p;
    onAttribute(static_cast<const TagAttribute&>(a));
    lead = p;
  }
}

}  // namespace Quon::Plenthor::Platform::Html::Detail
