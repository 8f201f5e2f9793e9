/*
 * Checks batches, identity passing, name checks, large values, readers and time limits of the
 * instance helper against real SQLite, PostgreSQL and MySQL databases. The fixture creates three
 * small tables in the dialect under test and builds a helper on that database's connection string.
 * Tests then act through the helper and read the tables back, so a rollback shows as an unchanged
 * row count. Batches differ in how they report failure: the plain text batch returns 0 and calls
 * the error reporter, while the others throw on a database error. One last test needs no database
 * and covers the command object itself.
 */
#include "quon/data/utility/db_helper_sql.hpp"

#include "quon/data/utility/procedure_registry.hpp"
#include "quon/testing/sql_backend.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace Quon::Plenthor::DataAccess::Utility {
namespace {

using Platform::Sql::Dialect;

// Builds an input with type Variant and size 0, for tests where neither the declared type nor
// cutting to a size matters.
Parameter Input(std::string name, Value value) {
  return Parameter{std::move(name), DbType::Variant, 0, ParameterDirection::Input, std::move(value)};
}

// Builds an integer parameter without a value, to be filled by the helper while a batch runs.
Parameter Directed(std::string name, ParameterDirection direction) {
  return Parameter{std::move(name), DbType::Int, 4, direction, {}};
}

std::string Repeat(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// The helper's operations beyond the ones the system uses, on all three
// backends (MySQL through the same instance helper that DbHelperMySQL uses).
class DbHelperExtrasTest : public Testing::SqlBackendTest {
 protected:
  void SetUp() override {
    SqlBackendTest::SetUp();
    // The base SetUp can skip or fail, but that ends only the base method. Without this check the
    // code below would go on to use a database that may not be there.
    if (IsSkipped() || HasFatalFailure()) return;
    const char* key = "";
    const char* text = "text";
    const char* bytes = "";
    switch (GetParam()) {
      case Dialect::Sqlite:
        key = "INTEGER PRIMARY KEY AUTOINCREMENT";
        bytes = "blob";
        break;
      case Dialect::PostgreSql:
        key = "integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY";
        bytes = "bytea";
        break;
      case Dialect::MySql:
        key = "integer AUTO_INCREMENT PRIMARY KEY";
        // MySQL's plain text and blob types end at 65,535 bytes, too little for the 300,000-byte
        // text that one test stores, hence the long variants.
        text = "longtext";
        bytes = "longblob";
        break;
    }
    // The three statements go in one call, separated by semicolons. Only the key, text and byte
    // types differ between dialects, so the tests can share their SQL.
    Database().Run(std::string("CREATE TABLE Site (SiteId ") + key + ", SiteName varchar(50));" +
                   "CREATE TABLE Child (Id " + key + ", SiteId integer NOT NULL, Name varchar(20));" +
                   "CREATE TABLE Doc (Id " + key + ", Body " + text + ", Image " + bytes + ")");
    helper_ = std::make_unique<DbHelperSQLP>(Database().ConnectionString());
  }

  const DbHelperSQLP& Helper() const { return *helper_; }
  // Counts through the helper on its own call, outside any batch, so it sees what a batch left
  // after committing or rolling back. The table name is joined into the SQL and must be a plain
  // literal from the test.
  std::int64_t Count(const std::string& table) const {
    return Helper().GetSingle("SELECT COUNT(*) FROM " + table)->AsInteger();
  }

 private:
  std::unique_ptr<DbHelperSQLP> helper_;
};

TEST_P(DbHelperExtrasTest, TextBatchSkipsShortTextsAndGivesZeroAfterRollingBack) {
  std::vector<std::string> messages;
  std::mutex mutex;
  // The reporter is set through a static call and captures this test's locals by reference, so it
  // must not stay installed after they are gone.
  DbHelperSQLP::SetErrorReporter([&](std::string_view m) {
    std::lock_guard lock(mutex);
    messages.emplace_back(m);
  });
  const std::string a = "INSERT INTO Site (SiteName) VALUES ('a')";
  // The two inserts affect one row each, which gives 2; the skipped texts add nothing and raise no
  // error.
  EXPECT_EQ(Helper().ExecuteSqlTran({a, ";", "  ", "INSERT INTO Site (SiteName) VALUES ('b')"}), 2);
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(Helper().ExecuteSqlTran({a, ";", "  ", "INSERT INTO NoSuchTable (SiteName) VALUES ('b')"}), 0);
  EXPECT_EQ(Count("Site"), 2);  // the new "a" was rolled back
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("rolled back"), std::string::npos) << messages[0];
  DbHelperSQLP::SetErrorReporter(nullptr);
}

// Unlike the text batch, this form throws after rolling back, so the caller cannot take a failure
// for a batch that changed nothing.
TEST_P(DbHelperExtrasTest, PairBatchRollsBackAndThrowsOnAnyError) {
  SqlCommandList commands;
  for (const char* name : {"a", "b"}) {
    commands.emplace_back("INSERT INTO Site (SiteName) VALUES (@name)", ParameterArray{Input("@name", name)});
  }
  // The placeholder has no parameter of its name, so this third command fails after two inserts
  // have already succeeded. Both must be undone.
  commands.emplace_back("INSERT INTO Child (SiteId) VALUES (@missing)", ParameterArray{Input("@name", "c")});
  EXPECT_THROW(Helper().ExecuteSqlTran(commands), DatabaseError);
  EXPECT_EQ(Count("Site"), 0);
  commands.pop_back();
  commands.push_back(commands.front());  // the same text twice keeps both entries
  Helper().ExecuteSqlTran(commands);
  EXPECT_EQ(Count("Site"), 3);
}

// Each type sets a condition on its command: WhenHaveContine needs a count above 0,
// WhenNoHaveContine a count of 0, and ExcuteEffectRows at least one affected row. An unmet
// condition rolls back and returns 0 without throwing. In the second case the total is 1 + 1 = 2,
// since the counting command adds nothing.
TEST_P(DbHelperExtrasTest, CommandBatchChecksEachCommandByItsType) {
  const std::string insert = "INSERT INTO Site (SiteName) VALUES ('x')";
  const std::string countNone = "SELECT COUNT(*) FROM Site WHERE SiteName = 'nobody'";
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, EffentNextType>> commands;
    // Serves as both the expected return value and the expected growth of Site, because each
    // insert that stays adds exactly one row.
    int total;
  } const cases[] = {
      {"count 0 stops WhenHaveContine", {{insert, EffentNextType::None}, {countNone, EffentNextType::WhenHaveContine}}, 0},
      {"count 0 lets WhenNoHaveContine go on",
       {{insert, EffentNextType::None}, {countNone, EffentNextType::WhenNoHaveContine}, {insert, EffentNextType::ExcuteEffectRows}},
       2},
      {"a counting text without the marker stops",
       {{insert, EffentNextType::None}, {"SELECT 0", EffentNextType::WhenNoHaveContine}}, 0},
      {"an update of nothing stops ExcuteEffectRows",
       {{insert, EffentNextType::None}, {"UPDATE Site SET SiteName = 'y' WHERE SiteId = -1", EffentNextType::ExcuteEffectRows}},
       0},
      {"the marker is found in any case",
       {{insert, EffentNextType::SolicitationEvent}, {"SELECT Count(*) FROM Site", EffentNextType::WhenHaveContine}}, 1},
  };
  for (const Case& c : cases) {
    // Taken anew for each case because successful cases leave their rows behind: after the second
    // case, Site already holds two.
    const std::int64_t before = Count("Site");
    std::vector<CommandInfo> list;
    for (const auto& [text, type] : c.commands) list.emplace_back(text, ParameterArray{}, type);
    EXPECT_EQ(Helper().ExecuteSqlTran(list), c.total) << c.what;
    EXPECT_EQ(Count("Site"), before + c.total) << c.what;  // a stopped batch left nothing
  }
  // A database error is treated differently from an unmet condition: it throws, though the first
  // insert is rolled back in the same way.
  std::vector<CommandInfo> failing{CommandInfo(insert, {}), CommandInfo("INSERT INTO Nowhere VALUES (1)", {})};
  const std::int64_t before = Count("Site");
  EXPECT_THROW(Helper().ExecuteSqlTran(failing), DatabaseError);
  EXPECT_EQ(Count("Site"), before);
}

