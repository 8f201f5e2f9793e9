#include "quon/data/business/sys_manage.hpp"

#include "quon/data/dal/dal_sql.hpp"
#include "quon/platform/text/text_util.hpp"

namespace Corvane::BLL {
namespace {

namespace Dal = Quon::Plenthor::DataAccess::DAL;
using Quon::Plenthor::DataAccess::Utility::ParameterArray;
using Quon::Plenthor::Platform::Text::TextUtil;

}  // namespace

void SysManage::DeleteLog(std::string_view Idlist) const {
  ParameterArray parameters;
  std::string placeholders;
  for (std::size_t at = 0; at <= Idlist.size();) {
    std::size_t comma = Idlist.find(',', at);
    if (comma == std::string_view::npos) comma = Idlist.size();
    const std::string_view item = TextUtil::Trim(Idlist.substr(at, comma - at));
    at = comma + 1;
    if (item.empty()) continue;
    const std::string name = "@Id" + std::to_string(parameters.size());
    placeholders += (placeholders.empty() ? "" : ", ") + name;
    parameters.push_back(Dal::IntParameter(name, Dal::ParseInt(item, "a log id")));
  }
  if (parameters.empty()) {
    dal.DeleteLog("");
    return;
  }
  dal.DeleteLog("ID IN (" + placeholders + ")", parameters);
}

void SysManage::DeleteLog(std::string_view timestart, std::string_view timeend) const {
  ParameterArray parameters{Dal::DateTimeParameter("@TimeStart", timestart), Dal::DateTimeParameter("@TimeEnd", timeend)};
  dal.DeleteLog("LogTime BETWEEN @TimeStart AND @TimeEnd", parameters);
}

}  // namespace Corvane::BLL
