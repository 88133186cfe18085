/*
 * Runs the app core on a temporary folder for tests and sends it commands through its dispatcher.
 * Both constructors store the password, and one also the clock, before start() builds setup
 * options from those members and keeps the resulting core. Because the inputs stay in the members,
 * restart() can build another core from the same values. The checked helpers go through call(),
 * which needs a core and so must not run between stop() and restart().
 */
#include "support/app_fixture.hh"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "app/dispatch/arguments.hh"

namespace tidemarrow::testing {

SetupOptions test_setup_options(const std::filesystem::path& data_dir, std::ostream& notices,
                                std::optional<std::string> initial_password) {
  SetupOptions options;
  options.data_dir = data_dir;
  options.initial_password = std::move(initial_password);
  options.hourly_backup = BackupThread::None;
  options.async_threads = 1;
  // The cheapest Argon2id hashes: the program's own cost would make every
  // fixture spend seconds on its three seeded accounts.
  options.password_hash_cost = HashCost::Minimal;
  // Only the address is stored, so the stream must outlive the options and whatever setup keeps of
  // them.
  options.err = &notices;
  return options;
}

std::string read_text_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  // A file that cannot be opened inserts nothing, so a missing file and an empty one both come
  // back as an empty string.
  s << in.rdbuf();
  return s.str();
}

TestApp::TestApp(std::string initial_password) : initial_password_(std::move(initial_password)) { start(); }

TestApp::TestApp(FixedNow now) : initial_password_(kTestInitialPassword), fixed_now_ms_(now.ms) { start(); }

void TestApp::start() {
  SetupOptions options = test_setup_options(dir_.path(), notices_, initial_password_);
  // The test is for presence, not value: a clock fixed at 0 still counts as fixed.
  if (fixed_now_ms_) options.fixed_now_ms = ZonedMs(*fixed_now_ms_);
  Result<std::unique_ptr<AppCore>> core = setup_app(options);
  if (!core.ok()) throw std::runtime_error("setup failed: " + core.error_text());
  core_ = std::move(core).value();
}

void TestApp::restart() {
  // The old core has to go first. With start() alone, it would still be alive on the folder while
  // setup_app() runs, as the assignment to core_ comes last.
  core_.reset();
  start();
}

dispatch::Reply TestApp::call(std::string_view name, std::string_view json) {
  return core_->dispatcher().call_and_wait(name, dispatch::Arguments::from_text(json), core_->local_context());
}

dispatch::Reply TestApp::call_as(std::string_view viewer_id, std::string_view name, std::string_view json) {
  dispatch::Context ctx = core_->local_context();
  // ctx is this call's own object, so the replaced session does not carry over to later calls.
  ctx.session = dispatch::Session::service_token(std::string(viewer_id));
  // The commands' own answers for a service session, below the declared
  // rights (the service's and the rights' tests check those).
  ctx.session.rights = dispatch::RightsCheck::Unchecked;
  return core_->dispatcher().call_and_wait(name, dispatch::Arguments::from_text(json), std::move(ctx));
}

nlohmann::json TestApp::ok(std::string_view name, std::string_view json) {
  dispatch::Reply reply = call(name, json);
  EXPECT_TRUE(reply.ok()) << name << ": " << (reply.ok() ? "" : reply.error_text());
  // EXPECT_TRUE records the failure but does not stop the test, so a null JSON value is returned
  // here instead of reading the value of a failed reply.
  if (!reply.ok()) return nlohmann::json();
  return nlohmann::json::parse(reply.value().text);
}

std::string TestApp::error(std::string_view name, std::string_view json) {
  dispatch::Reply reply = call(name, json);
  EXPECT_FALSE(reply.ok()) << name << " answered " << (reply.ok() ? reply.value().text : "");
  return reply.ok() ? std::string() : reply.error_text();
}

std::string TestApp::users_file_text() const { return read_text_file(dir_ / "users.json"); }

}  // namespace tidemarrow::testing
