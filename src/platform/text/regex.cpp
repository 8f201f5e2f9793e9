#define PCRE2_CODE_UNIT_WIDTH 8
#include "quon/platform/text/regex.hpp"

#include <pcre2.h>

#include <algorithm>
#include <charconv>
#include <list>
#include <map>
#include <mutex>
#include <unordered_map>

#include "quon/platform/text/text_util.hpp"

namespace Quon::Plenthor::Platform::Text {

namespace {

constexpr std::uint32_t kMatchLimit = 10'000'000;  // backtracking steps per attempt
constexpr std::uint32_t kHeapLimitKiB = 64 * 1024;  // 64 MiB of matcher heap
constexpr std::size_t kJitStackStart = 32 * 1024;
constexpr std::size_t kJitStackMax = 8 * 1024 * 1024;  // long lazy loops over whole pages need this
constexpr std::size_t kCacheCapacity = 512;
constexpr std::uint32_t kThreadOvectorPairs = 64;  // groups per match without an allocation

std::string ErrorText(int code) {
  PCRE2_UCHAR buffer[256];
  if (pcre2_get_error_message(code, buffer, sizeof buffer) < 0) return "error " + std::to_string(code);
  return reinterpret_cast<const char*>(buffer);
}

// Per-thread match state: limits, a JIT stack and match data of this
// thread's own (PCRE2 allows neither to be shared by running matches).
class ThreadContext {
 public:
  ThreadContext() {
    context_ = pcre2_match_context_create(nullptr);
    stack_ = pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr);
    data_ = pcre2_match_data_create(kThreadOvectorPairs, nullptr);
    if (context_ == nullptr || stack_ == nullptr || data_ == nullptr) {
      Free();
      throw RegexLimitException("regex: cannot allocate a match context");
    }
    pcre2_jit_stack_assign(context_, nullptr, stack_);
    pcre2_set_match_limit(context_, kMatchLimit);
    pcre2_set_heap_limit(context_, kHeapLimitKiB);
  }
  ~ThreadContext() { Free(); }
  ThreadContext(const ThreadContext&) = delete;
  ThreadContext& operator=(const ThreadContext&) = delete;

  pcre2_match_context* context() { return context_; }
  pcre2_match_data* data() { return data_; }

  static ThreadContext& Current() {
    thread_local ThreadContext context;
    return context;
  }

 private:
  void Free() {
    if (context_ != nullptr) pcre2_match_context_free(context_);
    if (stack_ != nullptr) pcre2_jit_stack_free(stack_);
    if (data_ != nullptr) pcre2_match_data_free(data_);
    context_ = nullptr;
    stack_ = nullptr;
    data_ = nullptr;
  }
  pcre2_match_context* context_ = nullptr;
  pcre2_jit_stack* stack_ = nullptr;
  pcre2_match_data* data_ = nullptr;
};

struct MatchDataFree {
  void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

// A capturing group of the pattern, in order of its opening parenthesis.
struct Capture {
  bool named = false;
  std::string name;
};

// A numbered back-reference: "\" and the digits at `at`, `length` bytes.
struct BackReference {
  std::size_t at = 0;
  std::size_t length = 0;
  std::size_t number = 0;
};

// The name of the group whose "(?<", "(?'" or "(?P<" ends just before `start`.
std::string GroupName(std::string_view p, std::size_t start, char close) {
  const auto end = p.find(close, start);
  return std::string(p.substr(start, end == std::string_view::npos ? 0 : end - start));
}

// The pattern as PCRE2 must see it to mean what .NET means by it. Refuses
// character-class subtraction ("[a-z-[aeiou]]", which PCRE2 would read as a
// different class). Rewrites numbered back-references when .NET's numbering
// (unnamed groups first, then named ones) differs from PCRE2's (all groups
// left to right): "\1" becomes "\g{n}" for the n-th group PCRE2 counts,
// or "\k<name>" for a named group.
std::string PreparePattern(std::string_view p, bool explicitCapture, bool extended) {
  std::vector<Capture> captures;
  std::vector<BackReference> references;
  bool inClass = false;
  std::size_t classBody = 0;
  const std::size_t n = p.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char c = p[i];
    if (c == '\\') {
      if (!inClass && i + 1 < n && p[i + 1] >= '1' && p[i + 1] <= '9') {
        std::size_t end = i + 1;
        while (end < n && p[end] >= '0' && p[end] <= '9') ++end;
        std::size_t number = 0;
        if (std::from_chars(p.data() + i + 1, p.data() + end, number).ec == std::errc()) {
          references.push_back({i, end - i, number});
        }
        i = end - 1;
        continue;
      }
      ++i;
      continue;
    }
    if (inClass) {
      if (c == ']' && i > classBody) {
        inClass = false;
      } else if (c == '[' && i + 1 < n && p[i + 1] == ':') {
        const auto end = p.find(":]", i + 2);
        if (end != std::string_view::npos) i = end + 1;
      } else if (c == '-' && i > classBody && i + 1 < n && p[i + 1] == '[') {
        throw RegexException("regex: character-class subtraction is not supported at offset " +
                             std::to_string(i));
      }
      continue;
    }
    if (c == '[') {
      inClass = true;
      classBody = i + 1;
      if (classBody < n && p[classBody] == '^') ++classBody;
    } else if (c == '#' && extended) {
      const auto end = p.find('\n', i);
      i = end == std::string_view::npos ? n : end;
    } else if (c == '(') {
      const std::string_view rest = p.substr(i + 1);
      if (rest.starts_with("?#")) {
        const auto end = p.find(')', i);
        i = end == std::string_view::npos ? n : end;
      } else if (rest.starts_with("?P<")) {
        captures.push_back({true, GroupName(p, i + 4, '>')});
      } else if (rest.starts_with("?'")) {
        captures.push_back({true, GroupName(p, i + 3, '\'')});
      } else if (rest.starts_with("?<") && rest.size() > 2 && rest[2] != '=' && rest[2] != '!') {
        captures.push_back({true, GroupName(p, i + 3, '>')});
      } else if (!rest.starts_with("?") && !rest.starts_with("*") && !explicitCapture) {
        captures.push_back({false, ""});
      }
    }
  }

