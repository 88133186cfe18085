// Writes the benchmarks' generated team into the planning database of a
// data folder, so that `tidemarrow serve` on that folder serves it: the page
// benchmark's team. The folder must have been opened by the service once
// (its schema and seeded people exist); the team is added beside them.
// VIEWER, a person id, becomes a general admin: signed in as that person,
// the page shows the whole team.
//
//   tidemarrow_bench_team DATA_DIR [PEOPLE] [DAYS] [VIEWER]

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "generated_team.hh"
#include "readmodel/db_state.hh"
#include "store/database_location.hh"

int main(int argc, char** argv) {
  using namespace tidemarrow;
  if (argc < 2 || argc > 5) {
    std::fprintf(stderr, "usage: %s DATA_DIR [PEOPLE] [DAYS] [VIEWER]\n", argv[0]);
    return 2;
  }
  const std::filesystem::path db_path = std::filesystem::path(argv[1]) / std::string(db::kDatabaseFileName);
  if (!std::filesystem::exists(db_path)) {
    std::fprintf(stderr, "no planning database at %s: start the service on the folder once first\n",
                 db_path.string().c_str());
    return 1;
  }
  const int people = argc > 2 ? std::atoi(argv[2]) : 50;
  const int days = argc > 3 ? std::atoi(argv[3]) : bench::kDaysAhead;
  if (people <= 0 || days <= 0) {
    std::fprintf(stderr, "PEOPLE and DAYS must be positive numbers\n");
    return 2;
  }
  auto opened = db::DbState::open(db_path);
  bench::must(opened.ok() ? Status() : Status(opened.error()), "open");
  auto held = (*opened)->lock();
  const std::size_t slots = bench::store_generated_team(held.conn(), people, "bench-person-", days);
  if (argc > 4) {
    bench::must(held->execute("UPDATE assignees SET general_admin = 1 WHERE id = ?1", std::string(argv[4])), "viewer");
  }
  bench::must(held->execute_batch("PRAGMA wal_checkpoint(TRUNCATE)"), "checkpoint");
  std::printf("%zu slots\n", slots);
  return 0;
}
