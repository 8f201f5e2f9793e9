// Turns a .NET-style pattern into an immutable block of PCRE2 code and matches it with state kept
// per thread. Compile translates the pattern, compiles one extra program for each lookbehind that
// must run backwards, and records how .NET group numbers map to PCRE2 ones; a bounded cache can
// share the result. The searching methods all go through Run, which picks the match data, installs
// the lookbehind callout and copies the groups out. A Scan carries the reversed input from one Run
// to the next, so it belongs to a single input. Replace works on the finished list from Matches,
// with replacement text parsed into pieces beforehand.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "quon/platform/text/regex.hpp"

#include <pcre2.h>

#include <algorithm>
#include <charconv>
#include <list>
#include <mutex>
#include <unordered_map>

#include "quon/platform/text/text_util.hpp"
#include "regex_translate.hpp"

namespace Quon::Plenthor::Platform::Text {

namespace {

constexpr std::uint32_t kMatchLimit = 10'000'000;  // backtracking steps per attempt
constexpr std::uint32_t kHeapLimitKiB = 64 * 1024;  // 64 MiB of matcher heap
// The JIT stack starts at this size and grows on demand up to kJitStackMax.
constexpr std::size_t kJitStackStart = 32 * 1024;
constexpr std::size_t kJitStackMax = 8 * 1024 * 1024;  // long lazy loops over whole pages need this
constexpr std::size_t kCacheCapacity = 512;
// Group 0 takes one pair, so patterns with up to 63 PCRE2 capture groups fit; Run allocates match
// data for larger ones.
constexpr std::uint32_t kThreadOvectorPairs = 64;  // groups per match without an allocation

std::string ErrorText(int code) {
  PCRE2_UCHAR buffer[256];
  // A negative result means PCRE2 has no complete message for this code, so the bare number is
  // reported instead.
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
      // The destructor does not run for an object whose constructor throws, so whatever was
      // allocated has to be released here.
      Free();
      throw RegexLimitException("regex: cannot allocate a match context");
    }
    // With a null callback PCRE2 takes the last argument as the stack itself. The context only
    // refers to the stack, which therefore has to live as long as the context is used for
    // matching.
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
    // Built on a thread's first match and kept until the thread ends. If the constructor throws,
    // the next call tries again.
    thread_local ThreadContext context;
    return context;
  }
  // A second context for the matches that lookbehind callouts run while
  // the thread's main match is still using Current().
  static ThreadContext& Nested() {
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

// Finds the extent of a name in "${name}". Bytes from 0x80 up count as word bytes, so a non-ASCII
// name stays in one piece without being decoded; whether such a group exists is decided by the
// lookup in numberOfName.
bool IsWordByte(char c) {
  const auto u = static_cast<unsigned char>(c);
  return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u >= 0x80;
}

}  // namespace

// A lookbehind run by a callout: its reversed text, compiled.
struct ReversedLookbehind {
  // Owned by the Compiled that holds this entry and freed in its destructor.
  pcre2_code* code = nullptr;
  // True when the position passes because the text is not found before it.
  bool negative = false;
};

// Everything a Regex shares between its copies, cache entries and matches. It is filled in by
// Compile and afterwards reached only through pointers to const, which is what lets several
// threads match with it at once. It owns raw PCRE2 code, so copying is disabled: two copies would
// free the same code twice.
struct Regex::Compiled {
  std::string pattern;
  RegexOptions options = RegexOptions::None;
  pcre2_code* code = nullptr;
  // Counts PCRE2 groups, which can outnumber the .NET ones when a name repeats. Run uses it to
  // decide whether the thread's match data is large enough.
  std::uint32_t captureCount = 0;
  // .NET group number -> the PCRE2 group numbers behind it (several for a
  // repeated name; none for a number no group has), and the group names.
  std::vector<std::vector<std::uint32_t>> groups;
  // Names of existing groups in number order. Numbers without a group are skipped, so a position
  // in this list need not be the group's number.
  std::vector<std::string> names;
  // Holds only names that differ from their own number; a name such as "1" is resolved by parsing
  // it in GroupNumberFromName.
  std::unordered_map<std::string, int> numberOfName;
  std::vector<ReversedLookbehind> lookbehinds;  // callout n is entry n - 1

