#include "quon/platform/web/log_hook.hpp"

namespace Quon::Plenthor::Platform::Web {

void Report(const LogHook& log, std::string_view message) noexcept {
  if (!log) return;
  try {
    log(message);
  } catch (...) {
    // A failing log target must not change the answer a visitor gets.
  }
}

}  // namespace Quon::Plenthor::Platform::Web
