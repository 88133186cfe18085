#pragma once
// What a command knows about the call besides its arguments: who is acting
// (the session), the clock, and the window (when there is one). Commands
// never learn which way the call came in: what differs between the
// desktop's own calls and the service's is said by the session.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/dispatch/session.hh"
#include "base/result.hh"
#include "base/times.hh"

namespace tidemarrow::dispatch {

// Position and size of the Asana pane, in the window's logical units.
struct PaneBounds {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const PaneBounds&) const = default;
};

// The window's side of the window-level commands. The desktop window
// implements it and does the work on its own thread; a call without a
// window has no host (see require_window).
class WindowHost {
 public:
  virtual ~WindowHost() = default;

  // Navigates the pane to `url` and shows it at `bounds`, creating it first
  // when there is none.
  virtual Status open_asana_pane(std::string_view url, const PaneBounds& bounds) = 0;
  // The next three do nothing when there is no pane.
  virtual Status set_asana_pane_bounds(const PaneBounds& bounds) = 0;
  virtual Status set_asana_pane_visible(bool visible) = 0;
  virtual Status close_asana_pane() = 0;
};

inline constexpr std::string_view kNoMainWindow = "No main window";

// The current time as zoned milliseconds of the app time zone.
using Clock = std::function<ZonedMs()>;

// Hands one event (its name and its payload as JSON text) to the page or
// pages the call concerns: the window that made it, or the event streams of
// the service session that sent it. It never fails and never blocks for
// long; an event nobody listens to is dropped.
using EventSink = std::function<void(std::string_view event, const std::string& payload_json)>;

// Whether a whole-row write must name the version of every row it changes.
// A page of a shared service must: an old copy sent without versions would
// delete what a colleague has added since. The desktop user's own calls
// and the command line may leave them out.
enum class RowVersions { Optional, Required };

struct Context {
  // Who acts, and where the session lives.
  Session session;
  // The address the call came from, as its transport sees it (the command
  // service sets it); empty when the call has no remote client (the window,
  // the command line). Limits on guessing count per address with it.
  std::string client;
  Clock clock;
  // Not owned; outlives every call. nullptr when the call has no window.
  WindowHost* window = nullptr;
  // Where the call's events go; empty: nowhere.
  EventSink events;
  // Set by the way in that serves many people's pages at once.
  RowVersions row_versions = RowVersions::Optional;
  // Whether the caller reads a large answer from JsonText::shared (one copy
  // for every reply of the same bytes) rather than from JsonText::text.
  bool takes_shared_answers = false;
  // The version of the timeline snapshot the caller's page holds, when the
  // caller takes an answer as what changed since it ("" or any version
  // unknown here: the whole answer, with its version). Nothing: the whole
  // answer, as every caller that does not ask gets it.
  std::optional<std::string> snapshot_held;
};

// Sends an event through the call's sink, when it has one.
inline void emit_event(const Context& ctx, std::string_view event, const std::string& payload_json) {
  if (ctx.events) ctx.events(event, payload_json);
}

// The call's window host, or "No main window".
inline Result<WindowHost*> require_window(const Context& ctx) {
  if (ctx.window == nullptr) return make_error(std::string(kNoMainWindow));
  return ctx.window;
}

}  // namespace tidemarrow::dispatch