  Compiled() = default;
  Compiled(const Compiled&) = delete;
  Compiled& operator=(const Compiled&) = delete;
  ~Compiled() {
    if (code != nullptr) pcre2_code_free(code);
    for (const auto& lookbehind : lookbehinds) pcre2_code_free(lookbehind.code);
  }
};

// The state of one scan of an input (Match, or the matches of Matches and
// Replace): the reversed input, made when a lookbehind callout first needs
// it, and an error a callout hit.
struct Regex::Scan {
  const Regex::Compiled* compiled = nullptr;
  // A view, so the caller's text must stay alive and unchanged for the whole scan.
  std::string_view input;
  // Valid once haveReversed is set, and not rebuilt after that, which is why one Scan must not be
  // reused for a different input.
  std::string reversed;
  bool haveReversed = false;
};

namespace {

pcre2_code* CompileText(const std::string& text, std::uint32_t flags) {
  pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
  if (context == nullptr) throw RegexException("regex: cannot allocate a compile context");
  // Overrides the newline convention PCRE2 was built with, so that "." and "$" treat only "\n" as
  // a line end.
  pcre2_set_newline(context, PCRE2_NEWLINE_LF);
  int errorCode = 0;
  PCRE2_SIZE errorOffset = 0;
  pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), flags, &errorCode,
                                   &errorOffset, context);
  // Freed before the result is checked, so the failing path releases it too.
  pcre2_compile_context_free(context);
  if (code == nullptr) {
    throw RegexException("regex: " + ErrorText(errorCode) + " at offset " + std::to_string(errorOffset) +
                         " of the translated pattern");
  }
  // Without JIT support the interpreter runs the pattern, under the same limits.
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  return code;
}

std::shared_ptr<const Regex::Compiled> Compile(std::string_view pattern, RegexOptions options) {
  const Detail::TranslatedPattern translated = Detail::TranslatePattern(pattern, options);

  // UTF makes the pattern work on characters instead of bytes, UCP gives classes their Unicode
  // meaning, and MATCH_INVALID_UTF lets malformed input be searched where PCRE2 would otherwise
  // return an error.
  constexpr std::uint32_t kBase = PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF;
  // DUPNAMES admits repeated group names. ALT_CIRCUMFLEX lets a multiline "^" match after a final
  // "\n" as well, so "^" on "a\nb\n" matches at 0, 2 and 4.
  std::uint32_t flags = kBase | PCRE2_DUPNAMES | PCRE2_ALT_CIRCUMFLEX;
  if (HasOption(options, RegexOptions::IgnoreCase)) flags |= PCRE2_CASELESS;
  if (HasOption(options, RegexOptions::Multiline)) flags |= PCRE2_MULTILINE;
  if (HasOption(options, RegexOptions::Singleline)) flags |= PCRE2_DOTALL;

  // Created before any code is compiled: if a later CompileText throws, its destructor frees the
  // programs already stored.
  auto compiled = std::make_shared<Regex::Compiled>();
  // The order must be kept, because callout n looks up entry n - 1.
  for (const auto& lookbehind : translated.Lookbehinds) {
    // Anchored when compiled: JIT runs no match-time PCRE2_ANCHORED.
    compiled->lookbehinds.push_back({CompileText(lookbehind.Pattern, kBase | PCRE2_ANCHORED), lookbehind.Negative});
  }
  compiled->code = CompileText(translated.Pcre, flags);
  compiled->pattern = std::string(pattern);
  compiled->options = options;
  pcre2_pattern_info(compiled->code, PCRE2_INFO_CAPTURECOUNT, &compiled->captureCount);
  compiled->groups = translated.Groups;
  for (std::size_t number = 0; number < translated.Names.size(); ++number) {
    const std::string& name = translated.Names[number];
    if (name.empty()) continue;
    compiled->names.push_back(name);
    if (name != std::to_string(number)) compiled->numberOfName[name] = static_cast<int>(number);
  }
  return compiled;
}

