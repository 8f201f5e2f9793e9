#include "quon/web/runtime/content_extraction.hpp"

#include "quon/network/http.hpp"
#include "quon/platform/text/regex.hpp"
#include "quon/rules/extract_engine.hpp"
#include "quon/web/runtime/child_expression.hpp"
#include "quon/web/runtime/common_helper.hpp"
#include "quon/web/runtime/page_commands.hpp"
#include "quon/web/runtime/replace_place_holder.hpp"

#include <stdexcept>

namespace Quon::Plenthor::Web::Business {
namespace {

using Platform::Html::HtmlDocument;
using Platform::Text::Regex;

bool IsUnreserved(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

bool IsHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// The arguments of `sourceType` resolved against the page (see the class).
std::vector<std::string> Resolve(int sourceType, std::vector<std::string> arguments, const SiteRequest& request,
                                 const HtmlDocument& document, std::optional<std::string>& pageText) {
  switch (sourceType) {
    case 1: {
      const auto query = Utilities::CommonHelper::GetQueryStringCollection(request.TargetUrl);
      for (std::string& argument : arguments) {
        if (const auto it = query.find(argument); it != query.end()) argument = it->second;
      }
      return arguments;
    }
    case 2: {
      std::vector<std::string> values;
      for (const auto& match : Regex(arguments.front()).Matches(request.TargetUrl)) {
        for (std::size_t group = 1; group < match.Groups().size(); ++group) values.push_back(match.Group(group).Value);
      }
      return values;
    }
    case 3: {
      if (!pageText) pageText = document.Save();
      for (std::string& argument : arguments) {
        const auto matches = Regex(argument).Matches(*pageText);
        if (matches.empty()) continue;
        const auto& last = matches.back();
        argument = last.Groups().size() > 1 ? last.Group(1).Value : std::string();
      }
      return arguments;
    }
    case 4: {
      for (std::string& argument : arguments) {
        std::string xpath = argument;
        std::string attribute;
        if (const std::size_t separator = argument.rfind(ContentExtraction::AttributeSeparator);
            separator != std::string::npos) {
          xpath = argument.substr(0, separator);
          attribute = argument.substr(separator + 1);
        }
        const auto node = document.DocumentNode().SelectSingleNode(xpath);
        if (!node) {
          argument.clear();
        } else if (!attribute.empty() && node.HasAttribute(attribute)) {
          argument = node.GetAttributeValue(attribute);
        } else {
          argument = node.InnerText();
        }
      }
      return arguments;
    }
    default:
      return arguments;
  }
}

}  // namespace

void ContentExtraction::Extract(const SiteRequest& request, HtmlDocument& document) const {
  const auto commands =
      PageCommands::Limit(PageCommands::Find(document, ReplacePlaceHolder::CONTENTEXTRACT), "content-extraction");
  std::optional<std::string> pageText;  // the page as this step received it, saved once when a pattern needs it
  std::vector<PageCommands::Replacement> replacements;
  for (const auto& command : commands) {
    if (auto content = Content(request, command, document, pageText)) {
      replacements.push_back({command.CommandString, std::move(*content)});
    }
  }
  PageCommands::Replace(document, replacements);
}

std::optional<std::string> ContentExtraction::Content(const SiteRequest& request, const RulesEngine::Command& command,
                                                      const HtmlDocument& document,
                                                      std::optional<std::string>& pageText) const {
  const auto& parameters = command.Parameters;
  if (parameters.empty()) return std::nullopt;
  const std::optional<int> ruleId = PageCommands::Integer(parameters[0]);
  if (!ruleId) return std::nullopt;
  const auto rules = request.Cache->ContentExtractionRules();
  const DataAccess::Model::ContentExtractionRule* rule = nullptr;
  for (const auto& candidate : *rules) {
    if (candidate.RuleId == *ruleId) {
      rule = &candidate;
      break;
    }
  }
  if (rule == nullptr) return std::nullopt;

  std::string items;
  try {
    const int limit = parameters.size() >= 2 ? PageCommands::Integer(parameters[1]).value_or(0) : 0;
    const std::optional<int> sourceType = parameters.size() >= 4 ? PageCommands::Integer(parameters[2]) : std::nullopt;
    std::string url = rule->Url.value_or("");
    if (sourceType) {
      std::vector<std::string> arguments =
          Resolve(*sourceType, {parameters.begin() + 3, parameters.end()}, request, document, pageText);
      for (std::string& argument : arguments) argument = EscapeArgument(argument);
      url = FormatUrl(url, arguments);
    }
    const std::string source = Network::Http::GetString(url, rule->Encoding.value_or(""), request.Proxy);
    RulesEngine::ExtractRule extract;
    extract.DataType = RulesEngine::ExtractDataType::Html;
    extract.RuleName = rule->Name.value_or("");
    extract.Expression = rule->ContentExpression.value_or("");
    extract.ExtractCount = limit > 0 ? limit : 0;
    extract.ChildRules = ChildExpression::Parse(rule->ChildExpression.value_or(""));
    items = ChildExpression::BuildItems(RulesEngine::ExtractEngine::ExecuteRule(source, extract),
                                        rule->ContentTemplate.value_or(""));
    if (!items.empty() && rule->IsConvertToLocalUrl) {
      items = Utilities::CommonHelper::ReplaceBasicHtmlTagUrl(rule->Url.value_or(""), items, request.Self,
                                                              request.Target, *request.Setting);
    }
  } catch (const std::exception& failure) {
    Utilities::CommonHelper::LogError("the content extraction " + command.CommandString + " found nothing: " +
                                      failure.what());
    items.clear();
  }
  if (items.empty()) return rule->NoResultText.value_or("");
  return items;
}

std::string ContentExtraction::EscapeArgument(std::string_view argument) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string escaped;
  escaped.reserve(argument.size());
  for (std::size_t i = 0; i < argument.size(); ++i) {
    const char c = argument[i];
    if (IsUnreserved(c)) {
      escaped += c;
    } else if (c == '%' && i + 2 < argument.size() && IsHexDigit(argument[i + 1]) && IsHexDigit(argument[i + 2])) {
      escaped.append(argument.substr(i, 3));
      i += 2;
    } else {
      const auto byte = static_cast<unsigned char>(c);
      escaped += '%';
      escaped += kHex[byte >> 4];
      escaped += kHex[byte & 0x0F];
    }
  }
  return escaped;
}

std::string ContentExtraction::FormatUrl(std::string_view url, const std::vector<std::string>& arguments) {
  std::string formatted;
  std::size_t i = 0;
  while (i < url.size()) {
    if (url[i] == '{') {
      std::size_t end = i + 1;
      while (end < url.size() && url[end] >= '0' && url[end] <= '9') ++end;
      if (end > i + 1 && end < url.size() && url[end] == '}') {
        const std::string digits(url.substr(i + 1, end - i - 1));
        const std::size_t index = digits.size() > 9 ? arguments.size() : std::stoul(digits);
        if (index >= arguments.size()) {
          throw std::out_of_range("the source address needs argument {" + digits + "}, and there are " +
                                  std::to_string(arguments.size()));
        }
        formatted += arguments[index];
        i = end + 1;
        continue;
      }
    }
    formatted += url[i++];
  }
  return formatted;
}

}  // namespace Quon::Plenthor::Web::Business
