// Refusals found before the database lock are the user's mistakes and stay
// out of the error log; failures once the lock is held are logged as "db".
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/error_log.hh"
#include "ops/people/people_departments.hh"
#include "support/db_fixture.hh"

namespace tidemarrow {
namespace {

std::string log_text(const std::filesystem::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(PeopleLog, BadInputIsNotLoggedButAFailureUnderTheLockIs) {
  testing::TestDatabase db;
  const db::Clocks clocks{[] { return UtcMs(1'000); }, [] { return ZonedMs(1'772'445'600'000); }};
  const std::filesystem::path database = db.dir() / "tidemarrow.db";
  set_error_log_path(database);
  const std::filesystem::path log = error_log_path_for(database);

  auto blank = db::db_create_team(db.state(), "  ", std::nullopt, db::kWholeSnapshot, clocks);
  ASSERT_FALSE(blank.ok());
  EXPECT_EQ(blank.error_text(), "A team needs a name");
  EXPECT_EQ(log_text(log).find("A team needs a name"), std::string::npos);

  auto missing = db::db_rename_team(db.state(), "missing", "Two", db::kWholeSnapshot, clocks);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error_text(), "This team no longer exists");
  EXPECT_NE(log_text(log).find("[db] This team no longer exists\n"), std::string::npos) << log_text(log);
}

}  // namespace
}  // namespace tidemarrow
