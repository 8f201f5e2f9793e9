#pragma once

#include <functional>
#include <string_view>

namespace Quon::Plenthor::RulesEngine {

// Receives one line for each rule that an engine abandons and goes on
// without (NodeEngine::ExecuteRules: a node rule that fails is named by its
// Id). The application wires this to its log; until then nothing is
// reported. Thread-safe; set it before serving.
void SetErrorReporter(std::function<void(std::string_view message)> reporter);

namespace Detail {
// Hands `message` to the reporter, if one is set. Never throws.
void ReportError(std::string_view message) noexcept;
}  // namespace Detail

}  // namespace Quon::Plenthor::RulesEngine
