#pragma once
// The three default people of a new planning file. Every open writes them
// back: reset to their seed values until the people list has been
// customised, only added back when missing afterwards, and never again once
// a user has deleted one of them. The default local accounts belong to the
// same three person ids and names.

#include <array>
#include <string_view>
#include <vector>

#include "base/result.hh"
#include "store/sql/connection.hh"
#include "timeline/types/snapshot.hh"

namespace tidemarrow::db {

// The configured first names and avatar file names of the three seeded
// people, in seed order. The page's `avatars/` folder holds a picture
// "<file>.jpg" for each.
struct SeedPersonName {
  std::string_view first_name;
  std::string_view avatar_file;
};
inline constexpr std::array<SeedPersonName, 3> kSeedPersonNames{{
    {"Ana", "ana"},
    {"Bruno", "bruno"},
    {"Carla", "carla"},
}};

// "assignee-1" (Design), "assignee-3" (Front-End), "assignee-2" (Back-End)
// at sort orders 0, 1, 2; every other field empty. Built afresh each call.
std::vector<Assignee> seed_people();

// Writes the seeded people in one transaction (all three or none).
// Without "assignees_customized" each is inserted or reset to its seed
// name, role, colour, picture and position; with it, a missing one comes
// back at the end of the list and an existing one is left alone. A person
// with a "deleted_assignee:" marker is skipped either way. Columns outside
// the seed (department, lead, admin flags, zone, day anchors, Asana link)
// are never touched.
Status upsert_seed_people(Connection& conn);

}  // namespace tidemarrow::db
