// quon-html: checks how the HTML library reads pages.
//   quon-html roundtrip FILE...   parse and save each file; one line per file:
//                                 "FILE: same" or "FILE: differs at byte N".
//                                 Exit 0 all same, 1 any differs, 2 usage
//                                 error or a file that cannot be read.
//   quon-html select XPATH FILE   each match's outer HTML, then a line "--".
//                                 Exit 0 on a match, 1 none, 2 bad XPath or
//                                 a file that cannot be read.
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include "quon/platform/html/html_document.hpp"

namespace {

using Quon::Plenthor::Platform::Html::HtmlDocument;
using Quon::Plenthor::Platform::Html::HtmlNode;
using Quon::Plenthor::Platform::Html::XPathException;

constexpr int kUsage = 2;

std::optional<std::string> ReadWhole(const char* path) {
  std::FILE* file = std::fopen(path, "rb");
  if (file == nullptr) return std::nullopt;
  std::string content;
  char buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) content.append(buffer, n);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return std::nullopt;
  return content;
}

int Usage() {
  std::cerr << "usage: quon-html roundtrip FILE...\n"
               "       quon-html select XPATH FILE\n";
  return kUsage;
}

int RoundTrip(int count, char** files) {
  int status = 0;
  for (int i = 0; i < count; ++i) {
    const std::optional<std::string> page = ReadWhole(files[i]);
    if (!page) {
      std::cerr << "quon-html: cannot read " << files[i] << "\n";
      status = kUsage;
      continue;
    }
    const std::string saved = HtmlDocument::Parse(*page).Save();
    if (saved == *page) {
      std::cout << files[i] << ": same\n";
      continue;
    }
    std::size_t at = 0;
    while (at < saved.size() && at < page->size() && saved[at] == (*page)[at]) ++at;
    std::cout << files[i] << ": differs at byte " << at << "\n";
    if (status == 0) status = 1;
  }
  return status;
}

int Select(const char* xpath, const char* file) {
  const std::optional<std::string> page = ReadWhole(file);
  if (!page) {
    std::cerr << "quon-html: cannot read " << file << "\n";
    return kUsage;
  }
  const HtmlDocument doc = HtmlDocument::Parse(*page);
  try {
    const std::vector<HtmlNode> nodes = doc.DocumentNode().SelectNodes(xpath);
    for (const HtmlNode& node : nodes) std::cout << node.OuterHtml() << "\n--\n";
    return nodes.empty() ? 1 : 0;
  } catch (const XPathException& e) {
    std::cerr << "quon-html: " << e.what() << "\n";
    return kUsage;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  if (command == "roundtrip" && argc >= 3) return RoundTrip(argc - 2, argv + 2);
  if (command == "select" && argc == 4) return Select(argv[2], argv[3]);
  return Usage();
}