// Each batch reads (its counting command) before it writes; on SQLite a
// deferred transaction would then fail with SQLITE_BUSY instead of waiting.
TEST_P(DbHelperExtrasTest, ConcurrentBatchesThatReadBeforeWritingAllCommit) {
  constexpr int kThreads = 8;
  constexpr int kBatches = 15;
  std::atomic<int> committed{0};
  std::atomic<int> failed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The loop variable t is captured by value because it changes while earlier threads are
    // already running. The rest is shared by reference, which is why the counters are atomic.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kBatches; ++i) {
        // Since i stays below 100, no two batches share a name: t = 2 and i = 7 give w207. Each
        // count is therefore 0, and the insert that follows may run.
        const std::string name = "w" + std::to_string(t * 100 + i);
        std::vector<CommandInfo> batch;
        batch.emplace_back("SELECT COUNT(*) FROM Site WHERE SiteName = @n", ParameterArray{Input("@n", name)},
                           EffentNextType::WhenNoHaveContine);
        batch.emplace_back("INSERT INTO Site (SiteName) VALUES (@n)", ParameterArray{Input("@n", name)},
                           EffentNextType::ExcuteEffectRows);
        try {
          (Helper().ExecuteSqlTran(batch) == 1 ? committed : failed)++;
        } catch (const std::exception&) {
          // An exception that left the thread function would end the whole process, so it is
          // counted here instead.
          ++failed;
        }
      }
    });
  }
  // The threads use this function's locals, so they must finish before the totals are read and the
  // locals go away.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(committed, kThreads * kBatches);
  EXPECT_EQ(Count("Site"), kThreads * kBatches);
}

