// create_slot as the page sends it: the arguments it must carry, the
// lengths it may ask for, and the last times a slot may take.

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "support/app_fixture.hh"

namespace tidemarrow {
namespace {

using nlohmann::json;

// Monday 2030-03-04 08:00 and 09:00 of the app zone (zoned ms).
constexpr std::int64_t kNowMs = 1'898'841'600'000;
constexpr std::int64_t kNineMs = 1'898'845'200'000;
constexpr std::int64_t kHour = 3'600'000;
// 365 days exactly, with no leap day: 31,536,000,000 ms.
constexpr std::int64_t kYear = 365 * 24 * kHour;
// 9999-12-31T22:00 and 9999-06-01T00:00, zoned.
constexpr std::int64_t kLastEveningMs = 253'402'293'600'000;
// One kYear from here runs into the year 10000, although the length itself is allowed.
constexpr std::int64_t kLastJuneMs = 253'389'139'200'000;

class CreateSlotCommandTest : public ::testing::Test {
 protected:
  // Every command of these tests runs after this sign-in, as "ana".
  void SetUp() override { app_.ok("auth_login", R"({"login":"ana","password":"tide-test-pass"})"); }

  // Fills in everything but the choices under test; the start is 09:00 unless a test gives
  // another.
  static json create_args(json partial, std::int64_t start = kNineMs) {
    return json{{"assigneeId", "assignee-1"}, {"partial", std::move(partial)}, {"nowMs", kNowMs}, {"startMs", start}};
  }
  // Slots that are not Offline time.
  std::size_t work_slots() {
    std::size_t n = 0;
    // Held in a variable because the loop walks a reference into it; looping over a part of the
    // temporary answer could outlive that answer.
    const json snapshot = app_.ok("get_timeline");
    for (const json& slot : snapshot["slots"]) n += slot["delta"] == "" ? 1 : 0;
    return n;
  }

  testing::TestApp app_{testing::FixedNow{kNowMs}};
};

TEST_F(CreateSlotCommandTest, WithoutPartialTheMissingKeyIsNamed) {
  EXPECT_EQ(app_.error("create_slot", json{{"assigneeId", "assignee-1"}}.dump()),
            "invalid args `partial` for command `create_slot`: command create_slot missing required key partial");
  // The refused command must not have stored a slot.
  EXPECT_EQ(work_slots(), 0u);
}

TEST_F(CreateSlotCommandTest, LengthsOfZeroOrBelowMakeAQuarterHour) {
  // The last length is close to the lowest 64-bit integer (about -9.22e18), so raising it to
  // 900,000 ms has to work at the extreme too.
  for (const std::int64_t asked : {std::int64_t{0}, std::int64_t{-900'000}, std::int64_t{-9'000'000'000'000'000'000}}) {
    SCOPED_TRACE(asked);
    const json after = app_.ok("create_slot", create_args({{"title", "Short"}, {"durationMs", asked}}).dump());
    bool found = false;
    for (const json& slot : after["slots"]) {
      if (slot["title"] != "Short") continue;
      EXPECT_EQ(slot["durationMs"], 900'000);
      // Frees 09:00 and the title "Short" for the next round. The loop walks the earlier answer,
      // which this deletion doesn't change.
      app_.ok("delete_slot", json{{"slotId", slot["id"]}}.dump());
      found = true;
    }
    EXPECT_TRUE(found);
  }
  // The upper bound is inclusive: a quarter hour over kYear is refused, kYear itself is accepted
  // on the next line.
  EXPECT_EQ(app_.error("create_slot", create_args({{"durationMs", kYear + 900'000}}).dump()), "Invalid length");
  app_.ok("create_slot", create_args({{"durationMs", kYear}}).dump());
}

TEST_F(CreateSlotCommandTest, ASlotThatWouldEndAfter9999IsRefused) {
  // 22:00 on the last day plus four hours ends at 02:00 in the year 10000. The second case has a
  // permitted length, so its refusal comes from the end time alone.
  EXPECT_EQ(app_.error("create_slot", create_args({{"durationMs", 4 * kHour}}, kLastEveningMs).dump()),
            "A slot can't end after the year 9999");
  EXPECT_EQ(app_.error("create_slot", create_args({{"durationMs", kYear}}, kLastJuneMs).dump()),
            "A slot can't end after the year 9999");
}

}  // namespace
}  // namespace tidemarrow
