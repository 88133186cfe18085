#pragma once
// Claims in a command's arguments, checked against the person who really
// acts. Over the service the acting person is the session's, so an
// argument naming the actor (`byAssigneeId`, `viewerId`, `authorId`) must
// name that person; the local channel has one person and its core applies
// its own rules.
//
// Claimed rights (`generalAdmin`, `byAdmin`) count only when the actor
// really holds them: the commands that read a claim have it decided against
// the stored roles just before their operation runs, and each command's
// declared right is checked by the dispatcher, inside the same step as the
// command's write, so no role change can come between the two.

#include <array>
#include <string_view>

#include "app/dispatch/arguments.hh"
#include "app/dispatch/context.hh"
#include "base/result.hh"

namespace tidemarrow::server {

inline constexpr std::string_view kActAsYourselfText = "You can only act as yourself";
inline constexpr std::array<std::string_view, 3> kActorKeys = {"byAssigneeId", "viewerId", "authorId"};
inline constexpr std::array<std::string_view, 2> kRightKeys = {"generalAdmin", "byAdmin"};

// Refuses with "You can only act as yourself" when an actor key holds a
// text other than the context's viewer. An absent or null key claims
// nothing, and so does the empty text (it names nobody, and grants
// nothing); a value of another kind is left to the command's own argument
// decoding, which refuses it with its exact text.
Status check_actor_claims(const dispatch::Arguments& args, const dispatch::Context& ctx);

// A further check of one call (`command` is its name) that a backend may
// add; answers the refusal to send back. When none is installed the call
// reaches the command unchanged.
using RightClaimCheck = dispatch::PreRunCheck;

}  // namespace tidemarrow::server
