#pragma once

namespace Quon::Plenthor::DataAccess::Common {

// Kept for the name only: it offers no operation.
class Assistant {};

}  // namespace Quon::Plenthor::DataAccess::Common
