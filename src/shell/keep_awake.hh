#pragma once
// Keeping the computer from sleeping while the page asks for it (the Asana
// auto-import). The request is held by a handle: destroying the handle
// releases it. The desktop asks logind over the system bus first, then the
// session's inhibitor through GTK; with no bus at all it answers an error
// text and keep-awake stays off. The screen may still turn off.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/commands/window_commands.hh"
#include "app/keep_awake_state.hh"
#include "base/result.hh"

typedef struct _GtkApplication GtkApplication;

namespace tidemarrow::shell {

inline constexpr std::string_view kKeepAwakeReason = "Asana auto-import is running";
inline constexpr std::string_view kKeepAwakeUnavailableText = "Keep-awake is not available: ";

class SleepInhibitor {
 public:
  virtual ~SleepInhibitor() = default;
  virtual Result<std::unique_ptr<KeepAwakeState::StopHandle>> inhibit() = 0;
};

// logind's "sleep" lock in "block" mode, held as the file descriptor logind
// hands out.
class LogindInhibitor final : public SleepInhibitor {
 public:
  Result<std::unique_ptr<KeepAwakeState::StopHandle>> inhibit() override;
};

// GTK's suspend inhibitor of the application (the session's own service).
// Made and released on the main thread only.
class GtkInhibitor final : public SleepInhibitor {
 public:
  explicit GtkInhibitor(GtkApplication* app) : app_(app) {}
  Result<std::unique_ptr<KeepAwakeState::StopHandle>> inhibit() override;

 private:
  GtkApplication* app_;  // not owned; outlives the inhibitor
};

// The first of several that succeeds; the error texts of all when none does.
class FirstAvailableInhibitor final : public SleepInhibitor {
 public:
  explicit FirstAvailableInhibitor(std::vector<std::unique_ptr<SleepInhibitor>> inhibitors)
      : inhibitors_(std::move(inhibitors)) {}
  Result<std::unique_ptr<KeepAwakeState::StopHandle>> inhibit() override;

 private:
  std::vector<std::unique_ptr<SleepInhibitor>> inhibitors_;
};

// The desktop's: logind, then the session through GTK (`app` may be null).
std::unique_ptr<SleepInhibitor> make_desktop_inhibitor(GtkApplication* app);

// The command core's keep-awake request, made by `inhibitor`.
commands::KeepAwakeRequest keep_awake_request(std::shared_ptr<SleepInhibitor> inhibitor);

// Turns keep-awake on or off: the running request (if any) is released
// first, then, for `on`, a new one is made and kept in the state. A refused
// request leaves keep-awake off and answers its text.
Status switch_keep_awake(KeepAwakeState& state, SleepInhibitor& inhibitor, bool on);

}  // namespace tidemarrow::shell
