#include "corpus.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace Quon::Plenthor::Bench {

std::string ReadPage(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

std::vector<CorpusPage> ReadCorpus(const std::string& folder) {
  std::vector<CorpusPage> pages;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".html") continue;
    pages.push_back({entry.path().filename().string(), ReadPage(entry.path().string())});
  }
  std::sort(pages.begin(), pages.end(), [](const CorpusPage& a, const CorpusPage& b) { return a.name < b.name; });
  if (pages.empty()) throw std::runtime_error("no .html pages in " + folder);
  return pages;
}

}  // namespace Quon::Plenthor::Bench
