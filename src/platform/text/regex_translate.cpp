/*
 * Turns a .NET regular expression into PCRE2 text in three passes. Parser reads the pattern into a
 * tree of Node values and lists the capturing groups it meets; Number then works out their .NET
 * numbers; Writer walks the tree and produces the text. Writing has to wait for the other two,
 * because whether "\12" or "(?(name)…)" refers to a group depends on groups that may open later in
 * the pattern. Lookbehinds of varying width leave the main text and become separate reversed
 * patterns. Bad syntax throws RegexException, and forms with no translation throw
 * RegexUnsupportedException.
 */
#include "regex_translate.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>
#include <optional>

#include "quon/platform/text/text_util.hpp"

namespace Quon::Plenthor::Platform::Text::Detail {
namespace {

// The named blocks of .NET patterns ("\p{IsBasicLatin}"), generated from
// Unicode's Blocks.txt by net_blocks.py.
struct Block {
  // The name as it follows "Is" in the pattern; Property strips that prefix before it searches.
  std::string_view name;
  char32_t first;
  char32_t last;
};
// Must be sorted by name in byte order, since Property finds a block by binary search.
constexpr Block kBlocks[] = {
#include "net_blocks.inc"
};

// .NET's general categories for \p{…}; every one is also PCRE2's name.
constexpr std::string_view kCategories[] = {
    "L",  "Lu", "Ll", "Lt", "Lm", "Lo", "M",  "Mn", "Mc", "Me", "N",  "Nd", "Nl", "No", "P",  "Pc", "Pd",
    "Ps", "Pe", "Pi", "Pf", "Po", "S",  "Sm", "Sc", "Sk", "So", "Z",  "Zs", "Zl", "Zp", "C",  "Cc", "Cf",
    "Cs", "Co", "Cn"};

// .NET's \w: letters, non-spacing marks, decimal digits, connector
// punctuation. Its \b also counts ZWNJ and ZWJ as word characters.
constexpr std::string_view kWordItems = "\\p{L}\\p{Mn}\\p{Nd}\\p{Pc}";
// The bracketed forms stand alone outside a class. kWordItems has no brackets so that it can be
// spliced into a class that holds other items.
constexpr std::string_view kWord = "[\\p{L}\\p{Mn}\\p{Nd}\\p{Pc}]";
constexpr std::string_view kNotWord = "[^\\p{L}\\p{Mn}\\p{Nd}\\p{Pc}]";
// For \b and \B alone. \w must stay on kWord, or it would start to match the two joiners.
constexpr std::string_view kBoundaryWord = "[\\p{L}\\p{Mn}\\p{Nd}\\p{Pc}\\x{200C}\\x{200D}]";

// The max of "*", "+" and "{n,}". Written counts stop at 0x7FFFFFFF, so this value is larger than
// any of them and the min/max check passes.
constexpr std::size_t kUnbounded = static_cast<std::size_t>(-1);
// PCRE2 callout numbers end at 255 and numbering here starts at 1, which leaves room for 255
// lookbehinds.
constexpr std::size_t kMaxLookbehinds = 255;  // callout numbers

// For patterns that are malformed. It never returns, so a function may end on this call without a
// return statement. The offset counts bytes, not characters.
[[noreturn]] void Refuse(std::string_view what, std::size_t at) {
  throw RegexException("regex: " + std::string(what) + " at offset " + std::to_string(at));
}

// For forms that are recognised but not translated. The separate exception type lets a caller tell
// them from syntax errors.
[[noreturn]] void Unsupported(std::string_view form, std::size_t at) {
  throw RegexUnsupportedException(std::string(form), at);
}

std::string Hex(char32_t c) {
  // Sixteen bytes hold the longest result, eight hex digits with "\x{", "}" and the closing null:
  // 13 bytes.
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "\\x{%X}", static_cast<unsigned>(c));
  return buffer;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Also decides which ASCII literals may be written unescaped, as none of these characters is PCRE2
// syntax by itself.
bool IsAsciiWord(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// .NET's word characters, by Unicode general category.
bool IsWordCodePoint(char32_t c) {
  // DecodeAt gives a value above 0x10FFFF for an invalid byte, which must not count as a word
  // character.
  if (c > 0x10FFFF) return false;
  const auto type = u_charType(static_cast<UChar32>(c));
  return type == U_UPPERCASE_LETTER || type == U_LOWERCASE_LETTER || type == U_TITLECASE_LETTER ||
         type == U_MODIFIER_LETTER || type == U_OTHER_LETTER || type == U_NON_SPACING_MARK ||
         type == U_DECIMAL_DIGIT_NUMBER || type == U_CONNECTOR_PUNCTUATION;
}

// Options as they stand at one point of the pattern. They are copied for a group's body, so a
// change made inside a group ends at its ")".
struct Flags {
  bool ignoreCase = false;
  bool multiline = false;
  // Used up by the parser, which turns plain "(…)" into non-capturing groups; PCRE2 is not told of
  // it.
  bool explicitCapture = false;
  bool singleline = false;
  // Also used up by the parser, which drops blanks and "#" comments, so the output has none that
  // PCRE2 would need to skip.
  bool extended = false;
};

enum class Kind { Atom, Anchor, BackRef, Group, Raw };
enum class Anchor { Caret, Dollar, StartText, EndZ, EndText, Contiguous, Boundary, NonBoundary };
enum class GroupKind { NonCapture, Capture, Atomic, Ahead, NotAhead, Behind, NotBehind, Options, Conditional };

// Declared ahead because a Node holds vectors of Node. std::vector accepts an element type that is
// still incomplete at this point.
struct Node;
using Sequence = std::vector<Node>;
using Alternatives = std::vector<Sequence>;

// One struct serves all kinds of element; kind, and group for a Group, tell which fields have
// meaning. Strings are copies, so the tree does not depend on the pattern's storage.
struct Node {
  Kind kind = Kind::Atom;
  std::size_t at = 0;  // offset in the pattern, for messages
  std::string text;    // Atom: PCRE2 text of one character; Raw: option setting; Options: its letters
  Anchor anchor = Anchor::Caret;
  Flags flags;  // in force at this node
  // BackRef, and a Conditional's condition
  std::string refName;
  // The number as written in the pattern, so a .NET number. Writer maps it to PCRE2's.
  std::size_t refNumber = 0;
  bool refByName = false;
  std::string refDigits;  // as written, for an octal escape in place of a back-reference
  // Group
  GroupKind group = GroupKind::NonCapture;
  // One more than the group's index in Parser::captures. Zero means that the node captures
  // nothing.
  std::size_t capture = 0;  // PCRE2 number of a Capture
  Alternatives alternatives;
  // Also filled when the condition looks like a reference, because Writer falls back to it if no
  // such group exists.
  Alternatives condition;  // a Conditional on an expression: its alternatives
  bool conditionIsRef = false;
  // Quantifier
  std::string quantifier;
  // The counts serve Width alone; the output repeats the quantifier text as it was written.
  std::size_t min = 1;
  std::size_t max = 1;
};

// A capturing group, in order of its opening parenthesis (PCRE2's numbering).
struct Capture {
  enum { Unnamed, Numbered, Named } kind = Unnamed;
  std::size_t number = 0;
  std::string name;
};

// A recursive descent parser over one cursor, pos_. Nested groups call back into
// ParseAlternatives, and captures grows as opening parentheses are met. The pattern is held as a
// view, so its text must outlive the parser.
class Parser {
 public:
  Parser(std::string_view pattern, const Flags& flags) : p_(pattern), flags_(flags) {}

  // Meant for one call per parser, as neither pos_ nor captures is reset.
  Alternatives Parse() {
    Flags flags = flags_;
    Alternatives result = ParseAlternatives(flags, false);
    if (pos_ < p_.size()) Refuse("too many )'s", pos_);
    return result;
  }

  // The order is significant: the entry at index i is PCRE2's group i + 1.
  std::vector<Capture> captures;

 private:
  bool More() const { return pos_ < p_.size(); }
  // Past the end this gives a null character, so comparing with a syntax character needs no bounds
  // check. A null inside the pattern looks the same, which is why More() decides where the pattern
  // ends.
  char Peek(std::size_t ahead = 0) const { return pos_ + ahead < p_.size() ? p_[pos_ + ahead] : '\0'; }
  bool Next(std::string_view text) const { return p_.substr(pos_).starts_with(text); }

  // Runs between elements, so blanks inside a class stay literal, while in "a +" the blank is
  // dropped and the "+" still applies to "a".
  void SkipBlanks(const Flags& flags) {
    if (!flags.extended) return;
    while (More()) {
      const char c = Peek();
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
        ++pos_;
      } else if (c == '#') {
        while (More() && Peek() != '\n') ++pos_;
      } else {
        break;
      }
    }
  }

  // Reads up to the end of the pattern or, in a group, up to its ")", which is left for the caller
  // to step over. flags is a reference so that "(?i)" affects what follows, later alternatives
  // included: in "a(?i)b|c" both "b" and "c" ignore case.
  Alternatives ParseAlternatives(Flags& flags, bool inGroup) {
    // Starts with one empty alternative, so an empty pattern yields one empty sequence and "a|"
    // yields two alternatives.
    Alternatives alternatives(1);
    bool quantifiable = false;  // the last node may take a quantifier
    while (true) {
      SkipBlanks(flags);
      if (!More()) {
        if (inGroup) Refuse("not enough )'s", pos_);
        return alternatives;
      }
      const std::size_t at = pos_;
      const char c = Peek();
      // Fetched anew in each round, because adding an alternative may move the vector's elements
      // and leave an older reference dangling.
      Sequence& sequence = alternatives.back();
      if (c == ')') {
        if (!inGroup) Refuse("too many )'s", pos_);
        return alternatives;
      }
      if (c == '|') {
        ++pos_;
        alternatives.emplace_back();
        quantifiable = false;
        continue;
      }
      // A "{" that opens no valid count falls through and is a literal, as in "a{x}".
      if (c == '*' || c == '+' || c == '?' || (c == '{' && IsQuantifierAt(pos_))) {
        if (!quantifiable) {
          // ParseQuantifier refuses quantifiers that touch, as in "a**". This one catches those
          // kept apart by blanks or a comment, such as "a*(?#x)*".
          if (!sequence.empty() && !sequence.back().quantifier.empty()) Refuse("nested quantifier", at);
          Refuse("quantifier following nothing", at);
        }
        ParseQuantifier(sequence.back());
        quantifiable = false;
        continue;
      }
      Node node;
      node.at = at;
      node.flags = flags;
      if (c == '(') {
        std::optional<Node> group = ParseGroup(flags);
        // Leaves quantifiable alone, so in "a(?#x)+" the "+" repeats "a".
        if (!group) continue;  // a comment
        node = std::move(*group);
      } else if (c == '[') {
        node.text = ParseClass(flags);
      } else if (c == '\\') {
        ParseEscape(node);
      } else if (c == '^' || c == '$') {
        ++pos_;
        node.kind = Kind::Anchor;
        node.anchor = c == '^' ? Anchor::Caret : Anchor::Dollar;
      } else if (c == '.') {
        ++pos_;
        node.text = ".";
      } else {
        node.text = LiteralAt(pos_);
      }
      // An option setting matches nothing that could be repeated, so "(?i)*" is refused. Anchors
      // do accept a quantifier.
      quantifiable = node.kind != Kind::Raw;
      sequence.push_back(std::move(node));
    }
  }

  // The literal character at `at` as PCRE2 text; moves past it.
  std::string LiteralAt(std::size_t at) {
    std::size_t length = 0;
    const char32_t c = TextUtil::DecodeAt(p_, at, length);
    pos_ = at + length;
    if (c > 0x10FFFF) return std::string(p_.substr(at, length));  // an invalid byte matches itself
    // ASCII punctuation goes out as a hex escape, so a literal "#" or "{" cannot turn into PCRE2
    // syntax next to other text.
    if (c < 0x80 && !IsAsciiWord(static_cast<char>(c))) return Hex(c);
    return std::string(p_.substr(at, length));
  }

  // Looks ahead without moving pos_. "{2}", "{2,}" and "{2,5}" qualify; "{,5}" does not, for want
  // of a first number.
  bool IsQuantifierAt(std::size_t i) const {
    // {n}, {n,} or {n,m}
    if (i >= p_.size() || p_[i] != '{') return false;
    ++i;
    const std::size_t digits = i;
    while (i < p_.size() && IsDigit(p_[i])) ++i;
    if (i == digits || i >= p_.size()) return false;
    if (p_[i] == '}') return true;
    if (p_[i] != ',') return false;
    ++i;
    while (i < p_.size() && IsDigit(p_[i])) ++i;
    return i < p_.size() && p_[i] == '}';
  }

  static std::size_t Number(std::string_view digits, std::size_t at) {
    std::size_t value = 0;
    const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // from_chars reports an error when the value overflows. The lower cap also keeps a written
    // count apart from kUnbounded.
    if (parsed.ec != std::errc() || value > 0x7FFFFFFF) Refuse("number too large", at);
    return value;
  }

  // Sets the counts and the text on the node just parsed. For "{2,5}?" the body is "2,5", min is
  // 2, max is 5 and the text keeps the lazy "?".
  void ParseQuantifier(Node& node) {
    const std::size_t start = pos_;
    const char c = Peek();
    if (c == '{') {
      // The brace is sure to be found, as the caller has checked the form with IsQuantifierAt.
      const std::size_t close = p_.find('}', pos_);
      const std::string_view body = p_.substr(pos_ + 1, close - pos_ - 1);
      const auto comma = body.find(',');
      node.min = Number(body.substr(0, comma), pos_);
      // "{3}" has no comma and gives 3 and 3. In "{3,}" the comma is the body's last character, so
      // the upper end is open.
      node.max = comma == std::string_view::npos ? node.min
                 : comma + 1 == body.size()      ? kUnbounded
                                                 : Number(body.substr(comma + 1), pos_);
      if (node.max < node.min) Refuse("illegal {x,y} with x > y", pos_);
      pos_ = close + 1;
    } else {
      ++pos_;
      node.min = c == '+' ? 1 : 0;
      node.max = c == '?' ? 1 : kUnbounded;
    }
    if (Peek() == '?') ++pos_;  // lazy
    node.quantifier = std::string(p_.substr(start, pos_ - start));
    // "a++", "a*+", "a{2}+": .NET has no possessive quantifiers.
    if (Peek() == '+' || Peek() == '*' || (Peek() == '?' && node.quantifier.back() != '?') ||
        (Peek() == '{' && IsQuantifierAt(pos_))) {
      // Passed through, such a "+" would make the quantifier possessive in PCRE2 and change what
      // matches.
      Refuse("nested quantifier", pos_);
    }
  }

  // A group name or number after "(?<", "(?'", "\k<", …; empty when none.
  std::string_view ScanName() {
    // Stops at the first character that cannot belong to the name and leaves the closing delimiter
    // to the caller. A name that starts with a digit takes digits only, so "1a>" yields "1" and
    // the caller's check for ">" then fails.
    const std::size_t start = pos_;
    if (IsDigit(Peek())) {
      while (IsDigit(Peek())) ++pos_;
      return p_.substr(start, pos_ - start);
    }
    while (More()) {
      std::size_t length = 0;
      const char32_t c = TextUtil::DecodeAt(p_, pos_, length);
      if (!(c < 0x80 ? IsAsciiWord(static_cast<char>(c)) : IsWordCodePoint(c))) break;
      pos_ += length;
    }
    return p_.substr(start, pos_ - start);
  }

  // Records a group and returns its PCRE2 number. It has to run before the group's body is parsed:
  // in "((a))" the outer group must be 1 and the inner one 2.
  std::size_t AddCapture(std::string_view name, std::size_t at) {
    Capture capture;
    if (name.empty()) {
      capture.kind = Capture::Unnamed;
    } else if (IsDigit(name.front())) {
      capture.kind = Capture::Numbered;
      capture.number = Number(name, at);
      // Number 0 belongs to the whole match.
      if (capture.number == 0) Refuse("capture number cannot be zero", at);
    } else {
      capture.kind = Capture::Named;
      capture.name = std::string(name);
    }
    captures.push_back(std::move(capture));
    return captures.size();
  }

  Node Group(GroupKind kind, std::size_t at, const Flags& flags) {
    Node node;
    node.kind = Kind::Group;
    node.group = kind;
    node.at = at;
    node.flags = flags;
    return node;
  }

  // Takes the options by value, so in "(a(?i)b)c" the change does not reach "c".
  void ParseBody(Node& node, Flags flags) {
    node.alternatives = ParseAlternatives(flags, true);
    // ParseAlternatives returns from a group only when it stands on the closing parenthesis.
    ++pos_;  // ")"
  }

  // Parses "(…)" from "("; std::nullopt for a comment. An option setting
  // such as "(?i)" becomes a Raw node and changes `flags` for the rest of
  // the enclosing group.
  std::optional<Node> ParseGroup(Flags& flags) {
    const std::size_t at = pos_;
    ++pos_;
    if (Peek() != '?') {
      // With explicitCapture on, a plain group gets no number; named and numbered groups still
      // capture.
      Node node = Group(flags.explicitCapture ? GroupKind::NonCapture : GroupKind::Capture, at, flags);
      if (!flags.explicitCapture) node.capture = AddCapture("", at);
      ParseBody(node, flags);
      return node;
    }
    ++pos_;
    const char c = Peek();
    if (c == '#') {
      // The comment ends at the first ")", with no nesting and no escapes.
      const auto close = p_.find(')', pos_);
      if (close == std::string_view::npos) Refuse("unterminated (?#...) comment", at);
      pos_ = close + 1;
      return std::nullopt;
    }
    const auto simple = [&](GroupKind kind, std::size_t skip) {
      pos_ += skip;
      Node node = Group(kind, at, flags);
      ParseBody(node, flags);
      return node;
    };
    if (c == ':') return simple(GroupKind::NonCapture, 1);
    if (c == '=') return simple(GroupKind::Ahead, 1);
    if (c == '!') return simple(GroupKind::NotAhead, 1);
    if (c == '>') return simple(GroupKind::Atomic, 1);
    // The lookbehinds are tested before group names, since "(?<=" would otherwise be read as the
    // start of a name.
    if (Next("<=")) return simple(GroupKind::Behind, 2);
    if (Next("<!")) return simple(GroupKind::NotBehind, 2);
    if (c == '<' || c == '\'') {
      const char close = c == '<' ? '>' : '\'';
      ++pos_;
      const std::string_view name = ScanName();
      // ScanName stops at "-", so both "(?<a-b>" and "(?<-b>" arrive here.
      if (Peek() == '-') Unsupported(kRegexFormBalancingGroup, at);
      if (name.empty() || Peek() != close) Refuse("invalid group name", at);
      ++pos_;
      Node node = Group(GroupKind::Capture, at, flags);
      node.capture = AddCapture(name, at);
      ParseBody(node, flags);
      return node;
    }
    if (c == '(') return ParseConditional(at, flags);
    // Options: "(?imnsx-imnsx)" or "(?imnsx-imnsx:…)".
    Flags changed = flags;
    // Letters after the "-" switch options off. A second "-" ends the loop and leads to the
    // refusal below. "(?i-s:" collects "i-s", while "(?x)" collects nothing.
    bool on = true;
    std::string letters;
    while (More()) {
      const char o = Peek();
      bool* flag = o == 'i'   ? &changed.ignoreCase
                   : o == 'm' ? &changed.multiline
                   : o == 'n' ? &changed.explicitCapture
                   : o == 's' ? &changed.singleline
                   : o == 'x' ? &changed.extended
                              : nullptr;
      if (o == '-') {
        if (!on) break;
        on = false;
        letters.push_back('-');
      } else if (flag != nullptr) {
        *flag = on;
        if (o == 'i' || o == 'm' || o == 's') letters.push_back(o);  // PCRE2 sees only these
      } else {
        break;
      }
      ++pos_;
    }
    // A lone "-" is left when the letters after it were just n or x, as in "(?-x)".
    if (letters == "-") letters.clear();
    if (Peek() == ')') {
      ++pos_;
      // Writes through the reference into the options of the enclosing ParseAlternatives, which is
      // how the setting reaches the elements after it.
      flags = changed;
      Node node;
      node.kind = Kind::Raw;
      node.at = at;
      node.flags = changed;
      node.text = letters.empty() ? "" : "(?" + letters + ")";
      return node;
    }
    if (Peek() == ':') {
      ++pos_;
      Node node = Group(GroupKind::Options, at, changed);
      // The new options hold for this body alone, so the caller's flags are not touched.
      node.text = letters;
      ParseBody(node, changed);
      return node;
    }
    Refuse("unrecognized grouping construct", at);
  }

  // "(?(name)yes|no)", "(?(1)yes|no)" or "(?(expression)yes|no)", from
  // the second "(".
  Node ParseConditional(std::size_t at, const Flags& flags) {
    // Whether a bare word is a group or an expression cannot be settled yet, since the group may
    // open later. Both readings are stored and Writer picks one.
    Node node = Group(GroupKind::Conditional, at, flags);
    const std::size_t open = pos_;
    ++pos_;
    const std::string_view name = ScanName();
    if (!name.empty() && Peek() == ')') {
      node.conditionIsRef = true;
      node.refByName = !IsDigit(name.front());
      node.refName = std::string(name);
      if (!node.refByName) node.refNumber = Number(name, at);
      ++pos_;
      // A name that names no group is an expression; keep it parsed as one.
      const std::size_t after = pos_;
      // Reads the same text a second time. It holds just word characters, so this cannot add a
      // capture and shift the numbering.
      pos_ = open + 1;
      Flags inner = flags;
      node.condition = ParseAlternatives(inner, true);
      // Steps past the ")" on which the second reading stopped.
      pos_ = after;
    } else {
      pos_ = open + 1;
      if (Peek() == '?' && (Peek(1) == '=' || Peek(1) == '!' || Next("?<=") || Next("?<!"))) {
        // "(?(?=x)…)": the assertion itself is the condition.
        pos_ = open;
        Flags inner = flags;
        // Holds a value, because only a "(?#" comment gives none and the test above has ruled that
        // out.
        std::optional<Node> assertion = ParseGroup(inner);
        Sequence sequence;
        sequence.push_back(std::move(*assertion));
        node.condition.push_back(std::move(sequence));
        // A marker for Writer, which then puts the assertion in place directly and adds no
        // lookahead around it.
        node.text = "assertion";
      } else {
        Flags inner = flags;
        node.condition = ParseAlternatives(inner, true);
        ++pos_;
      }
    }
    ParseBody(node, flags);
    // The branches were parsed as ordinary alternatives. One alone means that there is no "no"
    // branch; a third has no meaning.
    if (node.alternatives.size() > 2) Refuse("too many | in (?()|)", at);
    return node;
  }

  // A character class from "[" as PCRE2 text: .NET's \w, \W, blocks and
  // escapes spelt out. A class holding \W needs an alternation, since PCRE2
  // cannot negate a union inside a class.
  std::string ParseClass(const Flags& flags) {
    (void)flags;
    // Items are gathered as PCRE2 class text, and \W is only noted in notWord. The final text,
    // whatever its shape, matches exactly one character, which Width relies on for an Atom.
    const std::size_t at = pos_;
    ++pos_;
    bool negated = false;
    if (Peek() == '^') {
      negated = true;
      ++pos_;
    }
    std::string items;
    bool notWord = false;
    // A "]" in first place, also right after "^", is a literal: "[]a]" matches "]" or "a".
    bool first = true;
    bool rangeOpen = false;  // the last item was a single character that a "-" may extend
    while (true) {
      if (!More()) Refuse("unterminated [] set", at);
      const char c = Peek();
      if (c == ']' && !first) {
        ++pos_;
        break;
      }
      const bool atFirst = first;
      first = false;
      // Catches "[a-z-[aeiou]]". A "-" in first place is exempt, as it is a literal there.
      if (c == '-' && !atFirst && Peek(1) == '[') Unsupported(kRegexFormClassSubtraction, pos_);
      if (c == '[' && Peek(1) == ':') {
        // .NET skips a "[:name:]" and keeps only the "[".
        const std::size_t save = pos_;
        pos_ += 2;
        ScanName();
        if (!(Peek() == ':' && Peek(1) == ']')) {
          pos_ = save + 1;
        } else {
          pos_ += 2;
        }
        items += Hex('[');
        rangeOpen = true;
        continue;
      }
      // With nothing to extend, "-" is a literal, as in "[-a]" or the second one in "[a-c-e]". It
      // may itself start a range.
      if (c == '-' && !rangeOpen) {
        ++pos_;
        items += Hex('-');
        rangeOpen = true;
        continue;
      }
      if (c == '-' && rangeOpen) {
        // A "-" right before the closing bracket is a literal, as in "[a-]".
        if (Peek(1) == ']') {
          ++pos_;
          items += Hex('-');
          continue;
        }
        ++pos_;
        const std::size_t endAt = pos_;
        std::optional<char32_t> end;
        if (Peek() == '\\') {
          std::string unused;
          // A class escape yields no character and is refused below, so a notWord set here has no
          // further effect.
          end = ClassEscape(unused, notWord, true);
        } else if (Peek() == '[' && Peek(1) == ':') {
          end = U'[';
          ++pos_;
        } else {
          std::size_t length = 0;
          end = TextUtil::DecodeAt(p_, pos_, length);
          pos_ += length;
        }
        if (!end) Refuse("a class cannot end a character range", endAt);
        // The range's start is already the last thing in items, so adding "-" and the end
        // completes it.
        items += "-" + Single(*end, endAt);
        rangeOpen = false;
        continue;
      }
      if (c == '\\') {
        std::string shorthand;
        const std::optional<char32_t> single = ClassEscape(shorthand, notWord, false);
        if (single) {
          items += Single(*single, pos_);
          rangeOpen = true;
        } else {
          items += shorthand;
          rangeOpen = false;
          // "[\w-a]" is refused. "[\w-]" goes on, with the "-" read as a literal in the next
          // round, and a following "[" is left to the subtraction check.
          if (Peek() == '-' && Peek(1) != ']' && Peek(1) != '[') Refuse("a class cannot start a character range", pos_);
        }
        continue;
      }
      std::size_t length = 0;
      const char32_t single = TextUtil::DecodeAt(p_, pos_, length);
      const std::size_t singleAt = pos_;
      pos_ += length;
      items += single > 0x10FFFF ? std::string(p_.substr(singleAt, length)) : Single(single, singleAt);
      rangeOpen = true;
    }
    if (!notWord) return std::string(negated ? "[^" : "[") + items + "]";
    // "[\W_]" becomes a choice between "[_]" and the non-word class.
    if (!negated) return items.empty() ? std::string(kNotWord) : "(?:[" + items + "]|" + std::string(kNotWord) + ")";
    // By De Morgan, "[^\W_]" is a word character that is not "_": a lookahead rules out the items,
    // then the word class takes the character.
    return items.empty() ? std::string(kWord) : "(?:(?![" + items + "])" + std::string(kWord) + ")";
  }

  // One code point inside a class as PCRE2 text.
  static std::string Single(char32_t c, std::size_t at) {
    // Surrogates are halves of UTF-16 pairs and have no valid UTF-8 form.
    if (c >= 0xD800 && c <= 0xDFFF) Unsupported(kRegexFormSurrogate, at);
    if (c < 0x80 && IsAsciiWord(static_cast<char>(c))) return std::string(1, static_cast<char>(c));
    // The hex form keeps "]", "^", "-" and "\" from acting as class syntax.
    if (c < 0x80) return Hex(c);
    std::string out;
    TextUtil::AppendUtf8(out, c);
    return out;
  }

  // A "\" escape inside a class: the character it stands for, or
  // std::nullopt with `shorthand` set to the items of a class escape.
  std::optional<char32_t> ClassEscape(std::string& shorthand, bool& notWord, bool rangeEnd) {
    const std::size_t at = pos_;
    ++pos_;
    if (!More()) Refuse("illegal \\ at end of pattern", at);
    const char c = Peek();
    switch (c) {
      case 'w': ++pos_; shorthand = kWordItems; return std::nullopt;
      // Adds no item; the flag makes ParseClass build the alternation at the end.
      case 'W': ++pos_; notWord = true; return std::nullopt;
      case 'd': case 'D': case 's': case 'S':
        ++pos_;
        shorthand = std::string("\\") + c;
        return std::nullopt;
      case 'p': case 'P': {
        shorthand = Property(at);
        if (shorthand.starts_with("[^")) {
          // Property returned "[^…]", which cannot be nested in a class. Dropping two characters
          // in front and one at the back leaves the bare range.
          shorthand = shorthand.substr(2, shorthand.size() - 3);
          // A negated block inside a class: the ranges around it.
          shorthand = ComplementRanges(shorthand);
        } else if (shorthand.starts_with("[")) {
          shorthand = shorthand.substr(1, shorthand.size() - 2);
        }
        return std::nullopt;
      }
      // Inside a class this is a backspace; outside, ParseEscape takes it as a word boundary.
      case 'b': ++pos_; return U'\b';
      default: break;
    }
    (void)rangeEnd;
    return CharEscape(at);
  }

  // "\x{A}-\x{B}" (a block) -> the ranges of every other code point.
  static std::string ComplementRanges(const std::string& range) {
    // Reads back the two numbers that Property wrote. The range 80 to FF becomes
    // "\x{0}-\x{7F}\x{100}-\x{10FFFF}".
    unsigned first = 0;
    unsigned last = 0;
    std::sscanf(range.c_str(), "\\x{%X}-\\x{%X}", &first, &last);
    std::string out;
    // PCRE2 rejects a surrogate as an end point in UTF mode, so the end jumps from DFFF down to
    // D7FF. A block that starts at 0 has nothing before it.
    if (first > 0) out += "\\x{0}-" + Hex(first - 1 == 0xDFFF ? 0xD7FF : first - 1);
    // The same jump upwards: after a block that ends at D7FF, the rest starts at E000.
    if (last < 0x10FFFF) out += Hex(last + 1 == 0xD800 ? 0xE000 : last + 1) + "-\\x{10FFFF}";
    return out;
  }

  // \p{Name} or \P{Name} from the "p"; a PCRE2 property or a class of the
  // block's range.
  std::string Property(std::size_t at) {
    // Called with pos_ on the "p" or "P" and leaves it after the "}". Names are case-sensitive;
    // categories are tried first, then blocks with an "Is" prefix.
    const bool negated = Peek() == 'P';
    ++pos_;
    if (Peek() != '{') Refuse("malformed \\p{X} character escape", at);
    const auto close = p_.find('}', pos_);
    if (close == std::string_view::npos) Refuse("malformed \\p{X} character escape", at);
    const std::string_view name = p_.substr(pos_ + 1, close - pos_ - 1);
    pos_ = close + 1;
    if (std::find(std::begin(kCategories), std::end(kCategories), name) != std::end(kCategories)) {
      return std::string(negated ? "\\P{" : "\\p{") + std::string(name) + "}";
    }
    if (name.starts_with("Is")) {
      const std::string_view block = name.substr(2);
      // lower_bound gives the first name not less than the one wanted, so equality still has to be
      // checked.
      const auto found = std::lower_bound(std::begin(kBlocks), std::end(kBlocks), block,
                                          [](const Block& b, std::string_view n) { return b.name < n; });
      if (found != std::end(kBlocks) && found->name == block) {
        if (found->first >= 0xD800 && found->last <= 0xDFFF) Unsupported(kRegexFormSurrogate, at);
        return std::string(negated ? "[^" : "[") + Hex(found->first) + "-" + Hex(found->last) + "]";
      }
    }
    Refuse("unknown property '" + std::string(name) + "'", at);
  }

  // A character escape after "\" (pos_ at the letter): its code point.
  char32_t CharEscape(std::size_t at) {
    const char c = Peek();
    ++pos_;
    switch (c) {
      case 't': return U'\t';
      case 'n': return U'\n';
      case 'r': return U'\r';
      case 'f': return U'\f';
      case 'v': return U'\v';
      case 'a': return U'\a';
      case 'e': return U'\x1B';
      case 'x': return Hexadecimal(2, at);
      case 'u': {
        const char32_t unit = Hexadecimal(4, at);
        if (unit >= 0xD800 && unit <= 0xDFFF) Unsupported(kRegexFormSurrogate, at);
        return unit;
      }
      case 'c': {
        const char letter = Peek();
        ++pos_;
        if ((letter >= 'a' && letter <= 'z') || (letter >= 'A' && letter <= 'Z') || (letter >= '@' && letter <= '_')) {
          // Flipping bit 0x40 maps "A" (41) to 1 and "[" (5B) to 1B. Lower case is raised first,
          // so "\ca" equals "\cA".
          return static_cast<char32_t>((letter >= 'a' ? letter - 'a' + 'A' : letter) ^ 0x40);
        }
        Refuse("unrecognized control character", at);
      }
      default: break;
    }
    // Steps back so that Octal reads the first digit too. Inside a class "\1" comes here; outside,
    // ParseEscape has taken 1 to 9 as back-references.
    if (c >= '0' && c <= '7') {
      --pos_;
      return Octal();
    }
    --pos_;
    std::size_t length = 0;
    const char32_t code = TextUtil::DecodeAt(p_, pos_, length);
    // Punctuation stands for itself, but a letter, digit or "_" with no known meaning is an error.
    if (code < 0x80 ? IsAsciiWord(static_cast<char>(code)) : IsWordCodePoint(code)) {
      Refuse("unrecognized escape sequence \\" + std::string(p_.substr(pos_, length)), at);
    }
    pos_ += length;
    return code;
  }

  char32_t Octal() {
    // Up to three octal digits, at most 0377.
    char32_t value = 0;
    for (int i = 0; i < 3 && Peek() >= '0' && Peek() <= '7'; ++i) {
      const char32_t next = value * 8 + static_cast<char32_t>(Peek() - '0');
      // Leaves the digit unread when the value would pass 255: "\400" gives 32 (octal 40), and the
      // last "0" is then a literal.
      if (next > 0377) break;
      value = next;
      ++pos_;
    }
    return value;
  }

  // Needs exactly the given number of digits; the null from Peek at the pattern's end fails like
  // any other non-digit. "\x41" gives 4 * 16 + 1 = 65.
  char32_t Hexadecimal(int digits, std::size_t at) {
    char32_t value = 0;
    for (int i = 0; i < digits; ++i) {
      const char h = Peek();
      const int v = IsDigit(h) ? h - '0' : (h >= 'a' && h <= 'f') ? h - 'a' + 10 : (h >= 'A' && h <= 'F') ? h - 'A' + 10 : -1;
      if (v < 0) Refuse("insufficient hexadecimal digits", at);
      value = value * 16 + static_cast<char32_t>(v);
      ++pos_;
    }
    return value;
  }

  // "\…" outside a class, from the "\".
  void ParseEscape(Node& node) {
    // Handles what differs outside a class: anchors, back-references and shorthands that are whole
    // classes. The rest goes to CharEscape, which classes share.
    const std::size_t at = pos_;
    ++pos_;
    if (!More()) Refuse("illegal \\ at end of pattern", at);
    const char c = Peek();
    const auto anchor = [&](Anchor a) {
      ++pos_;
      node.kind = Kind::Anchor;
      node.anchor = a;
    };
    switch (c) {
      case 'w': ++pos_; node.text = kWord; return;
      case 'W': ++pos_; node.text = kNotWord; return;
      case 'd': case 'D': case 's': case 'S':
        ++pos_;
        // Passed through, so what counts as a digit or space depends on the options PCRE2 compiles
        // with.
        node.text = std::string("\\") + c;
        return;
      case 'p': case 'P': node.text = Property(at); return;
      case 'b': anchor(Anchor::Boundary); return;
      case 'B': anchor(Anchor::NonBoundary); return;
      case 'A': anchor(Anchor::StartText); return;
      case 'Z': anchor(Anchor::EndZ); return;
      case 'z': anchor(Anchor::EndText); return;
      case 'G': anchor(Anchor::Contiguous); return;
      default: break;
    }
    if (c == 'k' || c == '<' || c == '\'') {
      // \k<name>, \k'name', and .NET's older \<name> and \'name'.
      const std::size_t save = pos_;
      if (c == 'k') ++pos_;
      const char open = Peek();
      if (open == '<' || open == '\'') {
        ++pos_;
        const std::string_view name = ScanName();
        if (!name.empty() && Peek() == (open == '<' ? '>' : '\'')) {
          ++pos_;
          node.kind = Kind::BackRef;
          node.refByName = !IsDigit(name.front());
          node.refName = std::string(name);
          // refDigits stays empty in this form, so a missing group is an error and never becomes
          // an octal escape.
          if (!node.refByName) node.refNumber = Number(name, at);
          return;
        }
      }
      if (c == 'k') Refuse("malformed \\k<...> named back reference", at);
      // Without a proper name after it, "\<" or "\'" is just an escaped character.
      pos_ = save;
    }
    if (c >= '1' && c <= '9') {
      // Takes the whole run of digits. Whether it is a group or an octal escape is left to Writer,
      // which knows the groups.
      const std::size_t start = pos_;
      while (IsDigit(Peek())) ++pos_;
      node.kind = Kind::BackRef;
      node.refDigits = std::string(p_.substr(start, pos_ - start));
      node.refNumber = Number(node.refDigits, at);
      return;
    }
    node.text = Single(CharEscape(at), at);
  }

  std::string_view p_;
  Flags flags_;
  // A byte offset into the UTF-8 pattern.
  std::size_t pos_ = 0;
};

// .NET's numbering: unnamed groups 1, 2, … left to right; numbered groups
// their number; named groups, in order of first appearance, the free
// numbers after the unnamed ones.
struct Numbering {
  std::vector<std::size_t> ofCapture;  // PCRE2 number - 1 -> .NET number
  std::map<std::string, std::size_t> ofName;
  // Indexed by .NET number: the PCRE2 groups that share it, in ascending order. Numbers that no
  // group uses have an empty list.
  std::vector<std::vector<std::uint32_t>> groups;
  // Runs parallel to groups; unused numbers have an empty name.
  std::vector<std::string> names;

