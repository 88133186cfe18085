#pragma once
// One client connection as the keeper holds it, between the waiting room
// (`waiting_room.hh`), which reads its requests, and the workers, which
// serve them. Only one of the two has it at a time.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "server/connections/connection_channel.hh"
#include "server/connections/connection_gate.hh"
#include "server/connections/connection_limits.hh"
#include "server/connections/connection_stream.hh"

namespace tidemarrow::server {

struct KeptConnection {
  enum class Phase {
    Handshake,  // TLS, not yet done
    Waiting,    // for the next request, or for the rest of it
    Serving,    // a whole request, queued for a worker or being served
    Lingering,  // the last reply sent: what the client still sends is dropped
    Ended,
  };

  KeptConnection(std::unique_ptr<Channel> opened, ConnectionLimits limits)
      : channel(std::move(opened)), stream(std::make_unique<ConnectionStream>(*channel, limits.write_wait)) {}

  int fd() const { return channel->fd(); }
  // Some of the next request has come, not all of it.
  bool incomplete() const { return phase == Phase::Handshake || (phase == Phase::Waiting && started); }

  std::unique_ptr<Channel> channel;
  std::unique_ptr<ConnectionStream> stream;
  // The socket's peer, canonical, and the client it counts as for the caps.
  std::string peer;
  std::string group;
  Phase phase = Phase::Waiting;
  bool started = false;
  SteadyTime deadline{};
  SteadyTime idle_since{};
  SteadyTime started_at{};  // while incomplete
  IoWant want = IoWant::Read;
  // Held while the connection is incomplete.
  std::optional<ConnectionGate::Pass> incomplete_pass;
  std::size_t served = 0;

  // Serving: the whole request and whom it is from.
  std::size_t head_size = 0;
  BodyFraming framing;
  std::string client;        // canonical, for the call's context
  std::string client_group;  // for the worker share
};

}  // namespace tidemarrow::server
