#include "quon/data/business/error_reporter.hpp"

#include "quon/platform/core/reporter.hpp"

namespace Quon::Plenthor::DataAccess::Business {
namespace {

Platform::ReporterSlot& Slot() {
  static Platform::ReporterSlot slot;
  return slot;
}

}  // namespace

void SetErrorReporter(std::function<void(std::string_view message)> reporter) { Slot().Set(std::move(reporter)); }

void Detail::ReportError(std::string_view message) noexcept { Slot().Report(message); }

}  // namespace Quon::Plenthor::DataAccess::Business
