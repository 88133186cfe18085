// Who may edit or delete a comment, over real HTTP in front of the real
// core: its author always, an admin over the slot's person too, a peer who
// may otherwise change the slot never (the words would stay under the
// author's name). Every answer is checked against the database.

#include <string>
#include <vector>

#include "app/rights/command_rights.hh"
#include "core_service_fixture.hh"

namespace tidemarrow::server::testing {
namespace {

using nlohmann::json;

class ServerCommentRightsTest : public CoreServiceTest {
 protected:
  // Ana leads Carla in d1 and is admin over her slots; Carla may change
  // Ana's slots but is no admin; Bruno sees neither.
  void SetUp() override {
    start_service(
        "INSERT INTO slots (id, assignee_id, row_id, sort_order, status, title, duration_ms, start_at, end_at)"
        " VALUES ('ana-task','assignee-1','row-assignee-1',0,'pending','Brief',3600000,"
        " '2030-03-04T09:00:00.000Z','2030-03-04T10:00:00.000Z'),"
        " ('carla-task','assignee-2','row-assignee-2',0,'pending','Hers',3600000,"
        " '2030-03-04T09:00:00.000Z','2030-03-04T10:00:00.000Z');"
        "INSERT INTO comments (id, slot_id, author_id, body, created_at, author_name) VALUES"
        " ('ana-says','ana-task','assignee-1','I, Ana, say no','2030-03-01T08:00:00.000Z',''),"
        " ('carla-on-ana','ana-task','assignee-2','Carla here','2030-03-01T08:00:00.000Z',''),"
        " ('carla-says','carla-task','assignee-2','My note','2030-03-01T08:00:00.000Z','');");
  }

  std::string body_of(const std::string& id) { return stored_text("SELECT body FROM comments WHERE id = '" + id + "'"); }
};

TEST_F(ServerCommentRightsTest, OnlyTheAuthorOrAnAdminOverTheSlotChangesAComment) {
  const std::string ana = sign_in("ana");
  const std::string bruno = sign_in("bruno");
  const std::string carla = sign_in("carla");
  const std::string refused(rights::kCantChangeComment);
  const std::string out_of_sight(rights::kCantChangeSlots);
  struct Case {
    const char* what;
    std::string token;
    std::string command;
    std::string slot;
    std::string comment;
    std::string refusal;  // empty: allowed
    std::string body_after;  // "(none)": deleted
  };
  // In order: each case sees what the ones before it left.
  const std::vector<Case> cases = {
      {"a peer rewrites Ana's words", carla, "update_comment", "ana-task", "ana-says", refused, "I, Ana, say no"},
      {"a peer deletes Ana's words", carla, "delete_comment", "ana-task", "ana-says", refused, "I, Ana, say no"},
      {"someone out of sight", bruno, "update_comment", "ana-task", "ana-says", out_of_sight, "I, Ana, say no"},
      {"the author edits her own", ana, "update_comment", "ana-task", "ana-says", "", "Edited"},
      {"a peer edits her own on Ana's slot", carla, "update_comment", "ana-task", "carla-on-ana", "", "Edited"},
      {"the admin over Carla edits hers", ana, "update_comment", "carla-task", "carla-says", "", "Edited"},
      {"the author deletes her own", carla, "delete_comment", "ana-task", "carla-on-ana", "", "(none)"},
      {"the admin over Carla deletes hers", ana, "delete_comment", "carla-task", "carla-says", "", "(none)"},
  };
  for (const Case& c : cases) {
    json args = {{"slotId", c.slot}, {"commentId", c.comment}};
    if (c.command == "update_comment") args["body"] = "Edited";
    const std::string before = stored();
    const Answer a = call(c.command, args, c.token);
    EXPECT_EQ(a.status, 200) << c.what;
    if (c.refusal.empty()) {
      EXPECT_TRUE(a.body.contains("ok")) << c.what << ": " << a.body.dump();
    } else {
      EXPECT_EQ(a.body, error(c.refusal)) << c.what;
      EXPECT_EQ(stored(), before) << c.what;
    }
    EXPECT_EQ(body_of(c.comment), c.body_after) << c.what;
  }
  EXPECT_EQ(stored_text("SELECT author_id FROM comments WHERE id = 'ana-says'"), "assignee-1");
}

TEST_F(ServerCommentRightsTest, AGeneralAdminChangesAnyonesComment) {
  {
    db::DbState::Lock held = app_.core().db().lock();
    ASSERT_TRUE(held.conn().execute("UPDATE assignees SET general_admin = 1 WHERE id = 'assignee-3'").ok());
  }
  const std::string bruno = sign_in("bruno");
  const Answer a = call("update_comment", {{"slotId", "ana-task"}, {"commentId", "ana-says"}, {"body", "Fixed"}}, bruno);
  EXPECT_TRUE(a.body.contains("ok")) << a.body.dump();
  EXPECT_EQ(body_of("ana-says"), "Fixed");
  // A comment not under that slot is the command's own answer.
  EXPECT_EQ(call("delete_comment", {{"slotId", "carla-task"}, {"commentId", "ana-says"}}, bruno).body,
            error("Comment not found"));
}

}  // namespace
}  // namespace tidemarrow::server::testing
