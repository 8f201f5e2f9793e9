#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "quon/platform/web/request_context.hpp"
#include "quon/platform/web/response.hpp"
#include "quon/platform/web/template_set.hpp"

namespace Quon::Plenthor::Platform::Web {

using Json = nlohmann::json;

// One entry of a choice control (radio list, drop-down).
struct ChoiceEntry {
  std::string Value;
  std::string Text;
  bool Enabled = true;
};

// What a page shows and keeps: its controls' values, which are shown,
// enabled and offered, any further data for its template, and its own state
// (carried signed in the form between postbacks). Filled by the page's Load
// and its event handler, then rendered. Not thread-safe: one per request.
class ViewModel {
 public:
  // Text boxes and hidden fields.
  std::string Text(std::string_view name) const;
  void SetText(std::string_view name, std::string value);
  // Check boxes.
  bool Checked(std::string_view name) const;
  void SetChecked(std::string_view name, bool checked);
  // Choice controls: the selected value ("" when none) and the entries.
  std::string Choice(std::string_view name) const;
  void SetChoice(std::string_view name, std::string value);
  void SetEntries(std::string_view name, std::vector<ChoiceEntry> entries);
  // A check box list: the checked values among its entries.
  std::vector<std::string> CheckedValues(std::string_view name) const;
  void SetCheckedValues(std::string_view name, std::vector<std::string> values);

  // Disabled controls are not posted; they keep the value they had.
  void SetEnabled(std::string_view name, bool enabled);
  bool Enabled(std::string_view name) const;
  // Hidden controls and blocks (the template decides what hiding means).
  void SetVisible(std::string_view name, bool visible);
  bool Visible(std::string_view name) const;

  // Further template data ("rows", "errorInfo", …).
  void Set(std::string_view key, Json value) { data_[std::string(key)] = std::move(value); }
  const Json& Get(std::string_view key) const;

  // The page's own state; null when the page keeps none.
  Json& State() { return state_; }
  const Json& State() const { return state_; }

  // The template data: Set's keys, "c" (controls by name: value, checked,
  // entries with selected/disabled, enabled, visible) and the page's state.
  Json TemplateData() const;

 private:
  friend class PageRunner;
  Json& Control(std::string_view name);
  const Json* FindControl(std::string_view name) const;

  Json controls_ = Json::object();
  Json data_ = Json::object();
  Json state_;
};

class PageContext;

// A handler of a named event; `argument` is the text after ":" of the
// posted "__event" value ("" when there is none).
using PageEvent = std::function<void(PageContext& page, const std::string& argument)>;

// A page of the page layer (see PageRunner).
class Page {
 public:
  virtual ~Page() = default;
  // The template rendered at the end.
  virtual std::string TemplateName() const = 0;
  // Runs first; false ends the request (the guard has answered, e.g. with a
  // redirect). True unless overridden.
  virtual bool Guard(PageContext&) { return true; }
  // The page's Load, then the frame's (both on every request).
  virtual void Load(PageContext& page, bool isPostBack) = 0;
  virtual void LoadFrame(PageContext&, bool) {}
  // Runs last, before the template: lists and data that the answer shows.
  virtual void PreRender(PageContext&) {}
  // The events a postback may raise.
  virtual std::map<std::string, PageEvent, std::less<>> Events() = 0;
  // Referrer-Policy of the page: "same-origin" unless overridden.
  virtual std::string_view ReferrerPolicy() const { return "same-origin"; }
  // Origins ("scheme://host[:port]") the page may show in frames besides its
  // own; read when the answer is finished. None unless overridden.
  virtual std::vector<std::string> FrameSources() const { return {}; }
};

// One request as a page sees it.
class PageContext {
 public:
  PageContext(RequestContext& request, Response& response, ViewModel& view, std::string nonce, bool isPostBack)
      : request_(request), response_(response), view_(view), nonce_(std::move(nonce)), isPostBack_(isPostBack) {}

  RequestContext& Request() { return request_; }
  Response& Out() { return response_; }
  ViewModel& View() { return view_; }
  bool IsPostBack() const { return isPostBack_; }
  // The nonce of this answer's Content-Security-Policy: for the page's own
  // inline scripts.
  const std::string& Nonce() const { return nonce_; }

  // Ends the page with a 302 to `location`; nothing is rendered.
  void Redirect(std::string location);
  // Ends the page with a plain text answer.
  void Text(int status, std::string_view text);
  bool Finished() const { return finished_; }

 private:
  RequestContext& request_;
  Response& response_;
  ViewModel& view_;
  std::string nonce_;
  bool isPostBack_;
  bool finished_ = false;
};

// How pages run. A GET renders the page (Guard, Load, LoadFrame, template).
// A POST is a postback of the page's one form, in this order:
//   Guard → Origin (a foreign Origin header: 403) → "__csrf" (must equal the
//   session's token, compared in constant time: else 403) → "__state" (its
//   signature must hold for this session, scope and path: else 400) →
//   posted values (text boxes, check boxes, choices; a choice not among the
//   enabled entries it was offered: 400; a disabled control keeps its value)
//   → Load → LoadFrame → at most one event ("__event" = "Name" or
//   "Name:argument"; an unknown name: 400) → PreRender → render.
// Every answer gets Cache-Control no-store, X-Frame-Options SAMEORIGIN,
// X-Content-Type-Options nosniff, the page's Referrer-Policy and a
// Content-Security-Policy whose scripts are the server's own and those
// carrying this answer's nonce, and whose frames are the server's own and
// the page's FrameSources. The template gets the view model's data
// plus "__state", "__csrf" and "nonce".
//
// State: base64url(JSON) "." hex HMAC-SHA256(secret, length-prefixed
// session id, scope, path and JSON). Thread-safe (holds only its settings).
class PageRunner {
 public:
  struct Settings {
    std::string Secret;               // signs the state; must not be empty
    const TemplateSet* Templates = nullptr;
    std::vector<std::string> ScriptHosts;  // extra script-src origins
  };
  explicit PageRunner(Settings settings);

  // `scope` binds the state to something beyond the session (the site).
  // Throws HttpError (400, 403) as above; the page's own errors pass through.
  void Run(Page& page, RequestContext& request, Response& response, std::string_view scope) const;

  // The session's form token, made (and the session started) when missing.
  static std::string CsrfToken(RequestContext& request);
  // Whether a POST comes from this server's own pages: an Origin header, when
  // sent, names the request's scheme, host and port, or is "null" (what a
  // page without referrers posts; the form token still decides).
  static bool SameOrigin(const RequestContext& request);
  // The security headers of a console answer (see the class comment).
  void SecurityHeaders(Response& response, std::string_view nonce, std::string_view referrerPolicy,
                       const std::vector<std::string>& frameSources = {}) const;

  std::string SignState(const RequestContext& request, std::string_view scope, const Json& state) const;
  std::optional<Json> VerifyState(const RequestContext& request, std::string_view scope, std::string_view text) const;

 private:
  std::string Mac(const RequestContext& request, std::string_view scope, std::string_view json) const;
  Settings settings_;
};

}  // namespace Quon::Plenthor::Platform::Web
