#pragma once

#include "quon/platform/web/request_context.hpp"

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace Quon::Plenthor::Web::Business {

// The automatic child sites: a request for a sub-domain of a site's root
// domain that no site serves, on that site's own scheme and port, gets a site
// of its own, a copy of that parent with the sub-domain's label (the target
// end keeps the parent's scheme and port), and the initial data of a new site
// (section 4 of the site-data script) with the first active administrator.
// A parent gets at most ChildSiteLimit children (Configurations); past it the
// request gets the no-site answer and the log one line a minute at most. Creation is
// serialised within the process (one per runtime); several processes sharing
// a database may create two rows for one label at the same moment (the first
// is used). Thread-safe.
class ChildSites {
 public:
  // The longest child label a site row holds.
  static constexpr std::size_t MaxLabel = 60;

  // The id of the child site for the request's host, created when no row
  // for it exists yet. Throws Platform::Web::HttpError 500 (`noSiteText`)
  // when no site's root domain takes the host on the request's scheme and
  // port, the label is over MaxLabel, or the parent has ChildSiteLimit
  // children already (nothing is written); database errors and a missing install script or
  // administrator propagate (nothing written); a failing initial-data batch
  // propagates after the site row was added (it is not run again).
  std::int64_t Create(const Platform::Web::RequestContext& context, std::string_view noSiteText);

  // Waits for a creation in progress in this process to finish: a child site
  // becomes visible before its profile is written.
  void WaitForCreation();

  // Runs the initial data of a new site (section 4 of the site-data script
  // of the system database's dialect) for `siteId` with an administrator's
  // name and password hash and the site's encoding.
  static void AddInitialData(std::int64_t siteId, const std::string& userName, const std::string& password,
                             std::string_view encoding);

 private:
  std::mutex mutex_;
};

}  // namespace Quon::Plenthor::Web::Business
