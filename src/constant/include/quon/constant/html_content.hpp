#pragma once

#include <string>

namespace Quon::Plenthor::Constant {

// Built-in HTML snippets, inserted into pages verbatim. Each is "" while a
// setting it needs is empty; callers then insert nothing.
struct HtmlContent {
  // A site's own counter; {0} is its analytics site id. Needs the counter address.
  static std::string STATISTICS_CODE_CNZZ();

  // The counter of the fixed fallback account. Needs the counter address and
  // the account id.
  static std::string STATISTICS_CODE();

  // The console's analytics loader. Needs the console site key.
  static std::string STATISTICS_CODE_BAIDU();
};

}  // namespace Quon::Plenthor::Constant
