// The tool pages: the address converters and the expression bench (Tools),
// the placeholder help (SystemCodes) and the pages that are only markup.

#include "console_pages.hpp"
#include "quon/platform/core/ascii.hpp"
#include "quon/platform/text/regex.hpp"
#include "quon/platform/uri/uri.hpp"
#include "quon/rules/url_parser.hpp"
#include "quon/web/runtime/current_site.hpp"
#include "quon/web/runtime/replace_place_holder.hpp"

namespace Quon::Plenthor::Web::Management {
namespace {

using Platform::Text::Regex;
using Platform::Text::RegexOptions;
using Platform::Uri::Uri;
using RulesEngine::UrlParser;

constexpr std::string_view kNoSiteUrlText = "Type an address of this site.";
constexpr std::string_view kNotAnAddressText = "This is not an absolute address (scheme, host and path).";
constexpr std::string_view kNotThisSiteText =
    "This is not an address of this site: its scheme, host and port must be those of the site's own address.";
constexpr std::string_view kNoTargetUrlText = "Type an address of the target site.";
constexpr std::string_view kNotMirroredText =
    "This site does not mirror this address: it is neither under the target's root domain nor on one of its cache "
    "servers or sister sites.";
constexpr std::string_view kNoRegexText = "Type a regular expression.";
constexpr std::string_view kBadRegexText = "The regular expression is not valid: ";
constexpr std::string_view kRegexLimitText =
    "The expression took too long on this text (it backtracks too much); simplify it.";
// What the bench page says of its options.
constexpr std::string_view kBenchNote =
    "^ and $ match at the start and end of every line. Matching is case-sensitive unless \"Ignore case\" is checked. "
    "The replacement takes $1, ${name}, $& and $$ as replace rules do.";

// The site's own address and its target from the cache object, with the
// static extension of the active profile.
struct Ends {
  RulesEngine::SiteInfo Self, Target;
  std::string StaticExtension;
};

Ends EndsOf(RequestContext& request) {
  return Ends{Business::CurrentSite::SelfSiteFromCache(request), Business::CurrentSite::TargetSiteFromCache(request),
              ActiveStaticExtension(request)};
}

class ToolsPage : public FramedPage {
 public:
  explicit ToolsPage(Services& services) : FramedPage(services, std::string(Routes::Tools)) {}
  std::string TemplateName() const override { return "tools"; }

  void Load(PageContext& page, bool isPostBack) override {
    ViewModel& view = page.View();
    // The frame's form posts these boxes as plain form text.
    view.Set("formEnctype", "");
    view.Set("errorInfoUrl", "");
    view.Set("errorInfoEncryption", "");
    view.Set("errorInfoRegex", "");
    if (!isPostBack) {
      for (const char* box : {"tbSiteUrl", "tbRawUrl", "tbRawUrlEncryption", "tbEncryptedUrl", "tbRegex",
                              "tbReplacement", "tbContent", "tbReplacedContent"}) {
        view.SetText(box, "");
      }
      view.SetChecked("cbExactMatch", false);
    }
  }

 protected:
  EventMap PageEvents() override {
    return {{"lbConvert_Click", [](PageContext& page, const std::string&) { Convert(page); }},
            {"lbEncrypt_Click", [](PageContext& page, const std::string&) { Encrypt(page); }},
            {"lbReplace_Click", [](PageContext& page, const std::string&) { Replace(page); }}};
  }

  void PreRenderPage(PageContext& page) override {
    page.View().Set("title", "Tools");
    page.View().Set("fileContent", std::string(kBenchNote));
  }

 private:
  // Site address to target address: only addresses under the site's own
  // scheme, host and port.
  static void Convert(PageContext& page) {
    ViewModel& view = page.View();
    const std::string text = view.Text("tbSiteUrl");
    if (IsBlank(text)) return view.Set("errorInfoUrl", std::string(kNoSiteUrlText));
    const auto typed = Uri::TryParse(text);
    if (!typed || !typed->HasAuthority()) return view.Set("errorInfoUrl", std::string(kNotAnAddressText));
    const Ends ends = EndsOf(page.Request());
    const Uri self = Uri::Parse(ends.Self.UrlString());
    if (!Platform::Ascii::EqualsIgnoreCase(typed->Host(), self.Host()) || typed->Port() != self.Port() ||
        !Platform::Ascii::EqualsIgnoreCase(typed->Scheme(), self.Scheme())) {
      return view.Set("errorInfoUrl", std::string(kNotThisSiteText));
    }
    view.SetText("tbRawUrl", UrlParser::ConvertToRawUrl(text, ends.Self, ends.Target, ends.StaticExtension));
  }

