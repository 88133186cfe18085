#pragma once
// A command's descriptor: its name, its parameters in decoding order, how
// it runs, the right it needs, what it needs of and does to its session,
// and the body. The body gets typed values: every parameter is looked up or
// decoded, in order, before it runs, and the first failure answers the call
// without running it. Then the right is checked over those same values
// (when the call's session is held to rights), and a refusal answers the
// call without running the body. A command that signs in or out, or follows
// a claim, has its session changed through the session's own sign-ins.
//
//   registry.add(command("split_delta", Mode::Sync, rights::slots_of_slot("slotId"),
//                        state<DbState>("state"), required<std::string>("slotId"),
//                        required<std::int64_t>("atMs"), optional_flag("byAdmin"))
//                    .body([](const Context& ctx, DbState& db, std::string slot_id,
//                             std::int64_t at_ms, bool by_admin) -> Result<TimelineSnapshot> {
//                      ...
//                    }));

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/dispatch/arguments.hh"
#include "app/dispatch/context.hh"
#include "app/dispatch/managed_states.hh"
#include "app/dispatch/reply.hh"
#include "app/dispatch/right.hh"
#include "app/dispatch/session_use.hh"
#include "timeline/types/edge_records.hh"

namespace tidemarrow::dispatch {

enum class Mode {
  Sync,   // one at a time, answered before the call returns
  Async,  // on the worker pool, answered when it finishes
};

// What a synchronous command does to the shared state: a command that only
// reads runs beside other such reads; one that writes runs alone.
enum class Access {
  Writes,
  ReadsOnly,
};

enum class ArgumentKind { Required, Optional };

struct ArgumentSpec {
  std::string key;
  ArgumentKind kind = ArgumentKind::Required;
  bool operator==(const ArgumentSpec&) const = default;
};

// Everything a command's run sees of one call.
struct Call {
  std::string_view name;
  const Arguments& arguments;
  const Context& context;
  const ManagedStates& states;
  // Whether the command's right is checked before its body (the dispatcher
  // asks the call's session).
  bool check_right = false;
};

struct CommandDescriptor {
  std::string name;
  std::vector<ArgumentSpec> arguments;  // in decoding order
  Mode mode = Mode::Sync;
  Access access = Access::Writes;
  Right right;
  SessionUse session = SessionUse::Needed;
  // A command anyone may send that leaves a trace (a page's error report):
  // a way in that serves strangers bounds how often each client sends it.
  bool limited_per_client = false;
  // Each decoded parameter's key and kind: a right may read only these.
  std::vector<ArgumentRead> decoded;
  // The keys of list parameters decoded without a bound on their length.
  std::vector<std::string> unbounded_lists;
  // Looks up the states and decodes the arguments, checks the right when
  // the call asks for it, then runs the body.
  std::function<Reply(const Call&)> run;
  // Decodes the arguments and checks the right only. Arguments that do not
  // decode pass: the command itself refuses them with its exact text.
  std::function<Status(const Call&)> check_right;
};

// ---- parameters ----------------------------------------------------------------

template <class T>
struct RequiredParam {
  std::string key;
};
template <class T>
struct OptionalParam {
  std::string key;
};
// An optional flag that is not given counts as false.
struct OptionalFlagParam {
  std::string key;
};
template <class T>
struct StateParam {
  std::string key;  // names the state in the error text only
};

// The most items a list argument may hold, and the refusal past it. A
// longer list is refused before a single item is decoded, so a call that
// sends millions of ids costs no more than one that sends a few.
struct ListBound {
  std::size_t most = 0;
  std::string too_many_text;
};
// A list argument, bounded and with repeats dropped (the first of each id
// stays), so the right and the body each see every item once.
template <class T>
struct RequiredListParam {
  std::string key;
  ListBound bound;
};
template <class T>
struct OptionalListParam {
  std::string key;
  ListBound bound;
};

template <class T>
RequiredParam<T> required(std::string key) {
  return {std::move(key)};
}
template <class T>
OptionalParam<T> optional(std::string key) {
  return {std::move(key)};
}
inline OptionalFlagParam optional_flag(std::string key) { return {std::move(key)}; }
template <class T>
RequiredListParam<T> required_list(std::string key, ListBound bound) {
  return {std::move(key), std::move(bound)};
}
template <class T>
OptionalListParam<T> optional_list(std::string key, ListBound bound) {
  return {std::move(key), std::move(bound)};
}
template <class T>
StateParam<T> state(std::string key) {
  return {std::move(key)};
}

// "state not managed for field `key` on command `name`. You must call
// `.manage()` before using this command"
Error state_missing_error(std::string_view command, std::string_view key);

namespace detail {

template <class T>
struct StateRef {
  T* state;
};

template <class T>
Result<T> decode(const RequiredParam<T>& p, const Call& call) {
  return decode_required<T>(call.arguments, call.name, p.key);
}
template <class T>
Result<std::optional<T>> decode(const OptionalParam<T>& p, const Call& call) {
  return decode_optional<T>(call.arguments, call.name, p.key);
}
inline Result<bool> decode(const OptionalFlagParam& p, const Call& call) {
  TRY_ASSIGN(std::optional<bool> flag, decode_optional<bool>(call.arguments, call.name, p.key));
  return flag.value_or(false);
}
template <class T>
Result<StateRef<T>> decode(const StateParam<T>& p, const Call& call) {
  T* found = call.states.find<T>();
  if (found == nullptr) return state_missing_error(call.name, p.key);
  return StateRef<T>{found};
}

// What makes two items of a list the same: an id (an Asana gid for records
// that carry only that), or a pair's first text.
inline std::string_view list_item_key(const std::string& item) { return item; }
inline std::string_view list_item_key(const TextPair& item) { return item.first; }
template <class T>
  requires requires(const T& item) { std::string_view(item.id); }
std::string_view list_item_key(const T& item) {
  return item.id;
}
template <class T>
  requires(requires(const T& item) { std::string_view(item.gid); } && !requires(const T& item) { item.id; })
std::string_view list_item_key(const T& item) {
  return item.gid;
}

template <class T>
void drop_repeats(std::vector<T>& items) {
  // Marked first, moved after: the seen keys point into the items.
  std::vector<bool> first(items.size());
  std::size_t kept_count = 0;
  {
    std::unordered_set<std::string_view> seen;
    seen.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
      first[i] = seen.insert(list_item_key(items[i])).second;
      if (first[i]) ++kept_count;
    }
  }
  if (kept_count == items.size()) return;
  std::vector<T> kept;
  kept.reserve(kept_count);
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (first[i]) kept.push_back(std::move(items[i]));
  }
  items = std::move(kept);
}