  bool Exists(std::size_t number) const { return number < groups.size() && !groups[number].empty(); }
};

// For "(a)(?<n>b)(?<2>c)(d)" the unnamed groups get 1 and 2, "(?<2>" gets 2 and "n" the next free
// number, 3. ofCapture is then 1, 3, 2, 2, and .NET group 2 covers PCRE2 groups 3 and 4.
Numbering Number(const std::vector<Capture>& captures) {
  Numbering numbering;
  numbering.ofCapture.resize(captures.size());
  std::size_t next = 1;
  std::vector<bool> used;
  const auto use = [&](std::size_t number) {
    if (used.size() <= number) used.resize(number + 1, false);
    used[number] = true;
  };
  for (std::size_t i = 0; i < captures.size(); ++i) {
    if (captures[i].kind == Capture::Unnamed) {
      numbering.ofCapture[i] = next;
      use(next++);
    } else if (captures[i].kind == Capture::Numbered) {
      numbering.ofCapture[i] = captures[i].number;
      use(captures[i].number);
    }
  }
  for (std::size_t i = 0; i < captures.size(); ++i) {
    // A pass of its own, because a name may take a number only once the unnamed and numbered
    // groups have theirs.
    if (captures[i].kind != Capture::Named) continue;
    auto found = numbering.ofName.find(captures[i].name);
    if (found == numbering.ofName.end()) {
      while (next < used.size() && used[next]) ++next;
      // The first appearance takes the free number; a repeated name finds it in the map and shares
      // it.
      found = numbering.ofName.emplace(captures[i].name, next).first;
      use(next++);
    }
    numbering.ofCapture[i] = found->second;
  }
  // used ends at the highest number taken. A pattern without groups still needs the entry for the
  // whole match.
  numbering.groups.assign(used.size() < 1 ? 1 : used.size(), {});
  numbering.names.assign(numbering.groups.size(), "");
  numbering.groups[0] = {0};
  numbering.names[0] = "0";
  for (std::size_t i = 0; i < captures.size(); ++i) {
    const std::size_t number = numbering.ofCapture[i];
    numbering.groups[number].push_back(static_cast<std::uint32_t>(i + 1));
    numbering.names[number] = captures[i].kind == Capture::Named ? captures[i].name : std::to_string(number);
  }
  return numbering;
}

// Writes the parsed pattern as PCRE2 text.
class Writer {
 public:
  // Keeps references to both, so they must outlive the writer. Writing the text also appends to
  // out.Lookbehinds.
  Writer(const Numbering& numbering, TranslatedPattern& out) : numbering_(numbering), out_(out) {}