// `text` with its characters in reverse order (each character's bytes kept
// in order; an invalid byte counts as a character), so that the character
// ending at byte p of `text` starts at byte size - p of the result.
std::string Reversed(std::string_view text) {
  std::string out(text.size(), '\0');
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t length = 0;
    TextUtil::DecodeAt(text, pos, length);
    std::copy(text.begin() + static_cast<std::ptrdiff_t>(pos), text.begin() + static_cast<std::ptrdiff_t>(pos + length),
              out.begin() + static_cast<std::ptrdiff_t>(text.size() - pos - length));
    pos += length;
  }
  return out;
}

// A variable-length lookbehind at the callout's position: its reversed text
// matched on the reversed input, anchored where the position falls there.
// 0 lets the match go on, 1 makes it backtrack, a negative code ends it.
int LookbehindCallout(pcre2_callout_block* block, void* data) {
  auto* scan = static_cast<Regex::Scan*>(data);
  // A number without an entry counts as a failed test, so the match backtracks and the vector is
  // not read out of range.
  if (block->callout_number == 0 || block->callout_number > scan->compiled->lookbehinds.size()) return 1;
  const ReversedLookbehind& lookbehind = scan->compiled->lookbehinds[block->callout_number - 1];
  // Made on first need, so a scan whose callouts are not reached does not pay for the copy.
  if (!scan->haveReversed) {
    scan->reversed = Reversed(scan->input);
    scan->haveReversed = true;
  }
  ThreadContext& nested = ThreadContext::Nested();
  // The start offset mirrors the current position: in a 10-byte input at position 4 the search
  // starts at 10 - 4 = 6, where the character just before the position begins. The program is
  // anchored, so it can match only there and reads leftwards through the original text.
  const int rc = pcre2_match(lookbehind.code, reinterpret_cast<PCRE2_SPTR>(scan->reversed.data()),
                             scan->reversed.size(), scan->input.size() - block->current_position, 0,
                             nested.data(), nested.context());
  // Errors such as an exceeded limit leave through the outer pcre2_match as its own result, and
  // Run turns them into an exception.
  if (rc < 0 && rc != PCRE2_ERROR_NOMATCH && rc != PCRE2_ERROR_PARTIAL) return rc;
  // Zero also means a match: PCRE2 returns it when the match data has too few pairs for the
  // groups.
  const bool found = rc >= 0;
  // Found and positive, or not found and negative, lets the match continue; the other two
  // combinations make it backtrack.
  return found != lookbehind.negative ? 0 : 1;
}

// A parsed replacement text: literal runs and references.
struct Piece {
  enum Kind { kLiteral, kGroup, kBefore, kAfter, kLastGroup, kInput } kind;
  std::string text;  // kLiteral
  std::size_t group = 0;
};

// Splits the replacement once, so each match only has to join pieces. A "$" that starts no valid
// reference becomes literal and parsing resumes right after it, so later references still count:
// "${a$1" gives the literal "${a" followed by group 1.
std::vector<Piece> ParseReplacement(std::string_view r, const Regex::Compiled& compiled) {
  std::vector<Piece> pieces;
  // Appends to a preceding literal piece where there is one, so a rejected "$" and the text after
  // it end up in one piece.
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
      // A number too large for size_t fails in from_chars, and one without a group fails the other
      // tests; both stay literal. With one capture group groupCount is 2, so "$10" is not valid
      // and is written out as "$10".
      const bool valid = parsed.ec == std::errc() && number < groupCount && !compiled.groups[number].empty();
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
      // Both characters are consumed, so "$$1" yields the text "$1" and not a reference to group
      // 1.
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
      // Only the "$" is skipped; the characters after it are read again as ordinary text.
      i = dollar + 1;
    }
  }
  return pieces;
}

