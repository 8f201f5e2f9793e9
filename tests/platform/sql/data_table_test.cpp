/*
 * Checks the in-memory side of query results: values with their kinds, and tables whose rows share
 * one set of columns. Values compare by kind as well as content, and typed columns use the kind to
 * decide what they accept. The columns are set up first, since they are fixed once a row exists.
 * No database is involved.
 */
#include "quon/platform/sql/data_table.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace Quon::Plenthor::Platform::Sql {
namespace {

TEST(ValueTest, KindsAndTextForms) {
  // -9007199254740993 is one beyond 2^53 in size, which a double cannot hold, so it shows that
  // integers do not pass through one. A bool is stored as the integer 0 or 1.
  struct {
    Value value;
    ValueKind kind;
    std::string text;
  } const cases[] = {
      {Value(), ValueKind::Null, ""},
      {Value(42), ValueKind::Integer, "42"},
      {Value(true), ValueKind::Integer, "1"},
      {Value(std::int64_t{-9007199254740993}), ValueKind::Integer, "-9007199254740993"},
      {Value(3.0), ValueKind::Real, "3"},
      {Value(0.1), ValueKind::Real, "0.1"},
      {Value("abc"), ValueKind::Text, "abc"},
      {Value(""), ValueKind::Text, ""},
      {Value::FromBytes(std::string("\0\xff", 2)), ValueKind::Bytes, std::string("\0\xff", 2)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.value.Kind(), c.kind) << c.text;
    EXPECT_EQ(c.value.ToText(), c.text);
  }
  EXPECT_NE(Value(""), Value());  // an empty text is not NULL
  EXPECT_NE(Value("1"), Value(1));
  EXPECT_NE(Value::FromBytes("a"), Value("a"));
  // Numeric text is not converted; AsInteger needs a value of integer kind.
  EXPECT_THROW((void)Value("1").AsInteger(), std::logic_error);
}

TEST(DataTableTest, ColumnLookupIgnoresCaseAndIsSharedByRows) {
  DataTable table("t");
  table.AddColumn("SiteId", DbType::Int);
  table.AddColumn("Name", DbType::NVarChar);
  table.AddRow({Value(7), Value("x")});
  EXPECT_EQ(table.Columns().IndexOf("siteid"), 0u);
  EXPECT_EQ(table.Columns().IndexOf("NAME"), 1u);
  EXPECT_FALSE(table.Columns().Find("Other"));
  EXPECT_THROW((void)table.Columns().IndexOf("Other"), std::out_of_range);
  EXPECT_EQ(table.Rows()[0]["SITEID"], Value(7));
  // The same object and not a copy, which is why adding a column after the first row is refused
  // below.
  EXPECT_EQ(&table.Rows()[0].Columns(), &table.Columns());
  EXPECT_THROW(table.AddColumn("Late"), std::logic_error);
  DataTable other;
  // The names differ only by case, so the second one is a duplicate.
  EXPECT_THROW(other.AddColumn("a"); other.AddColumn("A"), std::invalid_argument);
}

TEST(DataTableTest, TypedColumnsRefuseOtherKinds) {
  DataTable table;
  table.AddColumn("Id", DbType::Int);
  table.AddColumn("Flag", DbType::Bit);
  table.AddColumn("Text", DbType::NVarChar);
  table.AddColumn("When", DbType::DateTime);
  // Declared without a type, this column takes a real number below.
  table.AddColumn("Any");
  DataRow row = table.NewRow();
  row.Set("Id", 1);
  row.Set("Flag", true);
  row.Set("Text", "t");
  row.Set("When", "2024-01-02 03:04:05");
  row.Set("Any", 2.5);
  row.Set("Id", Value());  // NULL fits every column
  EXPECT_THROW(row.Set("Id", "1"), std::invalid_argument);
  // A Bit column holds integers but only 0 and 1, so 2 fails by range and not by kind.
  EXPECT_THROW(row.Set("Flag", 2), std::invalid_argument);
  EXPECT_THROW(row.Set("Text", 5), std::invalid_argument);
  // Dates are held as text, so a number does not fit.
  EXPECT_THROW(row.Set("When", 5), std::invalid_argument);
  EXPECT_EQ(row["Text"], Value("t"));  // unchanged by the refused Set
  table.AddRow(row);
  EXPECT_EQ(table.RowCount(), 1u);
  DataTable stranger;
  stranger.AddColumn("Id", DbType::Int);
  // The row has five columns and this table has one; sharing the name "Id" is not enough.
  EXPECT_THROW(stranger.AddRow(row), std::invalid_argument);
  // A list of values must match the column count: one value for five columns is refused.
  EXPECT_THROW(table.AddRow(std::vector<Value>{Value(1)}), std::invalid_argument);
}

}  // namespace
}  // namespace Quon::Plenthor::Platform::Sql
