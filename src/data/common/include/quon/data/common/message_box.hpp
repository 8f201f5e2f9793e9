#pragma once

#include <concepts>
#include <string>
#include <string_view>

namespace Quon::Plenthor::DataAccess::Common {

// A page that registers browser start-up scripts: one script per key, a
// later registration of a key replacing or joining the earlier one as the
// page decides.
template <class Page>
concept StartupScriptPage = requires(Page& page, std::string key, std::string script) {
  page.RegisterStartupScript(std::move(key), std::move(script));
};

// A control whose attributes can be set.
template <class Control>
concept AttributeControl = requires(Control& control, std::string name, std::string value) {
  control.SetAttribute(std::move(name), std::move(value));
};

// Browser message boxes as start-up scripts of a page. Messages and
// addresses are written as JavaScript string literals (JavaScriptString), so
// no text can end the literal or the script block.
class MessageBox {
 public:
  static constexpr std::string_view ScriptKey = "message";

  // `text` escaped for a single-quoted JavaScript string: \ ' " CR LF,
  // U+2028 and U+2029 as escapes, and "<" as \x3C.
  static std::string JavaScriptString(std::string_view text);

  // An alert of msg.
  template <StartupScriptPage Page>
  static void Show(Page& page, std::string_view msg) {
    page.RegisterStartupScript(std::string(ScriptKey), Block("alert('" + JavaScriptString(msg) + "');"));
  }
  // A confirmation of msg on the control's click.
  template <AttributeControl Control>
  static void ShowConfirm(Control& Control_, std::string_view msg) {
    Control_.SetAttribute("onclick", "return confirm('" + JavaScriptString(msg) + "');");
  }
  // An alert of msg, then the page goes to url.
  template <StartupScriptPage Page>
  static void ShowAndRedirect(Page& page, std::string_view msg, std::string_view url) {
    page.RegisterStartupScript(std::string(ScriptKey), Block("alert('" + JavaScriptString(msg) +
                                                             "');window.location.href='" + JavaScriptString(url) + "';"));
  }
  // An alert of msg, then the top frame goes to url.
  template <StartupScriptPage Page>
  static void ShowAndRedirects(Page& page, std::string_view msg, std::string_view url) {
    page.RegisterStartupScript(std::string(ScriptKey), Block("alert('" + JavaScriptString(msg) +
                                                             "');top.location.href='" + JavaScriptString(url) + "';"));
  }
  // `script` (program text, placed as it is) in a script block.
  template <StartupScriptPage Page>
  static void ResponseScript(Page& page, std::string_view script) {
    page.RegisterStartupScript(std::string(ScriptKey), Block(script));
  }

 private:
  static std::string Block(std::string_view script) {
    return "<script type=\"text/javascript\">" + std::string(script) + "</script>";
  }
};

}  // namespace Quon::Plenthor::DataAccess::Common
