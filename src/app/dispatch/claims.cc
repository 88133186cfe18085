/*
 * Refuses a call that names someone other than the session's person under one of the actor keys.
 */
#include "app/dispatch/claims.hh"

#include <string>

namespace tidemarrow::dispatch {

Status check_actor_claims(const Arguments& args, const Context& ctx) {
  for (std::string_view key : kActorKeys) {
    const nlohmann::json* value = args.find(key);
    // Absent and non-string values make no claim here, and neither does an empty text.
    if (value == nullptr || !value->is_string()) continue;
    const std::string& named = value->get_ref<const std::string&>();
    if (!named.empty() && named != ctx.session.person_id()) return make_error(std::string(kActAsYourselfText));
  }
  return {};
}

}  // namespace tidemarrow::dispatch
