#pragma once
// The one thread that holds every connection not being served: it admits
// new ones (`connection_limits.hh`), runs TLS handshakes, reads requests as
// they arrive, ends connections past their deadlines and lets closing ones
// linger. A connection whose request is whole goes to `whole`; a served one
// comes back with `give_back`. Nothing here ever waits on one client.

#include <sys/epoll.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "server/connections/client_address.hh"
#include "server/connections/connection_gate.hh"
#include "server/connections/connection_limits.hh"
#include "server/connections/kept_connection.hh"

namespace tidemarrow::server {

class WaitingRoom {
 public:
  using OpenChannel = std::function<std::unique_ptr<Channel>(int fd)>;
  using Whole = std::function<void(std::unique_ptr<KeptConnection>)>;

  // `open` counts the connections open, served ones included.
  WaitingRoom(ConnectionLimits limits, std::uint64_t max_body_bytes, TrustedProxies proxies, OpenChannel open_channel,
              Whole whole, std::atomic<std::size_t>& open);
  ~WaitingRoom();
  WaitingRoom(const WaitingRoom&) = delete;
  WaitingRoom& operator=(const WaitingRoom&) = delete;

  // From any thread.
  void take(int fd);
  // False once the room has closed: the caller then ends the connection.
  bool give_back(std::unique_ptr<KeptConnection>& connection);

  // The room's own loop, until `stop`; every connection it holds then ends.
  void run();
  void stop();

  // The requests part-way now (held while the rest of them comes).
  std::size_t part_way() const;

 private:
  void wake();
  void admit(int fd);
  void come_back(std::unique_ptr<KeptConnection> connection);
  void on_ready(KeptConnection& connection);
  // Reads what has come and acts on it.
  void read_and_judge(KeptConnection& connection);
  // Acts on what is buffered: true while the connection stays here,
  // waiting for more; false once it went to a worker, was refused or ended.
  bool judge(KeptConnection& connection);
  void refuse(KeptConnection& connection, int status, std::string_view text);
  // Counts the connection as incomplete.
  void hold_incomplete(KeptConnection& connection);
  // Past the caps of incomplete connections, the slowest are refused.
  void make_slowest_give_way();
  void watch(KeptConnection& connection, int op);
  void end(int fd);
  bool evict_an_idle_one();
  // When every place is taken: one of the incomplete connections past
  // their caps, before the sweep gets to them.
  bool evict_one_over_the_caps();
  void end_overdue();

  const ConnectionLimits limits_;
  const std::uint64_t max_body_bytes_;
  const TrustedProxies proxies_;
  OpenChannel open_channel_;
  Whole whole_;
  std::atomic<std::size_t>& open_;
  // Counts the incomplete connections, by client and in all.
  ConnectionGate incomplete_;
  int epoll_ = -1;
  int wake_fd_ = -1;
  std::atomic<bool> stopping_{false};

  std::mutex inbox_mutex_;
  bool closed_ = false;
  std::vector<int> accepted_;
  std::vector<std::unique_ptr<KeptConnection>> returned_;

  // By the room's thread alone.
  std::map<int, std::unique_ptr<KeptConnection>> held_;
  std::map<std::string, std::size_t> open_by_group_;
};

}  // namespace tidemarrow::server
