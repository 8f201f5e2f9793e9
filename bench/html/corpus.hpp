#pragma once

#include <string>
#include <vector>

namespace Quon::Plenthor::Bench {

struct CorpusPage {
  std::string name;
  std::string bytes;
};

// Every *.html file of `folder`, by name; throws when the folder cannot be read.
std::vector<CorpusPage> ReadCorpus(const std::string& folder);

// The whole content of `path`; throws when it cannot be read.
std::string ReadPage(const std::string& path);

}  // namespace Quon::Plenthor::Bench
