#include "quon/constant/html_content.hpp"

#include "quon/constant/settings.hpp"

namespace Quon::Plenthor::Constant {
namespace {

std::string CounterScript(const std::string& counter, const std::string& query) {
  return "<div style=\"display:none\"><script src='" + counter + "/c.php?" + query +
         "' language='JavaScript' charset='gb2312'></script></div>";
}

}  // namespace

std::string HtmlContent::STATISTICS_CODE_CNZZ() {
  const auto settings = Settings::Current();
  if (settings->CnzzCounterAddress.empty()) return {};
  return CounterScript(settings->CnzzCounterAddress, "id={0}&l=2");
}

std::string HtmlContent::STATISTICS_CODE() {
  const auto settings = Settings::Current();
  if (settings->CnzzCounterAddress.empty() || settings->CnzzAccountId.empty()) return {};
  return CounterScript(settings->CnzzCounterAddress, "id=" + settings->CnzzAccountId);
}

std::string HtmlContent::STATISTICS_CODE_BAIDU() {
  const auto settings = Settings::Current();
  if (settings->BaiduSiteKey.empty()) return {};
  return "<script type=\"text/javascript\">"
         "var _bdhmProtocol = ((\"https:\" == document.location.protocol) ? \" https://\" : \" http://\");"
         "document.write(unescape(\"%3Cscript src='\" + _bdhmProtocol + \"hm.baidu.com/h.js%3F" +
         settings->BaiduSiteKey + "' type='text/javascript'%3E%3C/script%3E\"));</script>";
}

}  // namespace Quon::Plenthor::Constant