// The Output parameter takes the key from the parent's RETURNING row, and the InputOutput
// parameter of the next command receives that key before it runs. Both are then visible in the
// caller's own list.
TEST_P(DbHelperExtrasTest, IdentityBatchPassesTheParentKeyToTheChild) {
  const std::string parent = "INSERT INTO Site (SiteName) VALUES (@name) RETURNING SiteId AS newid";
  auto batch = [&](const std::string& childName) {
    std::vector<CommandInfo> list;
    list.emplace_back(parent, ParameterArray{Input("@name", "parent"), Directed("@NewId", ParameterDirection::Output)});
    list.emplace_back("INSERT INTO Child (SiteId, Name) VALUES (@pid, @name)",
                      ParameterArray{Directed("@pid", ParameterDirection::InputOutput), Input("@name", childName)});
    return list;
  };
  Helper().ExecuteSql("INSERT INTO Site (SiteName) VALUES ('first')");  // keys start above 1
  std::vector<CommandInfo> ok = batch("child");
  // The earlier row took key 1, so this parent gets 2, while the child's own key is 1. A mix-up of
  // the two keys would therefore show.
  Helper().ExecuteSqlTranWithIndentity(ok);
  ASSERT_EQ(ok[0].Parameters[1]->Value, Value(2));  // filled from the RETURNING row ("newid", any case)
  EXPECT_EQ(ok[1].Parameters[0]->Value, Value(2));
  EXPECT_EQ(Helper().GetSingle("SELECT SiteId FROM Child WHERE Name = 'child'"), Value(2));

  std::vector<CommandInfo> failing = batch(std::string(30, 'c'));  // longer than the column
  // SQLite does not enforce the length in varchar(20), so the 30-character name would be accepted
  // there. An unknown column makes the child fail instead.
  if (GetParam() == Dialect::Sqlite) failing[1].CommandText = "INSERT INTO Child (SiteId, Nope) VALUES (@pid, @name)";
  EXPECT_THROW(Helper().ExecuteSqlTranWithIndentity(failing), DatabaseError);
  // The failing batch had already inserted its parent when the child failed. Site still holds only
  // the first row and the earlier parent.
  EXPECT_EQ(Count("Site"), 2);
  EXPECT_EQ(Count("Child"), 1);

  SqlCommandList pairs;
  pairs.emplace_back(parent, ParameterArray{Input("@name", "p2"), Directed("@newid", ParameterDirection::Output)});
  pairs.emplace_back("INSERT INTO Child (SiteId, Name) VALUES (@pid, 'c2')",
                     ParameterArray{Directed("@pid", ParameterDirection::InputOutput)});
  Helper().ExecuteSqlTranWithIndentity(pairs);
  // Compares through a join rather than a fixed key, because a rolled-back insert may use up a
  // number and leave a gap in the sequence.
  EXPECT_EQ(Helper().GetSingle("SELECT s.SiteName FROM Child c JOIN Site s ON s.SiteId = c.SiteId WHERE c.Name = 'c2'"),
            Value("p2"));
}

