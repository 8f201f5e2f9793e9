#pragma once

#include <string>

namespace Quon::Plenthor::Web::Business {

// A fetched and rewritten page as it is answered and kept. Status is 200 for
// a page; a failed fetch or rewrite carries its error status and fixed text
// in Body, and is never kept.
struct FetchedPage {
  int Status = 200;
  std::string ContentType;  // the target's content type, as it sent it
  std::string Charset;      // the body's encoding; "" for a binary body
  std::string Body;
  bool Stored = false;      // kept in memcached or as a static file
};

}  // namespace Quon::Plenthor::Web::Business
