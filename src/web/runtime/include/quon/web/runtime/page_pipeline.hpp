#pragma once

#include "quon/network/http_response.hpp"
#include "quon/web/runtime/page_extensions.hpp"
#include "quon/web/runtime/page_rewriter.hpp"
#include "quon/web/runtime/site_request.hpp"

#include <string>

namespace Quon::Plenthor::Web::Business {

// The rule steps a fetched text page goes through on the miss road, in this
// order: delete rules, translation, URL rewriting (work modes 0 and 2: the
// basic tags and the site's URL encoding rules), title rewording (HTML),
// replace rules, node rules, then for HTML the declared charset, the head
// and body code, the refresh snippet, the statistics code (when the profile
// enables it) and the page extensions (InsertBillboards when the profile
// enables billboards, ExtractContents, InsertArticleLists); last the site
// placeholders. XML pages get the same without title and without the HTML
// steps after the node rules; style sheets, scripts and plain text get the
// delete and replace rules only; binary pages never come here.
//
// Each run of tree steps works on one document: the text steps, one parse,
// URL rewriting and title, one save, the replace rules on the text, one
// parse, node rules through page extensions, one save. An HTML page thus
// costs two parses and two saves; one of each when no replace rule applies
// to it, since the first document then carries on into the node rules
// (unless the title put in holds markup: such a title is saved and
// re-parsed, so that later steps see the page as a parse of its text).
// A phase without a tree step is skipped (XML without node rules and
// without URL rewriting is never parsed). The text that comes out is the
// one the steps, each parsing and saving the page on its own, would give.
//
// Failures: the failures of the steps pass through unchanged (database
// errors of the title and rule lists, a rule list that cannot load); the
// translation and the page extensions swallow their own. Nothing is kept
// or written here.
//
// A pipeline holds a reference to the extensions given at construction,
// which must outlive it; it keeps no per-request state, so one pipeline may
// serve many threads at once (the extensions are thread-safe by contract,
// the random source must be too when given).
class PagePipeline {
 public:
  struct Result {
    // The page text after every step, placeholders replaced, not encoded.
    std::string Text;
    // Whole-page parses and saves of the page's own document (translator
    // pages and fragments not counted).
    int Parses = 0;
    int Saves = 0;
  };

  // `random` draws the title words (PageRewriter's default when empty).
  explicit PagePipeline(const PageExtensions& extensions, PageRewriter::RandomSource random = {});

  // Runs the steps of `kind` on `text`, the page fetched for `request` (its
  // TargetUrl and TargetUri set) decoded with `charset`, the page charset
  // that HTML pages declare afterwards.
  Result Run(const SiteRequest& request, Network::HttpResponseType kind, std::string text,
             const std::string& charset) const;

 private:
  const PageExtensions& extensions_;
  PageRewriter::RandomSource random_;
};

}  // namespace Quon::Plenthor::Web::Business