// The options come first and are digits only, so the first ":" ends them even if the pattern
// contains more. IgnoreCase with Multiline and the pattern "a" gives "3:a".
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
    // Splicing moves the node without invalidating its iterator, so the index needs no update.
    order_.splice(order_.begin(), order_, found->second);
    return found->second->second;
  }

  void Add(const std::string& key, std::shared_ptr<const Regex::Compiled> compiled) {
    std::lock_guard lock(mutex_);
    // Two threads may miss and compile the same pattern at once. The first one stored stays, and
    // the later thread goes on with its own equal copy.
    if (index_.count(key) != 0) return;
    order_.emplace_front(key, std::move(compiled));
    index_[key] = order_.begin();
    if (order_.size() > kCacheCapacity) {
      // The index entry goes first, because its key is read from the node that pop_back destroys.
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

// One shared object with static lifetime, so the Group methods can return a reference even when
// there is nothing to refer to.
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
  // Compiles outside the cache lock, so a slow pattern does not hold up other threads. If it
  // throws, Add is not reached and nothing is stored.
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

// Makes one match attempt from startAt and fills `match` on success only. Returns false for no
// match and throws for errors. `scan` must outlive the call and be the same object for successive
// calls on one input.
bool Regex::Run(std::string_view input, std::size_t startAt, RegexMatch* match, Scan& scan) const {
  // Equal to the size is allowed, because an empty match can still succeed at the end of the
  // input.
  if (startAt > input.size()) return false;
  ThreadContext& thread = ThreadContext::Current();
  std::unique_ptr<pcre2_match_data, MatchDataFree> own;
  pcre2_match_data* data = thread.data();
  if (compiled_->captureCount >= kThreadOvectorPairs) {
    own.reset(pcre2_match_data_create_from_pattern(compiled_->code, nullptr));
    if (!own) throw RegexLimitException("regex: cannot allocate match data");
    data = own.get();
  }
  if (compiled_->lookbehinds.empty()) {
    // The context outlives this call and keeps its callout, so it has to be reset; otherwise it
    // would still point at the Scan of an earlier call that no longer exists.
    pcre2_set_callout(thread.context(), nullptr, nullptr);
  } else {
    scan.compiled = compiled_.get();
    scan.input = input;
    pcre2_set_callout(thread.context(), LookbehindCallout, &scan);
  }
  // The whole input is passed with an offset instead of being cut at startAt, so "^", "\b" and
  // lookbehinds still see the text before it, and offsets need no correction.
  const int rc = pcre2_match(compiled_->code, reinterpret_cast<PCRE2_SPTR>(input.data()), input.size(), startAt, 0,
                             data, thread.context());
  if (rc == PCRE2_ERROR_NOMATCH || rc == PCRE2_ERROR_PARTIAL) return false;
  if (rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT ||
      rc == PCRE2_ERROR_JIT_STACKLIMIT || rc == PCRE2_ERROR_NOMEMORY) {
    throw RegexLimitException("regex: " + ErrorText(rc) + " for pattern " + compiled_->pattern.substr(0, 200));
  }
  if (rc < 0) throw RegexException("regex: " + ErrorText(rc));
  // IsMatch passes null and so avoids copying the groups.
  if (match == nullptr) return true;

  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
  const std::uint32_t pairs = pcre2_get_ovector_count(data);
  // Keeps the compiled pattern alive, so groups can be looked up by name after the Regex is gone.
  match->compiled_ = compiled_;
  match->groups_.assign(compiled_->groups.size(), RegexGroup{});
  for (std::size_t n = 0; n < compiled_->groups.size(); ++n) {
    const auto& numbers = compiled_->groups[n];
    // Goes from the last PCRE2 group to the first and takes the first one that is set. For
    // "(?<x>a)|(?<x>b)" on "a" the second group is unset, so x comes from the first.
    for (auto it = numbers.rbegin(); it != numbers.rend(); ++it) {
      if (*it >= pairs || ovector[2 * *it] == PCRE2_UNSET) continue;
      const std::size_t start = ovector[2 * *it];
      // Keeps the end from lying before the start, since end - start would wrap around to a huge
      // length.
      const std::size_t end = std::max(start, static_cast<std::size_t>(ovector[2 * *it + 1]));
      match->groups_[n] = {true, start, end - start, std::string(input.substr(start, end - start))};
      break;
    }
  }
  return true;
}

bool Regex::IsMatch(std::string_view input, std::size_t startAt) const {
  Scan scan;
  return Run(input, startAt, nullptr, scan);
}

RegexMatch Regex::Match(std::string_view input, std::size_t startAt) const {
  Scan scan;
  RegexMatch match;
  if (!Run(input, startAt, &match, scan)) match.groups_.clear();
  return match;
}

// Moves on after every match, so the loop ends. "a*?" on "aaa" matches empty at 0, 1, 2 and 3, and
// the last one stops the loop; "a*" on "aa" gives "aa" and then an empty match at 2.
std::vector<RegexMatch> Regex::Matches(std::string_view input, std::size_t startAt) const {
  std::vector<RegexMatch> matches;
  Scan scan;  // one reversed input for every match of the scan
  std::size_t pos = startAt;
  while (pos <= input.size()) {
    RegexMatch match;
    if (!Run(input, pos, &match, scan)) break;
    const std::size_t end = match.Index() + match.Length();
    if (match.Length() == 0) {
      // DecodeAt needs an index inside the input, so an empty match at the end is stored and ends
      // the scan here.
      if (match.Index() >= input.size()) {
        matches.push_back(std::move(match));
        break;
      }
      std::size_t length = 0;
      // Steps over a whole character, so the next attempt does not start in the middle of a
      // multi-byte one.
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
  // End of the input already written out. It starts at 0 and not at startAt, so the text before
  // startAt is kept.
  std::size_t copied = 0;
  int done = 0;
  // All matches are found before the first evaluator call, so an evaluator may use regular
  // expressions itself without disturbing this thread's match state.
  for (const auto& match : Matches(input, startAt)) {
    out.append(input.substr(copied, match.Index() - copied));
    out.append(evaluator(match));
    copied = match.Index() + match.Length();
    // A negative count skips the counter and replaces every match.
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
            // The last entry has the highest number; if that group took no part in the match its
            // Value is empty and nothing is added.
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
  // The entire name must be digits, so "1a" is refused, and the number must belong to an existing
  // group.
  if (!name.empty() && parsed.ec == std::errc() && parsed.ptr == name.data() + name.size() &&
      number < compiled_->groups.size() && !compiled_->groups[number].empty()) {
    return static_cast<int>(number);
  }
  return -1;
}

// The reference points into this match, or to the shared failed group for a number out of range,
// so it must not be kept longer than the match.
const RegexGroup& RegexMatch::Group(std::size_t number) const {
  return number < groups_.size() ? groups_[number] : FailedGroup();
}

const RegexGroup& RegexMatch::Group(std::string_view name) const {
  // Run sets compiled_ on success only, so a failed or default-constructed match has no names to
  // search.
  if (!compiled_) return FailedGroup();
  // The temporary Regex only shares the compiled pattern; nothing is compiled again.
  const int number = Regex(compiled_).GroupNumberFromName(name);
  return number < 0 ? FailedGroup() : Group(static_cast<std::size_t>(number));
}

}  // namespace Quon::Plenthor::Platform::Text