  bool seenNamed = false;
  bool renumber = false;
  for (const auto& capture : captures) {
    seenNamed = seenNamed || capture.named;
    renumber = renumber || (seenNamed && !capture.named);
  }
  if (!renumber || references.empty()) return std::string(p);

  std::vector<std::size_t> unnamed;  // .NET number - 1 -> PCRE2 number
  std::vector<std::string> names;    // .NET number - unnamed - 1 -> name
  for (std::size_t k = 0; k < captures.size(); ++k) {
    if (!captures[k].named) {
      unnamed.push_back(k + 1);
    } else if (std::find(names.begin(), names.end(), captures[k].name) == names.end()) {
      names.push_back(captures[k].name);
    }
  }
  std::string out;
  std::size_t copied = 0;
  for (const auto& reference : references) {
    out.append(p.substr(copied, reference.at - copied));
    copied = reference.at + reference.length;
    if (reference.number >= 1 && reference.number <= unnamed.size()) {
      out.append("\\g{").append(std::to_string(unnamed[reference.number - 1])).append("}");
    } else if (reference.number > unnamed.size() && reference.number - unnamed.size() <= names.size()) {
      out.append("\\k<").append(names[reference.number - unnamed.size() - 1]).append(">");
    } else {
      out.append(p.substr(reference.at, reference.length));
    }
  }
  out.append(p.substr(copied));
  return out;
}

bool IsWordByte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u >= 0x80;
}

}  // namespace

struct Regex::Compiled {
  std::string pattern;
  RegexOptions options = RegexOptions::None;
  pcre2_code* code = nullptr;
  std::uint32_t captureCount = 0;
  // .NET group number -> the PCRE2 group numbers behind it (several for a
  // repeated name), and the group names in .NET order.
  std::vector<std::vector<std::uint32_t>> groups;
  std::vector<std::string> names;
  std::unordered_map<std::string, int> numberOfName;

  Compiled() = default;
  Compiled(const Compiled&) = delete;
  Compiled& operator=(const Compiled&) = delete;
  ~Compiled() {
    if (code != nullptr) pcre2_code_free(code);
  }
};

