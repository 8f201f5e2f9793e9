#include "quon/data/business/sys_manage.hpp"

#include "quon/data/dal/dal_sql.hpp"
#include "quon/data/model/date_time.hpp"
#include "quon/platform/text/text_util.hpp"

namespace Corvane::BLL {
namespace {

namespace ModelNs = Quon::Plenthor::DataAccess::Model;
using Quon::Plenthor::DataAccess::Utility::FormatError;
using Quon::Plenthor::DataAccess::Utility::ParameterArray;
using Quon::Plenthor::Platform::Sql::DbType;
using Quon::Plenthor::Platform::Sql::Parameter;
using Quon::Plenthor::Platform::Sql::ParameterDirection;
using Quon::Plenthor::Platform::Sql::Value;
using Quon::Plenthor::Platform::Text::TextUtil;

Parameter DateParameter(std::string name, std::string_view text) {
  const std::optional<ModelNs::DateTime> date = ModelNs::DateTime::TryParse(TextUtil::Trim(text));
  if (!date) throw FormatError("\"" + std::string(text) + "\" is not a date and time");
  return Parameter{std::move(name), DbType::DateTime, 0, ParameterDirection::Input, Value(date->ToString())};
}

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
    std::optional<std::int32_t> id;
    Quon::Plenthor::DataAccess::DAL::ReadColumn(Value(item), "ID", id);
    const std::string name = "@Id" + std::to_string(parameters.size());
    placeholders += (placeholders.empty() ? "" : ", ") + name;
    parameters.push_back(Parameter{name, DbType::Int, 4, ParameterDirection::Input, Value(*id)});
  }
  if (parameters.empty()) {
    dal.DeleteLog("");
    return;
  }
  dal.DeleteLog("ID IN (" + placeholders + ")", parameters);
}

void SysManage::DeleteLog(std::string_view timestart, std::string_view timeend) const {
  ParameterArray parameters{DateParameter("@TimeStart", timestart), DateParameter("@TimeEnd", timeend)};
  dal.DeleteLog("LogTime BETWEEN @TimeStart AND @TimeEnd", parameters);
}

}  // namespace Corvane::BLL