  // With reversed set, the text matches the subject read from right to left. Alternatives keep
  // their order even then, since it decides which is tried first; only the elements within each
  // are turned round.
  std::string Alternation(const Alternatives& alternatives, bool reversed) {
    std::string text;
    for (std::size_t i = 0; i < alternatives.size(); ++i) {
      if (i > 0) text += "|";
      text += Sequence(alternatives[i], reversed);
    }
    return text;
  }

 private:
  std::string Sequence(const Sequence& sequence, bool reversed) {
    std::string text;
    if (!reversed) {
      for (const Node& node : sequence) text += Item(node, false);
    } else {
      // The quantifier stays with its element: "ab+" becomes "b+a".
      for (auto it = sequence.rbegin(); it != sequence.rend(); ++it) text += Item(*it, true);
    }
    return text;
  }

  std::string Item(const Node& node, bool reversed) {
    std::string text = Bare(node, reversed);
    if (node.quantifier.empty()) return text;
    // Gives the quantifier a group to apply to, whatever text the anchor turned into.
    if (node.kind == Kind::Anchor) text = "(?:" + text + ")";
    return text + node.quantifier;
  }

  // The name a group of several PCRE2 groups goes by in PCRE2.
  static std::string SharedName(std::size_t number) { return "q" + std::to_string(number); }