// A present list value, bounded first, then decoded without repeats.
template <class T>
Result<std::vector<T>> decode_list(const nlohmann::json& value, const Call& call, const std::string& key,
                                   const ListBound& bound) {
  if (value.is_array() && value.size() > bound.most) return make_error(bound.too_many_text);
  Result<std::vector<T>> decoded = decode_value<std::vector<T>>(value);
  if (!decoded.ok()) return argument_error(call.name, key, decoded.error_text());
  drop_repeats(decoded.value());
  return decoded;
}

template <class T>
Result<std::vector<T>> decode(const RequiredListParam<T>& p, const Call& call) {
  if (call.arguments.is_bytes_payload()) return argument_error(call.name, p.key, bytes_payload_reason(call.name, p.key));
  const nlohmann::json* value = call.arguments.find(p.key);
  if (value == nullptr) return argument_error(call.name, p.key, missing_key_reason(call.name, p.key));
  return decode_list<T>(*value, call, p.key, p.bound);
}
template <class T>
Result<std::optional<std::vector<T>>> decode(const OptionalListParam<T>& p, const Call& call) {
  if (call.arguments.is_bytes_payload()) return argument_error(call.name, p.key, bytes_payload_reason(call.name, p.key));
  const nlohmann::json* value = call.arguments.find(p.key);
  if (value == nullptr || value->is_null()) return std::optional<std::vector<T>>{};
  TRY_ASSIGN(std::vector<T> list, decode_list<T>(*value, call, p.key, p.bound));
  return std::optional<std::vector<T>>(std::move(list));
}

template <class P>
using decoded_t = typename std::remove_cvref_t<decltype(decode(std::declval<const P&>(), std::declval<const Call&>()).value())>;

template <class T>
T&& pass(std::optional<T>& slot) {
  return std::move(*slot);
}
template <class T>
T& pass(std::optional<StateRef<T>>& slot) {
  return *slot->state;
}

template <class T>
void describe(const RequiredParam<T>& p, std::vector<ArgumentSpec>& out) {
  out.push_back({p.key, ArgumentKind::Required});
}
template <class T>
void describe(const OptionalParam<T>& p, std::vector<ArgumentSpec>& out) {
  out.push_back({p.key, ArgumentKind::Optional});
}
inline void describe(const OptionalFlagParam& p, std::vector<ArgumentSpec>& out) {
  out.push_back({p.key, ArgumentKind::Optional});
}
template <class T>
void describe(const RequiredListParam<T>& p, std::vector<ArgumentSpec>& out) {
  out.push_back({p.key, ArgumentKind::Required});
}
template <class T>
void describe(const OptionalListParam<T>& p, std::vector<ArgumentSpec>& out) {
  out.push_back({p.key, ArgumentKind::Optional});
}
template <class T>
void describe(const StateParam<T>&, std::vector<ArgumentSpec>&) {}

