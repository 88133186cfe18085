/*
 * Ties the three commands that change a slot's comments to their database operations. Each body
 * runs synchronously, hands its text arguments to one operation and answers what that returns,
 * adding the session's viewer and the call's clocks. Who may call is decided by the right declared
 * with the command, and that right gets its argument names as text, so renaming an argument means
 * changing both places.
 */
#include "app/commands/comments_commands.hh"

#include <optional>
#include <string>
#include <string_view>

#include "app/commands/call_clocks.hh"
#include "app/dispatch/command.hh"
#include "app/rights/command_rights.hh"
#include "ops/people/comments.hh"

namespace tidemarrow::commands {

using dispatch::command;
using dispatch::Context;
using dispatch::Mode;
using dispatch::optional;
using dispatch::required;
using dispatch::Right;
using dispatch::state;
using db::DbState;

void register_comments_commands(dispatch::Registry& registry) {
  // The claimed author is checked against the person who acts.
  registry.add(command("add_comment", Mode::Sync, rights::slots_of_slot("slotId"), state<DbState>("state"),
                       required<std::string>("slotId"), required<std::string>("body"),
                       optional<std::string>("authorId"))
                   .body([](const Context& ctx, DbState& db, std::string slot_id, std::string body,
                            std::optional<std::string> author_id) {
                     // Stays empty when the call names no author, which keeps a missing author
                     // apart from an empty text. The view borrows from author_id, which lives
                     // until the body returns, so it may be used in the call below but not kept.
                     std::optional<std::string_view> author;
                     if (author_id) author = *author_id;
                     return db::db_add_comment(db, slot_id, body, author, ctx.session.person_id(), ctx.session.viewer(), clocks_of(ctx));
                   }));

  // Another person's comment is an admin's to change: see comment_of_slot.
  registry.add(command("update_comment", Mode::Sync, rights::comment_of_slot("slotId", "commentId"), state<DbState>("state"),
                       required<std::string>("slotId"), required<std::string>("commentId"),
                       required<std::string>("body"))
                   .body([](const Context& ctx, DbState& db, std::string slot_id, std::string comment_id, std::string body) {
                     return db::db_update_comment(db, slot_id, comment_id, body, ctx.session.viewer(), clocks_of(ctx));
                   }));

  // Here and in update_comment the acting person's id is not passed on, unlike in add_comment:
  // whose comment it is has to be settled by the right.
  registry.add(command("delete_comment", Mode::Sync, rights::comment_of_slot("slotId", "commentId"), state<DbState>("state"),
                       required<std::string>("slotId"), required<std::string>("commentId"))
                   .body([](const Context& ctx, DbState& db, std::string slot_id, std::string comment_id) {
                     return db::db_delete_comment(db, slot_id, comment_id, ctx.session.viewer(), clocks_of(ctx));
                   }));
}

}  // namespace tidemarrow::commands
