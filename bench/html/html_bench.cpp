// Parse + save of the corpus, and //a[@href] on its big page: ours against
// libxml2's HTML parser (recover, no implied elements, no network) with its
// HTML serializer, on the same bytes in the same run.
#include <benchmark/benchmark.h>
#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <libxml/xpath.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "corpus.hpp"
#include "quon/platform/html/html_document.hpp"

namespace {

using Quon::Plenthor::Bench::CorpusPage;
using Quon::Plenthor::Platform::Html::HtmlDocument;

constexpr int kLibxml2Options =
    HTML_PARSE_RECOVER | HTML_PARSE_NOIMPLIED | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET;
constexpr const char* kLinks = "//a[@href]";

std::int64_t TotalBytes(const std::vector<CorpusPage>& pages) {
  std::int64_t total = 0;
  for (const CorpusPage& page : pages) total += static_cast<std::int64_t>(page.bytes.size());
  return total;
}

void OursParseSave(benchmark::State& state, const std::vector<CorpusPage>& pages) {
  for (const CorpusPage& page : pages) {
    if (HtmlDocument::Parse(page.bytes).Save() != page.bytes) {
      state.SkipWithError(("not byte-identical: " + page.name).c_str());
      return;
    }
  }
  for (auto _ : state) {
    for (const CorpusPage& page : pages) benchmark::DoNotOptimize(HtmlDocument::Parse(page.bytes).Save());
  }
  state.SetBytesProcessed(state.iterations() * TotalBytes(pages));
}

void Libxml2ParseSave(benchmark::State& state, const std::vector<CorpusPage>& pages) {
  for (auto _ : state) {
    for (const CorpusPage& page : pages) {
      htmlDocPtr doc = htmlReadMemory(page.bytes.data(), static_cast<int>(page.bytes.size()), nullptr, nullptr,
                                      kLibxml2Options);
      xmlChar* out = nullptr;
      int length = 0;
      htmlDocDumpMemory(doc, &out, &length);
      if (out == nullptr) {
        state.SkipWithError(("libxml2 saved nothing: " + page.name).c_str());
        xmlFreeDoc(doc);
        return;
      }
      benchmark::DoNotOptimize(length);
      xmlFree(out);
      xmlFreeDoc(doc);
    }
  }
  state.SetBytesProcessed(state.iterations() * TotalBytes(pages));
}

void OursLinks(benchmark::State& state, const CorpusPage& page) {
  const HtmlDocument doc = HtmlDocument::Parse(page.bytes);
  std::size_t found = 0;
  for (auto _ : state) {
    found = doc.DocumentNode().SelectNodes(kLinks).size();
    benchmark::DoNotOptimize(found);
  }
  if (found == 0) state.SkipWithError("no links found");
  state.counters["nodes"] = static_cast<double>(found);
}

void Libxml2Links(benchmark::State& state, const CorpusPage& page) {
  htmlDocPtr doc =
      htmlReadMemory(page.bytes.data(), static_cast<int>(page.bytes.size()), nullptr, nullptr, kLibxml2Options);
  xmlXPathContextPtr context = xmlXPathNewContext(doc);
  int found = 0;
  for (auto _ : state) {
    xmlXPathObjectPtr result = xmlXPathEvalExpression(BAD_CAST kLinks, context);
    found = result != nullptr && result->nodesetval != nullptr ? result->nodesetval->nodeNr : 0;
    xmlXPathFreeObject(result);
    benchmark::DoNotOptimize(found);
  }
  if (found == 0) state.SkipWithError("no links found");
  state.counters["nodes"] = found;
  xmlXPathFreeContext(context);
  xmlFreeDoc(doc);
}

}  // namespace

// usage: html_bench [benchmark flags] CORPUS_FOLDER
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc != 2) {
    std::cerr << "usage: html_bench [--benchmark_...] CORPUS_FOLDER\n";
    return 2;
  }
  xmlInitParser();
  static const std::vector<CorpusPage> pages = Quon::Plenthor::Bench::ReadCorpus(argv[1]);
  static const std::vector<CorpusPage> big = [] {
    for (const CorpusPage& page : pages) {
      if (page.name == "big.html") return std::vector<CorpusPage>{page};
    }
    return std::vector<CorpusPage>{pages.back()};
  }();
  benchmark::RegisterBenchmark("parse_save/ours/corpus", OursParseSave, pages)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("parse_save/libxml2/corpus", Libxml2ParseSave, pages)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("parse_save/ours/big", OursParseSave, big)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("parse_save/libxml2/big", Libxml2ParseSave, big)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("a_href/ours/big", OursLinks, big.front())->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("a_href/libxml2/big", Libxml2Links, big.front())->Unit(benchmark::kMicrosecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  xmlCleanupParser();
  return 0;
}