namespace {

std::shared_ptr<const Regex::Compiled> Compile(std::string_view pattern, RegexOptions options) {
  if (HasOption(options, RegexOptions::RightToLeft)) throw RegexException("regex: RightToLeft is not supported");
  if (HasOption(options, RegexOptions::ECMAScript)) throw RegexException("regex: ECMAScript is not supported");
  const bool explicitCapture = HasOption(options, RegexOptions::ExplicitCapture);
  const bool extended = HasOption(options, RegexOptions::IgnorePatternWhitespace);
  const std::string prepared = PreparePattern(pattern, explicitCapture, extended);

  std::uint32_t flags = PCRE2_UTF | PCRE2_UCP | PCRE2_ALT_BSUX | PCRE2_MATCH_INVALID_UTF | PCRE2_DUPNAMES;
  if (HasOption(options, RegexOptions::IgnoreCase)) flags |= PCRE2_CASELESS;
  if (HasOption(options, RegexOptions::Multiline)) flags |= PCRE2_MULTILINE;
  if (HasOption(options, RegexOptions::Singleline)) flags |= PCRE2_DOTALL;
  if (explicitCapture) flags |= PCRE2_NO_AUTO_CAPTURE;
  if (extended) flags |= PCRE2_EXTENDED;

  pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
  if (context == nullptr) throw RegexException("regex: cannot allocate a compile context");
  pcre2_set_newline(context, PCRE2_NEWLINE_LF);
  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(prepared.data()), prepared.size(), flags,
                                   &errorCode, &errorOffset, context);
  pcre2_compile_context_free(context);
  if (code == nullptr) {
    throw RegexException("regex: " + ErrorText(errorCode) + " at offset " + std::to_string(errorOffset));
  }
  auto compiled = std::make_shared<Regex::Compiled>();
  compiled->code = code;
  compiled->pattern = std::string(pattern);
  compiled->options = options;
  // Without JIT support the interpreter runs the pattern, under the same limits.
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);

  std::uint32_t captureCount = 0;
  std::uint32_t nameCount = 0;
  std::uint32_t entrySize = 0;
  PCRE2_SPTR table = nullptr;
  pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &captureCount);
  pcre2_pattern_info(code, PCRE2_INFO_NAMECOUNT, &nameCount);
  pcre2_pattern_info(code, PCRE2_INFO_NAMEENTRYSIZE, &entrySize);
  pcre2_pattern_info(code, PCRE2_INFO_NAMETABLE, &table);
  compiled->captureCount = captureCount;

  // Named groups: name -> PCRE2 numbers; ordered by first appearance.
  std::map<std::string, std::vector<std::uint32_t>> byName;
  std::vector<bool> isNamed(captureCount + 1, false);
  for (std::uint32_t i = 0; i < nameCount; ++i) {
    const PCRE2_SPTR entry = table + static_cast<std::size_t>(i) * entrySize;
    const std::uint32_t number = (static_cast<std::uint32_t>(entry[0]) << 8) | entry[1];
    byName[reinterpret_cast<const char*>(entry + 2)].push_back(number);
    isNamed[number] = true;
  }
  compiled->groups.push_back({0});
  compiled->names.push_back("0");
  for (std::uint32_t number = 1; number <= captureCount; ++number) {
    if (isNamed[number]) continue;
    compiled->names.push_back(std::to_string(compiled->groups.size()));
    compiled->groups.push_back({number});
  }
  std::vector<std::pair<std::uint32_t, std::string>> order;
  for (auto& [name, numbers] : byName) {
    std::sort(numbers.begin(), numbers.end());
    order.emplace_back(numbers.front(), name);
  }
  std::sort(order.begin(), order.end());
  for (const auto& [first, name] : order) {
    compiled->numberOfName[name] = static_cast<int>(compiled->groups.size());
    compiled->names.push_back(name);
    compiled->groups.push_back(byName[name]);
  }
  return compiled;
}

// A parsed replacement text: literal runs and references.
struct Piece {
  enum Kind { kLiteral, kGroup, kBefore, kAfter, kLastGroup, kInput } kind;
  std::string text;  // kLiteral
  std::size_t group = 0;
};

std::vector<Piece> ParseReplacement(std::string_view r, const Regex::Compiled& compiled) {
  std::vector<Piece> pieces;
  auto literal = [&pieces](std::string_view text) {
    if (text.empty()) return;
    if (pieces.empty() || pieces.back().kind != Piece::kLiteral) pieces.push_back({Piece::kLiteral, "", 0});
    pieces.back().text.append(text);
  };
  const std::size_t groupCount = compiled.groups.size();
  std::size_t i = 0;
  while (i < r.size()) {
    const std::size_t dollar = r.find('$', i);
    if (dollar == std::string_view::npos) {
      literal(r.substr(i));
      break;
    }
    literal(r.substr(i, dollar - i));
    std::size_t pos = dollar + 1;
    if (pos >= r.size()) {
      literal("$");
      break;
    }
    const bool angled = r[pos] == '{';
    if (angled) ++pos;
    bool done = false;
    if (pos < r.size() && r[pos] >= '0' && r[pos] <= '9') {
      std::size_t end = pos;
      while (end < r.size() && r[end] >= '0' && r[end] <= '9') ++end;
      std::size_t number = 0;
      const auto parsed = std::from_chars(r.data() + pos, r.data() + end, number);
      const bool valid = parsed.ec == std::errc() && number < groupCount;
      if (valid && (!angled || (end < r.size() && r[end] == '}'))) {
        pieces.push_back({Piece::kGroup, "", number});
        i = angled ? end + 1 : end;
        done = true;
      }
    } else if (angled) {
      std::size_t end = pos;
      while (end < r.size() && IsWordByte(r[end])) ++end;
      if (end > pos && end < r.size() && r[end] == '}') {
        const auto found = compiled.numberOfName.find(std::string(r.substr(pos, end - pos)));
        if (found != compiled.numberOfName.end()) {
          pieces.push_back({Piece::kGroup, "", static_cast<std::size_t>(found->second)});
          i = end + 1;
          done = true;
        }
      }
    } else {
      done = true;
      i = pos + 1;
      switch (r[pos]) {
        case '$': literal("$"); break;
        case '&': pieces.push_back({Piece::kGroup, "", 0}); break;
        case '`': pieces.push_back({Piece::kBefore, "", 0}); break;
        case '\'': pieces.push_back({Piece::kAfter, "", 0}); break;
        case '+': pieces.push_back({Piece::kLastGroup, "", 0}); break;
        case '_': pieces.push_back({Piece::kInput, "", 0}); break;
        default: done = false;
      }
    }
    if (!done) {
      literal("$");
      i = dollar + 1;
    }
  }
  return pieces;
}

