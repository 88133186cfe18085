#pragma once
// GET /api/events over the HTTP library: the events of the caller's session
// as a text/event-stream, until the client goes, the session ends or the
// service stops. A stream needs a live session (401 "Not signed in") and a
// free place in the hub (429); it holds a worker while it is open, so it
// looks every moment whether its client has gone, and gives the place up
// at once when it has.

#include <httplib.h>

#include "server/command_route.hh"

namespace tidemarrow::server {

void stream_events(const CommandRoute& commands, const httplib::Request& req, httplib::Response& res);

}  // namespace tidemarrow::server
