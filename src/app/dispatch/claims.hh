#pragma once
// Claims in a command's arguments, checked against the person who really
// acts. For a session held to rights (a client of the command service) an
// argument naming the actor (`byAssigneeId`, `viewerId`, `authorId`) must
// name the session's person, whatever the command; the desktop user's own
// session has one person and its core applies its own rules. The dispatcher
// checks them in the same step as the command, before its arguments are
// decoded and its right is asked.
//
// Claimed rights (`generalAdmin`, `byAdmin`) count only when the actor
// really holds them: the commands that read a claim have it decided against
// the stored roles just before their operation runs (role_decisions.hh),
// inside that same step, so no role change can come between the two.

#include <array>
#include <string_view>

#include "app/dispatch/arguments.hh"
#include "app/dispatch/context.hh"
#include "base/result.hh"

namespace tidemarrow::dispatch {

inline constexpr std::string_view kActAsYourselfText = "You can only act as yourself";
inline constexpr std::array<std::string_view, 3> kActorKeys = {"byAssigneeId", "viewerId", "authorId"};

// Refuses with "You can only act as yourself" when an actor key holds a
// text other than the context's viewer. An absent or null key claims
// nothing, and so does the empty text (it names nobody, and grants
// nothing); a value of another kind is left to the command's own argument
// decoding, which refuses it with its exact text.
Status check_actor_claims(const Arguments& args, const Context& ctx);

}  // namespace tidemarrow::dispatch
