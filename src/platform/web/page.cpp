/*
 * Runs a server-side page through one request: guard, postback checks, loading, event handling and
 * rendering. ViewModel holds the controls as JSON, PageContext lets a page end the request early,
 * and PageRunner drives the order. Between requests the control state travels in the form itself,
 * signed with an HMAC, so Run rebuilds the view from the signed state and the posted values.
 * Rendering then signs the new state for the next postback. A refused postback leaves as an
 * HttpError.
 */
#include "quon/platform/web/page.hpp"

#include <algorithm>
#include <stdexcept>

#include "quon/platform/core/ascii.hpp"
#include "quon/platform/crypto/digest.hpp"
#include "quon/platform/crypto/hmac.hpp"
#include "quon/platform/crypto/random_bytes.hpp"
#include "quon/platform/uri/base64.hpp"
#include "quon/platform/web/http_error.hpp"

namespace Quon::Plenthor::Platform::Web {
namespace {

// Names both the session entry and the posted form field; the template value of the same name is
// what the form has to send back.
constexpr std::string_view kCsrfKey = "__csrf";

// Standard Base64 with "-" for "+", "_" for "/" and no padding. The result holds no ".", which
// SignState relies on for its separator.
std::string Base64UrlEncode(std::string_view bytes) {
  std::string text = Uri::Base64::Encode(bytes);
  for (char& c : text) {
    if (c == '+') c = '-';
    if (c == '/') c = '_';
  }
  while (!text.empty() && text.back() == '=') text.pop_back();
  return text;
}

// Reverses Base64UrlEncode: two bytes are written as three characters, so one "=" is put back
// before decoding. The standard alphabet's own "+", "/" and "=" are turned down, leaving one
// accepted alphabet.
std::optional<std::string> Base64UrlDecode(std::string_view text) {
  std::string standard(text);
  for (char& c : standard) {
    if (c == '-') c = '+';
    else if (c == '_') c = '/';
    else if (c == '+' || c == '/' || c == '=') return std::nullopt;
  }
  while (standard.size() % 4 != 0) standard += '=';
  return Uri::Base64::TryDecode(standard);
}

// The length prefix keeps neighbouring fields apart: "ab" and "c" give "2:ab1:c", while "a" and
// "bc" give "1:a2:bc". Plainly joined, both would be "abc" and share one MAC.
void AppendField(std::string& out, std::string_view field) {
  out += std::to_string(field.size());
  out += ':';
  out.append(field);
}

[[noreturn]] void Refuse(int status, std::string detail) {
  throw HttpError(status, HttpError::StandardText(status), std::move(detail));
}

bool Contains(const Json& list, const std::string& value) {
  // A missing or odd list counts as offering nothing, so the callers refuse the value.
  if (!list.is_array()) return false;
  return std::any_of(list.begin(), list.end(), [&](const Json& item) { return item.is_string() && item == value; });
}

// Collects the values posted under one name in their order, where request.Form gives just the
// first. Empty when the name was not posted, as browsers do for an unchecked box.
std::vector<std::string> FormValues(const RequestContext& request, std::string_view name) {
  std::vector<std::string> values;
  for (const auto& pair : request.FormPairs()) {
    if (pair.first == name) values.push_back(pair.second);
  }
  return values;
}

}  // namespace

// ---- ViewModel

Json& ViewModel::Control(std::string_view name) {
  // The first use of a name creates the control, enabled and visible. Enabled, Visible,
  // TemplateData and Run read both flags without checking that they exist, so controls have to be
  // created here.
  Json& control = controls_[std::string(name)];
  if (control.is_null()) control = Json{{"enabled", true}, {"visible", true}};
  return control;
}

const Json* ViewModel::FindControl(std::string_view name) const {
  // Looking up does not create: asking for an unknown name leaves it out of the template data and
  // the signed state.
  const auto found = controls_.find(std::string(name));
  return found == controls_.end() ? nullptr : &*found;
}

std::string ViewModel::Text(std::string_view name) const {
  const Json* control = FindControl(name);
  return control && control->contains("value") ? (*control)["value"].get<std::string>() : std::string();
}

void ViewModel::SetText(std::string_view name, std::string value) {
  Json& control = Control(name);
  // The kind tells Run how to read the control from a postback: "t" text, "c" check box, "s"
  // single choice, "m" multiple choice. A control that never gets a kind is not read back.
  control["kind"] = "t";
  control["value"] = std::move(value);
}

bool ViewModel::Checked(std::string_view name) const {
  const Json* control = FindControl(name);
  return control && control->contains("checked") && (*control)["checked"].get<bool>();
}

void ViewModel::SetChecked(std::string_view name, bool checked) {
  Json& control = Control(name);
  control["kind"] = "c";
  control["checked"] = checked;
}

std::string ViewModel::Choice(std::string_view name) const { return Text(name); }

void ViewModel::SetChoice(std::string_view name, std::string value) {
  Json& control = Control(name);
  // A multiple choice stays one, even when a single value is set on it.
  if (!control.contains("kind") || control["kind"] != "m") control["kind"] = "s";
  control["value"] = std::move(value);
}

void ViewModel::SetEntries(std::string_view name, std::vector<ChoiceEntry> entries) {
  Json& control = Control(name);
  // Only a default: a kind set earlier is kept, and SetCheckedValues can still turn the control
  // into a multiple choice later.
  if (!control.contains("kind")) control["kind"] = "s";
  Json list = Json::array();
  for (auto& entry : entries) {
    list.push_back(Json{{"value", std::move(entry.Value)}, {"text", std::move(entry.Text)}, {"enabled", entry.Enabled}});
  }
  control["entries"] = std::move(list);
}

std::vector<std::string> ViewModel::CheckedValues(std::string_view name) const {
  const Json* control = FindControl(name);
  if (!control || !control->contains("values")) return {};
  return (*control)["values"].get<std::vector<std::string>>();
}

void ViewModel::SetCheckedValues(std::string_view name, std::vector<std::string> values) {
  Json& control = Control(name);
  control["kind"] = "m";
  control["values"] = std::move(values);
}

void ViewModel::SetEnabled(std::string_view name, bool enabled) { Control(name)["enabled"] = enabled; }
bool ViewModel::Enabled(std::string_view name) const {
  const Json* control = FindControl(name);
  // A control nobody has touched counts as enabled, in line with the defaults that Control gives.
  return !control || (*control)["enabled"].get<bool>();
}
void ViewModel::SetVisible(std::string_view name, bool visible) { Control(name)["visible"] = visible; }
bool ViewModel::Visible(std::string_view name) const {
  const Json* control = FindControl(name);
  return !control || (*control)["visible"].get<bool>();
}

const Json& ViewModel::Get(std::string_view key) const {
  // The result is a reference, so a missing key needs a null value that outlives the call.
  static const Json kNull;
  const auto found = data_.find(std::string(key));
  return found == data_.end() ? kNull : *found;
}

// Builds what the template sees: the page's data, the controls under "c" and the page state under
// "state". These two keys replace page data of the same name. Work is done on copies, so the view
// itself does not change.
Json ViewModel::TemplateData() const {
  Json data = data_;
  Json controls = Json::object();
  for (const auto& [name, control] : controls_.items()) {
    Json shown = control;
    shown["disabled"] = !control["enabled"].get<bool>();
    shown["hidden"] = !control["visible"].get<bool>();
    if (control.contains("entries")) {
      const std::string selected = control.value("value", std::string());
      const std::vector<std::string> checked =
          control.contains("values") ? control["values"].get<std::vector<std::string>>() : std::vector<std::string>();
      for (auto& entry : shown["entries"]) {
        const std::string value = entry["value"];
        // A multiple choice marks the entries found in its value list, other kinds the entry equal
        // to the single value. With "value" set to "b", entries "a" and "b" get selected false and
        // true.
        const bool on = control["kind"] == "m" ? std::find(checked.begin(), checked.end(), value) != checked.end()
                                               : value == selected;
        entry["selected"] = on;
        // Disabling the whole control also disables each entry, whatever the entry's own flag
        // says.
        entry["disabled"] = !entry["enabled"].get<bool>() || !control["enabled"].get<bool>();
        entry["name"] = name;
      }
    }
    controls[name] = std::move(shown);
  }
  data["c"] = std::move(controls);
  data["state"] = state_;
  return data;
}

// ---- PageContext

void PageContext::Redirect(std::string location) {
  response_.Clear();
  response_.SetStatus(302);
  response_.SetLocation(std::move(location));
  // Run looks at this flag after each page step and then skips the remaining steps and the
  // template.
  finished_ = true;
}

void PageContext::Text(int status, std::string_view text) {
  response_.Clear();
  response_.SetStatus(status);
  response_.SetContentType("text/plain");
  response_.SetCharset("utf-8");
  response_.Write(text);
  finished_ = true;
}

// ---- PageRunner

PageRunner::PageRunner(Settings settings) : settings_(std::move(settings)) {
  // Mac keys each page state with this secret, so a runner without one is refused at construction.
  if (settings_.Secret.empty()) throw std::invalid_argument("the page state needs a secret");
}

std::string PageRunner::CsrfToken(RequestContext& request) {
  // One token serves the whole session, so forms open in several tabs stay valid together. The
  // cast gives null both for a missing entry and for one of another type, and a new token is
  // stored in either case.
  const std::any stored = request.Session().Get(kCsrfKey);
  if (const auto* token = std::any_cast<std::string>(&stored)) return *token;
  std::string token = Crypto::ToHex(Crypto::RandomBytes(32));
  request.Session().Set(std::string(kCsrfKey), token);
  return token;
}

// Compares the Origin header with the scheme, host and port of this request. A request without the
// header passes here and still has to bring the form token that Run checks.
bool PageRunner::SameOrigin(const RequestContext& request) {
  const auto origin = request.Header("Origin");
  if (!origin) return true;
  // A page sent with "Referrer-Policy: no-referrer" posts "Origin: null"
  // (and plain http gets no fetch metadata): it names no foreign origin, and
  // the form token still has to match.
  if (*origin == "null") return true;
  // Browsers leave the default port out of Origin, so it must be left out here too: https on 443
  // adds nothing, https on 8443 adds ":8443".
  const bool defaultPort = (request.Scheme() == "http" && request.Port() == 80) ||
                           (request.Scheme() == "https" && request.Port() == 443);
  const std::string own = request.Scheme() + "://" + request.Host() +
                          (defaultPort ? std::string() : ":" + std::to_string(request.Port()));
  return Ascii::EqualsIgnoreCase(*origin, own);
}

void PageRunner::SecurityHeaders(Response& response, std::string_view nonce, std::string_view referrerPolicy,
                                 const std::vector<std::string>& frameSources) const {
  std::string frames;
  for (const auto& source : frameSources) {
    // One source expression each: nothing that could end or extend the policy.
    if (source.empty() || source.find_first_of(" ;,'\"\r\n\t") != std::string::npos) continue;
    frames += " " + source;
  }
  // Inline scripts run only with this request's nonce, so templates have to put the "nonce" value
  // on their script tags.
  std::string scripts = "'self' 'nonce-" + std::string(nonce) + "'";
  for (const auto& host : settings_.ScriptHosts) scripts += " " + host;
  response.SetHeader("Cache-Control", "no-store");
  response.SetHeader("X-Frame-Options", "SAMEORIGIN");
  response.SetHeader("X-Content-Type-Options", "nosniff");
  response.SetHeader("Referrer-Policy", referrerPolicy);
  // Without accepted frame sources no frame-src is written, and browsers fall back to default-src
  // 'self' for frames. style-src has no nonce, so inline styles do not apply.
  response.SetHeader("Content-Security-Policy", "default-src 'self'; script-src " + scripts +
                                                    "; style-src 'self'; img-src 'self' data:; object-src 'none'; "
                                                    "base-uri 'self'; frame-ancestors 'self'" +
                                                    (frames.empty() ? std::string() : "; frame-src 'self'" + frames));
}

// Ties a state to the session, the scope, the path and its own JSON. A state taken from another
// session or page does not verify, and a form has to post to the path it was rendered under; the
// query is not part of it.
std::string PageRunner::Mac(const RequestContext& request, std::string_view scope, std::string_view json) const {
  std::string message;
  AppendField(message, request.Session().Id());
  AppendField(message, scope);
  AppendField(message, request.RawPath());
  AppendField(message, json);
  return Crypto::ToHex(Crypto::HmacSha256(settings_.Secret, message));
}

std::string PageRunner::SignState(const RequestContext& request, std::string_view scope, const Json& state) const {
  // The MAC covers the JSON, not its Base64 text. The state is signed but not encrypted, so what a
  // page stores in it can be read in the form.
  const std::string json = state.dump();
  return Base64UrlEncode(json) + "." + Mac(request, scope, json);
}

std::optional<Json> PageRunner::VerifyState(const RequestContext& request, std::string_view scope,
                                            std::string_view text) const {
  const std::size_t dot = text.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  const auto json = Base64UrlDecode(text.substr(0, dot));
  if (!json) return std::nullopt;
  // The MAC is compared before the JSON is parsed, so the parser sees only text that was signed
  // with the secret. The constant-time comparison does not reveal how many characters matched.
  if (!Crypto::ConstantTimeEquals(Mac(request, scope, *json), text.substr(dot + 1))) return std::nullopt;
  // The last argument turns exceptions off: bad JSON comes back as a discarded value, caught on
  // the next line.
  Json state = Json::parse(*json, nullptr, false);
  if (state.is_discarded() || !state.is_object()) return std::nullopt;
  return state;
}

void PageRunner::Run(Page& page, RequestContext& request, Response& response, std::string_view scope) const {
  // Made anew for each request; the header and the template must carry the same value.
  const std::string nonce = Crypto::ToHex(Crypto::RandomBytes(16));
  const bool isPostBack = request.Method() == "POST";
  ViewModel view;
  PageContext context(request, response, view, nonce, isPostBack);

  // Shared ending of each path that answers normally. Refuse throws past it, so for a refused
  // request neither these headers nor End come from here.
  auto finish = [&] {
    SecurityHeaders(response, nonce, page.ReferrerPolicy(), page.FrameSources());
    response.End();
  };
  // The guard comes before any posted data is looked at. When it returns false, whatever it has
  // put into the response is the answer.
  if (!page.Guard(context) || context.Finished()) return finish();

  std::string eventName, eventArgument;
  if (isPostBack) {
    if (!SameOrigin(request)) Refuse(403, "a postback from another origin");
    const auto posted = request.Form(kCsrfKey);
    const std::any stored = request.Session().Get(kCsrfKey);
    const auto* token = std::any_cast<std::string>(&stored);
    // A session without a token, for example a new one, is refused as well, since no form can have
    // been rendered for it.
    if (!posted || token == nullptr || !Crypto::ConstantTimeEquals(*posted, *token)) {
      Refuse(403, "a postback without this session's form token");
    }
    const auto stateText = request.Form("__state");
    const auto state = stateText ? VerifyState(request, scope, *stateText) : std::nullopt;
    if (!state) Refuse(400, "a postback whose state does not verify");

    // The short keys match those written at the end of this method: "p" page state, "k" kinds, "o"
    // offered values, "d" values of disabled controls, "h" hidden controls. Choice entries are not
    // restored, so a page has to set them again on each request.
    view.state_ = state->value("p", Json());
    const Json kinds = state->value("k", Json::object());
    const Json offered = state->value("o", Json::object());
    const Json disabled = state->value("d", Json::object());
    for (const auto& name : state->value("h", Json::array())) view.SetVisible(name.get<std::string>(), false);
    // The signed kinds decide which controls are filled; a posted field that is not among them
    // changes no control.
    for (const auto& [name, kindJson] : kinds.items()) {
      const std::string kind = kindJson.get<std::string>();
      // Browsers do not send disabled fields, so their values come from the signed state. A value
      // posted for one anyway is ignored.
      if (disabled.contains(name)) {
        const Json& kept = disabled[name];
        if (kind == "c") view.SetChecked(name, kept.get<bool>());
        else if (kind == "m") view.SetCheckedValues(name, kept.get<std::vector<std::string>>());
        else if (kind == "s") view.SetChoice(name, kept.get<std::string>());
        else view.SetText(name, kept.get<std::string>());
        view.SetEnabled(name, false);
        continue;
      }
      const std::vector<std::string> values = FormValues(request, name);
      if (kind == "t") {
        view.SetText(name, values.empty() ? std::string() : values.front());
      } else if (kind == "c") {
        // Any posted value means checked, and no value means unchecked.
        view.SetChecked(name, !values.empty());
      } else if (kind == "s") {
        if (values.size() > 1) Refuse(400, "several values for the choice " + name);
        // Only values offered at the last rendering are taken: with "a" and "b" offered, a posted
        // "c" ends in 400, while posting nothing gives an empty choice.
        if (!values.empty() && !Contains(offered.value(name, Json::array()), values.front())) {
          Refuse(400, "a value not offered for the choice " + name);
        }
        view.SetChoice(name, values.empty() ? std::string() : values.front());
      } else if (kind == "m") {
        for (const auto& value : values) {
          if (!Contains(offered.value(name, Json::array()), value)) Refuse(400, "a value not offered for " + name);
        }
        view.SetCheckedValues(name, values);
      }
    }
    if (const auto event = request.Form("__event")) {
      const std::string text(*event);
      // Split at the first colon only: "delete:4:2" is the event "delete" with argument "4:2", and
      // "save" has an empty argument.
      const std::size_t colon = text.find(':');
      eventName = text.substr(0, colon);
      eventArgument = colon == std::string::npos ? std::string() : text.substr(colon + 1);
    }
  }

  // The controls are already filled here, so Load sees the posted values and whatever it sets
  // replaces them. The event handler follows both load steps, and PreRender sees the result of all
  // three.
  page.Load(context, isPostBack);
  if (context.Finished()) return finish();
  page.LoadFrame(context, isPostBack);
  if (context.Finished()) return finish();
  if (!eventName.empty()) {
    auto events = page.Events();
    const auto found = events.find(eventName);
    // The event name comes from the form, so it must be one the page lists.
    if (found == events.end()) Refuse(400, "an unknown event " + eventName);
    found->second(context, eventArgument);
    if (context.Finished()) return finish();
  }

  page.PreRender(context);
  if (context.Finished()) return finish();

  // The signed state: the page's own, each control's kind, what each choice
  // offers (its enabled entries), the values of disabled controls and the
  // hidden controls.
  Json kinds = Json::object(), offered = Json::object(), disabled = Json::object(), hidden = Json::array();
  for (const auto& [name, control] : view.controls_.items()) {
    // Noted before the kind is checked, so a control that was only ever hidden stays hidden after
    // a postback.
    if (!control["visible"].get<bool>()) hidden.push_back(name);
    if (!control.contains("kind")) continue;
    const std::string kind = control["kind"];
    kinds[name] = kind;
    if (control.contains("entries")) {
      Json values = Json::array();
      for (const auto& entry : control["entries"]) {
        // Disabled entries are left out, which makes a postback that chooses one fail the offered
        // check.
        if (entry["enabled"].get<bool>()) values.push_back(entry["value"]);
      }
      offered[name] = std::move(values);
    }
    if (!control["enabled"].get<bool>()) {
      // The stored types must match what the postback branch reads: a bool for "c", a list of
      // strings for "m", a string for the others.
      if (kind == "c") disabled[name] = control.value("checked", false);
      else if (kind == "m") disabled[name] = control.value("values", Json::array());
      else disabled[name] = control.value("value", std::string());
    }
  }
  const Json state{{"p", view.state_}, {"k", kinds}, {"o", offered}, {"d", disabled}, {"h", hidden}};
  Json data = view.TemplateData();
  data["__csrf"] = CsrfToken(request);
  // The next postback verifies only if it runs with the same scope and session id as this
  // rendering.
  data["__state"] = SignState(request, scope, state);
  data["nonce"] = nonce;
  // Drops what the page may have written without finishing, so the answer is the rendered template
  // alone.
  response.Clear();
  response.SetContentType("text/html");
  response.SetCharset("utf-8");
  response.Write(settings_.Templates->Render(page.TemplateName(), data));
  finish();
}

}  // namespace Quon::Plenthor::Platform::Web
