/*
 * Reads and edits an INI file as a list of text lines. Nothing is cached between calls: a lookup
 * or edit loads the lines from path_, finds its place with FindSection and KeyOf, and an edit
 * writes the whole list back through WriteLines. Lines outside the edited part, comments included,
 * therefore keep their text and order. Names are compared without regard to case, and the first
 * matching section or key wins.
 */
#include "quon/data/common/ini_file.hpp"

#include "quon/platform/file/atomic_file.hpp"
#include "quon/platform/text/text_util.hpp"

#include <fstream>
#include <optional>
#include <stdexcept>
#include <vector>

namespace Quon::Plenthor::DataAccess::Common {
namespace {

using Platform::Text::TextUtil;

std::string_view TrimBlanks(std::string_view text) {
  const std::size_t begin = text.find_first_not_of(" \t\r");
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(" \t\r") - begin + 1);
}

// A file that cannot be opened yields no lines, so lookups in it give empty results. The "\r" of a
// CRLF line is dropped because WriteLines ends each line with "\r\n" itself; keeping it would
// double it on each rewrite.
std::vector<std::string> ReadLines(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  return lines;
}

void WriteLines(const std::filesystem::path& path, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  Platform::File::AtomicFile::Write(path, text);
}

// The section name of a "[name]" line.
std::optional<std::string_view> SectionOf(std::string_view line) {
  line = TrimBlanks(line);
  // The size test comes first because front() and back() need a non-empty view.
  if (line.size() < 2 || line.front() != '[' || line.back() != ']') return std::nullopt;
  return TrimBlanks(line.substr(1, line.size() - 2));
}

// The key name of a "key=value" line.
std::optional<std::string_view> KeyOf(std::string_view line) {
  if (TrimBlanks(line).starts_with(';')) return std::nullopt;
  // The first "=" ends the name, so "a=b=c" has the key "a"; IniReadValue splits at the same place
  // and gets "b=c".
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  return TrimBlanks(line.substr(0, equals));
}

// [begin, end) of the section's lines after its header; begin == npos when absent.
std::pair<std::size_t, std::size_t> FindSection(const std::vector<std::string>& lines, std::string_view section) {
  std::size_t begin = std::string::npos;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto name = SectionOf(lines[i]);
    if (!name) continue;
    // The next header of whatever name closes the range, so a later section with the same name is
    // not looked at.
    if (begin != std::string::npos) return {begin, i};
    if (TextUtil::EqualsIgnoreCase(*name, section)) begin = i + 1;
  }
  return {begin, lines.size()};
}

std::string CutBytes(std::string text) {
  if (text.size() <= INIFile::MaxValueLength) return text;
  // text[at] is the first byte to be dropped. While it is a UTF-8 continuation byte (10xxxxxx) the
  // cut moves back, so that no character is split.
  std::size_t at = INIFile::MaxValueLength;
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  text.resize(at);
  return text;
}

}  // namespace

INIFile::INIFile(std::filesystem::path INIPath) : path_(std::move(INIPath)) {}

void INIFile::IniWriteValue(std::string_view Section, std::string_view Key, std::string_view Value) const {
  std::vector<std::string> lines = ReadLines(path_);
  const std::string entry = std::string(Key) + "=" + std::string(Value);
  auto [begin, end] = FindSection(lines, Section);
  if (begin == std::string::npos) {
    lines.push_back("[" + std::string(Section) + "]");
    lines.push_back(entry);
  } else {
    // insertAt ends up after the section's last non-blank line. With "[a]", "x=1", "", "[b]" the
    // range of "a" is [1, 3) and insertAt becomes 2, so a new key goes before the blank line that
    // separates the sections.
    std::size_t insertAt = begin;
    bool replaced = false;
    for (std::size_t i = begin; i < end && !replaced; ++i) {
      const auto key = KeyOf(lines[i]);
      if (key && TextUtil::EqualsIgnoreCase(*key, Key)) {
        // key is a view into lines[i]; the new text is built completely before the assignment
        // replaces what it points to.
        lines[i] = std::string(*key) + "=" + std::string(Value);  // the name keeps its spelling
        replaced = true;
      }
      if (!TrimBlanks(lines[i]).empty()) insertAt = i + 1;
    }
    if (!replaced) lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), entry);
  }
  WriteLines(path_, lines);
}

std::string INIFile::IniReadValue(std::string_view Section, std::string_view Key) const {
  const std::vector<std::string> lines = ReadLines(path_);
  const auto [begin, end] = FindSection(lines, Section);
  if (begin == std::string::npos) return {};
  for (std::size_t i = begin; i < end; ++i) {
    const auto key = KeyOf(lines[i]);
    if (key && TextUtil::EqualsIgnoreCase(*key, Key)) {
      return CutBytes(std::string(TrimBlanks(std::string_view(lines[i]).substr(lines[i].find('=') + 1))));
    }
  }
  return {};
}

// An empty section asks for the section names, an empty key for the key names of that section.
// Each name is followed by a NUL; an absent section gives "".
std::string INIFile::IniReadValues(std::string_view section, std::string_view key) const {
  if (!section.empty() && !key.empty()) return IniReadValue(section, key);
  const std::vector<std::string> lines = ReadLines(path_);
  std::string names;
  if (section.empty()) {
    for (const std::string& line : lines) {
      if (const auto name = SectionOf(line)) names += std::string(*name) + '\0';
    }
  } else {
    const auto [begin, end] = FindSection(lines, section);
    for (std::size_t i = begin; begin != std::string::npos && i < end; ++i) {
      if (const auto name = KeyOf(lines[i])) names += std::string(*name) + '\0';
    }
  }
  return names.substr(0, MaxValueLength);
}

void INIFile::ClearAllSection() const { WriteLines(path_, {}); }

void INIFile::ClearSection(std::string_view Section) const {
  std::vector<std::string> lines = ReadLines(path_);
  const auto [begin, end] = FindSection(lines, Section);
  if (begin == std::string::npos) return;
  // begin is the line after the header, so begin - 1 removes the header too.
  lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(begin - 1), lines.begin() + static_cast<std::ptrdiff_t>(end));
  WriteLines(path_, lines);
}

}  // namespace Quon::Plenthor::DataAccess::Common
