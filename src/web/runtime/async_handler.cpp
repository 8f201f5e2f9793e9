#include "quon/web/runtime/async_handler.hpp"

#include "quon/constant/addresses.hpp"
#include "quon/data/common/page_validate.hpp"
#include "quon/network/http.hpp"
#include "quon/platform/text/text_util.hpp"
#include "quon/platform/uri/uri.hpp"
#include "quon/web/runtime/common_helper.hpp"
#include "quon/web/runtime/runtime.hpp"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <climits>
#include <memory>
#include <mutex>
#include <vector>

namespace Quon::Plenthor::Web::Business {
namespace {

using DataAccess::Common::PageValidate;
using Platform::Text::TextUtil;
using Utilities::CommonHelper;

struct XmlDocFree {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
struct XmlCtxtFree {
  void operator()(xmlParserCtxt* ctxt) const { xmlFreeParserCtxt(ctxt); }
};

bool NameIs(const xmlNode* node, std::string_view name) {
  return node != nullptr && node->type == XML_ELEMENT_NODE && node->name != nullptr &&
         name == reinterpret_cast<const char*>(node->name);
}

const xmlNode* FirstChild(const xmlNode* parent, std::string_view name) {
  for (const xmlNode* child = parent->children; child != nullptr; child = child->next) {
    if (NameIs(child, name)) return child;
  }
  return nullptr;
}

// The text and CDATA below `node`, in document order (entity references,
// never substituted, are not entered).
std::string TextOf(const xmlNode* node) {
  std::string text;
  if (node == nullptr) return text;
  for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
    if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
      if (child->content != nullptr) text += reinterpret_cast<const char*>(child->content);
    } else if (child->type == XML_ELEMENT_NODE) {
      text += TextOf(child);
    }
  }
  return std::string(Platform::Text::TextUtil::Trim(text));
}

// The link a fragment may carry: an absolute http(s) address's escaped text, else "#".
std::string SafeLink(const std::string& link) {
  const auto uri = Platform::Uri::Uri::TryParse(link);
  if (!uri || (uri->Scheme() != "http" && uri->Scheme() != "https") || uri->Host().empty()) return "#";
  return uri->AbsoluteUri();
}

std::optional<std::string> FeedAnswer(const std::string& address) {
  if (address.empty()) return std::nullopt;
  try {
    return AsyncHandler::FeedItems(Network::Http::GetBytes(address));
  } catch (const std::exception& failure) {
    CommonHelper::LogError("the dashboard feed " + address + " cannot be read: " + failure.what());
    return std::nullopt;
  }
}

std::optional<std::string> NoticeAnswer(const std::string& address) {
  if (address.empty()) return std::nullopt;
  try {
    const std::string text = Network::Http::GetString(address, std::string(AsyncHandler::NoticeEncoding));
    return std::string(text.find(AsyncHandler::NoticeMarker) != std::string::npos ? AsyncHandler::UpdateAvailableText
                                                                                 : AsyncHandler::UpToDateText);
  } catch (const std::exception& failure) {
    CommonHelper::LogError("the dashboard notice " + address + " cannot be read: " + failure.what());
    return std::nullopt;
  }
}

}  // namespace

AsyncHandler::AsyncHandler(Runtime& runtime) : runtime_(runtime) {}

std::optional<std::string> AsyncHandler::FeedItems(std::string_view document) {
  if (document.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
  static std::once_flag init;
  std::call_once(init, [] { xmlInitParser(); });
  std::unique_ptr<xmlParserCtxt, XmlCtxtFree> ctxt(xmlNewParserCtxt());
  if (!ctxt) throw std::bad_alloc();
  std::unique_ptr<xmlDoc, XmlDocFree> doc(xmlCtxtReadMemory(ctxt.get(), document.data(),
                                                            static_cast<int>(document.size()), nullptr, nullptr,
                                                            XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  if (!doc || !ctxt->wellFormed) return std::nullopt;
  const xmlNode* root = xmlDocGetRootElement(doc.get());
  if (!NameIs(root, "rss")) return std::nullopt;
  const xmlNode* channel = FirstChild(root, "channel");
  if (channel == nullptr) return std::nullopt;
  std::string fragments;
  std::size_t count = 0;
  for (const xmlNode* item = channel->children; item != nullptr && count < MaxItems; item = item->next) {
    if (!NameIs(item, "item")) continue;
    const std::string link = SafeLink(TextOf(FirstChild(item, "link")));
    const std::string title = TextOf(FirstChild(item, "title"));
    fragments += TextUtil::ReplaceAll(TextUtil::ReplaceAll(std::string(ItemFormat), "{0}", PageValidate::HtmlEncode(link)),
                                      "{1}", PageValidate::HtmlEncode(title));
    ++count;
  }
  if (count == 0) return std::nullopt;
  return fragments;
}

void AsyncHandler::ProcessRequest(Platform::Web::RequestContext& context, Platform::Web::Response& response) const {
  const std::string action(context.Query(QueryName).value_or(""));
  std::string answer;
  const bool feed = action == NewsAction || action == BugsAction || action == HelpAction;
  if (feed || action == NoticeAction) {
    Platform::Cache::ObjectCache& cache = runtime_.WebCache();
    const std::string key = std::string(CacheKeyPrefix) + action;
    if (const auto kept = cache.Get<std::string>(key)) {
      answer = *kept;
    } else {
      std::optional<std::string> fresh;
      if (action == NewsAction) fresh = FeedAnswer(Constant::Addresses::NEWS_ADDRESS());
      if (action == BugsAction) fresh = FeedAnswer(Constant::Addresses::BUGS_ADDRESS());
      if (action == HelpAction) fresh = FeedAnswer(Constant::Addresses::HELP_ADDRESS());
      if (action == NoticeAction) fresh = NoticeAnswer(Constant::Addresses::NOTICE_ADDRESS());
      if (fresh) {
        answer = std::move(*fresh);
        Platform::Cache::EntryOptions options;
        options.AbsoluteExpiration = cache.Now() + AnswerLifetime;
        cache.Set<std::string>(key, std::make_shared<const std::string>(answer), options);
      } else {
        answer = std::string(feed ? FeedFailureText : NoticeFailureText);
      }
    }
  }
  response.Clear();
  response.SetContentType("text/html");
  response.SetCharset("utf-8");
  response.Write(answer);
  response.End();
}

}  // namespace Quon::Plenthor::Web::Business