// ColumnExists and TabExists treat hostile text as a name that matches nothing and return false,
// whereas GetMaxID refuses it with an error. Real names match in any case.
TEST_P(DbHelperExtrasTest, NamesAreBoundOrCheckedNeverSpliced) {
  Helper().ExecuteSql("INSERT INTO Site (SiteName) VALUES ('a')");
  EXPECT_TRUE(Helper().ColumnExists("site", "SITENAME"));
  EXPECT_FALSE(Helper().ColumnExists("site", "Missing"));
  EXPECT_FALSE(Helper().ColumnExists("x'; DROP TABLE Site; --", "SiteName"));
  EXPECT_TRUE(Helper().TabExists("SITE"));
  EXPECT_FALSE(Helper().TabExists("x'; DROP TABLE Site; --"));
  try {
    Helper().GetMaxID("Id; DROP", "Site");
    ADD_FAILURE();
  } catch (const DatabaseError& e) {
    EXPECT_EQ(e.Code(), "") << e.what();  // refused here, not by the server
  }
  EXPECT_THROW(Helper().GetMaxID("SiteId", std::string(129, 't')), DatabaseError);
  EXPECT_EQ(Count("Site"), 1);  // intact
  // An ordinary name still passes the check: the one row has key 1, so the result is 2.
  EXPECT_EQ(Helper().GetMaxID("SiteId", "Site"), 2);
}

TEST_P(DbHelperExtrasTest, LongTextAndBytesGoInWhole) {
  // Three bytes per character make 300,000 bytes, enough to reveal a limit or a cut on the way in
  // or out.
  const std::string chinese = Repeat("\xe4\xb8\xad", 100000);
  EXPECT_EQ(Helper().ExecuteSql("INSERT INTO Doc (Body) VALUES (@content)", chinese), 1);
  EXPECT_EQ(Helper().GetSingle("SELECT Body FROM Doc"), Value(chinese));
  EXPECT_EQ(Helper().ExecuteSqlGet("SELECT @content", "x"), Value("x"));
  // The only row holds the long text, so nothing matches and the result is nullopt.
  EXPECT_EQ(Helper().ExecuteSqlGet("SELECT NULL FROM Doc WHERE Body = @content", "none"), std::nullopt);
  // The explicit length is needed because the data starts with a zero byte, where a plain C string
  // would end.
  const std::string bytes("\x00\xff\x00", 3);
  EXPECT_EQ(Helper().ExecuteSqlInsertImg("UPDATE Doc SET Image = @fs", bytes), 1);
  EXPECT_EQ(Helper().GetSingle("SELECT Image FROM Doc"), Value::FromBytes(bytes));
}

