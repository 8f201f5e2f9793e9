/*
 * Converts text between UTF-8 and the encodings that pages and files name by label, using ICU. A
 * label is looked up in a map built once from a fixed table, and the resulting Encoding refers to
 * that table's names. Decoding goes from bytes through UTF-16 to UTF-8 and encoding goes the other
 * way, while valid UTF-8 skips ICU when the encoding is UTF-8 itself. Malformed input becomes
 * U+FFFD, and characters the target lacks become "?". Each conversion opens its own converter, so
 * calls share no conversion state.
 */
#include "quon/platform/text/encoding.hpp"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/ustring.h>

#include <array>
#include <climits>
#include <memory>
#include <unordered_map>
#include <vector>

#include "quon/platform/text/text_util.hpp"

namespace Quon::Plenthor::Platform::Text {
namespace {

// One encoding: the ICU table that converts it (a canonical ICU converter
// name, never a label ICU would read its own way), its standard name and the
// name written into pages.
struct Table {
  // Not unique: ISO-8859-8 and ISO-8859-8-I use the same converter and differ only in names and
  // labels.
  const char* icuName;
  // An Encoding keeps pointers to webName and bodyName, so the rows must not move or change once
  // the table is built.
  std::string webName;
  std::string bodyName;
  // Find lowercases its input before the lookup, so a label written here with a capital letter
  // would never match.
  std::vector<std::string_view> labels;
};

// Labels per the WHATWG Encoding Standard, plus the Windows code-page
// spellings (cp936, cp932, cp949, cp950) that configured charsets use.
// Never destroyed, so conversions still running while the process exits
// find the tables intact.
const std::vector<Table>& Tables() {
  // Built on the first call; C++ runs the initialisation of a local static once, even when several
  // threads arrive together.
  static const auto* tables = new std::vector<Table>{
      {"UTF-8", "UTF-8", "utf-8",
       {"unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8", "utf-8", "utf8", "x-unicode20utf8"}},
      {"ibm-866_P100-1995", "IBM866", "ibm866", {"866", "cp866", "csibm866", "ibm866"}},
      {"ibm-912_P100-1995", "ISO-8859-2", "iso-8859-2",
       {"csisolatin2", "iso-8859-2", "iso-ir-101", "iso8859-2", "iso88592", "iso_8859-2", "iso_8859-2:1987", "l2",
        "latin2"}},
      {"ibm-913_P100-2000", "ISO-8859-3", "iso-8859-3",
       {"csisolatin3", "iso-8859-3", "iso-ir-109", "iso8859-3", "iso88593", "iso_8859-3", "iso_8859-3:1988", "l3",
        "latin3"}},
      {"ibm-914_P100-1995", "ISO-8859-4", "iso-8859-4",
       {"csisolatin4", "iso-8859-4", "iso-ir-110", "iso8859-4", "iso88594", "iso_8859-4", "iso_8859-4:1988", "l4",
        "latin4"}},
      {"ibm-915_P100-1995", "ISO-8859-5", "iso-8859-5",
       {"csisolatincyrillic", "cyrillic", "iso-8859-5", "iso-ir-144", "iso8859-5", "iso88595", "iso_8859-5",
        "iso_8859-5:1988"}},
      {"ibm-1089_P100-1995", "ISO-8859-6", "iso-8859-6",
       {"arabic", "asmo-708", "csiso88596e", "csiso88596i", "csisolatinarabic", "ecma-114", "iso-8859-6",
        "iso-8859-6-e", "iso-8859-6-i", "iso-ir-127", "iso8859-6", "iso88596", "iso_8859-6", "iso_8859-6:1987"}},
      {"ibm-9005_X110-2007", "ISO-8859-7", "iso-8859-7",
       {"csisolatingreek", "ecma-118", "elot_928", "greek", "greek8", "iso-8859-7", "iso-ir-126", "iso8859-7",
        "iso88597", "iso_8859-7", "iso_8859-7:1987", "sun_eu_greek"}},
      {"ibm-5012_P100-1999", "ISO-8859-8", "iso-8859-8",
       {"csiso88598e", "csisolatinhebrew", "hebrew", "iso-8859-8", "iso-8859-8-e", "iso-ir-138", "iso8859-8",
        "iso88598", "iso_8859-8", "iso_8859-8:1988", "visual"}},
      {"ibm-5012_P100-1999", "ISO-8859-8-I", "iso-8859-8-i", {"csiso88598i", "iso-8859-8-i", "logical"}},
      {"iso-8859_10-1998", "ISO-8859-10", "iso-8859-10",
       {"csisolatin6", "iso-8859-10", "iso-ir-157", "iso8859-10", "iso885910", "l6", "latin6"}},
      {"ibm-921_P100-1995", "ISO-8859-13", "iso-8859-13", {"iso-8859-13", "iso8859-13", "iso885913"}},
      {"iso-8859_14-1998", "ISO-8859-14", "iso-8859-14", {"iso-8859-14", "iso8859-14", "iso885914"}},
      {"ibm-923_P100-1998", "ISO-8859-15", "iso-8859-15",
       {"csisolatin9", "iso-8859-15", "iso8859-15", "iso885915", "iso_8859-15", "l9"}},
      {"ibm-878_P100-1996", "KOI8-R", "koi8-r", {"cskoi8r", "koi", "koi8", "koi8-r", "koi8_r"}},
      {"ibm-1168_P100-2002", "KOI8-U", "koi8-u", {"koi8-ru", "koi8-u"}},
      {"macos-0_2-10.2", "macintosh", "macintosh", {"csmacintosh", "mac", "macintosh", "x-mac-roman"}},
      {"windows-874-2000", "windows-874", "windows-874",
       {"dos-874", "iso-8859-11", "iso8859-11", "iso885911", "tis-620", "windows-874"}},
      {"ibm-5346_P100-1998", "windows-1250", "windows-1250", {"cp1250", "windows-1250", "x-cp1250"}},
      {"ibm-5347_P100-1998", "windows-1251", "windows-1251", {"cp1251", "windows-1251", "x-cp1251"}},
      {"ibm-5348_P100-1997", "windows-1252", "windows-1252",
       {"ansi_x3.4-1968", "ascii", "cp1252", "cp819", "csisolatin1", "ibm819", "iso-8859-1", "iso-ir-100",
        "iso8859-1", "iso88591", "iso_8859-1", "iso_8859-1:1987", "l1", "latin1", "us-ascii", "windows-1252",
        "x-cp1252"}},
      {"ibm-5349_P100-1998", "windows-1253", "windows-1253", {"cp1253", "windows-1253", "x-cp1253"}},
      {"ibm-5350_P100-1998", "windows-1254", "windows-1254",
       {"cp1254", "csisolatin5", "iso-8859-9", "iso-ir-148", "iso8859-9", "iso88599", "iso_8859-9",
        "iso_8859-9:1989", "l5", "latin5", "windows-1254", "x-cp1254"}},
      {"ibm-9447_P100-2002", "windows-1255", "windows-1255", {"cp1255", "windows-1255", "x-cp1255"}},
      {"ibm-9448_X100-2005", "windows-1256", "windows-1256", {"cp1256", "windows-1256", "x-cp1256"}},
      {"ibm-9449_P100-2002", "windows-1257", "windows-1257", {"cp1257", "windows-1257", "x-cp1257"}},
      {"ibm-5354_P100-1998", "windows-1258", "windows-1258", {"cp1258", "windows-1258", "x-cp1258"}},
      {"macos-7_3-10.2", "x-mac-cyrillic", "x-mac-cyrillic", {"x-mac-cyrillic", "x-mac-ukrainian"}},
      {"windows-936-2000", "GBK", "gb2312",
       {"chinese", "csgb2312", "csiso58gb231280", "gb2312", "gb_2312", "gb_2312-80", "gbk", "iso-ir-58", "x-gbk",
        "cp936", "ms936", "windows-936"}},
      {"gb18030", "gb18030", "gb18030", {"gb18030"}},
      {"ibm-1375_P100-2008", "Big5", "big5", {"big5", "big5-hkscs", "cn-big5", "csbig5", "x-x-big5", "cp950"}},
      {"euc-jp-2007", "EUC-JP", "euc-jp", {"cseucpkdfmtjapanese", "euc-jp", "x-euc-jp"}},
      {"ISO_2022,locale=ja,version=0", "ISO-2022-JP", "iso-2022-jp", {"csiso2022jp", "iso-2022-jp"}},
      {"ibm-943_P15A-2003", "Shift_JIS", "shift_jis",
       {"csshiftjis", "ms932", "ms_kanji", "shift-jis", "shift_jis", "sjis", "windows-31j", "x-sjis", "cp932"}},
      {"windows-949-2000", "EUC-KR", "euc-kr",
       {"cseuckr", "csksc56011987", "euc-kr", "iso-ir-149", "korean", "ks_c_5601-1987", "ks_c_5601-1989",
        "ksc5601", "ksc_5601", "windows-949", "cp949"}},
      {"UTF-16BE", "UTF-16BE", "utf-16be", {"unicodefffe", "utf-16be"}},
      {"UTF-16LE", "UTF-16LE", "utf-16le",
       {"csunicode", "iso-10646-ucs-2", "ucs-2", "unicode", "unicodefeff", "utf-16", "utf-16le"}},
      // Not in the Encoding Standard (browsers do not read it): for text
      // files that carry a UTF-32 mark or are named so by hand.
      {"UTF-32BE", "UTF-32BE", "utf-32be", {"utf-32be"}},
      {"UTF-32LE", "UTF-32LE", "utf-32le", {"utf-32", "utf-32le"}},
  };
  return *tables;
}

// Maps each label to its row. The keys view string literals and the values point into the table,
// and both last as long as the process, so nothing is copied.
const std::unordered_map<std::string_view, const Table*>& Labels() {
  static const auto* labels = [] {
    auto* map = new std::unordered_map<std::string_view, const Table*>;
    for (const auto& table : Tables()) {
      // emplace keeps an existing entry, so a label listed in two rows would belong to the earlier
      // one.
      for (auto label : table.labels) map->emplace(label, &table);
    }
    return map;
  }();
  return *labels;
}

// Compares the standard name exactly, including case, unlike Find, which takes any label. A name
// without a row throws.
const Table& TableOf(std::string_view webName) {
  for (const auto& table : Tables()) {
    if (table.webName == webName) return table;
  }
  throw EncodingException("encoding table missing: " + std::string(webName));
}

// Spelled out so the result does not depend on the C locale; unlike std::isspace, it leaves out
// the vertical tab.
bool IsAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

struct ConverterCloser {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, ConverterCloser>;

// Every malformed or unmapped input sequence becomes one U+FFFD, whatever
// substitution character the table itself carries (ICU's own callback writes
// U+001A for some tables).
void ToUnicodeReplacement(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                          UConverterCallbackReason reason, UErrorCode* error) {
  // The first three reasons, unassigned, illegal and irregular, report bad input; the later ones
  // are notices with nothing to write.
  if (reason > UCNV_IRREGULAR) return;  // reset, close, clone
  // ICU enters with the fault already stored in *error. Unless it is cleared before the write, the
  // conversion stops at the first bad sequence instead of going on behind the replacement.
  static const UChar kReplacement = 0xFFFD;
  *error = U_ZERO_ERROR;
  ucnv_cbToUWriteUChars(args, &kReplacement, 1, 0, error);
}

// Sets up only the direction the caller will use: bytes to Unicode when decoding, Unicode to bytes
// otherwise. The caller owns the converter, and a failure on the way closes it through the smart
// pointer.
Converter Open(const char* icuName, bool decoding) {
  UErrorCode error = U_ZERO_ERROR;
  Converter converter(ucnv_open(icuName, &error));
  if (U_FAILURE(error)) throw EncodingException(std::string("cannot open converter ") + icuName);
  if (decoding) {
    ucnv_setToUCallBack(converter.get(), ToUnicodeReplacement, nullptr, nullptr, nullptr, &error);
  } else {
    // The substitute is given as Unicode text, which ICU converts to the target encoding itself,
    // so one string serves single-byte and multi-byte encodings.
    static const UChar kQuestionMark[] = {u'?'};
    ucnv_setSubstString(converter.get(), kQuestionMark, 1, &error);
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr, &error);
  }
  // ICU functions do nothing when the error code already holds a failure, so this one check covers
  // all the setup calls above.
  if (U_FAILURE(error)) throw EncodingException(std::string("cannot set up converter ") + icuName);
  return converter;
}

// ICU counts in int32_t. The limit is 2147483647 / 4 = 536870911 bytes; at that size Decode's
// UTF-16 buffer has 536870911 * 2 + 2 = 1073741824 units, which still fits.
void CheckLength(std::size_t size) {
  if (size > static_cast<std::size_t>(INT32_MAX / 4)) throw EncodingException("text too large to convert");
}

// One unit per byte is enough: an ASCII byte gives one unit, a three-byte character one, a
// four-byte character two, and a malformed byte at most one U+FFFD. The extra unit leaves room for
// the terminating zero, and the resize cuts the string to the length written.
std::u16string ToUtf16(std::string_view utf8) {
  CheckLength(utf8.size());
  std::u16string utf16(utf8.size() + 1, u'\0');
  int32_t length = 0;
  UErrorCode error = U_ZERO_ERROR;
  u_strFromUTF8WithSub(utf16.data(), static_cast<int32_t>(utf16.size()), &length, utf8.data(),
                       static_cast<int32_t>(utf8.size()), 0xFFFD, nullptr, &error);
  if (U_FAILURE(error)) throw EncodingException("cannot read UTF-8 text");
  utf16.resize(static_cast<std::size_t>(length));
  return utf16;
}

// A UTF-16 unit takes at most three bytes: "€" is one unit and three bytes, while a surrogate pair
// is two units and four bytes. A lone surrogate becomes U+FFFD, also three bytes.
std::string ToUtf8(const std::u16string& utf16) {
  std::string utf8(utf16.size() * 3 + 1, '\0');
  int32_t length = 0;
  UErrorCode error = U_ZERO_ERROR;
  u_strToUTF8WithSub(utf8.data(), static_cast<int32_t>(utf8.size()), &length, utf16.data(),
                     static_cast<int32_t>(utf16.size()), 0xFFFD, nullptr, &error);
  if (U_FAILURE(error)) throw EncodingException("cannot write UTF-8 text");
  utf8.resize(static_cast<std::size_t>(length));
  return utf8;
}

}  // namespace

// Trims ASCII white space and ignores ASCII case: " Latin1 " is looked up as "latin1" and gives
// windows-1252. An unknown, empty or overlong label gives nullopt, so the caller chooses the
// fallback.
std::optional<Encoding> Encoding::Find(std::string_view label) {
  while (!label.empty() && IsAsciiSpace(label.front())) label.remove_prefix(1);
  while (!label.empty() && IsAsciiSpace(label.back())) label.remove_suffix(1);
  // The labels in the table are all far shorter than 64 characters, so the limit turns away no
  // known one and bounds the copy made below.
  if (label.empty() || label.size() > 64) return std::nullopt;
  std::string lower(label);
  // Only A to Z are changed; other bytes stay as they are, so a label with non-ASCII letters finds
  // no entry.
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  const auto& labels = Labels();
  const auto found = labels.find(lower);
  if (found == labels.end()) return std::nullopt;
  const Table& table = *found->second;
  return Encoding(table.icuName, &table.webName, &table.bodyName);
}

// Never fails on a label: an unknown or empty one means UTF-8.
Encoding Encoding::FindOrUtf8(std::string_view label) {
  auto found = Find(label);
  return found ? *found : Utf8();
}

Encoding::Encoding() : Encoding(Utf8()) {}

// The row is searched for once and then kept, which matters because Decode and Encode ask for this
// encoding on each non-empty call.
Encoding Encoding::Utf8() {
  static const Table& table = TableOf("UTF-8");
  return Encoding(table.icuName, &table.webName, &table.bodyName);
}

// Returns UTF-8 for bytes in this encoding. Valid UTF-8 is returned unchanged; malformed UTF-8
// takes the long way through ICU so that its bad sequences are replaced.
std::string Encoding::Decode(std::string_view bytes) const {
  if (bytes.empty()) return {};
  if (*this == Utf8() && TextUtil::IsValidUtf8(bytes)) return std::string(bytes);
  CheckLength(bytes.size());
  Converter converter = Open(icuName_, true);
  // At most two UTF-16 units per input byte (a four-byte sequence gives a
  // surrogate pair; a malformed byte gives one U+FFFD).
  std::u16string utf16(bytes.size() * 2 + 2, u'\0');
  UErrorCode error = U_ZERO_ERROR;
  const int32_t length = ucnv_toUChars(converter.get(), utf16.data(), static_cast<int32_t>(utf16.size()),
                                       bytes.data(), static_cast<int32_t>(bytes.size()), &error);
  // U_FAILURE passes over ICU warnings, such as a result that fills the buffer and leaves no room
  // for the terminating zero; length is still right then.
  if (U_FAILURE(error)) throw EncodingException("cannot decode " + *webName_ + " text");
  utf16.resize(static_cast<std::size_t>(length));
  return ToUtf8(utf16);
}

// Turns UTF-8 into bytes of this encoding. For windows-1252, "é" becomes the single byte E9, while
// an arrow such as U+2192, which that encoding lacks, becomes "?".
std::string Encoding::Encode(std::string_view utf8) const {
  if (utf8.empty()) return {};
  if (*this == Utf8() && TextUtil::IsValidUtf8(utf8)) return std::string(utf8);
  const std::u16string utf16 = ToUtf16(utf8);
  // ToUtf16 has already replaced the malformed parts with U+FFFD, so writing the text back as
  // UTF-8 finishes the repair without a converter.
  if (*this == Utf8()) return ToUtf8(utf16);
  Converter converter = Open(icuName_, false);
  // ISO-2022-JP needs the most room: escape sequences around each switch.
  std::string bytes(utf16.size() * 8 + 16, '\0');
  UErrorCode error = U_ZERO_ERROR;
  const int32_t length = ucnv_fromUChars(converter.get(), bytes.data(), static_cast<int32_t>(bytes.size()),
                                         utf16.data(), static_cast<int32_t>(utf16.size()), &error);
  if (U_FAILURE(error)) throw EncodingException("cannot encode " + *webName_ + " text");
  bytes.resize(static_cast<std::size_t>(length));
  return bytes;
}

// A byte order mark overrides the fallback and is cut from the text; the last field of the result
// says whether one was found. The bytes FF FE 41 00 miss the UTF-32LE mark, match the UTF-16LE one
// and decode to "A".
DecodedText DecodeWithBom(std::string_view bytes, const Encoding& fallback) {
  // Marks containing zero bytes need an explicit length: built from a plain literal, the view ends
  // at the first zero, so the UTF-32BE mark would be empty and match every input.
  struct Mark {
    std::string_view bytes;
    std::string_view label;
  };
  // UTF-32LE before UTF-16LE: its mark begins with the UTF-16LE one.
  static constexpr std::array<Mark, 5> kMarks = {{
      {"\xEF\xBB\xBF", "utf-8"},
      {std::string_view("\x00\x00\xFE\xFF", 4), "utf-32be"},
      {std::string_view("\xFF\xFE\x00\x00", 4), "utf-32le"},
      {"\xFE\xFF", "utf-16be"},
      {"\xFF\xFE", "utf-16le"},
  }};
  for (const auto& mark : kMarks) {
    // substr stops at the end of the input, so text shorter than a mark compares unequal.
    if (bytes.substr(0, mark.bytes.size()) == mark.bytes) {
      // Find's result is dereferenced unchecked, which holds because each label in kMarks is also
      // in the table; a new mark needs its label there too.
      const Encoding encoding = *Encoding::Find(mark.label);
      return {encoding.Decode(bytes.substr(mark.bytes.size())), encoding, true};
    }
  }
  return {fallback.Decode(bytes), fallback, false};
}

}  // namespace Quon::Plenthor::Platform::Text