  // Maps a .NET name or number to PCRE2. For a condition it returns just the opening part of the
  // conditional; the caller adds the branches and the ")".
  std::string Reference(const Node& node, bool condition) {
    std::size_t number = node.refNumber;
    if (node.refByName) {
      const auto found = numbering_.ofName.find(node.refName);
      if (found == numbering_.ofName.end()) Refuse("reference to undefined group name " + node.refName, node.at);
      number = found->second;
    }
    if (!numbering_.Exists(number)) Refuse("reference to undefined group number " + std::to_string(number), node.at);
    const auto& groups = numbering_.groups[number];
    if (condition) {
      // Several PCRE2 groups behind one .NET number can be tested together only through their
      // shared name.
      return groups.size() == 1 ? "(?(" + std::to_string(groups[0]) + ")" : "(?(<" + SharedName(number) + ">)";
    }
    // The braces keep a literal digit that follows from joining the group number.
    return groups.size() == 1 ? "\\g{" + std::to_string(groups[0]) + "}" : "\\k<" + SharedName(number) + ">";
  }

  std::string BackReference(const Node& node) {
    if (node.refDigits.empty() || numbering_.Exists(node.refNumber)) return Reference(node, false);
    // "\12" without a group 12 (and beyond \9) is an octal escape.
    if (node.refNumber <= 9) Refuse("reference to undefined group number " + node.refDigits, node.at);
    std::string text;
    std::size_t i = 0;
    char32_t value = 0;
    // "\101" without a group 101 runs through 1, 8 and 65 and gives "\x{41}". "\18" stops at the
    // 8, giving "\x{1}" and then a literal "8".
    while (i < node.refDigits.size() && i < 3 && node.refDigits[i] <= '7' &&
           value * 8 + static_cast<char32_t>(node.refDigits[i] - '0') <= 0377) {
      value = value * 8 + static_cast<char32_t>(node.refDigits[i] - '0');
      ++i;
    }
    if (i == 0) Refuse("reference to undefined group number " + node.refDigits, node.at);
    text += Hex(value);
    for (; i < node.refDigits.size(); ++i) text += node.refDigits[i];
    return text;
  }

