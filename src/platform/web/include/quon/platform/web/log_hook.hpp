#pragma once

#include <functional>
#include <string_view>

namespace Quon::Plenthor::Platform::Web {

// Where the web platform reports what only an operator should read (error
// details, dropped work, tripped limits). The application wires it to its
// logger; an empty hook drops the messages. Called from any thread.
using LogHook = std::function<void(std::string_view message)>;

// Calls `log` with `message` when it is set; a throwing hook is ignored.
void Report(const LogHook& log, std::string_view message) noexcept;

}  // namespace Quon::Plenthor::Platform::Web
