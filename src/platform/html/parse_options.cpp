#include "quon/platform/html/parse_options.hpp"

#include <utility>

#include "tag_scanner.hpp"

namespace Quon::Plenthor::Platform::Html {
namespace {

std::shared_ptr<const std::unordered_map<std::string, ElementFlag>> DefaultTable() {
  static const auto table = [] {
    auto t = std::make_shared<std::unordered_map<std::string, ElementFlag>>();
    for (const char* name : {"script", "style"}) (*t)[name] = ElementFlag::CData;
    for (const char* name : {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param",
                             "source", "track", "wbr", "basefont", "bgsound", "frame", "isindex", "keygen",
                             "spacer", "option"}) {
      (*t)[name] = ElementFlag::Empty;
    }
    (*t)["form"] = ElementFlag::Empty | ElementFlag::CanOverlap;
    (*t)["p"] = ElementFlag::Empty | ElementFlag::Closed;
    (*t)["br"] = ElementFlag::Empty | ElementFlag::Closed;
    return std::shared_ptr<const std::unordered_map<std::string, ElementFlag>>(std::move(t));
  }();
  return table;
}

}  // namespace

ParseOptions::ParseOptions() : table_(DefaultTable()) {}

const ParseOptions& ParseOptions::Default() {
  static const ParseOptions options;
  return options;
}

ElementFlag ParseOptions::Flags(std::string_view name) const {
  thread_local std::string lower;
  lower.clear();
  Detail::AppendLower(lower, name);
  const auto it = table_->find(lower);
  return it == table_->end() ? ElementFlag::None : it->second;
}

void ParseOptions::SetFlags(std::string_view name, ElementFlag flags) {
  auto copy = std::make_shared<Table>(*table_);
  if (flags == ElementFlag::None) {
    copy->erase(Detail::Lower(name));
  } else {
    (*copy)[Detail::Lower(name)] = flags;
  }
  table_ = std::move(copy);
}

}  // namespace Quon::Plenthor::Platform::Html