  // Reversing the text swaps its ends, so each start anchor becomes an end anchor and the other
  // way round.
  std::string AnchorText(const Node& node, bool reversed) {
    switch (node.anchor) {
      case Anchor::Caret:
        if (!reversed) return "^";
        // "After a newline" turns into "before a newline" when read backwards.
        return node.flags.multiline ? "(?:(?=\\n)|\\z)" : "\\z";
      case Anchor::Dollar:
        if (!reversed) return "$";
        // In "ab\n" the "$" holds at offsets 3 and 2. Reversed, these are 0 and 1: the start, or
        // just after a newline that comes first.
        return node.flags.multiline ? "(?:\\A|(?<=\\n))" : "(?:\\A|(?<=\\A\\n))";
      case Anchor::StartText: return reversed ? "\\z" : "\\A";
      case Anchor::EndText: return reversed ? "\\A" : "\\z";
      case Anchor::EndZ: return reversed ? "(?:\\A|(?<=\\A\\n))" : "\\Z";
      case Anchor::Contiguous:
        if (reversed) Unsupported(kRegexFormLookbehindContent, node.at);
        return "\\G";
      // Spelt out because PCRE2's own \b uses a different set of word characters. The text reads
      // the same in both directions, so it needs no reversed form.
      case Anchor::Boundary: {
        const std::string w(kBoundaryWord);
        return "(?:(?<=" + w + ")(?!" + w + ")|(?<!" + w + ")(?=" + w + "))";
      }
      case Anchor::NonBoundary: {
        const std::string w(kBoundaryWord);
        return "(?:(?<=" + w + ")(?=" + w + ")|(?<!" + w + ")(?!" + w + "))";
      }
    }
    return "";
  }

