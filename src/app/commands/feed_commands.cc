/*
 * Connects the updates feed to its database operations through four synchronous commands, each
 * open to anyone signed in. Listing and marking take a viewer id from the caller and send the
 * session's person id beside it, so the operation can compare the two. Recording takes a bounded
 * list of keys and names no person.
 */
#include "app/commands/feed_commands.hh"

#include <string>
#include <vector>

#include "app/commands/call_clocks.hh"
#include "app/commands/value_bounds.hh"
#include "app/dispatch/command.hh"
#include "ops/feed/feed_items.hh"
#include "ops/feed/feed_store.hh"

namespace tidemarrow::commands {

using dispatch::command;
using dispatch::Context;
using dispatch::Mode;
using dispatch::required;
using dispatch::Right;
using dispatch::state;
using db::DbState;

namespace {

// Both marks are the same operation with another flag. The claimed viewer
// is checked against the person who acts.
dispatch::CommandDescriptor flag_command(std::string name, db::UpdateFlag flag) {
  // The body captures flag by value because it runs after this function has returned; a reference
  // to the parameter would dangle by then. Capturing it lets one body serve both marks.
  return command(std::move(name), Mode::Sync, Right::SignedIn, state<DbState>("state"), required<std::string>("id"),
                 required<std::string>("viewerId"))
      .body([flag](const Context& ctx, DbState& db, std::string id, std::string viewer_id) {
        return db::set_update_flag(db, id, viewer_id, flag, ctx.session.person_id());
      });
}

}  // namespace

void register_feed_commands(dispatch::Registry& registry) {
  registry.add(command("list_updates", Mode::Sync, Right::SignedIn, state<DbState>("state"),
                       required<std::string>("viewerId"))
                   .body([](const Context& ctx, DbState& db, std::string viewer_id) {
                     return db::list_updates_for_viewer(db, viewer_id, ctx.session.person_id(), clocks_of(ctx));
                   }));
  registry.add(flag_command("mark_update_read", db::UpdateFlag::Read));
  registry.add(flag_command("hide_update", db::UpdateFlag::Hidden));
  // The bound on the list is part of the argument's declaration, chosen by its kind, so the body
  // passes on the keys without counting them.
  registry.add(command("record_deadline_issues", Mode::Sync, Right::SignedIn, state<DbState>("state"),
                       dispatch::required_list<std::string>("keys", list_bound(ListKind::TaskKeys, "keys")))
                   .body([](const Context& ctx, DbState& db, std::vector<std::string> keys) {
                     return db::record_deadline_updates(db, keys, clocks_of(ctx));
                   }));
}

}  // namespace tidemarrow::commands
