#pragma once

#include <functional>
#include <string_view>

namespace Quon::Plenthor::DataAccess::Business {

// Receives one line for each failure that the business layer answers
// without an error (GetModelByCache: a failed read is answered "absent", a
// failed store returns the record uncached). The line names the operation,
// the cache key and the failure's message (database messages hold no
// password). The application wires this to its log; until then nothing is
// reported. Thread-safe; set it before serving.
void SetErrorReporter(std::function<void(std::string_view message)> reporter);

namespace Detail {
// Hands `message` to the reporter, if one is set. Never throws.
void ReportError(std::string_view message) noexcept;
}  // namespace Detail

}  // namespace Quon::Plenthor::DataAccess::Business