  std::string Bare(const Node& node, bool reversed) {
    switch (node.kind) {
      case Kind::Atom: return node.text;
      case Kind::Anchor: return AnchorText(node, reversed);
      case Kind::BackRef:
        // Reversed text becomes a pattern of its own, where the main pattern's group numbers mean
        // nothing.
        if (reversed) Unsupported(kRegexFormLookbehindContent, node.at);
        return BackReference(node);
      case Kind::Raw:
        // Reversal would put the setting after the elements it governs. An empty one, from n or x
        // alone, does no harm.
        if (reversed && !node.text.empty()) Unsupported(kRegexFormLookbehindContent, node.at);
        return node.text;
      case Kind::Group: break;
    }
    switch (node.group) {
      case GroupKind::NonCapture: return "(?:" + Alternation(node.alternatives, reversed) + ")";
      case GroupKind::Atomic: return "(?>" + Alternation(node.alternatives, reversed) + ")";
      case GroupKind::Options: return "(?" + node.text + ":" + Alternation(node.alternatives, reversed) + ")";
      case GroupKind::Capture: {
        if (reversed) Unsupported(kRegexFormLookbehindCapture, node.at);
        const std::size_t number = numbering_.ofCapture[node.capture - 1];
        const bool shared = numbering_.groups[number].size() > 1;
        // Groups that share a .NET number get the same PCRE2 name, which PCRE2 accepts only with
        // duplicate names allowed.
        return (shared ? "(?<" + SharedName(number) + ">" : std::string("(")) + Alternation(node.alternatives, false) +
               ")";
      }
      case GroupKind::Ahead:
      case GroupKind::NotAhead:
        if (reversed) Unsupported(kRegexFormLookbehindContent, node.at);
        return (node.group == GroupKind::Ahead ? "(?=" : "(?!") + Alternation(node.alternatives, false) + ")";
      case GroupKind::Behind:
      case GroupKind::NotBehind:
        if (reversed) Unsupported(kRegexFormLookbehindContent, node.at);
        return Lookbehind(node);
      case GroupKind::Conditional: {
        if (reversed) Unsupported(kRegexFormLookbehindContent, node.at);
        std::string head;
        // Now that the groups are known, "(?(name)…)" is settled: a test of the group if there is
        // one, otherwise an expression.
        const bool isGroup = node.conditionIsRef && (node.refByName ? numbering_.ofName.count(node.refName) != 0
                                                                    : numbering_.Exists(node.refNumber));
        if (isGroup) {
          head = Reference(node, true);
        } else if (node.text == "assertion") {
          // Gives "(?(?=x)", the conditional's opening with the assertion as its condition.
          head = "(?" + Bare(node.condition[0][0], false);
        } else {
          // "(?(ab)c|d)" becomes "(?(?=ab)c|d)", so testing the expression consumes nothing.
          head = "(?(?=" + Alternation(node.condition, false) + ")";
        }
        return head + Alternation(node.alternatives, false) + ")";
      }
    }
    return "";
  }

