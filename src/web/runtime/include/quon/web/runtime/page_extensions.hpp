#pragma once

#include "quon/platform/html/html_document.hpp"
#include "quon/platform/web/response.hpp"
#include "quon/platform/web/router.hpp"
#include "quon/web/runtime/site_request.hpp"

#include <memory>
#include <string>

namespace Quon::Plenthor::Web::Business {

// The page steps and pages that the mirror road reaches but that belong to
// the billboard, extraction, article and search features.
//
// Page steps run on the second tree phase of an HTML miss, after the node
// rules, the charset, the head and body code, the refresh snippet and the
// statistics code, on the document that is saved next: they edit `document`
// in place (only through HtmlDocument/HtmlNode edits, so untouched parts save
// byte-identically) and return nothing. A remote step that fails leaves the
// page as it was and logs; it never throws for its own failures. The order is
// InsertBillboards (only when the profile enables billboards), ExtractContents,
// InsertArticleLists.
//
// Pages: ServeArticle answers an article address, ServeSearch a search
// address ("/so_…", the word already decoded). They write `response`; an
// ErrorPageError they throw reaches the error page (or the router's answer
// with its status and text); any other exception is the road's fixed 500.
//
// The base class leaves every page as it is and refuses article and search
// requests (std::runtime_error: the fixed 500). The runtime holds the set
// (RuntimeOptions::Extensions; Runtime::Extensions). One set is shared by all
// request threads: implementations must be thread-safe and keep no
// per-request state in members.
class Runtime;

class PageExtensions {
 public:
  virtual ~PageExtensions() = default;

  // Mounts the features' own routes on `router` (the runtime's, before
  // serving); features keep `runtime` to reach its parts (the background
  // queue, the page store) from their handlers. Called once by
  // Runtime::MountRoutes, only when the runtime has a database. The base
  // mounts nothing.
  virtual void Mount(Platform::Web::Router& router, Runtime& runtime) const;

  virtual void InsertBillboards(const SiteRequest& request, Platform::Html::HtmlDocument& document) const;
  virtual void ExtractContents(const SiteRequest& request, Platform::Html::HtmlDocument& document) const;
  virtual void InsertArticleLists(const SiteRequest& request, Platform::Html::HtmlDocument& document) const;
  virtual void ServeArticle(const SiteRequest& request, Platform::Web::Response& response) const;
  virtual void ServeSearch(const SiteRequest& request, Platform::Web::Response& response,
                           const std::string& word) const;
};

}  // namespace Quon::Plenthor::Web::Business
