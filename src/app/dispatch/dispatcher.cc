#include "app/dispatch/dispatcher.hh"

#include <exception>
#include <memory>
#include <shared_mutex>

#include "app/dispatch/claims.hh"
#include "base/crash_handler.hh"

namespace tidemarrow::dispatch {

std::string command_not_found_text(std::string_view name) {
  std::string text = "Command ";
  text += name;
  text += " not found";
  return text;
}

std::string command_crashed_text(std::string_view name) {
  std::string text = "Command ";
  text += name;
  text += " failed unexpectedly";
  return text;
}

Dispatcher::Dispatcher(const Registry& registry, const ManagedStates& states, std::size_t async_threads)
    : registry_(registry), states_(states), pool_(async_threads) {}

Reply Dispatcher::run_guarded(const CommandDescriptor& command, const Arguments& args, const Context& ctx) const {
  // The log gets the exception's own text, never the arguments: they may
  // hold a password or a token.
  try {
    // Synchronous commands get here holding the lock: the checks and the
    // command form one step.
    const bool held = ctx.session.held_to_rights();
    if (held) TRY(check_actor_claims(args, ctx));
    return command.run(Call{command.name, args, ctx, states_, held});
  } catch (const std::exception& e) {
    log_panic("command `" + command.name + "`: " + e.what());
  } catch (...) {
    log_panic("command `" + command.name + "`");
  }
  return make_error(command_crashed_text(command.name));
}

namespace {

// A reply as its caller takes it: an answer left to be written once the
// locks were let go is written now, and a shared text is copied out for a
// caller that reads only JsonText::text.
// Like the command itself, the writing never lets an exception escape.
void hand_over(Reply& reply, const Context& ctx, const std::string& name) {
  if (!reply.ok()) return;
  try {
    JsonText& json = reply.value();
    if (json.version_of && ctx.snapshot_held) {
      json.snapshot_version = json.version_of();
      if (std::optional<std::string> changes = json.changes ? json.changes(*ctx.snapshot_held) : std::nullopt) {
        json.text = std::move(*changes);
        json.changes_since = *ctx.snapshot_held;
        json.deferred = nullptr;
      }
    }
    json.version_of = nullptr;
    json.changes = nullptr;
    if (json.deferred) {
      const auto deferred = std::move(json.deferred);
      json.deferred = nullptr;
      deferred(json, ctx.takes_shared_answers);
    }
    if (json.shared && !ctx.takes_shared_answers) {
      json.text = json.shared->joined();
      json.shared.reset();
      json.stretches.reset();
    }
    return;
  } catch (const std::exception& e) {
    log_panic("command `" + name + "`: " + e.what());
  } catch (...) {
    log_panic("command `" + name + "`");
  }
  reply = make_error(command_crashed_text(name));
}

}  // namespace

void Dispatcher::call(std::string_view name, Arguments args, Context ctx, Completion done) {
  const CommandDescriptor* command = registry_.find(name);
  if (command == nullptr) {
    done(make_error(command_not_found_text(name)));
    return;
  }
  switch (admission(command->session, ctx.session)) {
    case Admission::Runs:
      break;
    case Admission::NotSignedIn:
      done(make_error(std::string(kNotSignedInText)));
      return;
    case Admission::AnswersNull:
      done(JsonText{"null"});
      return;
  }
  if (command->mode == Mode::Async) {
    pool_.post([this, command, args = std::move(args), ctx = std::move(ctx), done = std::move(done)] {
      Reply reply = run_guarded(*command, args, ctx);
      hand_over(reply, ctx, command->name);
      done(std::move(reply));
    });
    return;
  }
  std::optional<Reply> reply;
  if (command->access == Access::ReadsOnly) {
    std::shared_lock lock(sync_mutex_);
    reply.emplace(run_guarded(*command, args, ctx));
  } else {
    std::unique_lock lock(sync_mutex_);
    reply.emplace(run_guarded(*command, args, ctx));
  }
  // Written outside the lock: the pieces an answer is written from never
  // change, so the next command need not wait for the writing.
  hand_over(*reply, ctx, command->name);
  done(std::move(*reply));
}

std::future<Reply> Dispatcher::call(std::string_view name, Arguments args, Context ctx) {
  auto promise = std::make_shared<std::promise<Reply>>();
  std::future<Reply> answer = promise->get_future();
  call(name, std::move(args), std::move(ctx), [promise](Reply reply) { promise->set_value(std::move(reply)); });
  return answer;
}

Reply Dispatcher::call_and_wait(std::string_view name, Arguments args, Context ctx) {
  return call(name, std::move(args), std::move(ctx)).get();
}

}  // namespace tidemarrow::dispatch
