#pragma once

#include "quon/data/utility/parameter_array.hpp"

#include <any>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Quon::Plenthor::DataAccess::Utility {

// The check a batch applies after one of its commands (see
// DbHelperSQLP::ExecuteSqlTran).
enum class EffentNextType {
  None = 0,               // runs; its affected rows count
  WhenHaveContine = 1,    // a counting command: the batch goes on only when the count is above 0
  WhenNoHaveContine = 2,  // a counting command: the batch goes on only when the count is 0
  ExcuteEffectRows = 3,   // runs; affecting no row stops the batch
  SolicitationEvent = 4,  // runs like None in these batches
};

// The (empty) data of a command's event.
struct EventArgs {};

// One command of a batch. Plain data: copyable, not synchronised.
class CommandInfo {
 public:
  using EventHandler = std::function<void(const CommandInfo& sender, const EventArgs& e)>;

  CommandInfo() = default;
  CommandInfo(std::string sqlText, ParameterArray para)
      : CommandText(std::move(sqlText)), Parameters(std::move(para)) {}
  CommandInfo(std::string sqlText, ParameterArray para, Utility::EffentNextType type)
      : CommandText(std::move(sqlText)), Parameters(std::move(para)), EffentNextType(type) {}

  // Free objects for the caller; empty by default.
  std::any ShareObject;
  std::any OriginalData;
  std::string CommandText;
  ParameterArray Parameters;
  Utility::EffentNextType EffentNextType = Utility::EffentNextType::None;

  // The event's subscribers, called in order by OnSolicitationEvent.
  std::vector<EventHandler> SolicitationEvent;

  // Calls every subscriber with this command as sender and empty event data;
  // nothing happens when nobody has subscribed. A subscriber's exception
  // reaches the caller, and later subscribers are then not called.
  void OnSolicitationEvent() const {
    for (const EventHandler& handler : SolicitationEvent) handler(*this, EventArgs{});
  }
};

// A batch "map": (SQL text, parameters) pairs, run in the order given; the
// same text may appear more than once.
using SqlCommandList = std::vector<std::pair<std::string, ParameterArray>>;

}  // namespace Quon::Plenthor::DataAccess::Utility
