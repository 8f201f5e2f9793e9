#include "quon/platform/web/template_set.hpp"

#include <kainjow/mustache.hpp>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace Quon::Plenthor::Platform::Web {
namespace {

namespace mustache = kainjow::mustache;

mustache::data ToData(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::object: {
      mustache::data object{mustache::data::type::object};
      for (const auto& [key, member] : value.items()) object.set(key, ToData(member));
      return object;
    }
    case nlohmann::json::value_t::array: {
      mustache::data list{mustache::data::type::list};
      for (const auto& item : value) list.push_back(ToData(item));
      return list;
    }
    case nlohmann::json::value_t::boolean:
      return value.get<bool>() ? mustache::data{mustache::data::type::bool_true}
                               : mustache::data{mustache::data::type::bool_false};
    case nlohmann::json::value_t::string:
      // The empty text renders as nothing and opens no section.
      if (value.get_ref<const std::string&>().empty()) return mustache::data{mustache::data::type::bool_false};
      return mustache::data{value.get<std::string>()};
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded:
      return mustache::data{mustache::data::type::bool_false};
    default:
      return mustache::data{value.dump()};
  }
}

}  // namespace

TemplateSet::TemplateSet(const std::filesystem::path& folder) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".mustache") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in.good() && !in.eof()) throw std::runtime_error("cannot read the template " + entry.path().string());
    mustache::mustache parsed(text.str());
    if (!parsed.is_valid()) {
      throw std::runtime_error("the template " + entry.path().string() + " does not parse: " + parsed.error_message());
    }
    templates_.emplace(entry.path().stem().string(), text.str());
  }
  if (error) throw std::runtime_error("cannot read the template folder " + folder.string() + ": " + error.message());
}

std::string TemplateSet::Render(std::string_view name, const nlohmann::json& data) const {
  const auto found = templates_.find(name);
  if (found == templates_.end()) throw std::invalid_argument("no template " + std::string(name));
  mustache::mustache renderer(found->second);
  mustache::data root = ToData(data);
  for (const auto& [partialName, text] : templates_) {
    const std::string* body = &text;
    root.set(partialName, mustache::data{mustache::partial{[body] { return *body; }}});
  }
  std::string out = renderer.render(root);
  if (!renderer.is_valid()) throw std::runtime_error("rendering " + std::string(name) + " failed: " + renderer.error_message());
  return out;
}

}  // namespace Quon::Plenthor::Platform::Web
