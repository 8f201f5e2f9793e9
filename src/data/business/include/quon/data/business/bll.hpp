#pragma once

#include "quon/data/business/error_reporter.hpp"
#include "quon/data/common/config_helper.hpp"
#include "quon/data/common/data_cache.hpp"
#include "quon/data/dal/dal.hpp"

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Quon::Plenthor::DataAccess::Business {

using DAL::DataRow;
using DAL::DataSet;
using DAL::DataTable;
using DAL::ParameterArray;
using DAL::Parameters;

// The configuration key of GetModelByCache's lifetime in minutes; missing: 0.
inline constexpr std::string_view ModelCacheMinutesKey = "ModelCacheMinutes";

// The business class of one table: holds its data access object `dal`,
// forwards to it (results and errors unchanged), and adds record lists and
// a read through the web cache. Used by one thread at a time; only the web
// cache entries of GetModelByCache are shared.
template <class Record>
class Bll {
  using Dal = DAL::Dal<Record>;
  static constexpr bool PairKey = DAL::TablePolicy<Record>::KeyCount == 2;
  static constexpr bool HasWordTable = DAL::TablePolicy<Record>::HasWordTable;

 public:
  using RecordType = Record;

  // The web-cache key prefix of GetModelByCache: "Model:<Table>:". No key
  // family that the web runtime clears by prefix starts with it.
  static std::string CachePrefix() { return "Model:" + std::string(Model::Table<Record>::Name) + ":"; }

  const Dal dal{};

  // Word-table operations (TitleOriginal only), forwarded.
  void AddList(const DataTable& table) const
    requires HasWordTable
  {
    dal.AddList(table);
  }
  void DeleteModels(std::string_view where, Parameters cmdParms = {}) const
    requires HasWordTable
  {
    dal.DeleteModels(where, cmdParms);
  }
  DataTable GetDataTableSchema() const
    requires HasWordTable
  {
    return dal.GetDataTableSchema();
  }

  int GetMaxId() const { return dal.GetMaxId(); }
  bool Exists(int key) const
    requires(!PairKey)
  {
    return dal.Exists(key);
  }
  bool Exists(int UserId, int SiteId) const
    requires PairKey
  {
    return dal.Exists(UserId, SiteId);
  }
  typename Dal::AddResult Add(const Record& model) const { return dal.Add(model); }
  bool Update(const Record& model) const { return dal.Update(model); }
  bool Delete(int key) const
    requires(!PairKey)
  {
    return dal.Delete(key);
  }
  bool Delete(int UserId, int SiteId) const
    requires PairKey
  {
    return dal.Delete(UserId, SiteId);
  }
  bool DeleteList(std::string_view keyList, Parameters cmdParms = {}) const
    requires(!PairKey)
  {
    return dal.DeleteList(keyList, cmdParms);
  }
  std::optional<Record> GetModel(int key) const
    requires(!PairKey)
  {
    return dal.GetModel(key);
  }
  std::optional<Record> GetModel(int UserId, int SiteId) const
    requires PairKey
  {
    return dal.GetModel(UserId, SiteId);
  }

  // The record through the web cache: a live entry under CachePrefix() + key
  // is returned as it is (the same object, possibly older than the row);
  // otherwise GetModel, and a record found is stored for ModelCacheMinutes
  // minutes (absolute; 0 or missing: it is dead at once, so the next call
  // reads again). Never throws: a failed read gives nullptr, a failed store
  // the uncached record, each reported (SetErrorReporter). A missing row is
  // not cached.
  std::shared_ptr<const Record> GetModelByCache(int key) const
    requires(!PairKey)
  {
    return ByCache(CachePrefix() + std::to_string(key), [&] { return dal.GetModel(key); });
  }
  // The pair form; its key is CachePrefix() + UserId + "_" + SiteId.
  std::shared_ptr<const Record> GetModelByCache(int UserId, int SiteId) const
    requires PairKey
  {
    return ByCache(CachePrefix() + std::to_string(UserId) + "_" + std::to_string(SiteId),
                   [&] { return dal.GetModel(UserId, SiteId); });
  }

  DataSet GetList(std::string_view strWhere, Parameters cmdParms = {}) const { return dal.GetList(strWhere, cmdParms); }
  DataSet GetList(int Top, std::string_view strWhere, std::string_view filedOrder, Parameters cmdParms = {}) const {
    return dal.GetList(Top, strWhere, filedOrder, cmdParms);
  }

  // The records of GetList(strWhere) in the order of its rows (no ordering
  // of its own: end the condition with one if the order matters). Never
  // nothing: no rows give an empty list.
  std::vector<Record> GetModelList(std::string_view strWhere, Parameters cmdParms = {}) const {
    return DataTableToList(dal.GetList(strWhere, cmdParms).Tables.at(0));
  }

  // Every row of `dt` converted with dal.DataRowToModel, in order; the
  // column positions are resolved once for the table.
  std::vector<Record> DataTableToList(const DataTable& dt) const {
    std::vector<Record> records;
    if (dt.RowCount() == 0) return records;
    const DAL::ColumnIndexes<Record> indexes(dt.Columns());
    records.reserve(dt.RowCount());
    for (const DataRow& row : dt.Rows()) records.push_back(dal.DataRowToModel(row, indexes));
    return records;
  }

  // GetList with the empty condition: every row.
  DataSet GetAllList() const { return GetList(""); }

  int GetRecordCount(std::string_view strWhere, Parameters cmdParms = {}) const {
    return dal.GetRecordCount(strWhere, cmdParms);
  }
  DataSet GetListByPage(std::string_view strWhere, std::string_view orderby, int startIndex, int endIndex,
                        Parameters cmdParms = {}) const {
    return dal.GetListByPage(strWhere, orderby, startIndex, endIndex, cmdParms);
  }

 private:
  static void Report(std::string_view what, const std::string& cacheKey, const std::exception& failure) {
    Detail::ReportError("GetModelByCache " + cacheKey + ": " + std::string(what) + ": " + failure.what());
  }

  // The database helper's Query reports database failures as
  // std::runtime_error and record conversion may throw the standard
  // library's errors, so each step catches std::exception.
  template <class Read>
  static std::shared_ptr<const Record> ByCache(std::string cacheKey, Read read) {
    try {
      if (auto hit = Common::DataCache::GetCache<Record>(cacheKey)) return hit;
    } catch (const std::exception& e) {
      Report("the web cache could not be read, reading the database", cacheKey, e);
    }
    std::shared_ptr<const Record> record;
    try {
      std::optional<Record> found = read();
      if (!found) return nullptr;
      record = std::make_shared<const Record>(std::move(*found));
    } catch (const std::exception& e) {
      Report("the read failed, answered as absent", cacheKey, e);
      return nullptr;
    }
    try {
      const int minutes = Common::ConfigHelper::GetConfigInt(ModelCacheMinutesKey);
      Common::DataCache::SetCache(cacheKey, record, Common::DataCache::Now() + std::chrono::minutes(minutes),
                                  std::chrono::milliseconds(0));
    } catch (const std::exception& e) {
      Report("the record was not cached", cacheKey, e);
    }
    return record;
  }
};

}  // namespace Quon::Plenthor::DataAccess::Business
