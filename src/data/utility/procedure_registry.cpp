#include "quon/data/utility/procedure_registry.hpp"

#include <map>
#include <mutex>
#include <shared_mutex>

namespace Quon::Plenthor::DataAccess::Utility {
namespace {

std::shared_mutex& RegistryMutex() {
  static std::shared_mutex mutex;
  return mutex;
}

std::map<std::string, Procedure, std::less<>>& Procedures() {
  static std::map<std::string, Procedure, std::less<>> procedures;
  return procedures;
}

}  // namespace

void ProcedureRegistry::Register(std::string name, ProcedureKind kind, std::string statement) {
  std::unique_lock lock(RegistryMutex());
  Procedures().insert_or_assign(std::move(name), Procedure{kind, std::move(statement)});
}

std::optional<Procedure> ProcedureRegistry::Find(std::string_view name) {
  std::shared_lock lock(RegistryMutex());
  const auto it = Procedures().find(name);
  if (it == Procedures().end()) return std::nullopt;
  return it->second;
}

}  // namespace Quon::Plenthor::DataAccess::Utility
