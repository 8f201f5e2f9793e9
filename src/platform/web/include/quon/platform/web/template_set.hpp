#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace Quon::Plenthor::Platform::Web {

// Mustache templates read once from one folder: every "*.mustache" file
// there, by its name without the extension. Each template may use the others
// as partials ({{> name}}). {{x}} escapes & < > " ' for HTML text and quoted
// attributes; {{{x}}} writes the text as it is and is kept for the program's
// own snippets. Numbers render as decimal text; booleans, lists and texts
// drive sections (an empty text, like false, opens none).
// Immutable after construction, so shared by all request threads.
class TemplateSet {
 public:
  // Throws std::runtime_error when the folder cannot be read or a template
  // does not parse (the message names the file).
  explicit TemplateSet(const std::filesystem::path& folder);

  // Renders template `name` with `data` (a JSON object). A fresh renderer
  // per call. Throws std::invalid_argument for an unknown name and
  // std::runtime_error when rendering fails.
  std::string Render(std::string_view name, const nlohmann::json& data) const;

  bool Has(std::string_view name) const { return templates_.find(name) != templates_.end(); }

 private:
  std::map<std::string, std::string, std::less<>> templates_;
};

}  // namespace Quon::Plenthor::Platform::Web
