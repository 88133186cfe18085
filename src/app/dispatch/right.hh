#pragma once
// The right a command needs, declared beside its body. A right is a check
// over the call's decoded arguments: it reads the very values the body gets
// (never the raw JSON a second time), so a key it reads is always present
// and of its kind once it runs. It names every argument it reads, and the
// registry refuses a command whose right reads a key the command does not
// decode as that kind, or a command that declares no right at all.
//
// Who is held to the checks is the session's business (see
// Session::held_to_rights); "anyone" and "signed in" check nothing more
// here: a call without a session is answered by its transport first.

#include <functional>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <vector>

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
  // Only a signed-in person; the transport refuses a call without a session.
  static const Right SignedIn;
};

inline const Right Right::Anyone{"anyone", {}, {}};
inline const Right Right::SignedIn{"signed in", {}, {}};

}  // namespace tidemarrow::dispatch