template <class T>
struct is_list : std::false_type {};
template <class T>
struct is_list<std::vector<T>> : std::true_type {};

// A list decoded by a plain parameter has no bound.
template <class P>
void note_unbounded(const P&, std::vector<std::string>&) {}
template <class T>
void note_unbounded(const RequiredParam<T>& p, std::vector<std::string>& out) {
  if constexpr (is_list<T>::value) out.push_back(p.key);
}
template <class T>
void note_unbounded(const OptionalParam<T>& p, std::vector<std::string>& out) {
  if constexpr (is_list<T>::value) out.push_back(p.key);
}

template <class T>
void describe_kind(const RequiredParam<T>& p, std::vector<ArgumentRead>& out) {
  out.push_back(reads<T>(p.key));
}
template <class T>
void describe_kind(const OptionalParam<T>& p, std::vector<ArgumentRead>& out) {
  out.push_back(reads<T>(p.key));
}
inline void describe_kind(const OptionalFlagParam& p, std::vector<ArgumentRead>& out) {
  out.push_back(reads<bool>(p.key));
}
template <class T>
void describe_kind(const RequiredListParam<T>& p, std::vector<ArgumentRead>& out) {
  out.push_back(reads<std::vector<T>>(p.key));
}
template <class T>
void describe_kind(const OptionalListParam<T>& p, std::vector<ArgumentRead>& out) {
  out.push_back(reads<std::vector<T>>(p.key));
}
template <class T>
void describe_kind(const StateParam<T>&, std::vector<ArgumentRead>&) {}

// Lays a decoded value out for the right to read.
template <class T>
void note(DecodedArguments& out, const RequiredParam<T>& p, const std::optional<T>& value) {
  out.add<T>(p.key, *value);
}
template <class T>
void note(DecodedArguments& out, const OptionalParam<T>& p, const std::optional<std::optional<T>>& value) {
  if (*value) out.add<T>(p.key, **value);
}
inline void note(DecodedArguments& out, const OptionalFlagParam& p, const std::optional<bool>& value) {
  out.add<bool>(p.key, *value);
}
template <class T>
void note(DecodedArguments& out, const RequiredListParam<T>& p, const std::optional<std::vector<T>>& value) {
  out.add<std::vector<T>>(p.key, *value);
}
template <class T>
void note(DecodedArguments& out, const OptionalListParam<T>& p,
          const std::optional<std::optional<std::vector<T>>>& value) {
  if (*value) out.add<std::vector<T>>(p.key, **value);
}
template <class T, class V>
void note(DecodedArguments&, const StateParam<T>&, const V&) {}

// Ends the call's session where it lives.
inline Status sign_out(const Session& session) {
  if (session.sign_ins == nullptr) return {};
  return session.sign_ins->sign_out(session.key);
}

// What a command that changes its session does with the account it answered.
inline Reply change_session(SessionUse use, const Session& session, Result<SessionUser>&& account) {
  if (!account.ok() || session.sign_ins == nullptr) return to_reply(std::move(account));
  if (use == SessionUse::FollowsClaim) session.sign_ins->follow_claim(session.key, account->assignee_id);
  if (use != SessionUse::SignsIn) return to_reply(std::move(account));
  TRY_ASSIGN(std::string key, session.sign_ins->sign_in(*account));
  Reply reply = to_reply(std::move(account));
  if (reply.ok()) reply->session_key = std::move(key);
  return reply;
}

}  // namespace detail

template <class... Params>
class CommandBuilder {
 public:
  CommandBuilder(std::string name, Mode mode, Right right, Params... params)
      : name_(std::move(name)),
        mode_(mode),
        right_(right),
        session_(right_ == Right::Anyone ? SessionUse::Optional : SessionUse::Needed),
        params_(std::move(params)...) {}

  // Marks a synchronous command that writes nothing: it then runs beside
  // other reading commands (never beside a writing one).
  CommandBuilder&& reads_only() && {
    access_ = Access::ReadsOnly;
    return std::move(*this);
  }
  // With nobody signed in, the call is answered null and the body not run.
  CommandBuilder&& null_without_session() && { return std::move(*this).use_session(SessionUse::NullWithout); }
  // The body answers the account whose password agreed (a SessionUser);
  // it becomes the session's, and the reply carries the session's key.
  CommandBuilder&& signs_in() && { return std::move(*this).use_session(SessionUse::SignsIn); }
  // The call's session ends before the body runs, whatever it answers.
  CommandBuilder&& signs_out() && { return std::move(*this).use_session(SessionUse::SignsOut); }
  // The body answers the account that claimed a profile (a SessionUser):
  // the session acts for its person from then on.
  CommandBuilder&& follows_claim() && { return std::move(*this).use_session(SessionUse::FollowsClaim); }
  // See CommandDescriptor::limited_per_client.
  CommandBuilder&& limited_per_client() && {
    limited_per_client_ = true;
    return std::move(*this);
  }

