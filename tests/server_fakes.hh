/*
 * Builds a small command core in memory that the service can be started on, and the helpers that
 * call it and read its replies. FakeCore registers its commands, puts a counter under managed
 * state and builds a dispatcher over both; backend() hands that dispatcher to the service with an
 * account lookup and a fixed clock. A test sends a command with invoke(), gets an Answer, and
 * compares its body with ok() or error(). Command bodies run on the service's threads while the
 * test reads the same core, so the state that changes is atomic or behind a mutex. The core must
 * outlive the service started on it.
 */
#pragma once
// A stand-in command core for the command service's tests: a handful of
// fake commands on a real dispatcher, and fake accounts ("ann", "bob") with
// the password "secret-" + login. The real accounts and commands are built
// elsewhere; these only show what the transport hands them.

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/dispatch/dispatcher.hh"
#include "server/service_backend.hh"
#include "timeline/types/edge_records.hh"
#include "timeline/types/snapshot.hh"

namespace tidemarrow::server::testing {

using namespace tidemarrow::dispatch;

// Maps a login to a person id. The mutex lets a test remove someone while the service's threads
// look people up.
class FakeAccounts {
 public:
  FakeAccounts() : people_{{"ann", "person-ann"}, {"bob", "person-bob"}} {}

  // Returns a copy, so the result stays valid after the lock is released and after the person is
  // removed.
  std::optional<std::string> person_of(std::string_view login) const {
    std::lock_guard lock(mutex_);
    const auto it = people_.find(std::string(login));
    if (it == people_.end()) return std::nullopt;
    return it->second;
  }
  // From the next lookup on, the login is unknown, so signing in fails as well. An unknown login
  // is ignored.
  void remove(const std::string& login) {
    std::lock_guard lock(mutex_);
    people_.erase(login);
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::string> people_;
};

// Atomic, so increments running at the same time lose none without a lock.
struct Counter {
  std::atomic<std::int64_t> value{0};
};

inline const char* origin_name(const Session& session) {
  return session.is_local_account() ? "local" : "service";
}

// Several bodies capture `this`, so the core has to stay where it is for as long as commands can
// run.
class FakeCore {
 public:
  FakeCore() {
    // The lambda below gets its own share of the accounts instead of reaching them through the
    // core.
    auto accounts = accounts_;
    registry_.add(command("auth_login", Mode::Sync, Right::Anyone, required<std::string>("login"),
                          required<std::string>("password"))
                      .signs_in()
                      .body([accounts](const Context&, std::string login,
                                       std::string password) -> Result<SessionUser> {
                        // An unknown login and a wrong password give the same error. "ann" with
                        // "secret-ann" signs in as person-ann.
                        const std::optional<std::string> person = accounts->person_of(login);
                        if (!person || password != "secret-" + login) return make_error("Wrong email or password");
                        return SessionUser{login, "Name of " + login, *person, "", false};
                      }));
    registry_.add(command("auth_session", Mode::Sync, Right::Anyone)
                      .null_without_session()
                      .body([](const Context& ctx) -> Result<std::string> { return "session of " + std::string(ctx.session.person_id()); }));
    registry_.add(command("auth_logout", Mode::Sync, Right::Anyone).signs_out().body([](const Context&) -> Status { return {}; }));
    registry_.add(command("whoami", Mode::Sync, Right::SignedIn)
                      .body([](const Context& ctx) -> Result<std::string> { return std::string(ctx.session.person_id()); }));
    // The same body as whoami in the other mode, so any difference between their answers comes
    // from the mode.
    registry_.add(command("whoami_async", Mode::Async, Right::SignedIn)
                      .body([](const Context& ctx) -> Result<std::string> { return std::string(ctx.session.person_id()); }));
    registry_.add(command("call_context", Mode::Sync, Right::SignedIn)
                      .body([](const Context& ctx) -> Result<std::string> {
                        // Three parts joined by bars: the session's origin, whether the call has a
                        // window, and the context's clock in milliseconds.
                        return std::string(origin_name(ctx.session)) + "|" +
                               (ctx.window == nullptr ? "no window" : "window") + "|" + std::to_string(ctx.clock().ms());
                      }));
    registry_.add(command("client_address", Mode::Sync, Right::SignedIn)
                      .body([](const Context& ctx) -> Result<std::string> { return ctx.client; }));
    registry_.add(command("assign_as", Mode::Sync, Right::SignedIn, required<std::string>("byAssigneeId"),
                          optional_flag("generalAdmin"))
                      .body([](const Context&, std::string by, bool admin) -> Result<std::string> {
                        return "assigned by " + by + (admin ? " as admin" : "");
                      }));
    registry_.add(command("echo", Mode::Sync, Right::SignedIn, required<std::string>("text"))
                      .body([](const Context&, std::string text) -> Result<std::string> { return text; }));
    // `text` written `times` times over: a large answer from a small request.
    registry_.add(command("repeat", Mode::Sync, Right::SignedIn, required<std::string>("text"),
                          required<std::int64_t>("times"))
                      .body([](const Context&, std::string text, std::int64_t times) -> Result<std::string> {
                        std::string out;
                        // A negative count is raised to 0 before the cast, which would otherwise
                        // turn it into a huge size. The loop then runs zero times and the answer
                        // is empty; "ab" three times gives "ababab".
                        out.reserve(text.size() * static_cast<std::size_t>(std::max<std::int64_t>(times, 0)));
                        for (std::int64_t i = 0; i < times; ++i) out += text;
                        return out;
                      }));
    // A reading call that lasts a moment, counting how many run at once.
    registry_.add(command("overlap", Mode::Sync, Right::SignedIn)
                      .reads_only()
                      .body([this](const Context&) -> Result<std::int64_t> {
                        // The number of calls inside this body right now, this one included.
                        const int now = ++running;
                        int seen = most_running.load();
                        // Raises the peak without a lock. A failed exchange reloads `seen`: with
                        // now = 3 and a peak of 2, if another call stores 4 first, `seen` becomes
                        // 4 and the loop ends with the higher peak kept.
                        while (now > seen && !most_running.compare_exchange_weak(seen, now)) {
                        }
                        // Holds the call inside the count long enough for others to overlap it.
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                        --running;
                        return now;
                      }));
    // An answer the core keeps and hands to every call, as the kept
    // timeline does with a settled snapshot.
    registry_.add(command("kept_answer", Mode::Sync, Right::SignedIn)
                      .reads_only()
                      .body([this](const Context&) -> Result<TimelineSnapshot> {
                        TimelineSnapshot written;
                        // Copies only the pointer, so every call answers from the same constant
                        // text.
                        written.prewritten_json.text = kept_answer;
                        return written;
                      }));
    // The same, of many spans of the sizes around the service's steps.
    registry_.add(command("spanned_answer", Mode::Sync, Right::SignedIn)
                      .reads_only()
                      .body([this](const Context&) -> Result<TimelineSnapshot> {
                        TimelineSnapshot written;
                        written.prewritten_json.text = spanned_answer;
                        return written;
                      }));
    // The same bytes, built anew for each call and held by nothing else
    // once answered: the reply sending them is all that keeps its spans.
    registry_.add(command("fresh_spanned_answer", Mode::Sync, Right::SignedIn)
                      .reads_only()
                      .body([this](const Context&) -> Result<TimelineSnapshot> {
                        auto fresh = std::make_shared<SpannedText>();
                        // Each span is copied on its own, which hands the text over in the same
                        // pieces as the original.
                        for (const std::string_view span : spanned_answer->spans()) fresh->append_owned(std::string(span));
                        TimelineSnapshot written;
                        written.prewritten_json.text = std::move(fresh);
                        return written;
                      }));
    registry_.add(command("length", Mode::Sync, Right::SignedIn, required<std::string>("text"))
                      .body([](const Context&, std::string text) -> Result<std::int64_t> {
                        // Counts bytes, not characters: an "é" in UTF-8 counts as 2.
                        return static_cast<std::int64_t>(text.size());
                      }));
    registry_.add(command("fail", Mode::Sync, Right::SignedIn)
                      .body([](const Context&) -> Status { return make_error("This slot is locked"); }));
    registry_.add(command("log_client_error", Mode::Sync, Right::Anyone, required<std::string>("message"))
                      .limited_per_client()
                      .body([this](const Context&, std::string) -> Status {
                        // Counts the calls whose body ran, so a test can tell how many got this
                        // far.
                        ++client_errors;
                        return {};
                      }));
    // Tells the call's own page of `text` by an event, then answers.
    registry_.add(command("announce", Mode::Async, Right::SignedIn, required<std::string>("text"))
                      .body([](const Context& ctx, std::string text) -> Status {
                        // Dumping as JSON adds the quotes and escapes line breaks, so the data
                        // stays on one line whatever the text holds.
                        emit_event(ctx, "announced", nlohmann::json(text).dump());
                        return {};
                      }));
    // Answers the value after adding, so the first call gets 1. The counter comes from the managed
    // states by its type.
    registry_.add(command("increment", Mode::Sync, Right::SignedIn, state<Counter>("counter"))
                      .body([](const Context&, Counter& c) -> Result<std::int64_t> { return ++c.value; }));
    // The counter is shared with the states, which is how count() sees what the commands wrote.
    // The dispatcher is built last, over a full registry.
    states_.manage(counter_);
    dispatcher_ = std::make_unique<Dispatcher>(registry_, states_);
  }

