#pragma once

namespace Quon::Plenthor::RulesEngine {

// A site's scheme, stored as a small integer.
enum class Protoco : int {
  Http = 0,
  Https = 1,
};

}  // namespace Quon::Plenthor::RulesEngine
