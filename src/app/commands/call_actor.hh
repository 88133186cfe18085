#pragma once
// Who a command acts for comes from its call: the session's person (the
// desktop's signed-in person for its own calls, a service request's token
// person for that request), whose view the answered snapshot is narrowed to.

#include "app/dispatch/context.hh"
#include "ops/slot_command_frame.hh"

namespace tidemarrow::commands {

inline db::SlotActor actor_of(const dispatch::Context& ctx) { return db::SlotActor{ctx.session.person}; }

}  // namespace tidemarrow::commands