  // The dispatcher goes out as a bare pointer that the core still owns, while the account lookup
  // holds its own share. The lookup asks the map on each call, so a removal shows at once. The
  // clock stands still, so answers that depend on it are the same in every run.
  ServiceBackend backend() {
    ServiceBackend b;
    b.dispatcher = dispatcher_.get();
    auto accounts = accounts_;
    b.person_of_login = [accounts](std::string_view login) -> Result<std::optional<std::string>> {
      return accounts->person_of(login);
    };
    b.clock = [] { return ZonedMs(1'767'225'600'000); };
    return b;
  }

  FakeAccounts& accounts() { return *accounts_; }
  // Reads the counter directly, without a command, so a test can check the service's answers
  // against it.
  std::int64_t count() const { return counter_->value; }
  // What `kept_answer` answers: 300 KB, so that it is shared.
  std::shared_ptr<const SpannedText> kept_answer =
      std::make_shared<const SpannedText>("\"" + std::string(300 * 1024, 'k') + "\"");
  // What `spanned_answer` answers: a JSON string in spans of a byte, of
  // about the size the service gathers short spans into, and of more than
  // a megabyte, each of its own letter.
  std::shared_ptr<const SpannedText> spanned_answer = [] {
    auto text = std::make_shared<SpannedText>();
    // The quote is a string literal, which lives as long as the program, so it needs no owner.
    text->append_kept("\"", nullptr);
    char letter = 'a';
    // Sizes just under, at and just over 4096, with single bytes between them and two large spans.
    // With the two quotes they make 1,821,402 bytes.
    for (const std::size_t size : {1, 4095, 1, 4096, 2, 4097, 1, 300'000, 1, 1, 5'000, 3, 1'500'000, 4094, 7, 1}) {
      text->append_owned(std::string(size, letter));
      // A new letter for each span makes a lost, repeated or swapped one show in a comparison. The
      // 16 spans run from a to p, and none needs escaping in JSON.
      letter = letter == 'z' ? 'a' : static_cast<char>(letter + 1);
    }
    text->append_kept("\"", nullptr);
    return std::shared_ptr<const SpannedText>(std::move(text));
  }();
  std::atomic<int> client_errors{0};
  std::atomic<int> running{0};
  std::atomic<int> most_running{0};

