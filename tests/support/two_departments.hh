#pragma once

namespace tidemarrow::testing {

// The seeded people in two departments, as the rights tests need them: Ana
// (assignee-1) is the admin of d1 and leads Carla (assignee-2) there; Bruno
// (assignee-3) is alone in d2. A new file makes Ana the general admin; here
// nobody is one, so each test names the general admin it wants.
inline constexpr const char* kTwoDepartmentsSql =
    "INSERT INTO teams (id, name, sort_order, admin_id) VALUES ('d1','One',0,''), ('d2','Two',1,'');"
    "UPDATE assignees SET team_id = 'd1', admin = 1 WHERE id = 'assignee-1';"
    "UPDATE assignees SET team_id = 'd1', lead_id = 'assignee-1' WHERE id = 'assignee-2';"
    "UPDATE assignees SET team_id = 'd2' WHERE id = 'assignee-3';"
    "UPDATE assignees SET general_admin = 0;";

}  // namespace tidemarrow::testing
