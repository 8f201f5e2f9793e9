/*
 * Checks the core behaviour of the instance helper on SQLite and PostgreSQL: scalars, statement
 * batches, registered procedures, text cutting, bulk writes and parallel writers. The fixture
 * loads the real table script of the dialect, adds a plain Numbers table, and registers one
 * procedure of each kind under test. Tests pass parameters in and then look at the return value,
 * the row count and the caller's own parameter array, since procedures report through all three.
 * Registration has to come before a procedure is run, because an unknown name is a database error.
 */
#include "quon/data/utility/db_helper_sql.hpp"

#include "quon/data/model/date_time.hpp"
#include "quon/data/utility/procedure_registry.hpp"
#include "quon/testing/sql_backend.hpp"
#include "quon/testing/temp_dir.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace Quon::Plenthor::DataAccess::Utility {
namespace {

using Platform::Sql::Dialect;

std::string Repeat(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// Text whose byte count and character count differ, so a cut made by bytes would show.
const std::string kChinese = "\xe4\xb8\xad";  // one character, three bytes

// Takes the type and size explicitly because the size decides where a text input is cut.
Parameter Input(std::string name, DbType type, int size, Value value) {
  return Parameter{std::move(name), type, size, ParameterDirection::Input, std::move(value)};
}

class DbHelperTest : public Testing::SqlBackendTest {
 protected:
  void SetUp() override {
    SqlBackendTest::SetUp();
    // A skip or failure in the base SetUp does not leave this method by itself, and the lines
    // below need a working database.
    if (IsSkipped() || HasFatalFailure()) return;
    const char* folder = GetParam() == Dialect::Sqlite ? "sqlite" : "postgresql";
    Database().Run(Testing::ReadFile(std::filesystem::path(QUON_SOURCE_DIR) / "db" / folder / "tables.sql"));
    // Has no key or constraint, so tests can insert fixed numbers and predict the largest one.
    Database().Run("CREATE TABLE Numbers (Id integer)");
    helper_ = std::make_unique<DbHelperSQLP>(Database().ConnectionString());
    // SetUp runs before each test, so the same names may be registered again within one process.
    // The RETURNING column supplies the value for the key output parameter.
    ProcedureRegistry::Register("test_DeleteRule_ADD", ProcedureKind::Insert,
                                "INSERT INTO DeleteRule (SiteId, Name) VALUES (@SiteId, @Name) RETURNING RuleId");
    ProcedureRegistry::Register("test_DeleteRule_Update", ProcedureKind::Update,
                                "UPDATE DeleteRule SET Name = @Name WHERE RuleId = @RuleId");
    ProcedureRegistry::Register("test_DeleteRule_Exists", ProcedureKind::Exists,
                                "SELECT COUNT(*) FROM DeleteRule WHERE RuleId = @RuleId");
    ProcedureRegistry::Register("test_DeleteRule_GetModel", ProcedureKind::Select,
                                "SELECT * FROM DeleteRule WHERE RuleId = @RuleId");
  }

  const DbHelperSQLP& Helper() const { return *helper_; }

  std::int64_t Count(const std::string& table) const {
    return Helper().GetSingle("SELECT COUNT(*) FROM " + table)->AsInteger();
  }

 private:
  std::unique_ptr<DbHelperSQLP> helper_;
};

// The scalar counts as true when it is a non-zero integer. NULL and a missing row both give false,
// but text that is not a number throws a FormatError instead of passing for false.
TEST_P(DbHelperTest, ExistsReadsTheScalarAsAnInteger) {
  EXPECT_FALSE(Helper().Exists("SELECT 0"));
  EXPECT_TRUE(Helper().Exists("SELECT 3"));
  EXPECT_FALSE(Helper().Exists("SELECT NULL"));
  EXPECT_FALSE(Helper().Exists("SELECT Id FROM Numbers"));  // no row
  EXPECT_THROW(Helper().Exists("SELECT 'abc'"), FormatError);
  ParameterArray parameters{Input("@n", DbType::Int, 4, 2)};
  EXPECT_TRUE(Helper().Exists("SELECT @n", parameters));
}

TEST_P(DbHelperTest, GetMaxIdIsTheLargestValuePlusOne) {
  // An empty table gives 1, so the first id needs no special case in the caller.
  EXPECT_EQ(Helper().GetMaxID("Id", "Numbers"), 1);
  EXPECT_EQ(Helper().ExecuteSql("INSERT INTO Numbers VALUES (1); INSERT INTO Numbers VALUES (2); "
                                "INSERT INTO Numbers VALUES (5)"),
            3);
  // The largest value is 5, so the result is 6; the gap between 2 and 5 is not filled.
  EXPECT_EQ(Helper().GetMaxID("Id", "Numbers"), 6);
}

// A missing row and a NULL are not told apart: both give nullopt. With several columns only the
// first counts, so 7, 8 gives 7.
TEST_P(DbHelperTest, GetSingleGivesNothingForNoRowOrNull) {
  EXPECT_EQ(Helper().GetSingle("SELECT Id FROM Numbers"), std::nullopt);
  EXPECT_EQ(Helper().GetSingle("SELECT NULL"), std::nullopt);
  EXPECT_EQ(Helper().GetSingle("SELECT 7, 8"), Value(7));
  EXPECT_EQ(Helper().GetSingle("SELECT ''"), Value(""));
}

// Keeps the message from ExecuteSql first, then expects Query to carry the same text in a plain
// runtime_error. Callers of Query therefore cannot catch DatabaseError to detect bad SQL.
TEST_P(DbHelperTest, QueryTurnsDatabaseErrorsIntoGeneralErrors) {
  std::string executeMessage;
  try {
    Helper().ExecuteSql("SELEC 1");
    ADD_FAILURE();
  } catch (const DatabaseError& e) {
    executeMessage = e.what();
  }
  try {
    Helper().Query("SELEC 1");
    ADD_FAILURE();
  } catch (const DatabaseError&) {
    ADD_FAILURE() << "Query let a DatabaseError through";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(e.what(), executeMessage);
  }
  EXPECT_THROW(Helper().GetSingle("SELEC 1"), DatabaseError);
  const DataSet set = Helper().Query("SELECT 1 AS One");
  ASSERT_EQ(set.Tables.size(), 1u);
  // Query names its table ds when the caller gives no name.
  EXPECT_EQ(set.Tables[0].TableName, "ds");
  EXPECT_EQ(set.Tables[0].Rows().at(0)["one"], Value(1));
}

// A text with several statements returns the sum of their rows, here 1 + 1 + 1 = 3. It is not a
// transaction: statements before the failing one stay.
TEST_P(DbHelperTest, BatchRunsInOrderAndStopsAtTheFirstError) {
  EXPECT_EQ(Helper().ExecuteSql("INSERT INTO Numbers VALUES (1); INSERT INTO Numbers VALUES (2);\n"
                                "INSERT INTO Numbers VALUES (3);"),
            3);
  EXPECT_EQ(Count("Numbers"), 3);
  try {
    Helper().ExecuteSql("INSERT INTO Numbers VALUES (4); INSERT INTO NoTable VALUES (5); INSERT INTO Numbers VALUES (6)");
    ADD_FAILURE();
  } catch (const DatabaseError& e) {
    // The SQLite extended result code or the SQLSTATE.
    EXPECT_EQ(e.Code(), GetParam() == Dialect::Sqlite ? "1" : "42P01") << e.what();
  }
  EXPECT_EQ(Helper().GetSingle("SELECT MAX(Id) FROM Numbers"), Value(4));  // 1st kept, 3rd not run
}

TEST_P(DbHelperTest, PlaceholderWithoutParameterAndUnknownProcedureAreDatabaseErrors) {
  ParameterArray parameters{Input("@SiteId", DbType::Int, 4, 1)};
  EXPECT_THROW(Helper().ExecuteSql("INSERT INTO DeleteRule (SiteId, Name) VALUES (@SiteId, @Name)", parameters),
               DatabaseError);
  // Placeholder names match by exact case, so @siteid does not find @SiteId, although result
  // columns can be read in any case.
  EXPECT_THROW(Helper().ExecuteSql("INSERT INTO DeleteRule (SiteId) VALUES (@siteid)", parameters), DatabaseError);
  // An arbitrary start value that shows the row count is left untouched when the call throws.
  int rows = -5;
  EXPECT_THROW(Helper().RunProcedure("no_such_procedure", parameters, rows), DatabaseError);
  EXPECT_EQ(rows, -5);
  EXPECT_THROW(Helper().RunProcedure("no_such_procedure", parameters, "t"), DatabaseError);
  EXPECT_EQ(Count("DeleteRule"), 0);
}

// Insert and update procedures return 0 and report their work through the row count. An exists
// procedure returns its scalar and also writes it to the ReturnValue parameter, and a select gives
// a data set.
TEST_P(DbHelperTest, ProceduresReportByTheirKind) {
  // Key output first, an absent entry, an input, an input without a value.
  ParameterArray add{Parameter{"@RuleId", DbType::Int, 4, ParameterDirection::Output, {}}, std::nullopt,
                     Input("@SiteId", DbType::Int, 4, 3), Input("@Name", DbType::NVarChar, 20, {})};
  int rows = 0;
  // The absent entry is skipped, and the name without a value is stored as NULL.
  EXPECT_EQ(Helper().RunProcedure("test_DeleteRule_ADD", add, rows), 0);
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(add[0]->Value, Value(1));  // the new key came back in the caller's parameter
  EXPECT_EQ(Helper().GetSingle("SELECT Name FROM DeleteRule"), std::nullopt);  // NULL
  // The array is used again with the old key still in its output parameter; the new key 2 replaces
  // it.
  EXPECT_EQ(Helper().RunProcedure("test_DeleteRule_ADD", add, rows), 0);
  EXPECT_EQ(add[0]->Value, Value(2));
  EXPECT_EQ(add[2]->Value, Value(3));  // inputs unchanged

  ParameterArray update{Input("@RuleId", DbType::Int, 4, 99), Input("@Name", DbType::NVarChar, 20, "x")};
  EXPECT_EQ(Helper().RunProcedure("test_DeleteRule_Update", update, rows), 0);
  EXPECT_EQ(rows, 0);  // no such row
  update[0]->Value = 2;
  // Row 2 now has the name x, which the select at the end of this test reads back.
  Helper().RunProcedure("test_DeleteRule_Update", update, rows);
  EXPECT_EQ(rows, 1);

  ParameterArray exists{Input("@RuleId", DbType::Int, 4, 2),
                        Parameter{"@ReturnValue", DbType::Int, 4, ParameterDirection::ReturnValue, {}}};
  EXPECT_EQ(Helper().RunProcedure("test_DeleteRule_Exists", exists, rows), 1);
  EXPECT_EQ(exists[1]->Value, Value(1));
  // The same array is run again for a missing key, so the ReturnValue parameter must change from 1
  // to 0 and not keep the earlier result.
  exists[0]->Value = 42;
  EXPECT_EQ(Helper().RunProcedure("test_DeleteRule_Exists", exists, rows), 0);
  EXPECT_EQ(exists[1]->Value, Value(0));

  ParameterArray select{Input("@RuleId", DbType::Int, 4, 2)};
  const DataSet set = Helper().RunProcedure("test_DeleteRule_GetModel", select, "ds");
  ASSERT_EQ(set.Tables.size(), 1u);
  EXPECT_EQ(set.Tables[0].TableName, "ds");
  ASSERT_EQ(set.Tables[0].RowCount(), 1u);
  EXPECT_EQ(set.Tables[0].Rows()[0]["Name"], Value("x"));
  EXPECT_EQ(set.Tables[0].Rows()[0]["SITEID"], Value(3));
}

// The size of a text input is a limit in characters, not bytes: 25 three-byte characters with size
// 20 are stored as 20 characters, or 60 bytes.
TEST_P(DbHelperTest, TextInputsAreCutToTheirSizeByCodePoints) {
  ParameterArray parameters{Input("@SiteId", DbType::Int, 4, 1),
                            Input("@Name", DbType::NVarChar, 20, Repeat(kChinese, 25))};
  EXPECT_EQ(Helper().ExecuteSql("INSERT INTO DeleteRule (SiteId, Name) VALUES (@SiteId, @Name)", parameters), 1);
  EXPECT_EQ(Helper().GetSingle("SELECT Name FROM DeleteRule"), Value(Repeat(kChinese, 20)));
  EXPECT_EQ(parameters[1]->Value, Value(Repeat(kChinese, 25)));  // the caller's value is kept
  const std::string body = Repeat("\xf0\x9f\x98\x80", 100000);  // 100,000 characters beyond the BMP
  // Size 0 means no cut, so all 400,000 bytes must arrive.
  ParameterArray content{Input("@Body", DbType::Text, 0, body)};
  Helper().ExecuteSql("INSERT INTO ArticleContent (ArticleId, ContentValue) VALUES (1, @Body)", content);
  EXPECT_EQ(Helper().GetSingle("SELECT ContentValue FROM ArticleContent"), Value(body));
  // The result has two characters but four bytes; a cut after two bytes would split the second
  // character. A limit beyond the end returns the text unchanged.
  EXPECT_EQ(CutToCodePoints("a" + kChinese + "b", 2), "a" + kChinese);
  EXPECT_EQ(CutToCodePoints("ab", 5), "ab");
}

// Builds an empty table with the columns of TitleOriginal. Their order matters, because the rows
// added below give their values by position.
DataTable WordTable() {
  DataTable table;
  table.AddColumn("OriginalId", DbType::Int);
  table.AddColumn("SiteId", DbType::Int);
  table.AddColumn("CategoryId", DbType::Int);
  table.AddColumn("Vocabulary", DbType::NVarChar);
  table.AddColumn("IsDefault", DbType::Bit);
  table.AddColumn("CreatedOn", DbType::DateTime);
  table.AddColumn("UpdatedOn", DbType::DateTime);
  return table;
}

TEST_P(DbHelperTest, BulkCopyWritesAllRowsOrNone) {
  DataTable words = WordTable();
  // An empty table is a valid input and must leave the target as it was.
  Helper().BulkToDatabase(words, "TitleOriginal");  // no rows: nothing, no error
  EXPECT_EQ(Count("TitleOriginal"), 0);
  for (int i = 1; i <= 500; ++i) {
    // The first value is left empty so that the database assigns the key, which the distinct count
    // of 500 confirms. UpdatedOn is empty as well.
    words.AddRow({Value(), Value(1), Value(2), Value("word" + std::to_string(i)), Value(i % 2),
                  Value("2024-01-02 03:04:05"), Value()});
  }
  Helper().BulkToDatabase(words, "TitleOriginal");
  EXPECT_EQ(Count("TitleOriginal"), 500);
  EXPECT_EQ(Helper().GetSingle("SELECT COUNT(DISTINCT OriginalId) FROM TitleOriginal"), Value(500));
  DataTable bad = WordTable();
  // The 299 rows before the long one are acceptable, so the failure comes partway through and
  // those rows must be undone too.
  for (int i = 1; i <= 500; ++i) {
    // Row 300 is longer than the column: the bulk path does not cut.
    bad.AddRow({Value(), Value(1), Value(2), Value(i == 300 ? std::string(1001, 'w') : "w"), Value(0),
                Value("2024-01-02 03:04:05"), Value()});
  }
  EXPECT_THROW(Helper().BulkToDatabase(bad, "TitleOriginal"), DatabaseError);
  EXPECT_EQ(Count("TitleOriginal"), 500);  // none of the 500 new rows
}

// A fraction written as literal SQL comes back unchanged as text. The model type then drops it
// when parsing, so 09.567 becomes 09 and is not rounded up.
TEST_P(DbHelperTest, FractionWrittenBySqlIsKeptAndDroppedOnRead) {
  Helper().ExecuteSql("INSERT INTO Site (SitePort, TargetSitePort, CreatedOn) VALUES (80, 80, '2024-05-06 07:08:09.567')");
  const std::optional<Value> stored = Helper().GetSingle("SELECT CreatedOn FROM Site");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->AsText(), "2024-05-06 07:08:09.567");  // not rounded to :10
  EXPECT_EQ(Model::DateTime::TryParse(stored->AsText())->ToString(), "2024-05-06 07:08:09");
}

// All threads write to one table through a shared helper. Waiting for a lock is acceptable, but an
// error that reaches the caller counts as a failure.
TEST_P(DbHelperTest, ConcurrentWritersAllSucceed) {
  constexpr int kThreads = 8;
  constexpr int kWrites = 200;
  std::atomic<int> failures{0};
  std::mutex firstErrorMutex;
  std::string firstError;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Copies t because the loop goes on changing it; the counters and the error text are shared by
    // reference.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kWrites; ++i) {
        try {
          // Each thread has its own range of 200 ids: thread 0 writes 0 to 199, thread 1 writes
          // 200 to 399, up to 1599.
          ParameterArray parameters{Input("@Id", DbType::Int, 4, t * kWrites + i)};
          if (Helper().ExecuteSql("INSERT INTO Numbers (Id) VALUES (@Id)", parameters) != 1) ++failures;
        } catch (const std::exception& e) {
          // The atomic increment returns the old value, so only the thread that raises the count
          // from 0 stores its message.
          if (failures++ == 0) {
            std::lock_guard lock(firstErrorMutex);
            firstError = e.what();
          }
        }
      }
    });
  }
  // After the joins no thread touches the counters or the message, so both can be read without the
  // lock.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, 0) << firstError;
  EXPECT_EQ(Count("Numbers"), kThreads * kWrites);
}

// Leaves out MySQL, which fits the fixture: it picks a table script for SQLite or PostgreSQL only.
QUON_INSTANTIATE_BACKENDS(DbHelperTest);

}  // namespace
}  // namespace Quon::Plenthor::DataAccess::Utility