 private:
  // The dispatcher is declared after the registry and the states it was built on, so it is
  // destroyed before them.
  std::shared_ptr<FakeAccounts> accounts_ = std::make_shared<FakeAccounts>();
  std::shared_ptr<Counter> counter_ = std::make_shared<Counter>();
  Registry registry_;
  ManagedStates states_;
  std::unique_ptr<Dispatcher> dispatcher_;
};

// One reply as a test reads it.
struct Answer {
  int status = 0;  // 0: no reply at all
  nlohmann::json body;
  std::string session_token;
  httplib::Headers headers;
};

// Without a reply the Answer keeps its defaults, status 0 included. A body that is not JSON
// becomes a discarded value instead of throwing, so the test fails at its own comparison. A
// missing token header leaves the token empty.
inline Answer answer_of(const httplib::Result& result) {
  Answer a;
  if (!result) return a;
  a.status = result->status;
  a.body = nlohmann::json::parse(result->body, nullptr, false);
  a.session_token = result->get_header_value("x-session-token");
  a.headers = result->headers;
  return a;
}

// POSTs a command the way the page does.
inline Answer invoke(httplib::Client& client, const std::string& name, const std::string& body = "{}",
                     const std::string& token = "", httplib::Headers headers = {}) {
  // Headers may hold the same name twice, so this adds to an Authorization the caller passed and
  // does not replace it. Pass an empty token to send your own.
  if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
  return answer_of(client.Post(("/api/invoke/" + name).c_str(), headers, body, "application/json"));
}

// ok(nullptr) is {"ok": null}, the body expected from a command that returns only a Status.
inline nlohmann::json ok(const nlohmann::json& result) { return {{"ok", result}}; }
inline nlohmann::json error(const std::string& text) { return {{"error", text}}; }

}  // namespace tidemarrow::server::testing