TEST_P(DbHelperExtrasTest, ReaderHoldsItsConnectionUntilClosedOrDropped) {
  std::string insert = "INSERT INTO Site (SiteName) VALUES ('s1')";
  // Builds a single statement with 1000 value groups, so one call reports 1000 rows.
  for (int i = 2; i <= 1000; ++i) insert += ", ('s" + std::to_string(i) + "')";
  EXPECT_EQ(Helper().ExecuteSql(insert), 1000);
  // Covers both ways to end a reader: an explicit Close, and destruction at the end of the inner
  // block. Only two of the 1000 rows are read, so the rest must be discarded before the connection
  // can serve again.
  for (const bool close : {true, false}) {
    {
      DataReader reader = Helper().ExecuteReader("SELECT SiteName FROM Site ORDER BY SiteId");
      ASSERT_TRUE(reader.Read());
      ASSERT_TRUE(reader.Read());
      EXPECT_EQ(reader["sitename"], Value("s2"));
      if (close) reader.Close();
    }
    // The next call gets the same pooled connection, ready again.
    EXPECT_EQ(Count("Site"), 1000) << close;
    // Sets the name to itself, so the expected 1 counts the matched row and not a changed one.
    EXPECT_EQ(Helper().ExecuteSql("UPDATE Site SET SiteName = SiteName WHERE SiteId = 1"), 1);
  }
  ParameterArray top{Input("@top", 3)};
  ProcedureRegistry::Register("test_Site_Top", ProcedureKind::Select,
                              "SELECT SiteId FROM Site WHERE SiteId <= @top ORDER BY SiteId");
  DataReader reader = Helper().RunProcedure("test_Site_Top", top);
  int rows = 0;
  while (reader.Read()) ++rows;
  // Keys 1, 2 and 3 satisfy the limit of 3.
  EXPECT_EQ(rows, 3);
  EXPECT_THROW(Helper().ExecuteReader("SELECT * FROM Nowhere"), DatabaseError);
  EXPECT_EQ(Helper().RunProcedure("test_Site_Top", top, "t", 5).Tables.at(0).RowCount(), 3u);
}

TEST_P(DbHelperExtrasTest, TimedOperationsStopInTimeAndRefuseNegativeLimits) {
  // Each dialect needs its own slow statement: two can sleep for three seconds, while SQLite
  // counts through two billion generated rows. All would run well past the limit of 1 used below.
  const std::string slow = GetParam() == Dialect::PostgreSql ? "SELECT pg_sleep(3)"
                           : GetParam() == Dialect::MySql
                               ? "SELECT SLEEP(3)"
                               : "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 2000000000) "
                                 "SELECT COUNT(*) FROM c";
  const auto start = std::chrono::steady_clock::now();
  try {
    Helper().GetSingle(slow, 1);
    ADD_FAILURE();
  } catch (const DatabaseError& e) {
    EXPECT_EQ(e.Code(), Platform::Sql::TimeoutCode(GetParam())) << e.what();
  }
  // The limit must interrupt the running statement. If the helper noticed it only afterwards, a
  // three-second sleep would break this bound.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(Helper().ExecuteSqlByTime("INSERT INTO Site (SiteName) VALUES ('t')", 5), 1);
  EXPECT_EQ(Helper().Query("SELECT SiteName FROM Site", 5).Tables.at(0).Rows().at(0)[0], Value("t"));
  // The SQL is valid, so only the negative limit can cause the exception, and its type sets it
  // apart from a database failure.
  EXPECT_THROW(Helper().ExecuteSqlByTime("SELECT 1", -1), std::invalid_argument);
  EXPECT_THROW(Helper().Query("SELECT 1", -1), std::invalid_argument);
}

// Parameterised tests run only when instantiated. This form includes MySQL, which the fixture's
// switch also handles.
QUON_INSTANTIATE_ALL_BACKENDS(DbHelperExtrasTest);

// Pins the numeric values of two types, the defaults of both constructors, and the sender that
// subscribers receive.
TEST(CommandInfoTest, ConstructorsAndEventCallTheSubscribersWithTheCommand) {
  EXPECT_EQ(static_cast<int>(EffentNextType::SolicitationEvent), 4);
  EXPECT_EQ(static_cast<int>(EffentNextType::ExcuteEffectRows), 3);
  const CommandInfo empty;
  EXPECT_EQ(empty.EffentNextType, EffentNextType::None);
  EXPECT_FALSE(empty.ShareObject.has_value());
  empty.OnSolicitationEvent();  // nobody subscribed: nothing happens
  CommandInfo command("SELECT 1", ParameterArray{Input("@a", 1)}, EffentNextType::WhenHaveContine);
  const CommandInfo* sender = nullptr;
  // Keeps the sender's address, so the comparison below proves that the subscriber got the command
  // itself and not a copy.
  command.SolicitationEvent.push_back([&](const CommandInfo& s, const EventArgs&) { sender = &s; });
  command.OnSolicitationEvent();
  EXPECT_EQ(sender, &command);
  EXPECT_EQ(CommandInfo("x", {}).EffentNextType, EffentNextType::None);
}

}  // namespace
}  // namespace Quon::Plenthor::DataAccess::Utility
