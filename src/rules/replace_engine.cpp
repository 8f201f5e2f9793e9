#include "quon/rules/replace_engine.hpp"

#include <mutex>
#include <unordered_set>

#include "quon/platform/text/regex.hpp"
#include "sorted_rules.hpp"
#include "text_replace.hpp"

namespace Quon::Plenthor::RulesEngine {

namespace {

using Platform::Text::Regex;
using Platform::Text::RegexOptions;

constexpr std::size_t kReportedTexts = 10'000;

struct FallbackReports {
  std::mutex mutex;
  std::function<void(std::string_view)> reporter;
  std::unordered_set<std::string> reported;

  // Never destroyed, so rules still running while the process exits find it.
  static FallbackReports& Instance() {
    static auto* reports = new FallbackReports;
    return *reports;
  }
};

void ReportFallback(const ReplaceRule& rule, const Platform::Text::RegexException& error) {
  auto& reports = FallbackReports::Instance();
  std::function<void(std::string_view)> reporter;
  {
    std::lock_guard lock(reports.mutex);
    if (!reports.reporter) return;
    std::string key = (rule.CaseSensitive ? "1:" : "0:") + rule.OldValue;
    if (reports.reported.count(key) != 0) return;
    if (reports.reported.size() >= kReportedTexts) reports.reported.clear();
    reports.reported.insert(std::move(key));
    reporter = reports.reporter;
  }
  std::string message = "replace rule falls back to plain text: ";
  if (const auto* unsupported = dynamic_cast<const Platform::Text::RegexUnsupportedException*>(&error)) {
    message += "the pattern uses a " + unsupported->Form() + ", which this engine does not run; ";
  }
  message += "pattern \"" + rule.OldValue.substr(0, 300) + "\": " + error.what();
  try {
    reporter(message);
  } catch (...) {
    // A failing log must not fail the page.
  }
}

}  // namespace

void ReplaceEngine::SetFallbackReporter(std::function<void(std::string_view message)> reporter) {
  auto& reports = FallbackReports::Instance();
  std::lock_guard lock(reports.mutex);
  reports.reporter = std::move(reporter);
  reports.reported.clear();
}

std::string ReplaceEngine::ExecuteRule(std::string_view content, const ReplaceRule& rule) {
  if (content.empty() || rule.OldValue.empty()) return std::string(content);
  if (rule.IsRegex) {
    const RegexOptions options =
        rule.CaseSensitive ? RegexOptions::None : RegexOptions::IgnoreCase | RegexOptions::Multiline;
    try {
      return Regex::Cached(rule.OldValue, options).Replace(content, rule.NewValue);
    } catch (const Platform::Text::RegexException& e) {
      // Not a pattern this engine runs: the rule means its text literally.
      ReportFallback(rule, e);
    } catch (const Platform::Text::RegexLimitException&) {
      // Too costly on this page: treated like a pattern that does not compile.
    }
  }
  return ReplaceAll(content, rule.OldValue, rule.NewValue);
}

std::string ReplaceEngine::ExecuteRules(std::string_view content, const std::vector<ReplaceRule>& rules) {
  std::string text(content);
  for (const ReplaceRule& rule : SortedByPriority<ReplaceRule, ReplaceRuleComparer>(rules)) {
    text = ExecuteRule(text, rule);
  }
  return text;
}

}  // namespace Quon::Plenthor::RulesEngine
