// The calendar cell of a connection derives its value again only when an
// input may have changed, and never keeps what a rollback undid. A source
// of its own here counts its derivations: its input is one table's zone,
// watched by a trigger.

#include "store/sql/derived_calendar.hh"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "store/sql/connection.hh"
#include "store/sql/transaction.hh"
#include "support/temp_dir.hh"

namespace tidemarrow::db {
namespace {

using testing::TempDir;

struct Counts {
  int derived = 0;
  int watched = 0;
};

// The app zone from `settings`, UTC when there is none.
class ZoneSource final : public CalendarSource {
 public:
  explicit ZoneSource(Counts& counts) : counts_(counts) {}
  std::shared_ptr<const TeamCalendar> derive(Connection& conn) const override {
    ++counts_.derived;
    TeamCalendar::Builder cal;
    auto zone = conn.query_optional("SELECT zone FROM settings", [](const Statement& row) { return row.text(0); });
    (void)cal.set_app_zone(zone.ok() && *zone ? **zone : std::string("UTC"));
    return cal.build();
  }
  bool watch(Connection& conn) const override {
    ++counts_.watched;
    return conn
        .execute_batch("CREATE TEMP TRIGGER IF NOT EXISTS zone_written AFTER UPDATE ON main.settings BEGIN SELECT " +
                       std::string(kCalendarInputWritten) + "(); END")
        .ok();
  }

 private:
  Counts& counts_;
};

class DerivedCalendarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    conn_.emplace(open());
    ASSERT_TRUE(conn().execute_batch("CREATE TABLE settings (zone TEXT); INSERT INTO settings VALUES ('UTC');"
                                     "CREATE TABLE other (n INTEGER)")
                    .ok());
    ASSERT_TRUE(conn().derive_calendar_from(std::make_unique<ZoneSource>(counts_)).ok());
    conn().check_calendar_inputs();
    conn().settle_calendar();
  }
  Connection open() { return std::move(Connection::open(dir_ / "c.db", OpenMode::ReadWrite)).value(); }
  Connection& conn() { return *conn_; }
  std::string zone() { return conn().calendar().app_zone().name(); }
  void run(std::string_view sql) { ASSERT_TRUE(conn().execute_batch(sql).ok()) << sql; }

  TempDir dir_;
  Counts counts_;
  std::optional<Connection> conn_;
};

TEST_F(DerivedCalendarTest, NothingIsDerivedAgainWhileNoInputIsWritten) {
  EXPECT_EQ(zone(), "UTC");
  const std::shared_ptr<const TeamCalendar> first = conn().shared_calendar();
  run("INSERT INTO other VALUES (1); UPDATE other SET n = 2");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(conn().shared_calendar(), first);
  conn().check_calendar_inputs();  // the same file versions
  EXPECT_EQ(conn().shared_calendar(), first);
  EXPECT_EQ(counts_.derived, 1);
}

TEST_F(DerivedCalendarTest, AWrittenInputIsSeenByTheNextReadInsideTheTransaction) {
  Transaction tx = std::move(Transaction::begin(conn())).value();
  run("UPDATE settings SET zone = 'Asia/Tokyo'");
  EXPECT_EQ(zone(), "Asia/Tokyo");
  // Readers that do not hold the connection see only what is committed.
  EXPECT_EQ(conn().published_calendar()->app_zone().name(), "UTC");
  ASSERT_TRUE(commit_transaction(tx).ok());
  conn().settle_calendar();
  EXPECT_EQ(conn().published_calendar()->app_zone().name(), "Asia/Tokyo");
}

// Whole or to a savepoint, a rollback undoes what was derived from its
// writes; the value that was in force before comes back as itself.
TEST_F(DerivedCalendarTest, ARolledBackInputIsNotKept) {
  const std::shared_ptr<const TeamCalendar> before = conn().shared_calendar();
  {
    Transaction tx = std::move(Transaction::begin(conn())).value();
    run("UPDATE settings SET zone = 'Asia/Tokyo'");
    EXPECT_EQ(zone(), "Asia/Tokyo");
  }
  EXPECT_EQ(conn().shared_calendar(), before);
  {
    Transaction outer = std::move(Transaction::begin(conn())).value();
    {
      Transaction nested = std::move(Transaction::begin_or_nest(conn())).value();
      run("UPDATE settings SET zone = 'America/New_York'");
      EXPECT_EQ(zone(), "America/New_York");
    }
    EXPECT_EQ(conn().shared_calendar(), before);
  }
  {
    // A rollback SQLite is told of directly.
    run("BEGIN; UPDATE settings SET zone = 'Asia/Tokyo'");
    EXPECT_EQ(zone(), "Asia/Tokyo");
    run("ROLLBACK");
    EXPECT_EQ(conn().shared_calendar(), before);
  }
}

TEST_F(DerivedCalendarTest, ACommitOfAnotherConnectionIsSeenAtTheNextCheck) {
  const int derived = (zone(), counts_.derived);
  Connection other = open();
  ASSERT_TRUE(other.execute_batch("UPDATE settings SET zone = 'Asia/Tokyo'").ok());
  EXPECT_EQ(zone(), "UTC") << "unseen until the holder checks";
  conn().check_calendar_inputs();
  EXPECT_EQ(zone(), "Asia/Tokyo");
  EXPECT_EQ(counts_.derived, derived + 1);
}

TEST_F(DerivedCalendarTest, ATableMadeAgainIsWatchedAgain) {
  (void)zone();
  run("DROP TABLE settings; CREATE TABLE settings (zone TEXT); INSERT INTO settings VALUES ('UTC')");
  const int watched = counts_.watched;
  conn().check_calendar_inputs();
  EXPECT_EQ(counts_.watched, watched + 1);
  EXPECT_EQ(zone(), "UTC");
  run("UPDATE settings SET zone = 'Asia/Tokyo'");
  EXPECT_EQ(zone(), "Asia/Tokyo");
}

TEST_F(DerivedCalendarTest, WithoutASourceTheCalendarIsTheDefaults) {
  Connection plain = open();
  EXPECT_EQ(plain.shared_calendar(), TeamCalendar::defaults());
  plain.check_calendar_inputs();
  plain.settle_calendar();
  EXPECT_EQ(plain.published_calendar(), TeamCalendar::defaults());
}

}  // namespace
}  // namespace tidemarrow::db