  // Target address to site address: addresses the site mirrors. A text that
  // is no address fails the request (the converter has no message for it).
  static void Encrypt(PageContext& page) {
    ViewModel& view = page.View();
    const std::string text = view.Text("tbRawUrlEncryption");
    if (IsBlank(text)) return view.Set("errorInfoEncryption", std::string(kNoTargetUrlText));
    const Ends ends = EndsOf(page.Request());
    if (UrlParser::IsSameRootDomain(text, ends.Target) || UrlParser::IsCacheServer(text, ends.Target) ||
        UrlParser::IsMultiSite(text, ends.Target)) {
      view.SetText("tbEncryptedUrl", UrlParser::ConvertToSiteUrl(text, ends.Self, ends.Target, ends.StaticExtension));
      return;
    }
    view.Set("errorInfoEncryption", std::string(kNotMirroredText));
  }

  static void Replace(PageContext& page) {
    ViewModel& view = page.View();
    const std::string pattern = view.Text("tbRegex");
    if (pattern.empty()) return view.Set("errorInfoRegex", std::string(kNoRegexText));
    const RegexOptions options =
        view.Checked("cbExactMatch") ? RegexOptions::Multiline | RegexOptions::IgnoreCase : RegexOptions::Multiline;
    try {
      view.SetText("tbReplacedContent", Regex(pattern, options).Replace(view.Text("tbContent"), view.Text("tbReplacement")));
      view.Set("errorInfoRegex", "");
    } catch (const Platform::Text::RegexException& e) {
      view.Set("errorInfoRegex", std::string(kBadRegexText) + e.what());
    } catch (const Platform::Text::RegexLimitException&) {
      view.Set("errorInfoRegex", std::string(kRegexLimitText));
    }
  }
};

class SystemCodesPage : public FramedPage {
 public:
  explicit SystemCodesPage(Services& services) : FramedPage(services, std::string(Routes::SystemCodes)) {}
  std::string TemplateName() const override { return "system_codes"; }

  void Load(PageContext& page, bool) override {
    using Business::ReplacePlaceHolder;
    ViewModel& view = page.View();
    view.Set("lblSiteDomain", std::string(ReplacePlaceHolder::SITE_DOMAIN));
    view.Set("lblSiteUrl", std::string(ReplacePlaceHolder::SITE_URL));
    view.Set("lblTargetUrl", std::string(ReplacePlaceHolder::TARGET_SITE_URL));
    view.Set("lblCurrentUrl", std::string(ReplacePlaceHolder::CURRENT_URL));
    view.Set("lblRawUrl", std::string(ReplacePlaceHolder::RAW_URL));
  }

 protected:
  EventMap PageEvents() override { return {}; }
  void PreRenderPage(PageContext& page) override { page.View().Set("title", "Placeholders"); }
};

// A page whose whole content is its template.
class MarkupPage : public FramedPage {
 public:
  MarkupPage(Services& services, std::string_view route, std::string templateName, std::string title)
      : FramedPage(services, std::string(route)), template_(std::move(templateName)), title_(std::move(title)) {}
  std::string TemplateName() const override { return template_; }
  void Load(PageContext&, bool) override {}

 protected:
  EventMap PageEvents() override { return {}; }
  void PreRenderPage(PageContext& page) override { page.View().Set("title", title_); }

 private:
  std::string template_, title_;
};

}  // namespace

void MountToolPages(Services& services, Platform::Web::Router& router) {
  router.Map(std::string(Routes::Tools), [&services](RequestContext& request, Platform::Web::Response& response) {
    ToolsPage page(services);
    RunPage(services, page, request, response);
  });
  router.Map(std::string(Routes::SystemCodes), [&services](RequestContext& request, Platform::Web::Response& response) {
    SystemCodesPage page(services);
    RunPage(services, page, request, response);
  });
  struct Markup {
    std::string_view Route;
    const char* Template;
    const char* Title;
  };
  for (const Markup& markup : {Markup{Routes::Original, "original", "Original content"},
                               Markup{Routes::Service, "service", "Services"},
                               Markup{Routes::BackupDB, "backup_db", "Database backup"},
                               Markup{Routes::Cloud, "cloud", "Several servers"}}) {
    router.Map(std::string(markup.Route), [&services, markup](RequestContext& request, Platform::Web::Response& response) {
      MarkupPage page(services, markup.Route, markup.Template, markup.Title);
      RunPage(services, page, request, response);
    });
  }
  MountFileManagePages(services, router);
}

}  // namespace Quon::Plenthor::Web::Management
