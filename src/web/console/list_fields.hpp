#pragma once

// Builders of list-page fields and checks shared by the rule and setting
// pages. Private to the console library.

#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "list_pages.hpp"
#include "quon/platform/web/http_error.hpp"

namespace Quon::Plenthor::Web::Management::Fields {

template <class R>
ListField<R> Text(std::string name, std::string label, std::optional<std::string> R::*member, bool required = false,
                  FieldKind kind = FieldKind::Text) {
  ListField<R> field;
  field.Name = std::move(name);
  field.Label = std::move(label);
  field.Kind = kind;
  field.Required = required;
  field.GetText = [member](const R& r) { return (r.*member).value_or(""); };
  field.SetText = [member](R& r, std::string v) { r.*member = std::move(v); };
  return field;
}

template <class R>
ListField<R> Check(std::string name, std::string label, bool R::*member, bool defaultChecked = false) {
  ListField<R> field;
  field.Name = std::move(name);
  field.Label = std::move(label);
  field.Kind = FieldKind::Check;
  field.DefaultChecked = defaultChecked;
  field.GetChecked = [member](const R& r) { return r.*member; };
  field.SetChecked = [member](R& r, bool v) { r.*member = v; };
  return field;
}

// The text a number is parsed from when it is no integer: the request ends
// on the error page with `message`, nothing stored.
[[noreturn]] inline void NotAnInteger(const std::string& message) {
  throw Platform::Web::HttpError(400, "400 Bad Request: " + message, "a number box that is no integer");
}

// An integer box of an int or std::optional<int> member: shown as decimal
// text (empty when absent), stored as its integer parse; text that does not
// parse throws (the page's checks, where it has them, run first).
template <class R, class M>
ListField<R> Integer(std::string name, std::string label, M R::*member, std::string defaultText, std::string parseMessage) {
  ListField<R> field;
  field.Name = std::move(name);
  field.Label = std::move(label);
  field.DefaultText = std::move(defaultText);
  field.GetText = [member](const R& r) {
    if constexpr (std::is_same_v<M, int>) return std::to_string(r.*member);
    else return r.*member ? std::to_string(*(r.*member)) : std::string();
  };
  field.SetText = [member, parseMessage](R& r, std::string v) {
    const auto value = ParseInt32(v);
    if (!value) NotAnInteger(parseMessage);
    r.*member = *value;
  };
  return field;
}

// A drop-down or radio list of an int member holding the selected entry's
// value (the entries' values are decimal integers).
template <class R>
ListField<R> Choice(std::string name, std::string label, int R::*member, std::vector<Platform::Web::ChoiceEntry> entries,
                    FieldKind kind = FieldKind::Choice) {
  ListField<R> field;
  field.Name = std::move(name);
  field.Label = std::move(label);
  field.Kind = kind;
  field.Entries = std::move(entries);
  field.GetText = [member](const R& r) { return std::to_string(r.*member); };
  field.SetText = [member](R& r, std::string v) {
    const auto value = ParseInt32(v);
    if (!value) NotAnInteger("choose an entry.");
    r.*member = *value;
  };
  return field;
}

// A two-entry radio list of a bool member: position 0 false, 1 true.
template <class R>
ListField<R> YesNo(std::string name, std::string label, bool R::*member, std::string no = "No", std::string yes = "Yes") {
  ListField<R> field;
  field.Name = std::move(name);
  field.Label = std::move(label);
  field.Kind = FieldKind::Radio;
  field.Entries = {{"0", std::move(no)}, {"1", std::move(yes)}};
  field.GetText = [member](const R& r) { return std::string(r.*member ? "1" : "0"); };
  field.SetText = [member](R& r, std::string v) { r.*member = v == "1"; };
  return field;
}

// Checks: no characters at all; nothing but white space; no integer.
inline ListCheck Empty(std::string control, std::string message, std::string globalMessage = "") {
  return {[control](const ViewModel& view, PageContext&) { return view.Text(control).empty(); }, std::move(message),
          std::move(globalMessage)};
}
inline ListCheck Blank(std::string control, std::string message) {
  return {[control](const ViewModel& view, PageContext&) { return IsBlank(view.Text(control)); }, std::move(message), {}};
}
inline ListCheck NotInteger(std::string control, std::string message) {
  return {[control](const ViewModel& view, PageContext&) { return !ParseInt32(view.Text(control)); }, std::move(message), {}};
}
// "Match the URL" checked with a blank URL box.
inline ListCheck MatchUrlWithoutUrl(std::string message) {
  return {[](const ViewModel& view, PageContext&) { return view.Checked("cbMatchUrl") && IsBlank(view.Text("tbUrl")); },
          std::move(message), {}};
}

template <class R>
ListColumn<R> TextColumn(std::string header, std::optional<std::string> R::*member) {
  return {std::move(header), [member](const R& r, PageContext&) { return Json{{"text", (r.*member).value_or("")}}; }};
}
template <class R>
ListColumn<R> YesNoColumn(std::string header, bool R::*member) {
  return {std::move(header), [member](const R& r, PageContext&) { return Json{{"text", r.*member ? "Yes" : "No"}}; }};
}
template <class R, class M>
ListColumn<R> NumberColumn(std::string header, M R::*member) {
  return {std::move(header), [member](const R& r, PageContext&) {
            if constexpr (std::is_same_v<M, int>) return Json{{"text", std::to_string(r.*member)}};
            else return Json{{"text", r.*member ? std::to_string(*(r.*member)) : std::string()}};
          }};
}
// The text of the entry whose value is the member's number.
template <class R>
ListColumn<R> EntryColumn(std::string header, int R::*member, std::vector<Platform::Web::ChoiceEntry> entries) {
  return {std::move(header), [member, entries](const R& r, PageContext&) {
            const std::string value = std::to_string(r.*member);
            for (const auto& entry : entries) {
              if (entry.Value == value) return Json{{"text", entry.Text}};
            }
            return Json{{"text", value}};
          }};
}

}  // namespace Quon::Plenthor::Web::Management::Fields
