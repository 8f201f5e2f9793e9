// The rules pipeline of one mirrored page (delete, parse, URL rewriting,
// serialise, replace, node rules) against libxml2's HTML parse + serialise
// of the same page in the same run. Before timing, the output is checked:
// every rule has an effect, every address on the target is rewritten, and
// two runs give the same bytes.
#include <benchmark/benchmark.h>
#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>

#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "quon/platform/html/html_document.hpp"
#include "quon/platform/html/html_node.hpp"
#include "quon/platform/text/regex.hpp"
#include "quon/platform/text/text_util.hpp"
#include "quon/rules/delete_engine.hpp"
#include "quon/rules/node_engine.hpp"
#include "quon/rules/replace_engine.hpp"
#include "rewrite_rules.hpp"

namespace {

using namespace Quon::Plenthor;
using Bench::RewriteRules;

constexpr int kLibxml2Options =
    HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET | HTML_PARSE_NOIMPLIED;
constexpr std::string_view kSelfBase = "http://www.example.net/";
constexpr std::size_t kMinimumRewritten = 400;

std::string ReadPage(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error(std::string("cannot read ") + path);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Empty when the pipeline's output is right; else what is wrong.
std::string CheckOutput(const std::string& page, const RewriteRules& rules) {
  for (std::size_t i = 0; i < rules.Deletes.size(); ++i) {
    if (RulesEngine::DeleteEngine::ExecuteRule(page, rules.Deletes[i]) == page) {
      return "delete rule " + std::to_string(i) + " changes nothing";
    }
  }
  const std::string urls = Bench::DeleteAndRewriteUrls(page, rules);
  for (std::size_t i = 0; i < rules.Replaces.size(); ++i) {
    if (RulesEngine::ReplaceEngine::ExecuteRule(urls, rules.Replaces[i]) == urls) {
      return "replace rule " + std::to_string(i) + " (" + rules.Replaces[i].OldValue + ") changes nothing";
    }
  }
  const std::string replaced = RulesEngine::ReplaceEngine::ExecuteRules(urls, rules.Replaces);
  for (std::size_t i = 0; i < rules.Nodes.size(); ++i) {
    if (RulesEngine::NodeEngine::ExecuteRule(replaced, rules.Nodes[i]) == replaced) {
      return "node rule " + std::to_string(i) + " (" + rules.Nodes[i].Expression + ") changes nothing";
    }
  }

  const std::string output = Bench::RewritePage(page, rules);
  if (Bench::RewritePage(page, rules) != output) return "two runs differ";
  const auto document = Platform::Html::HtmlDocument::Parse(output);
  std::size_t rewritten = 0;
  const std::pair<const char*, const char*> addresses[] = {
      {"//a[@href]", "href"}, {"//img[@src]", "src"}, {"//link[@href]", "href"}, {"//script[@src]", "src"}};
  for (const auto& [xpath, attribute] : addresses) {
    for (const auto& node : document.DocumentNode().SelectNodes(xpath)) {
      const std::string value = node.GetAttributeValue(attribute);
      std::string_view trimmed = Platform::Text::TextUtil::Trim(value);
      if (StartsWith(trimmed, kSelfBase)) {
        ++rewritten;
      } else if (!StartsWith(trimmed, "#") && !StartsWith(trimmed, "mailto:")) {
        return "address not rewritten: " + value;
      }
    }
  }
  if (rewritten < kMinimumRewritten) return "only " + std::to_string(rewritten) + " addresses rewritten";
  return {};
}

void Pipeline(benchmark::State& state, const std::string& page, const RewriteRules& rules) {
  for (auto _ : state) benchmark::DoNotOptimize(Bench::RewritePage(page, rules));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(page.size()));
}

void Libxml2ParseSerialize(benchmark::State& state, const std::string& page) {
  for (auto _ : state) {
    htmlDocPtr doc = htmlReadMemory(page.data(), static_cast<int>(page.size()), nullptr, "UTF-8", kLibxml2Options);
    xmlChar* out = nullptr;
    int length = 0;
    htmlDocDumpMemory(doc, &out, &length);
    if (out == nullptr) {
      state.SkipWithError("libxml2 saved nothing");
      xmlFreeDoc(doc);
      return;
    }
    benchmark::DoNotOptimize(length);
    xmlFree(out);
    xmlFreeDoc(doc);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(page.size()));
}

// The cost of a lookbehind whose text varies in length (run leftwards by a
// callout) against the same edit written with a captured prefix, which
// PCRE2 runs by itself; both give the same page (checked in main).
constexpr std::string_view kLookbehind = "(?<=<td[^>]*>)(\\w+) ";
constexpr std::string_view kLookbehindReplacement = "<i>$1</i> ";
constexpr std::string_view kCaptured = "(<td[^>]*>)(\\w+) ";
constexpr std::string_view kCapturedReplacement = "$1<i>$2</i> ";

void RegexReplace(benchmark::State& state, const std::string& page, std::string_view pattern,
                  std::string_view replacement) {
  const Platform::Text::Regex regex(pattern);
  for (auto _ : state) benchmark::DoNotOptimize(regex.Replace(page, replacement));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(page.size()));
}

}  // namespace

// usage: rewrite_bench [benchmark flags] PAGE
// Prints one summary line, then runs the benchmarks; exits 1 when the
// output check fails.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (argc != 2) {
    std::cerr << "usage: rewrite_bench [--benchmark_...] PAGE\n";
    return 2;
  }
  xmlInitParser();
  static const std::string page = ReadPage(argv[1]);
  static const RewriteRules rules = Bench::MakeRewriteRules();
  if (const std::string problem = CheckOutput(page, rules); !problem.empty()) {
    std::cerr << "rewrite: output check failed: " << problem << "\n";
    return 1;
  }
  std::size_t regex = 0;
  for (const auto& rule : rules.Replaces) regex += rule.IsRegex ? 1 : 0;
  std::cout << "rewrite: " << page.size() << "-byte page; " << rules.Deletes.size() << " delete, "
            << rules.Replaces.size() << " replace (" << regex << " regex), " << rules.Nodes.size()
            << " node rules, URL rewriting" << std::endl;
  benchmark::RegisterBenchmark("rewrite/pipeline", Pipeline, page, rules)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("libxml2/parse_serialize", Libxml2ParseSerialize, page)->Unit(benchmark::kMillisecond);
  const Platform::Text::Regex lookbehind(kLookbehind);
  const std::string viaLookbehind = lookbehind.Replace(page, kLookbehindReplacement);
  if (viaLookbehind == page || viaLookbehind != Platform::Text::Regex(kCaptured).Replace(page, kCapturedReplacement)) {
    std::cerr << "rewrite: the lookbehind and the captured prefix give different pages\n";
    return 1;
  }
  benchmark::RegisterBenchmark("regex/variable_lookbehind", RegexReplace, page, kLookbehind, kLookbehindReplacement)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("regex/captured_prefix", RegexReplace, page, kCaptured, kCapturedReplacement)
      ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  xmlCleanupParser();
  return 0;
}