std::string Key(std::string_view pattern, RegexOptions options) {
  std::string key = std::to_string(static_cast<std::uint32_t>(options));
  key.push_back(':');
  key.append(pattern);
  return key;
}

// The bounded least-recently-used cache behind Regex::Cached.
class PatternCache {
 public:
  std::shared_ptr<const Regex::Compiled> Find(const std::string& key) {
    std::lock_guard lock(mutex_);
    const auto found = index_.find(key);
    if (found == index_.end()) return nullptr;
    order_.splice(order_.begin(), order_, found->second);
    return found->second->second;
  }

  void Add(const std::string& key, std::shared_ptr<const Regex::Compiled> compiled) {
    std::lock_guard lock(mutex_);
    if (index_.count(key) != 0) return;
    order_.emplace_front(key, std::move(compiled));
    index_[key] = order_.begin();
    if (order_.size() > kCacheCapacity) {
      index_.erase(order_.back().first);
      order_.pop_back();
    }
  }

  // Never destroyed, so threads still matching while the process exits
  // find it intact.
  static PatternCache& Instance() {
    static auto* cache = new PatternCache;
    return *cache;
  }

 private:
  using Entry = std::pair<std::string, std::shared_ptr<const Regex::Compiled>>;
  std::mutex mutex_;
  std::list<Entry> order_;
  std::unordered_map<std::string, std::list<Entry>::iterator> index_;
};

const RegexGroup& FailedGroup() {
  static const RegexGroup failed;
  return failed;
}

}  // namespace

Regex::Regex(std::string_view pattern, RegexOptions options) : compiled_(Compile(pattern, options)) {}

Regex Regex::Cached(std::string_view pattern, RegexOptions options) {
  const std::string key = Key(pattern, options);
  auto& cache = PatternCache::Instance();
  if (auto found = cache.Find(key)) return Regex(std::move(found));
  auto compiled = Compile(pattern, options);
  cache.Add(key, compiled);
  return Regex(std::move(compiled));
}

std::string Regex::Escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '\\': case '*': case '+': case '?': case '|': case '{': case '[': case '(': case ')':
      case '^': case '$': case '.': case '#': case ' ':
        out.push_back('\\');
        out.push_back(c);
        break;
      case '\t': out.append("\\t"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\f': out.append("\\f"); break;
      default: out.push_back(c);
    }
  }
  return out;
}

const std::string& Regex::Pattern() const { return compiled_->pattern; }

RegexOptions Regex::Options() const { return compiled_->options; }

