/*
 * Runs commands through the dispatcher and checks the answer a caller gets back, as JSON text or
 * as an error. A call passes the needs of its session first, then the claims its arguments make
 * about who acts, then decoding, then the declared right, and last the body. Synchronous commands
 * answer before the call returns and share one lock, while asynchronous ones answer from a worker
 * thread. Commands come from a registry and find shared objects by type in the managed states. The
 * later tests change the session to see which of these steps apply to whom.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/crash_handler.hh"
#include "app/dispatch/dispatcher.hh"
#include "base/error_log.hh"
#include "timeline/types/command_args.hh"
#include "timeline/types/edge_records.hh"

namespace tidemarrow::dispatch {
namespace {

namespace fs = std::filesystem;

// The process-wide error log of this test binary, in a folder of its own
// that goes when the binary ends.
fs::path log_folder() {
  struct Folder {
    // The process id in the name keeps test binaries that run at once apart, and clearing the
    // folder first drops what an earlier process with the same id may have left.
    Folder() : path(fs::temp_directory_path() / ("tidemarrow-dispatch-" + std::to_string(::getpid()))) {
      fs::remove_all(path);
      fs::create_directories(path);
      // The path handed over is that of a database in this folder; read_log then finds the log
      // beside it as errors.log.
      set_error_log_path(path / "tidemarrow.db");
    }
    ~Folder() { fs::remove_all(path); }
    fs::path path;
  };
  // Built on the first call and destroyed at exit. Until some test calls log_folder, the log path
  // is not set, so a test that reads the log calls it before provoking an entry.
  static const Folder folder;
  return folder.path;
}

// Reads the file anew on each call. If it cannot be opened, the answer is an empty string, and a
// search for an expected entry then fails.
std::string read_log() {
  std::ifstream in(log_folder() / "errors.log");
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A state the test commands look up by type.
struct Counter {
  // Atomic, so that an increment gives back its own new value even if calls were to overlap.
  std::atomic<int> value{0};
};

// The window side as the desktop window would see it, recorded.
class RecordingWindowHost : public WindowHost {
 public:
  Status open_asana_pane(std::string_view url, const PaneBounds& b) override {
    // The width is cut to a whole number for the record, so a width of 300.5 would also read 300.
    calls.push_back("open " + std::string(url) + " " + std::to_string(static_cast<int>(b.width)));
    return {};
  }
  Status set_asana_pane_bounds(const PaneBounds&) override {
    calls.push_back("bounds");
    return {};
  }
  Status set_asana_pane_visible(bool visible) override {
    calls.push_back(visible ? "show" : "hide");
    return {};
  }
  Status close_asana_pane() override {
    calls.push_back("close");
    return {};
  }
  std::vector<std::string> calls;
};

// The quotes keep an empty text apart from one that was not given: "" against absent.
std::string show(const std::optional<std::string>& v) { return v ? "\"" + *v + "\"" : "absent"; }

// A test area: fake commands that echo what they were given, so that each
// decoding rule can be seen in the answer.
void register_test_area(Registry& r) {
  // The body takes the decoded values in the order in which the keys are declared here. The
  // optional key arrives as an optional, which show turns into visible text.
  r.add(command("move_slot", Mode::Sync, Right::SignedIn, required<std::string>("slotId"),
                required<std::string>("startAt"), optional<std::string>("pointerAt"))
            .body([](const Context&, std::string slot, std::string start,
                     std::optional<std::string> pointer) -> Result<std::string> {
              return slot + "|" + start + "|" + show(pointer);
            }));
  // The flag reaches the body as a plain bool: left out, null and false all arrive as false, and
  // the body cannot tell them apart.
  r.add(command("split_delta", Mode::Sync, Right::SignedIn, required<std::string>("slotId"),
                required<std::int64_t>("atMs"), optional_flag("byAdmin"))
            .body([](const Context&, std::string slot, std::int64_t at, bool by_admin) -> Result<std::string> {
              return slot + "|" + std::to_string(at) + "|" + (by_admin ? "admin" : "not admin");
            }));
  r.add(command("set_skip_holidays", Mode::Sync, Right::SignedIn, required<bool>("skip"))
            .body([](const Context&, bool) -> Status { return {}; }));
  r.add(command("mark_update_read", Mode::Sync, Right::SignedIn, required<std::string>("id"),
                required<std::string>("viewerId"))
            .body([](const Context&, std::string, std::string) -> Status { return {}; }));
  // The second text contains a quote, so the JSON answer shows whether results are escaped.
  r.add(command("get_team_holidays", Mode::Sync, Right::SignedIn)
            .body([](const Context&) -> Result<std::vector<std::string>> {
              return std::vector<std::string>{"a", "b\"c"};
            }));
  r.add(command("import_people", Mode::Sync, Right::SignedIn, required<std::vector<PickedPerson>>("people"))
            .body([](const Context&, std::vector<PickedPerson> people) -> Result<std::int64_t> {
              return static_cast<std::int64_t>(people.size());
            }));
  r.add(command("delete_team", Mode::Sync, Right::SignedIn, required<std::vector<TextPair>>("moves"))
            .body([](const Context&, std::vector<TextPair> moves) -> Result<std::string> {
              std::string out;
              // The second half of a pair may be null, which arrives as an empty optional and
              // prints as absent.
              for (const auto& [person, team] : moves) out += person + "->" + show(team) + ";";
              return out;
            }));
  r.add(command("pane_bounds", Mode::Async, Right::SignedIn, required<double>("x"), required<double>("width"))
            .body([](const Context& ctx, double x, double width) -> Status {
              // Leaves the body with an error when the context has no window, so the host is used
              // only after this line has passed.
              TRY_ASSIGN(WindowHost * host, require_window(ctx));
              return host->open_asana_pane("https://app.asana.com/", PaneBounds{x, 0, width, 1});
            }));
  // The state is handed over by reference, so the count carries on from call to call. Its name
  // "state" serves the error text and is not a key of the arguments.
  r.add(command("count", Mode::Sync, Right::SignedIn, state<Counter>("state"))
            .body([](const Context&, Counter& c) -> Result<std::int64_t> { return ++c.value; }));
  r.add(command("fail", Mode::Sync, Right::SignedIn)
            .body([](const Context&) -> Status { return make_error("Person not found"); }));
  r.add(command("session", Mode::Sync, Right::Anyone)
            .body([](const Context& ctx) -> Result<std::optional<SessionUser>> {
              // An empty optional is a successful answer and is written as null; it is not an
              // error.
              if (!ctx.session.anyone_acts()) return std::optional<SessionUser>{};
              return std::optional<SessionUser>(SessionUser{"ana", "Ana", std::string(ctx.session.person_id()), "", false});
            }));
  // Takes a password and throws, so the log can be searched for the value that was passed in.
  r.add(command("boom", Mode::Sync, Right::SignedIn, required<std::string>("password"))
            .body([](const Context&, std::string) -> Status { throw std::runtime_error("kaboom"); }));
  // Throws a plain int, not a std::exception, so the handler has no message to log for it.
  r.add(command("async_boom", Mode::Async, Right::SignedIn)
            .body([](const Context&) -> Status { throw 42; }));
  // Despite its name it answers the time of the clock in its context, which lets a test see that
  // the context travelled to the worker.
  r.add(command("whoami_thread", Mode::Async, Right::SignedIn)
            .body([](const Context& ctx) -> Result<std::int64_t> { return ctx.clock().ms(); }));
}

class DispatcherTest : public ::testing::Test {
 protected:
  // The members are already built when this body runs, so the commands and the counter are added
  // after dispatcher_ exists. It still finds them, which means it refers to registry_ and states_
  // and holds no early copy.
  DispatcherTest() {
    register_test_area(registry_);
    states_.manage(std::make_shared<Counter>());
  }

  // The answer as the page would see it: the JSON result, or "error: " and the text.
  std::string answer(std::string_view name, std::string_view args_text, Context ctx = {}) {
    // Waiting hides whether the command is synchronous, so tests can use this helper for both
    // modes.
    Reply r = dispatcher_.call_and_wait(name, Arguments::from_text(args_text), std::move(ctx));
    return r.ok() ? r->text : "error: " + r.error_text();
  }

  // The order of these members matters. Members are destroyed in reverse, so the dispatcher goes
  // before the registry and the states it refers to; moved up, it would also be built from members
  // that do not exist yet.
  Registry registry_;
  ManagedStates states_;
  Dispatcher dispatcher_{registry_, states_, 2};
};

struct Case {
  std::string name;
  std::string args;
  std::string expected;
};

// The texts are compared in full, because the caller sees them as they are. Names are matched
// exactly, so Move_slot is not move_slot, and an error names the first declared key that fails.
TEST_F(DispatcherTest, DecodesArgumentsByKeyWithTheExactTexts) {
  // Some borders worth knowing: 3600000.0 is refused for a whole number although it has no
  // fraction, because it is written as a floating point number. 9223372036854775808 is one more
  // than the largest 64-bit signed integer and gets a text of its own. A JSON array in place of
  // the object is treated as having no keys. A pair with one member and a pair with three are
  // refused with different texts.
  const Case cases[] = {
      {"Move_slot", "{}", "error: Command Move_slot not found"},
      {"nope", "{}", "error: Command nope not found"},
      // Required keys.
      {"move_slot", R"({"slotId":"s1"})",
       "error: invalid args `startAt` for command `move_slot`: command move_slot missing required key startAt"},
      {"move_slot", R"({"slotId":null,"startAt":"t"})",
       "error: invalid args `slotId` for command `move_slot`: invalid type: null, expected a string"},
      {"mark_update_read", "{}",
       "error: invalid args `id` for command `mark_update_read`: command mark_update_read missing required key id"},
      {"move_slot", "[1,2]",
       "error: invalid args `slotId` for command `move_slot`: command move_slot missing required key slotId"},
      // Optional text: left out and null are both not given.
      {"move_slot", R"({"slotId":"s1","startAt":"t"})", R"("s1|t|absent")"},
      {"move_slot", R"({"slotId":"s1","startAt":"t","pointerAt":null})", R"("s1|t|absent")"},
      {"move_slot", R"({"slotId":"s1","startAt":"t","pointerAt":"p"})", R"("s1|t|\"p\"")"},
      {"move_slot", R"({"slotId":"s1","startAt":"t","pointerAt":5})",
       "error: invalid args `pointerAt` for command `move_slot`: invalid type: integer `5`, expected a string"},
      // Whole numbers and optional flags.
      {"split_delta", R"({"slotId":"s","atMs":1.5})",
       "error: invalid args `atMs` for command `split_delta`: invalid type: floating point `1.5`, expected i64"},
      {"split_delta", R"({"slotId":"s","atMs":3600000.0})",
       "error: invalid args `atMs` for command `split_delta`: invalid type: floating point `3600000.0`, expected i64"},
      {"split_delta", R"({"slotId":"s","atMs":9223372036854775808})",
       "error: invalid args `atMs` for command `split_delta`: invalid value: integer `9223372036854775808`, expected i64"},
      {"split_delta", R"({"slotId":"s","atMs":1500})", R"("s|1500|not admin")"},
      {"split_delta", R"({"slotId":"s","atMs":-5,"byAdmin":null})", R"("s|-5|not admin")"},
      {"split_delta", R"({"slotId":"s","atMs":1500,"byAdmin":true})", R"("s|1500|admin")"},
      {"split_delta", R"({"slotId":"s","atMs":1500,"byAdmin":1})",
       "error: invalid args `byAdmin` for command `split_delta`: invalid type: integer `1`, expected a boolean"},
      {"set_skip_holidays", R"({"skip":"true"})",
       "error: invalid args `skip` for command `set_skip_holidays`: invalid type: string \"true\", expected a boolean"},
      // The last of repeated keys wins; unknown keys and unused arguments are ignored.
      {"split_delta", R"({"atMs":1,"slotId":"a","atMs":2,"extra":{"x":[1]}})", R"("a|2|not admin")"},
      {"get_team_holidays", R"({"anything":[1,2,3]})", R"(["a","b\"c"])"},
      // Records and lists take their readers' texts.
      {"import_people", R"({"people":[{"gid":"1","name":"A"},["2","B"]]})", "2"},
      {"import_people", R"({"people":[{"gid":"1"}]})",
       "error: invalid args `people` for command `import_people`: missing field `name`"},
      {"import_people", R"({"people":{"gid":"1"}})",
       "error: invalid args `people` for command `import_people`: invalid type: map, expected a sequence"},
      // Lists of pairs.
      {"delete_team", R"({"moves":[["p1","t2"],["p2",null]]})", R"("p1->\"t2\";p2->absent;")"},
      {"delete_team", R"({"moves":[["p1"]]})",
       "error: invalid args `moves` for command `delete_team`: invalid length 1, expected a tuple of size 2"},
      {"delete_team", R"({"moves":[["p1",null,3]]})",
       "error: invalid args `moves` for command `delete_team`: invalid length 3, expected fewer elements in array"},
      {"delete_team", R"({"moves":["p1"]})",
       "error: invalid args `moves` for command `delete_team`: invalid type: string \"p1\", expected a tuple of size 2"},
      // A body's own error travels unchanged.
      {"fail", "{}", "error: Person not found"},
  };
  for (const Case& c : cases) EXPECT_EQ(answer(c.name, c.args), c.expected) << c.name << " " << c.args;
}

TEST_F(DispatcherTest, TextThatIsNotJsonIsAnsweredLikeABytesPayload) {
  // The text differs from that of a missing key: it tells the caller that the arguments as a whole
  // could not be read by key.
  const std::string bytes_text =
      "error: invalid args `slotId` for command `move_slot`: command move_slot expected a value for key slotId "
      "but the IPC call used a bytes payload";
  EXPECT_EQ(answer("move_slot", "{not json"), bytes_text);
  // Bytes handed over as such get the same answer as text that does not parse.
  Reply r = dispatcher_.call_and_wait("move_slot", Arguments::bytes_payload(), {});
  EXPECT_EQ("error: " + r.error_text(), bytes_text);
  // A command without arguments still runs; blank text is no arguments.
  EXPECT_EQ(answer("get_team_holidays", "\x01\x02"), R"(["a","b\"c"])");
  // Blank text counts as an empty set of arguments, so the answer is the missing key and not the
  // bytes text.
  EXPECT_EQ(answer("mark_update_read", "  "),
            "error: invalid args `id` for command `mark_update_read`: command mark_update_read missing required key id");
}

TEST_F(DispatcherTest, ResultsAreWrittenAsJson) {
  // A body that succeeds with a bare Status has no value to write, and null stands for it.
  EXPECT_EQ(answer("set_skip_holidays", R"({"skip":false})"), "null");
  // The default context has no person, so the body answers with an empty optional. With a person
  // set below, the same command answers a record.
  EXPECT_EQ(answer("session", "{}"), "null");
  Context signed_in;
  signed_in.session.person = "assignee-1";
  EXPECT_EQ(answer("session", "{}", signed_in),
            R"({"login":"ana","displayName":"Ana","assigneeId":"assignee-1","avatarUrl":"","showHours":false})");
}

TEST_F(DispatcherTest, StatesAreFoundByTypeOrNamedWhenMissing) {
  // The two answers differ by one, so both calls reached the same Counter and not a fresh one
  // each.
  EXPECT_EQ(answer("count", "{}"), "1");
  EXPECT_EQ(answer("count", "{}"), "2");
  // The command is still registered but nothing is managed, so the call fails while its parameters
  // are gathered. The error names the field as given to state<Counter>.
  ManagedStates none;
  Dispatcher bare(registry_, none, 1);
  Reply r = bare.call_and_wait("count", Arguments(), {});
  EXPECT_EQ(r.error_text(),
            "state not managed for field `state` on command `count`. You must call `.manage()` before using this command");
}

TEST_F(DispatcherTest, DescriptorsCarryTheirArgumentKeysAndKinds) {
  // The result is a pointer, null for an unknown name, and is checked before it is used.
  const CommandDescriptor* d = registry_.find("split_delta");
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->arguments, (std::vector<ArgumentSpec>{{"slotId", ArgumentKind::Required},
                                                     {"atMs", ArgumentKind::Required},
                                                     {"byAdmin", ArgumentKind::Optional}}));
  EXPECT_EQ(registry_.find("count")->arguments.size(), 0u);  // states are not arguments
  EXPECT_EQ(registry_.find("pane_bounds")->mode, Mode::Async);
  EXPECT_EQ(registry_.find("session")->right, Right::Anyone);
  // The name count is already taken by the test area. A second command under the same name is
  // refused when it is added, so no registration silently replaces another.
  EXPECT_THROW(registry_.add(command("count", Mode::Sync, Right::Anyone).body([](const Context&) -> Status {
    return {};
  })),
               std::invalid_argument);
}

TEST_F(DispatcherTest, ACommandWithoutADeclaredRightOrWithARightOverArgumentsItLacksDoesNotRegister) {
  Registry registry;
  // A default-made Right counts as no right declared. Registration refuses it, so the gap shows at
  // start-up and not at the first call.
  EXPECT_THROW(registry.add(command("no_right", Mode::Sync, Right{}).body([](const Context&) -> Status { return {}; })),
               std::invalid_argument);
  // A descriptor filled in by hand, without the builder, meets the same check: it has a name and
  // something to run but no right.
  CommandDescriptor bare;
  bare.name = "bare";
  bare.run = [](const Call&) -> Reply { return JsonText{"null"}; };
  EXPECT_THROW(registry.add(bare), std::invalid_argument);

  // The right states which keys it reads and as which type, so the registry can compare that with
  // what the command decodes.
  Right reads_slot{"slot right", {reads<std::string>("slotId")}, [](const RightCall&) -> Status { return {}; }};
  // A key the command does not decode, or decodes as another kind.
  EXPECT_THROW(registry.add(command("other_key", Mode::Sync, reads_slot, required<std::string>("rowId"))
                                .body([](const Context&, std::string) -> Status { return {}; })),
               std::invalid_argument);
  EXPECT_THROW(registry.add(command("other_kind", Mode::Sync, reads_slot, required<std::int64_t>("slotId"))
                                .body([](const Context&, std::int64_t) -> Status { return {}; })),
               std::invalid_argument);
  // An optional text is accepted for a right that reads text. Such a right may then be called with
  // the value not given, so it has to allow for find returning null.
  registry.add(command("fits", Mode::Sync, reads_slot, optional<std::string>("slotId"))
                   .body([](const Context&, std::optional<std::string>) -> Status { return {}; }));
  // The refused commands left nothing behind; only this one is counted.
  EXPECT_EQ(registry.size(), 1u);
  EXPECT_EQ(registry.find("fits")->right, reads_slot);
}

// The right reads the values the body gets, after they decoded and before
// the body runs, for the sessions held to rights only; an asynchronous
// command's right runs on the worker with its call's session.
TEST_F(DispatcherTest, TheDeclaredRightReadsTheDecodedArgumentsBeforeTheBody) {
  // Both logs are shared with the functions stored in the registry, which hold their own share of
  // them.
  auto asked = std::make_shared<std::vector<std::string>>();
  auto ran = std::make_shared<std::vector<std::string>>();
  Right own_slots{"own slots",
                  {reads<std::string>("slotId"), reads<std::vector<std::string>>("ids")},
                  [asked](const RightCall& call) -> Status {
                    // The slot id can be dereferenced at once, since the key is required and
                    // decoding has already succeeded. The ids are optional, so their pointer may
                    // be null and is written as "-".
                    const std::string* slot = call.arguments.find<std::string>("slotId");
                    const auto* ids = call.arguments.find<std::vector<std::string>>("ids");
                    asked->push_back(std::string(call.command) + "|" + *slot + "|" +
                                     (ids != nullptr ? std::to_string(ids->size()) : "-") + "|" +
                                     std::string(call.context.session.person_id()));
                    // The rule in this test is simply that the slot id equals the person's id, so
                    // p1 may change p1 and nothing else.
                    if (*slot != call.context.session.person_id()) return make_error("You can't change this person's slots");
                    return {};
                  }};
  Registry registry;
  // The same right and body are registered in both modes, so the expectations below hold for the
  // lock and for the worker alike.
  for (Mode mode : {Mode::Sync, Mode::Async}) {
    const std::string name = mode == Mode::Sync ? "guarded" : "guarded_async";
    registry.add(command(name, mode, own_slots, required<std::string>("slotId"),
                         optional<std::vector<std::string>>("ids"))
                     .body([ran, name](const Context&, std::string slot, std::optional<std::vector<std::string>>) {
                       ran->push_back(name + " " + slot);
                       return Status{};
                     }));
  }
  ManagedStates none;
  Dispatcher dispatcher(registry, none, 1);
  auto reply_of = [&](std::string_view name, std::string_view args, Session session) {
    Context ctx;
    ctx.session = std::move(session);
    Reply r = dispatcher.call_and_wait(name, Arguments::from_text(args), std::move(ctx));
    return r.ok() ? r.value().text : "error: " + r.error_text();
  };
  for (const char* name : {"guarded", "guarded_async"}) {
    asked->clear();
    ran->clear();
    EXPECT_EQ(reply_of(name, R"({"slotId":"p1"})", Session::service_token("p1")), "null");
    EXPECT_EQ(reply_of(name, R"({"slotId":"p2","ids":["a"]})", Session::service_token("p1")),
              "error: You can't change this person's slots");
    // A key of the wrong kind never reaches the right: the command's own text answers.
    EXPECT_EQ(reply_of(name, R"({"slotId":7})", Session::service_token("p1")),
              std::string("error: invalid args `slotId` for command `") + name +
                  "`: invalid type: integer `7`, expected a string");
    // The desktop user's own session is not held to the rights.
    EXPECT_EQ(reply_of(name, R"({"slotId":"p2"})", Session::of("p1")), "null");
    // Four calls but two questions: the call with the number 7 failed in decoding, and the desktop
    // session was not asked. The "-" and the 1 show the ids missing and then given with one entry.
    EXPECT_EQ(*asked, (std::vector<std::string>{std::string(name) + "|p1|-|p1", std::string(name) + "|p2|1|p1"}));
    // The bodies that ran are the allowed call and the desktop one. The refused p2 call is absent,
    // although its arguments decoded.
    EXPECT_EQ(*ran, (std::vector<std::string>{std::string(name) + " p1", std::string(name) + " p2"}));
  }
}

TEST_F(DispatcherTest, AnExceptionIsLoggedWithTheCrashTagAndAnswersWithAnError) {
  // Called for its effect: the log path must be set before the first exception is written.
  log_folder();
  // The answer names the command but not the reason; the reason goes to the log alone.
  EXPECT_EQ(answer("boom", R"({"password":"hunter2"})"), "error: Command boom failed unexpectedly");
  EXPECT_EQ(answer("async_boom", "{}"), "error: Command async_boom failed unexpectedly");
  // The process goes on serving.
  EXPECT_EQ(answer("fail", "{}"), "error: Person not found");

  // Read after both calls have been answered, which is when their entries are expected to be in
  // the file.
  const std::string log = read_log();
  // A std::exception adds its message after the command name. The thrown int has none, so in the
  // next entry " at " follows the name directly.
  EXPECT_NE(log.find(" [crash_hook] command `boom`: kaboom at "), std::string::npos) << log;
  EXPECT_NE(log.find(" [crash_hook] command `async_boom` at "), std::string::npos) << log;
  EXPECT_NE(log.find("dispatcher.cc:"), std::string::npos) << log;
  // Arguments never reach the log.
  EXPECT_EQ(log.find("hunter2"), std::string::npos) << log;
}

TEST_F(DispatcherTest, AsynchronousCommandsAnswerFromTheWorkerPool) {
  Context ctx;
  // A fixed time, so the answer can be compared digit by digit and must have come from this
  // context's clock.
  ctx.clock = [] { return ZonedMs(1'700'000'000'000); };
  std::future<Reply> future = dispatcher_.call("whoami_thread", Arguments(), ctx);
  Reply r = future.get();
  ASSERT_TRUE(r.ok()) << r.error_text();
  EXPECT_EQ(r->text, "1700000000000");

  std::promise<std::thread::id> answered_on;
  dispatcher_.call("whoami_thread", Arguments(), ctx,
                   [&](Reply) { answered_on.set_value(std::this_thread::get_id()); });
  // Waits for the callback and then compares threads: the callback ran on some thread other than
  // the caller's.
  EXPECT_NE(answered_on.get_future().get(), std::this_thread::get_id());

  // Unknown names and synchronous commands are answered before call returns.
  bool answered = false;
  // No waiting is needed before the check below. If the answer came after call returned, the flag
  // could still be false there.
  dispatcher_.call("count", Arguments(), {}, [&](Reply) { answered = true; });
  EXPECT_TRUE(answered);
}

TEST_F(DispatcherTest, WindowWorkGoesThroughTheHostOrAnswersNoMainWindow) {
  // The arguments decode well here, so the answer comes from the body's own request for a window.
  EXPECT_EQ(answer("pane_bounds", R"({"x":1,"width":300.5})"), "error: No main window");
  // There is no window in this call either, yet the answer is about x, so decoding comes before
  // the body.
  EXPECT_EQ(answer("pane_bounds", R"({"x":"1","width":3})"),
            "error: invalid args `x` for command `pane_bounds`: invalid type: string \"1\", expected f64");

  RecordingWindowHost host;
  Context ctx;
  ctx.window = &host;
  EXPECT_EQ(answer("pane_bounds", R"({"x":1.25,"width":300})", ctx), "null");
  EXPECT_EQ(host.calls, std::vector<std::string>{"open https://app.asana.com/ 300"});
}

// Each body counts itself in and out, and the highest count seen is kept. With the lock in place
// that count cannot pass 1.
TEST_F(DispatcherTest, SynchronousCommandsRunOneAtATime) {
  Registry registry;
  std::atomic<int> inside{0};
  std::atomic<int> most{0};
  registry.add(command("work", Mode::Sync, Right::SignedIn).body([&](const Context&) -> Status {
    const int now = ++inside;
    int seen = most.load();
    // Raises the maximum without a lock. When another thread changed it first, the exchange fails
    // and reloads seen, and the loop goes on only while now is still larger.
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
    // Gives other threads a chance to enter while this one is counted as inside, so a missing lock
    // would be likely to show.
    std::this_thread::yield();
    --inside;
    return {};
  }));
  ManagedStates states;
  Dispatcher dispatcher(registry, states, 1);
  std::vector<std::thread> callers;
  // Four threads make 200 calls each, 800 in all.
  for (int t = 0; t < 4; ++t) {
    callers.emplace_back([&] {
      for (int i = 0; i < 200; ++i) EXPECT_TRUE(dispatcher.call_and_wait("work", Arguments(), {}).ok());
    });
  }
  for (std::thread& t : callers) t.join();
  // Exactly 1 also shows that the body ran: without any run the maximum would still be 0.
  EXPECT_EQ(most.load(), 1);
}

// Two reading commands are inside at once (each waits, bounded, for the
// other), while a writing one never runs beside a read.
TEST_F(DispatcherTest, ReadingCommandsShareTheLockAndAWriteRunsAlone) {
  Registry registry;
  std::atomic<int> readers{0};
  std::atomic<int> most_readers{0};
  std::atomic<bool> write_beside_read{false};
  // Marked as reads_only, which lets it share the lock with other reads. Without the mark the two
  // calls would run one after the other and the maximum would stay at 1.
  registry.add(command("read", Mode::Sync, Right::SignedIn).reads_only().body([&](const Context&) -> Status {
    const int now = ++readers;
    int seen = most_readers.load();
    while (now > seen && !most_readers.compare_exchange_weak(seen, now)) {
    }
    // Holds the first read inside until the second has come in. The wait ends after 2000 rounds of
    // a millisecond, so if reads did not share the lock the test would fail instead of hanging.
    for (int i = 0; i < 2000 && most_readers.load() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    --readers;
    return {};
  }));
  registry.add(command("write", Mode::Sync, Right::SignedIn).body([&](const Context&) -> Status {
    // A read counts itself from its first line to just before its return, so a count other than 0
    // here means a write ran beside one.
    if (readers.load() != 0) write_beside_read = true;
    return {};
  }));
  ManagedStates states;
  Dispatcher dispatcher(registry, states, 1);
  std::vector<std::thread> callers;
  for (int t = 0; t < 2; ++t) {
    callers.emplace_back([&] { EXPECT_TRUE(dispatcher.call_and_wait("read", Arguments(), {}).ok()); });
  }
  // The write comes once both reads are inside (a waiting write lets no new
  // read in), and waits for them.
  callers.emplace_back([&] {
    // Asking for the write lock earlier could keep the second read out, and the maximum would not
    // reach 2. The bound keeps this thread from waiting forever if that read fails to arrive.
    for (int i = 0; i < 2000 && most_readers.load() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (int i = 0; i < 50; ++i) EXPECT_TRUE(dispatcher.call_and_wait("write", Arguments(), {}).ok());
  });
  for (std::thread& t : callers) t.join();
  EXPECT_EQ(most_readers.load(), 2);
  EXPECT_FALSE(write_beside_read.load());
}


// ---- the dispatcher's own step: sessions, claims, rights ---------------------------

// Where a test's sessions live: records what the commands change, and may
// be told to fail.
class RecordingSignIns final : public SignIns {
 public:
  // Keeps no sessions to look up, so the answer is no person whatever the key.
  Result<std::optional<std::string>> person_of(std::string_view) override { return std::optional<std::string>{}; }
  Result<std::string> sign_in(const SessionUser& account) override {
    // Fails before anything is recorded, so a refused change leaves no entry in calls.
    if (fail) return make_error("disk full");
    calls.push_back("in " + account.login);
    return "key-of-" + account.login;
  }
  Status sign_out(std::string_view key) override {
    if (fail) return make_error("disk full");
    calls.push_back("out " + std::string(key));
    return {};
  }
  // Has no result to give, so the fail switch does not apply to it.
  void follow_claim(std::string_view key, std::string_view person_id) override {
    calls.push_back("claim " + std::string(key) + " " + std::string(person_id));
  }
  bool fail = false;
  std::vector<std::string> calls;
};

// What a command needs of its session is asked before anything else, for
// every way in: only a session held to rights is refused for want of a
// person, while "answers null" holds for every session.
TEST(DispatcherSessionTest, TheSessionsNeedIsMetBeforeTheCommandIsQueued) {
  auto ran = std::make_shared<std::vector<std::string>>();
  Registry registry;
  for (Mode mode : {Mode::Sync, Mode::Async}) {
    const std::string suffix = mode == Mode::Sync ? "" : "_async";
    // The suffix is captured by value, as the body outlives this round of the loop.
    registry.add(command("needs" + suffix, mode, Right::SignedIn).body([ran, suffix](const Context&) -> Status {
      ran->push_back("needs" + suffix);
      return {};
    }));
  }
  registry.add(command("anyone", Mode::Sync, Right::Anyone).body([ran](const Context&) -> Status {
    ran->push_back("anyone");
    return {};
  }));
  registry.add(command("who", Mode::Sync, Right::Anyone)
                   .null_without_session()
                   .body([ran](const Context& ctx) -> Result<std::string> {
                     ran->push_back("who");
                     return std::string(ctx.session.person_id());
                   }));
  // The use of the session follows from the right unless the command says otherwise: SignedIn
  // needs a person, while Anyone makes the session optional.
  EXPECT_EQ(registry.find("needs")->session, SessionUse::Needed);
  EXPECT_EQ(registry.find("anyone")->session, SessionUse::Optional);
  ManagedStates none;
  Dispatcher dispatcher(registry, none, 1);
  const auto reply_of = [&](std::string_view name, Session session) {
    Context ctx;
    ctx.session = std::move(session);
    Reply r = dispatcher.call_and_wait(name, Arguments(), std::move(ctx));
    return r.ok() ? r.value().text : "error: " + r.error_text();
  };
  // Two ways to make a session that is held to rights and has no person; they must be treated
  // alike.
  for (const Session& nobody : {Session::service_token(""), Session::of("", SessionOrigin::ServiceToken)}) {
    EXPECT_EQ(reply_of("needs", nobody), "error: Not signed in");
    EXPECT_EQ(reply_of("needs_async", nobody), "error: Not signed in");
    EXPECT_EQ(reply_of("anyone", nobody), "null");
    EXPECT_EQ(reply_of("who", nobody), "null");
  }
  // One entry for each of the two sessions, both from anyone. The command who was answered null
  // without its body running, and the others were refused before theirs.
  EXPECT_EQ(*ran, (std::vector<std::string>{"anyone", "anyone"}));
  ran->clear();
  // The desktop user's own session runs everything with nobody signed in,
  // but is answered null alike.
  EXPECT_EQ(reply_of("needs", Session::of("")), "null");
  EXPECT_EQ(reply_of("needs_async", Session{}), "null");
  EXPECT_EQ(reply_of("who", Session::of("")), "null");
  EXPECT_EQ(reply_of("who", Session::service_token("p1")), R"("p1")");
  // Five calls have been made since the list was cleared, but only three bodies are recorded in
  // total. The who call with nobody signed in was answered without its body, and the one for p1
  // ran.
  EXPECT_EQ(*ran, (std::vector<std::string>{"needs", "needs_async", "who"}));
}

// Signing in, out and following a claim go to where the call's session
// lives, whichever that is; the command itself never learns it.
TEST(DispatcherSessionTest, SessionChangesGoToTheSessionsOwnSignIns) {
  auto ran = std::make_shared<std::vector<std::string>>();
  Registry registry;
  // The body only checks the login and returns the account. Keeping the session is done by the
  // dispatcher afterwards, from that result.
  registry.add(command("login", Mode::Async, Right::Anyone, required<std::string>("login"))
                   .signs_in()
                   .body([](const Context&, std::string login) -> Result<SessionUser> {
                     if (login == "nobody") return make_error("Wrong email or password");
                     return SessionUser{login, login, "person-" + login, "", false};
                   }));
  // Fails on purpose, to show whether a failing body can hold back the sign-out.
  registry.add(command("logout", Mode::Sync, Right::SignedIn).signs_out().body([ran](const Context&) -> Status {
    ran->push_back("logout");
    return make_error("the body's own failure");
  }));
  // The person in the returned record is the one the session is moved to, under the key it already
  // has.
  registry.add(command("claim", Mode::Sync, Right::SignedIn, required<std::string>("person"))
                   .follows_claim()
                   .body([](const Context&, std::string person) -> Result<SessionUser> {
                     return SessionUser{"ana", "Ana", person, "", false};
                   }));
  EXPECT_EQ(registry.find("login")->session, SessionUse::SignsIn);
  EXPECT_EQ(registry.find("logout")->session, SessionUse::SignsOut);
  EXPECT_EQ(registry.find("claim")->session, SessionUse::FollowsClaim);
  // The answer of a command that signs in must be an account, because the session is made from it.
  // A body that returns a bare Status offers none and is refused at registration.
  EXPECT_THROW(registry.add(command("login_answering_nothing", Mode::Sync, Right::Anyone).signs_in().body(
                   [](const Context&) -> Status { return {}; })),
               std::invalid_argument);
  ManagedStates none;
  Dispatcher dispatcher(registry, none, 1);
  RecordingSignIns kept;
  const auto call = [&](std::string_view name, std::string_view args, Session session) {
    Context ctx;
    ctx.session = std::move(session);
    return dispatcher.call_and_wait(name, Arguments::from_text(args), std::move(ctx));
  };

  const Reply in = call("login", R"({"login":"ana"})", Session::service_token("", &kept));
  ASSERT_TRUE(in.ok()) << in.error_text();
  // The key made by the sign-ins is passed back beside the reply's text, in a field of its own.
  EXPECT_EQ(in->session_key, "key-of-ana");
  EXPECT_EQ(call("login", R"({"login":"nobody"})", Session::service_token("", &kept)).error_text(),
            "Wrong email or password");
  EXPECT_TRUE(call("claim", R"({"person":"p9"})", Session::service_token("p1", &kept, "k1")).ok());
  // Signing out comes first, and stands whatever the body answers.
  EXPECT_EQ(call("logout", "", Session::service_token("p1", &kept, "k1")).error_text(), "the body's own failure");
  // There is no entry for "nobody": when the body fails, sign_in is not called. The claim entry
  // shows the old key k1 with the new person p9.
  EXPECT_EQ(kept.calls, (std::vector<std::string>{"in ana", "claim k1 p9", "out k1"}));
  EXPECT_EQ(*ran, std::vector<std::string>{"logout"});

  // A session that cannot be kept or ended answers that, the body of a
  // sign-out not run.
  kept.fail = true;
  // The login body itself succeeds here. Since the session could not be kept, the caller gets that
  // error and not the account.
  EXPECT_EQ(call("login", R"({"login":"ana"})", Session::service_token("", &kept)).error_text(), "disk full");
  EXPECT_EQ(call("logout", "", Session::local_account("p1", kept)).error_text(), "disk full");
  // Still the one entry from before, so the failed sign-out stopped the call ahead of its body.
  EXPECT_EQ(*ran, std::vector<std::string>{"logout"});
  // A session kept nowhere changes nowhere.
  const Reply nowhere = call("login", R"({"login":"bo"})", Session::of(""));
  ASSERT_TRUE(nowhere.ok());
  // The login works although kept is still set to fail, because this session does not refer to it.
  // With nowhere to keep the session there is no key to give.
  EXPECT_EQ(nowhere->session_key, "");
}

// The claims an argument makes about who acts are checked for the sessions
// held to rights, before the arguments are decoded or the right is asked.
TEST_F(DispatcherTest, ClaimsInAnotherPersonsNameAreRefusedForSessionsHeldToRights) {
  const auto as = [&](Session session, std::string_view args) {
    Context ctx;
    ctx.session = std::move(session);
    return answer("mark_update_read", args, ctx);
  };
  EXPECT_EQ(as(Session::service_token("p1"), R"({"id":"u1","viewerId":"p1"})"), "null");
  EXPECT_EQ(as(Session::service_token("p1"), R"({"id":"u1","viewerId":"p2"})"), "error: You can only act as yourself");
  // Before the decoding: a call that lacks a key still meets the claim first.
  EXPECT_EQ(as(Session::service_token("p1"), R"({"viewerId":"p2"})"), "error: You can only act as yourself");
  // The command declares no authorId and would otherwise ignore it. The claim check reads the raw
  // arguments, so the foreign author is refused even though the viewer matches.
  EXPECT_EQ(as(Session::service_token("p1"), R"({"id":"u1","authorId":"p2","viewerId":"p1"})"),
            "error: You can only act as yourself");
  // The desktop user's own session has one person, and is not asked.
  EXPECT_EQ(as(Session::of("p1"), R"({"id":"u1","viewerId":"p2"})"), "null");
}

TEST_F(DispatcherTest, AnAsynchronousCommandsRightIsCheckedOnItsWorkerJustBeforeItRuns) {
  // A promise can be set just once, so a right that was asked twice in one call would throw here
  // and spoil the answer.
  std::promise<std::thread::id> checked_on;
  Registry registry;
  registry.add(command("checked_async", Mode::Async,
                       Right{"records its thread", {}, [&](const RightCall&) -> Status {
                               checked_on.set_value(std::this_thread::get_id());
                               return {};
                             }})
                   .body([](const Context& ctx) -> Result<std::int64_t> { return ctx.clock().ms(); }));
  registry.add(command("refused_async", Mode::Async, Right{"refuses", {}, [](const RightCall&) -> Status {
                                                               return make_error("no");
                                                             }})
                   .body([](const Context&) -> Status { return {}; }));
  ManagedStates none;
  Dispatcher dispatcher(registry, none, 1);
  Context ctx;
  ctx.session = Session::service_token("p1");
  ctx.clock = [] { return ZonedMs(42); };
  std::future<Reply> answered = dispatcher.call("checked_async", Arguments(), ctx);
  // Waits until the right has run, then compares threads: the check happened on a worker and not
  // in call itself.
  EXPECT_NE(checked_on.get_future().get(), std::this_thread::get_id());
  Reply r = answered.get();
  ASSERT_TRUE(r.ok()) << r.error_text();
  // The clock's 42 came through the same call, so passing the right leads on to the body with the
  // context intact.
  EXPECT_EQ(r->text, "42");
  // A refusal on the worker travels back to the waiting caller as the right's own text.
  EXPECT_EQ(dispatcher.call_and_wait("refused_async", Arguments(), ctx).error_text(), "no");
}

TEST_F(DispatcherTest, AThrowingRightIsCaughtLikeAThrowingCommand) {
  log_folder();
  Registry registry;
  registry.add(command("count", Mode::Sync, Right{"reads the roles", {}, [](const RightCall&) -> Status {
                                                    // The right throws where it would normally return an
                                                    // error, so the exception has to be caught around
                                                    // the check as well as around the body.
                                                    throw std::runtime_error("roles unreadable");
                                                  }},
                       state<Counter>("state"))
                   .body([](const Context&, Counter& c) -> Result<std::int64_t> { return ++c.value; }));
  ManagedStates states;
  states.manage(std::make_shared<Counter>());
  Dispatcher dispatcher(registry, states, 1);
  Context ctx;
  ctx.session = Session::service_token("p1");
  const Reply thrown = dispatcher.call_and_wait("count", Arguments(), ctx);
  // The caller gets the same general text as for a throwing body, and the message about the roles
  // is found in the log only.
  EXPECT_EQ(thrown.error_text(), "Command count failed unexpectedly");
  EXPECT_NE(read_log().find(" [crash_hook] command `count`: roles unreadable at "), std::string::npos);
  // The desktop user's own session is not held to the right.
  EXPECT_EQ(dispatcher.call_and_wait("count", Arguments(), Context{}).value().text, "1");
}

// The right and its command are one step under the synchronous lock: while
// one call is anywhere from the start of its right's check to the end of
// its body, no other synchronous call, checked or not, is inside either. A
// check run before the lock is taken would overlap another call's body.
TEST(DispatcherLockTest, ARightAndItsCommandRunAsOneStepUnderTheSynchronousLock) {
  // Counts the calls that are between the start of a right's check and the end of a body. It spans
  // both steps, so a lock released between them would let a second call in and raise the maximum
  // to 2.
  std::atomic<int> inside{0};
  std::atomic<int> most{0};
  const auto enter = [&] {
    const int now = ++inside;
    int seen = most.load();
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
    std::this_thread::yield();
  };
  Registry registry;
  // A checked call enters in its right and leaves at the end of its body.
  const Right entering{"enters", {}, [&](const RightCall&) -> Status {
                         enter();
                         return {};
                       }};
  registry.add(command("checked_write", Mode::Sync, entering).body([&](const Context&) -> Status {
    std::this_thread::yield();
    // Takes back the count that the right added. The two belong together, so this body must not
    // run without its right having been asked.
    --inside;
    return {};
  }));
  registry.add(command("role_change", Mode::Sync, Right::SignedIn).body([&](const Context&) -> Status {
    // This command's right does no counting, so the body enters and leaves by itself and stands
    // for another call that must not slip in between.
    enter();
    --inside;
    return {};
  }));
  ManagedStates states;
  Dispatcher dispatcher(registry, states, 1);
  Context checked;
  // A session held to rights is needed here. With the desktop user's own session the right would
  // be skipped, and the body would lower the count without anything having raised it.
  checked.session = Session::service_token("p1");
  std::vector<std::thread> callers;
  for (int t = 0; t < 4; ++t) {
    // The thread number is captured by value, because the loop goes on changing t while the
    // threads run.
    callers.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        // Alternates the two commands in each thread, starting with the checked one in threads 0
        // and 2 and with the other in threads 1 and 3, so both kinds compete from the start.
        const bool check = (t + i) % 2 == 0;
        EXPECT_TRUE(dispatcher.call_and_wait(check ? "checked_write" : "role_change", Arguments(),
                                             check ? checked : Context{})
                        .ok());
      }
    });
  }
  for (std::thread& t : callers) t.join();
  EXPECT_EQ(most.load(), 1);
  // Back at 0, each entry was matched by a leave, so no right passed without its body running.
  EXPECT_EQ(inside.load(), 0);
}

}  // namespace
}  // namespace tidemarrow::dispatch