  // The fixed width of a node in characters, std::nullopt when it varies.
  static std::optional<std::size_t> Width(const Node& node) {
    std::optional<std::size_t> one;
    switch (node.kind) {
      case Kind::Atom: one = 1; break;
      case Kind::Anchor:
      case Kind::Raw: one = 0; break;
      case Kind::BackRef: return std::nullopt;
      case Kind::Group:
        if (node.group == GroupKind::Ahead || node.group == GroupKind::NotAhead || node.group == GroupKind::Behind ||
            node.group == GroupKind::NotBehind) {
          // Whatever an assertion contains, it does not move the match position.
          one = 0;
        } else if (node.group == GroupKind::Conditional) {
          return std::nullopt;
        } else {
          // The alternatives must agree: "(?:ab|cd)" is 2 wide, while "(?:a|bc)" has no fixed
          // width.
          for (const auto& sequence : node.alternatives) {
            const auto width = SequenceWidth(sequence);
            if (!width || (one && *one != *width)) return std::nullopt;
            one = width;
          }
        }
        break;
    }
    if (!one) return std::nullopt;
    if (node.quantifier.empty()) return one;
    // A varying count matters only if the element takes up characters; repeating zero width still
    // gives zero.
    if (node.min != node.max) return *one == 0 ? one : std::nullopt;
    // "(?:ab){3}" is 2 * 3 = 6 wide.
    return *one * node.min;
  }

