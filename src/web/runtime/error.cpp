#include "quon/web/runtime/error.hpp"

#include "quon/data/common/page_validate.hpp"
#include "quon/platform/text/text_util.hpp"
#include "quon/platform/web/http_error.hpp"
#include "quon/web/runtime/common_helper.hpp"
#include "quon/web/runtime/go.hpp"
#include "quon/web/runtime/runtime.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace Quon::Plenthor::Web {
namespace {

using Platform::Text::TextUtil;

std::string TypeName(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                        &std::free);
  return status == 0 && demangled != nullptr ? std::string(demangled.get()) : std::string(type.name());
}

// The error `error` wraps (one level), else nullptr.
std::exception_ptr Inner(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::nested_exception& nested) {
    return nested.nested_ptr();
  } catch (...) {
    return nullptr;
  }
}

std::string Fill(std::string_view format, std::string_view zero, std::string_view one = {}) {
  return TextUtil::ReplaceAll(TextUtil::ReplaceAll(std::string(format), "{0}", zero), "{1}", one);
}

}  // namespace

bool Error::LogLimiter::Admit(Clock::time_point now, std::size_t& dropped) {
  const std::lock_guard lock(mutex_);
  if (now - windowStart_ >= std::chrono::seconds(1)) {
    windowStart_ = now;
    inWindow_ = 0;
  }
  if (inWindow_ >= MaxLogPairsPerSecond) {
    ++dropped_;
    return false;
  }
  ++inWindow_;
  dropped = dropped_;
  dropped_ = 0;
  return true;
}

Error::Error(Business::Runtime& runtime, std::shared_ptr<LogLimiter> limiter)
    : runtime_(runtime), limiter_(std::move(limiter)) {}

std::string Error::VisitorMessage(std::exception_ptr error) {
  if (error == nullptr) return {};
  if (const std::exception_ptr inner = Inner(error)) error = inner;
  try {
    std::rethrow_exception(error);
  } catch (const Platform::Web::HttpError& e) {
    return e.Message();
  } catch (...) {
    return std::string(GenericMessage);
  }
}

std::string Error::Describe(std::exception_ptr error) {
  std::string text;
  for (int depth = 0; error != nullptr && depth < 16; ++depth) {
    if (!text.empty()) text += " <- ";
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      text += TypeName(typeid(e)) + ": " + e.what();
    } catch (...) {
      text += "an exception of unknown type";
    }
    error = Inner(error);
  }
  return text;
}

bool Error::ShouldLog(const Platform::Web::RequestContext& context, bool& throttled) const {
  throttled = false;
  try {
    std::optional<std::int64_t> siteId = runtime_.Sites().LastSiteId(context);
    if (!siteId) {
      if (const auto site = Business::SiteResolver::SiteFromDatabase(context)) siteId = site->SiteId;
    }
    if (siteId) {
      if (const auto setting = runtime_.Sites().CacheObjectOf(*siteId)->SiteSetting()) return setting->EnableErrorLog;
    }
  } catch (const std::exception&) {
    // no site or profile can be read: logged below like a site without one
  }
  throttled = true;
  return true;
}

void Error::Page_Load(Platform::Web::RequestContext& context, Platform::Web::Response& response) {
  const std::exception_ptr error = context.PendingError();
  const std::string root = go::HomeAddress(context);
  const std::string url = context.Url();
  const std::size_t semicolon = url.find(';');
  const std::string failing = semicolon == std::string::npos ? url : url.substr(semicolon + 1);
  if (failing != root) {
    const std::string seconds = std::to_string(refreshTime);
    refreshMeta = Fill(RefreshMetaFormat, seconds, DataAccess::Common::PageValidate::HtmlEncode(root));
    redirectMessage = Fill(RedirectMessageFormat, seconds);
  }
  if (error != nullptr) {
    errorMessage = DataAccess::Common::PageValidate::HtmlEncode(VisitorMessage(error));
    bool throttled = false;
    if (ShouldLog(context, throttled)) {
      std::size_t dropped = 0;
      if (!throttled || limiter_->Admit(LogLimiter::Clock::now(), dropped)) {
        std::string first = "error page for " + url;
        if (dropped > 0) first += " (" + std::to_string(dropped) + " earlier error reports left out)";
        Business::Utilities::CommonHelper::LogError(first);
        Business::Utilities::CommonHelper::LogError(Describe(error));
      }
    }
  }

  response.SetContentType("text/html");
  response.SetCharset("utf-8");
  std::string page = "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<meta name=\"robots\" content=\"noindex\">\n";
  if (!refreshMeta.empty()) page += refreshMeta + "\n";
  page += "<title>Error</title>\n</head>\n<body>\n<h1>Error</h1>\n";
  if (!errorMessage.empty()) page += "<p class=\"error\">" + errorMessage + "</p>\n";
  if (!redirectMessage.empty()) page += "<p class=\"redirect\">" + redirectMessage + "</p>\n";
  page += "</body>\n</html>\n";
  response.Write(page);
  response.End();
}

}  // namespace Quon::Plenthor::Web
