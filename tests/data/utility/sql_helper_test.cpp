// Its own test program: SqlHelper reads its settings once per process.

#include "quon/data/utility/sql_helper.hpp"

#include "quon/data/utility/procedure_registry.hpp"
#include "quon/platform/config/configuration.hpp"
#include "quon/testing/sql_backend.hpp"
#include "quon/testing/temp_dir.hpp"
#include "quon/testing/test_runtime.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace Quon::Plenthor::DataAccess::Utility {
namespace {


// The type is left as Variant and the size as 0, so the value alone describes the parameter.
// Passing {} gives the same empty Value that a selected NULL reads back as.
Parameter Input(std::string name, Value value) {
  return Parameter{std::move(name), DbType::Variant, 0, ParameterDirection::Input, std::move(value)};
}

class SqlHelperTest : public Testing::SqlBackendTest {
 protected:
  void SetUp() override {
    SqlBackendTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    Database().Run("CREATE TABLE n (i integer, s varchar(10))");
  }
  std::string Cs() const { return Database().ConnectionString(); }
};

TEST_P(SqlHelperTest, RunsOnAConnectionStringAConnectionOrATransaction) {
  ParameterArray one{Input("@i", 1), Input("@s", "one")};
  EXPECT_EQ(SqlHelper::ExecuteNonQuery(Cs(), CommandType::Text, "INSERT INTO n VALUES (@i, @s)", one), 1);
  auto connection = Database().Connect();
  {
    // The inner scope matters: the transaction has to be destroyed before the count below runs on
    // the same connection. Row 2 then disappears and the count is 1 instead of 2.
    Platform::Sql::Transaction transaction(*connection);
    ParameterArray two{Input("@i", 2), Input("@s", "two")};
    EXPECT_EQ(SqlHelper::ExecuteNonQuery(transaction, CommandType::Text, "INSERT INTO n VALUES (@i, @s)", two), 1);
  }  // not committed: rolled back
  EXPECT_EQ(SqlHelper::ExecuteScalar(*connection, CommandType::Text, "SELECT COUNT(*) FROM n"), Value(1));
  // No row at all gives nullopt, while a row whose column is null gives an empty Value, so a
  // caller can tell the two apart.
  EXPECT_EQ(SqlHelper::ExecuteScalar(Cs(), CommandType::Text, "SELECT s FROM n WHERE i = 9"), std::nullopt);
  EXPECT_EQ(SqlHelper::ExecuteScalar(Cs(), CommandType::Text, "SELECT NULL"), Value());
  ProcedureRegistry::Register("test_n_Update", ProcedureKind::Update, "UPDATE n SET s = @s WHERE i = @i");
  // The array lists @i before @s although the statement uses @s first; parameters are matched by
  // name, not by position.
  ParameterArray update{Input("@i", 1), Input("@s", "uno")};
  EXPECT_EQ(SqlHelper::ExecuteNonQuery(*connection, CommandType::StoredProcedure, "test_n_Update", update), 1);
  // This reader is still read after the call that opened its connection has returned, so it has to
  // keep that connection alive itself. The borrowed reader below runs on the test's own
  // connection, which is declared earlier and therefore destroyed later. The lookup by "S" finds
  // column s whatever the case.
  Platform::Sql::DataReader reader = SqlHelper::ExecuteReader(Cs(), CommandType::Text, "SELECT s FROM n");
  ASSERT_TRUE(reader.Read());
  EXPECT_EQ(reader["S"], Value("uno"));
  Platform::Sql::DataReader borrowed = SqlHelper::ExecuteReader(*connection, CommandType::Text, "SELECT i FROM n");
  ASSERT_TRUE(borrowed.Read());
  EXPECT_EQ(borrowed[0], Value(1));
}

TEST_P(SqlHelperTest, AnInputWithoutAValueIsAnErrorNotNull) {
  ParameterArray parameters{Input("@i", 1), Input("@s", {})};
  try {
    SqlHelper::ExecuteNonQuery(Cs(), CommandType::Text, "INSERT INTO n VALUES (@i, @s)", parameters);
    ADD_FAILURE();
  } catch (const DatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("@s"), std::string::npos) << e.what();
  }
  EXPECT_THROW(SqlHelper::ExecuteScalar(Cs(), CommandType::Text, "SELECT @s", parameters), DatabaseError);
  // Zero rows show that the refused insert did not reach the table with a null in place of @s.
  EXPECT_EQ(SqlHelper::ExecuteScalar(Cs(), CommandType::Text, "SELECT COUNT(*) FROM n"), Value(0));
}

QUON_INSTANTIATE_ALL_BACKENDS(SqlHelperTest);

TEST(SqlHelperCacheTest, CachedParametersComeBackAsCopies) {
  // The empty slot in the middle belongs to the cached array and has to come back at index 1.
  SqlHelper::CacheParameters("insert", ParameterArray{Input("@i", 1), std::nullopt, Input("@s", "x")});
  EXPECT_EQ(SqlHelper::GetCachedParameters("nothing"), std::nullopt);
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    // The loop variable t is captured by value because the loop changes it while threads run;
    // wrong is shared and therefore atomic.
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        std::optional<ParameterArray> copy = SqlHelper::GetCachedParameters("insert");
        // A shared entry would show here: thread 3 at step 7 writes 3007 into its array, and a
        // later reader would then find that instead of 1.
        if (!copy || copy->size() != 3 || (*copy)[0]->Value != Value(1) || (*copy)[1]) ++wrong;
        if (copy) (*copy)[0]->Value = t * 1000 + i;  // changes only the copy
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(SqlHelper::GetCachedParameters("insert")->at(0)->Value, Value(1));
}

TEST(SqlHelperSettingsTest, SettingsAreReadOnceAndAMissingOneNamesItsKey) {
  Testing::TempDir folder;
  const auto runtime = Testing::InstallRuntime(folder.Write(
      "quon.json", R"({"DataFolder": ".", "ConnectionStringLocalTransaction": "sqlite:local.db"})"));
  EXPECT_EQ(SqlHelper::ConnectionStringLocalTransaction(),
            "sqlite:" + (folder.Path() / "local.db").lexically_normal().string());
  EXPECT_EQ(SqlHelper::ExecuteScalar(SqlHelper::ConnectionStringLocalTransaction(), CommandType::Text, "SELECT 3"),
            Value(3));
  // None of these three keys is in the file, so each read has to throw, and the message must quote
  // the key.
  for (const auto& read : {&SqlHelper::ConnectionStringProfile, &SqlHelper::ConnectionStringOrderDistributedTransaction,
                           &SqlHelper::ConnectionStringInventoryDistributedTransaction}) {
    try {
      read();
      ADD_FAILURE();
    } catch (const DatabaseError& e) {
      EXPECT_NE(std::string(e.what()).find("\"ConnectionString"), std::string::npos) << e.what();
    }
  }
  try {
    // The argument is evaluated first, so the exception comes from reading the setting and no
    // statement is run.
    SqlHelper::ExecuteNonQuery(SqlHelper::ConnectionStringProfile(), CommandType::Text, "SELECT 1");
    ADD_FAILURE();
  } catch (const DatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("ConnectionStringProfile"), std::string::npos) << e.what();
  }
  // A value set after the failed read changes nothing: the failure is kept just as a value would
  // be.
  runtime->Configuration()->Set("ConnectionStringProfile", "sqlite:profile.db");
  EXPECT_THROW(SqlHelper::ConnectionStringProfile(), DatabaseError);  // read once, as until a restart
}

}  // namespace
}  // namespace Quon::Plenthor::DataAccess::Utility
