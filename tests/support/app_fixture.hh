#pragma once
// The whole command core on a temporary data folder, driven through the
// dispatcher with JSON as the page would send it.

#include <cstdint>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/dispatch/reply.hh"
#include "app/setup.hh"
#include "base/times.hh"
#include "support/temp_dir.hh"

namespace tidemarrow::testing {

inline constexpr std::string_view kTestInitialPassword = "tide-test-pass";

// The app clock standing still at `ms` (zoned milliseconds of the app zone).
struct FixedNow {
  constexpr FixedNow(std::int64_t count) : ms(count) {}  // NOLINT: a test's count of milliseconds
  constexpr FixedNow(ZonedMs at) : ms(at.ms()) {}         // NOLINT
  std::int64_t ms = 0;
};

// The folder outlives the core; a second core on the same folder is a
// restart.
class TestApp {
 public:
  // Runs the setup step; a failure ends the test with its text.
  explicit TestApp(std::string initial_password = std::string(kTestInitialPassword));
  // The same with the app clock fixed, at start-up and in every call.
  explicit TestApp(FixedNow now);

  const TempDir& dir() const { return dir_; }
  AppCore& core() { return *core_; }
  // What the setup step printed.
  std::string notices() const { return notices_.str(); }

  // One call with its arguments as JSON text ("" = none), acting as the
  // signed-in person.
  dispatch::Reply call(std::string_view name, std::string_view json = "");
  // The same for a command-service session of `viewer_id`, its declared
  // rights left unchecked.
  dispatch::Reply call_as(std::string_view viewer_id, std::string_view name, std::string_view json = "");
  // The result of a call that must succeed, parsed.
  nlohmann::json ok(std::string_view name, std::string_view json = "");
  // The error text of a call that must fail.
  std::string error(std::string_view name, std::string_view json = "");

  // Stops the core and starts a new one on the same folder.
  void restart();
  void stop() { core_.reset(); }

  std::string users_file_text() const;

 private:
  void start();

  TempDir dir_;
  std::string initial_password_;
  std::optional<std::int64_t> fixed_now_ms_;
  std::ostringstream notices_;
  std::unique_ptr<AppCore> core_;
};

// Options for a setup step on `data_dir` without the hourly thread.
SetupOptions test_setup_options(const std::filesystem::path& data_dir, std::ostream& notices,
                                std::optional<std::string> initial_password);

std::string read_text_file(const std::filesystem::path& path);

}  // namespace tidemarrow::testing