  static std::optional<std::size_t> SequenceWidth(const std::vector<Node>& sequence) {
    std::size_t total = 0;
    for (const Node& node : sequence) {
      const auto width = Width(node);
      if (!width) return std::nullopt;
      total += *width;
    }
    return total;
  }

  std::string Lookbehind(const Node& node) {
    const bool negative = node.group == GroupKind::NotBehind;
    bool fixed = true;
    // Each top-level alternative is measured alone, so "(?<=a|bc)" stays a plain lookbehind
    // although its branches differ in width.
    for (const auto& sequence : node.alternatives) fixed = fixed && SequenceWidth(sequence).has_value();
    if (fixed) return (negative ? "(?<!" : "(?<=") + Alternation(node.alternatives, false) + ")";
    // PCRE2 runs fixed-length lookbehinds only: this one becomes a callout
    // that matches its reversed text leftwards from the current position.
    if (out_.Lookbehinds.size() >= kMaxLookbehinds) Unsupported(kRegexFormLookbehindContent, node.at);
    // The separate pattern does not inherit the options in force here, so they are written into
    // it. Multiline is left out because AnchorText has already spelt out its effect on "^" and
    // "$".
    std::string options;
    if (node.flags.ignoreCase) options += "i";
    if (node.flags.singleline) options += "s";
    TranslatedLookbehind lookbehind;
    // The group keeps the alternatives together as one unit behind the option setting.
    lookbehind.Pattern = (options.empty() ? "" : "(?" + options + ")") + "(?:" + Alternation(node.alternatives, true) + ")";
    lookbehind.Negative = negative;
    out_.Lookbehinds.push_back(std::move(lookbehind));
    // Relies on the push above: the first lookbehind gets "(?C1)", so callout n belongs to
    // Lookbehinds[n - 1].
    return "(?C" + std::to_string(out_.Lookbehinds.size()) + ")";
  }

  const Numbering& numbering_;
  TranslatedPattern& out_;
};

}  // namespace

TranslatedPattern TranslatePattern(std::string_view pattern, RegexOptions options) {
  // These two come from the options and not from a place in the pattern, hence offset 0.
  if (HasOption(options, RegexOptions::RightToLeft)) Unsupported(kRegexFormRightToLeft, 0);
  if (HasOption(options, RegexOptions::ECMAScript)) Unsupported(kRegexFormECMAScript, 0);
  Flags flags;
  flags.ignoreCase = HasOption(options, RegexOptions::IgnoreCase);
  flags.multiline = HasOption(options, RegexOptions::Multiline);
  flags.explicitCapture = HasOption(options, RegexOptions::ExplicitCapture);
  flags.singleline = HasOption(options, RegexOptions::Singleline);
  flags.extended = HasOption(options, RegexOptions::IgnorePatternWhitespace);
  Parser parser(pattern, flags);
  const Alternatives tree = parser.Parse();
  // Needs the finished list of captures, so it has to follow Parse().
  const Numbering numbering = Number(parser.captures);
  TranslatedPattern out;
  Writer writer(numbering, out);
  // This call also fills out.Lookbehinds. The i, m and s given in options do not appear in the
  // text, so they must be set when it is compiled.
  out.Pcre = writer.Alternation(tree, false);
  // Both lists are indexed by .NET number and let a caller turn PCRE2's groups back into .NET's.
  out.Groups = numbering.groups;
  out.Names = numbering.names;
  return out;
}

}  // namespace Quon::Plenthor::Platform::Text::Detail
