#pragma once
// A generated team served by the command service on loopback, for the
// benchmarks that weigh what HTTP adds: the three seeded people and the
// generated ones, the seeded Ana made a general admin (so every whole answer
// carries the whole team) and signed in, with a task to rename and one a
// week ahead to move an hour on and back.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "app/dispatch/reply.hh"
#include "app/setup.hh"
#include "generated_team.hh"
#include "server/http_service.hh"

namespace tidemarrow::bench {

inline constexpr const char* kServedViewer = "assignee-1";  // the seeded Ana

struct ServedTeam {
  TempFolder folder;
  std::unique_ptr<AppCore> core;
  std::unique_ptr<server::HttpService> service;
  std::string token;
  std::string task_id;   // a task of a generated person, renamed in turn
  std::string moved_id;  // another one, a week ahead, moved an hour on and back in turn
  std::int64_t moved_start = 0;
  bool forward = true;
};

// Stores `generated` people beside the seeded ones, starts the service and
// signs Ana in with `password` (her first password on the fresh file).
std::unique_ptr<ServedTeam> serve_generated_team(int generated, const char* password);

// A command through the dispatcher, as the viewer: its answer, checked (the
// run ends if it fails).
dispatch::JsonText dispatch_call(ServedTeam& team, std::string_view name, const std::string& args);

// The arguments of a one-row rename, move (on and back in turn) and create.
std::string rename_args(const ServedTeam& team, int k);
std::string move_args(ServedTeam& team);
std::string create_args(std::string_view title);

// Deletes every slot titled `title` (what create_slot made), so that the
// team keeps its size.
void remove_created(ServedTeam& team, std::string_view title);

}  // namespace tidemarrow::bench
