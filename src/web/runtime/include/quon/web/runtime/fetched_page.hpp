#pragma once

#include <cstddef>
#include <string>

namespace Quon::Plenthor::Web::Business {

// A fetched and rewritten page as it is answered and kept. Status is 200 for
// a page; a failed fetch or rewrite carries its error status and fixed text
// in Body, and is never kept.
// A 302 carries the address the visitor is sent to in Location.
struct FetchedPage {
  int Status = 200;
  std::string ContentType;  // the target's content type, as it sent it
  std::string Charset;      // the body's encoding; "" for a binary body
  std::string Body;
  std::string Location;     // a 302's address on the site
  // The target's own status: only a page the target answered 200 is kept
  // (another 2xx is answered, never kept).
  int TargetStatus = 200;
  // Bytes the target sent (after content decoding): a large rewrite leaves
  // freed memory that the road hands back to the system.
  std::size_t FetchedBytes = 0;
  bool Stored = false;      // kept in memcached or as a static file
};

}  // namespace Quon::Plenthor::Web::Business