  // `body` is called as body(const Context&, value...) with one value per
  // parameter (a state as a reference), and returns Result<T> or Status.
  template <class Body>
  CommandDescriptor body(Body body) && {
    using Answer = decltype(body(std::declval<const Context&>(),
                                 detail::pass(std::declval<std::optional<detail::decoded_t<Params>>&>())...));
    if ((session_ == SessionUse::SignsIn || session_ == SessionUse::FollowsClaim) &&
        !std::is_same_v<Answer, Result<SessionUser>>) {
      throw std::invalid_argument("the body of " + name_ + " changes its session but answers no SessionUser");
    }
    CommandDescriptor d;
    d.name = name_;
    d.mode = mode_;
    d.access = access_;
    d.right = right_;
    d.session = session_;
    d.limited_per_client = limited_per_client_;
    std::apply([&](const auto&... p) { (detail::describe(p, d.arguments), ...); }, params_);
    std::apply([&](const auto&... p) { (detail::describe_kind(p, d.decoded), ...); }, params_);
    std::apply([&](const auto&... p) { (detail::note_unbounded(p, d.unbounded_lists), ...); }, params_);
    auto shared = std::make_shared<const std::tuple<Params...>>(std::move(params_));
    d.check_right = [params = shared, right = right_](const Call& call) -> Status {
      Values values;
      if (!decode_all(*params, call, values, std::index_sequence_for<Params...>{}).ok()) return {};
      return check(*params, right, call, values, std::index_sequence_for<Params...>{});
    };
    d.run = [params = shared, right = right_, use = session_, body = std::move(body)](const Call& call) -> Reply {
      return run(*params, right, use, body, call, std::index_sequence_for<Params...>{});
    };
    return d;
  }

 private:
  CommandBuilder&& use_session(SessionUse use) && {
    session_ = use;
    return std::move(*this);
  }

  using Values = std::tuple<std::optional<detail::decoded_t<Params>>...>;

  template <std::size_t... I>
  static Status decode_all(const std::tuple<Params...>& params, const Call& call, Values& values,
                           std::index_sequence<I...>) {
    std::optional<Error> failure;
    // Left to right, stopping at the first failure: later keys are not read.
    const bool all_decoded = ([&]() -> bool {
      auto decoded = detail::decode(std::get<I>(params), call);
      if (!decoded.ok()) {
        failure = std::move(decoded).error();
        return false;
      }
      std::get<I>(values).emplace(std::move(decoded).value());
      return true;
    }() && ...);
    if (!all_decoded) return std::move(*failure);
    return {};
  }

  template <std::size_t... I>
  static Status check(const std::tuple<Params...>& params, const Right& right, const Call& call, const Values& values,
                      std::index_sequence<I...>) {
    if (!right.check) return {};
    DecodedArguments decoded;
    (detail::note(decoded, std::get<I>(params), std::get<I>(values)), ...);
    return right.check(RightCall{call.name, decoded, call.context, call.states});
  }

  template <class Body, std::size_t... I>
  static Reply run(const std::tuple<Params...>& params, const Right& right, SessionUse use, const Body& body,
                   const Call& call, std::index_sequence<I...> seq) {
    Values values;
    TRY(decode_all(params, call, values, seq));
    if (call.check_right) TRY(check(params, right, call, values, seq));
    if (use == SessionUse::SignsOut) TRY(detail::sign_out(call.context.session));
    using Answer = decltype(body(call.context, detail::pass(std::get<I>(values))...));
    if constexpr (std::is_same_v<Answer, Result<SessionUser>>) {
      return detail::change_session(use, call.context.session, body(call.context, detail::pass(std::get<I>(values))...));
    } else {
      return to_reply(body(call.context, detail::pass(std::get<I>(values))...));
    }
  }

  std::string name_;
  Mode mode_;
  Access access_ = Access::Writes;
  Right right_;
  SessionUse session_;
  bool limited_per_client_ = false;
  std::tuple<Params...> params_;
};

template <class... Params>
CommandBuilder<Params...> command(std::string name, Mode mode, Right right, Params... params) {
  return CommandBuilder<Params...>(std::move(name), mode, right, std::move(params)...);
}

}  // namespace tidemarrow::dispatch