bool Regex::Run(std::string_view input, std::size_t startAt, RegexMatch* match) const {
  if (startAt > input.size()) return false;
  ThreadContext& thread = ThreadContext::Current();
  std::unique_ptr<pcre2_match_data, MatchDataFree> own;
  pcre2_match_data* data = thread.data();
  if (compiled_->captureCount >= kThreadOvectorPairs) {
    own.reset(pcre2_match_data_create_from_pattern(compiled_->code, nullptr));
    if (!own) throw RegexLimitException("regex: cannot allocate match data");
    data = own.get();
  }
  const int rc = pcre2_match(compiled_->code, reinterpret_cast<PCRE2_SPTR>(input.data()), input.size(), startAt, 0,
                             data, thread.context());
  if (rc == PCRE2_ERROR_NOMATCH || rc == PCRE2_ERROR_PARTIAL) return false;
  if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT ||
      rc == PCRE2_ERROR_JIT_STACKLIMIT || rc == PCRE2_ERROR_NOMEMORY) {
    throw RegexLimitException("regex: " + ErrorText(rc) + " for pattern " + compiled_->pattern.substr(0, 200));
  }
  if (rc < 0) throw RegexException("regex: " + ErrorText(rc));
  if (match == nullptr) return true;

  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
  const std::uint32_t pairs = pcre2_get_ovector_count(data);
  match->compiled_ = compiled_;
  match->groups_.assign(compiled_->groups.size(), RegexGroup{});
  for (std::size_t n = 0; n < compiled_->groups.size(); ++n) {
    const auto& numbers = compiled_->groups[n];
    for (auto it = numbers.rbegin(); it != numbers.rend(); ++it) {
      if (*it >= pairs || ovector[2 * *it] == PCRE2_UNSET) continue;
      const std::size_t start = ovector[2 * *it];
      const std::size_t end = std::max(start, static_cast<std::size_t>(ovector[2 * *it + 1]));
      match->groups_[n] = {true, start, end - start, std::string(input.substr(start, end - start))};
      break;
    }
  }
  return true;
}

bool Regex::IsMatch(std::string_view input, std::size_t startAt) const { return Run(input, startAt, nullptr); }

RegexMatch Regex::Match(std::string_view input, std::size_t startAt) const {
  RegexMatch match;
  if (!Run(input, startAt, &match)) match.groups_.clear();
  return match;
}

std::vector<RegexMatch> Regex::Matches(std::string_view input, std::size_t startAt) const {
  std::vector<RegexMatch> matches;
  std::size_t pos = startAt;
  while (pos <= input.size()) {
    RegexMatch match = Match(input, pos);
    if (!match.Success()) break;
    const std::size_t end = match.Index() + match.Length();
    if (match.Length() == 0) {
      if (match.Index() >= input.size()) {
        matches.push_back(std::move(match));
        break;
      }
      std::size_t length = 0;
      TextUtil::DecodeAt(input, match.Index(), length);
      pos = match.Index() + length;
    } else {
      pos = end;
    }
    matches.push_back(std::move(match));
  }
  return matches;
}

std::string Regex::Replace(std::string_view input, const std::function<std::string(const RegexMatch&)>& evaluator,
                           int count, std::size_t startAt) const {
  if (count == 0) return std::string(input);
  std::string out;
  out.reserve(input.size());
  std::size_t copied = 0;
  int done = 0;
  for (const auto& match : Matches(input, startAt)) {
    out.append(input.substr(copied, match.Index() - copied));
    out.append(evaluator(match));
    copied = match.Index() + match.Length();
    if (count > 0 && ++done == count) break;
  }
  out.append(input.substr(copied));
  return out;
}

std::string Regex::Replace(std::string_view input, std::string_view replacement, int count,
                           std::size_t startAt) const {
  const std::vector<Piece> pieces = ParseReplacement(replacement, *compiled_);
  return Replace(
      input,
      [&](const RegexMatch& match) {
        std::string text;
        for (const auto& piece : pieces) {
          switch (piece.kind) {
            case Piece::kLiteral: text.append(piece.text); break;
            case Piece::kGroup: text.append(match.Group(piece.group).Value); break;
            case Piece::kBefore: text.append(input.substr(0, match.Index())); break;
            case Piece::kAfter: text.append(input.substr(match.Index() + match.Length())); break;
            case Piece::kLastGroup: text.append(match.Groups().back().Value); break;
            case Piece::kInput: text.append(input); break;
          }
        }
        return text;
      },
      count, startAt);
}

std::vector<std::string> Regex::GetGroupNames() const { return compiled_->names; }

int Regex::GroupNumberFromName(std::string_view name) const {
  const auto found = compiled_->numberOfName.find(std::string(name));
  if (found != compiled_->numberOfName.end()) return found->second;
  std::size_t number = 0;
  const auto parsed = std::from_chars(name.data(), name.data() + name.size(), number);
  if (!name.empty() && parsed.ec == std::errc() && parsed.ptr == name.data() + name.size() &&
      number < compiled_->groups.size()) {
    return static_cast<int>(number);
  }
  return -1;
}

const RegexGroup& RegexMatch::Group(std::size_t number) const {
  return number < groups_.size() ? groups_[number] : FailedGroup();
}

const RegexGroup& RegexMatch::Group(std::string_view name) const {
  if (!compiled_) return FailedGroup();
  const int number = Regex(compiled_).GroupNumberFromName(name);
  return number < 0 ? FailedGroup() : Group(static_cast<std::size_t>(number));
}

}  // namespace Quon::Plenthor::Platform::Text
