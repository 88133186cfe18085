#pragma once
// The right a command needs, declared beside its body. A right is a check
// over the call's decoded arguments: it reads the very values the body gets
// (never the raw JSON a second time). It names every argument it reads, and
// the registry refuses a command whose right reads a key the command does
// not decode as that kind, or a command that declares no right at all.
// A right made by `right_over` writes each key once, where it names it, and
// its rule is handed the values: no rule looks a key up by a text of its
// own, and a call that lacks a value the rule needs is refused, never let
// through.
//
// Who is held to the checks is the session's business (see
// Session::held_to_rights); "anyone" and "signed in" check nothing more
// here. A right other than "anyone" needs a signed-in person, which the
// dispatcher asks for before anything else (see session_use.hh).

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "app/dispatch/arguments.hh"
#include "app/dispatch/context.hh"
#include "app/dispatch/managed_states.hh"
#include "base/result.hh"

namespace tidemarrow::dispatch {

// The call's decoded arguments by key, as its right reads them. Each value
// lives in the call's own decoding and outlives the check.
class DecodedArguments {
 public:
  template <class T>
  void add(std::string_view key, const T& value) {
    entries_.push_back(Entry{key, std::type_index(typeid(T)), &value});
  }
  // The value of `key` decoded as T; nullptr when an optional key was not
  // given (or the command does not decode `key` as T, which the registry
  // already refused).
  template <class T>
  const T* find(std::string_view key) const {
    for (const Entry& e : entries_) {
      if (e.key == key && e.type == std::type_index(typeid(T))) return static_cast<const T*>(e.value);
    }
    return nullptr;
  }

 private:
  struct Entry {
    std::string_view key;
    std::type_index type;
    const void* value;
  };
  std::vector<Entry> entries_;
};

// One call as its right sees it.
struct RightCall {
  std::string_view command;
  const DecodedArguments& arguments;
  const Context& context;
  const ManagedStates& states;
};

// An argument a right reads, with the kind it reads it as.
struct ArgumentRead {
  std::string key;
  std::type_index type;
  bool operator==(const ArgumentRead&) const = default;
};

template <class T>
ArgumentRead reads(std::string key) {
  return ArgumentRead{std::move(key), std::type_index(typeid(T))};
}

struct Right {
  // What the right asks for, in a few words ("anyone", "signed in", "may
  // change the slots of the person of slot `slotId`"); empty: no right was
  // declared, and the registry refuses the command.
  std::string name;
  std::vector<ArgumentRead> arguments;
  // Empty: nothing to check beyond what the name says of the session.
  std::function<Status(const RightCall&)> check;

  bool declared() const { return !name.empty(); }
  // Two rights are the same when they ask for the same thing of the same
  // arguments.
  bool operator==(const Right& other) const { return name == other.name && arguments == other.arguments; }

  // Also before signing in.
  static const Right Anyone;
  // Only a signed-in person: a session held to rights without one is
  // refused before the call is decoded.
  static const Right SignedIn;
};

inline const Right Right::Anyone{"anyone", {}, {}};
inline const Right Right::SignedIn{"signed in", {}, {}};

// An argument a right needs, with the kind it is decoded as.
template <class T>
struct Needed {
  std::string key;
};
template <class T>
Needed<T> needs(std::string key) {
  return Needed<T>{std::move(key)};
}

// The refusal of a call that lacks an argument its right needs: the
// decoder's own text for a missing key.
inline Error needed_argument_missing(std::string_view command, std::string_view key) {
  return argument_error(command, key, missing_key_reason(command, key));
}

// The right named `name` over the arguments `keys`: `rule` is called as
// rule(call, value...) with each key's decoded value, in the order given.
// A key the call did not give (an optional one) refuses the call before the
// rule runs.
template <class Rule, class... T>
Right right_over(std::string name, Rule rule, Needed<T>... keys) {
  Right right;
  right.name = std::move(name);
  right.arguments = {reads<T>(keys.key)...};
  right.check = [rule = std::move(rule), keys = std::make_tuple(std::move(keys)...)](const RightCall& call) -> Status {
    return std::apply(
        [&](const Needed<T>&... needed) -> Status {
          const std::string* lacking = nullptr;
          ((lacking == nullptr && call.arguments.find<T>(needed.key) == nullptr ? (void)(lacking = &needed.key)
                                                                               : (void)0),
           ...);
          if (lacking != nullptr) return needed_argument_missing(call.command, *lacking);
          return rule(call, *call.arguments.find<T>(needed.key)...);
        },
        keys);
  };
  return right;
}

}  // namespace tidemarrow::dispatch
