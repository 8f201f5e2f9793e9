#pragma once

#include "quon/platform/core/error.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace Quon::Plenthor::Platform::Text {

// A failure inside the conversion library (not bad input: undecodable bytes
// and unencodable characters are substituted, never reported).
class EncodingException : public Platform::Error {
 public:
  using Platform::Error::Error;
};

// A text encoding found by one of its labels. Labels are read as browsers
// read them (the WHATWG Encoding Standard): "gb2312", "gbk", "cp936" and
// "x-gbk" all name GBK (code page 936); "iso-8859-1", "latin1" and "us-ascii"
// name windows-1252; "x-sjis" names Shift_JIS (windows-31j), and so on.
// Beyond the standard, "utf-32le" (also "utf-32") and "utf-32be" name UTF-32
// for text files.
// Each encoding is one fixed conversion table of ICU; no label reaches ICU
// itself, so ICU's own reading of a label (its "gb2312" is EUC-CN) never
// applies.
//
// A value type: cheap to copy, immutable, safe to share between threads.
// Every conversion opens its own converter, so calls on one value may run on
// any number of threads at once.
class Encoding {
 public:
  // UTF-8.
  Encoding();

  // The encoding named by `label` (ASCII white space around it ignored, case
  // ignored); std::nullopt for an empty or unknown label. Never throws.
  static std::optional<Encoding> Find(std::string_view label);

  // Find(label), or UTF-8 when the label is empty or unknown.
  static Encoding FindOrUtf8(std::string_view label);

  static Encoding Utf8();

  // The name under which this encoding is written into pages and response
  // records: lower case, the standard name of the encoder actually used
  // ("utf-8", "windows-1252", "shift_jis", "euc-kr", "big5"), except GBK,
  // which is written "gb2312" as browsers and older servers expect.
  const std::string& BodyName() const { return *bodyName_; }

  // The standard (WHATWG) name: "UTF-8", "GBK", "windows-1252", "Shift_JIS".
  const std::string& WebName() const { return *webName_; }

  // `bytes` decoded to UTF-8. Every byte sequence that is not valid in this
  // encoding (also one cut off at the end) becomes one U+FFFD. A byte-order
  // mark is decoded like any other character (see DecodeWithBom).
  std::string Decode(std::string_view bytes) const;

  // The UTF-8 text `utf8` in this encoding. Each character that the encoding
  // cannot represent becomes "?" (one per character, also for characters
  // outside the Basic Multilingual Plane). An invalid UTF-8 sequence in the
  // input is read as U+FFFD, so it is written as "?" where the encoding has
  // no U+FFFD. No byte-order mark is written.
  std::string Encode(std::string_view utf8) const;

  bool operator==(const Encoding& other) const { return webName_ == other.webName_; }

 private:
  Encoding(const char* icuName, const std::string* webName, const std::string* bodyName)
      : icuName_(icuName), webName_(webName), bodyName_(bodyName) {}

  const char* icuName_;
  const std::string* webName_;
  const std::string* bodyName_;
};

// The result of DecodeWithBom: the text and the encoding that decoded it.
struct DecodedText {
  std::string Text;
  Platform::Text::Encoding Encoding;
  bool ByteOrderMark = false;  // a mark chose Encoding
};

// Decodes `bytes` as a text file is read: a UTF-8 (EF BB BF), UTF-32BE
// (00 00 FE FF), UTF-32LE (FF FE 00 00, tested before the UTF-16LE mark it
// begins with), UTF-16BE (FE FF) or UTF-16LE (FF FE) byte-order mark
// overrides `fallback` and is dropped; without one the bytes are decoded
// with `fallback`. Undecodable bytes become U+FFFD either way.
DecodedText DecodeWithBom(std::string_view bytes, const Encoding& fallback);

}  // namespace Quon::Plenthor::Platform::Text
