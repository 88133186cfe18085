#pragma once
// POST /api/invoke/<name> over the HTTP library: the body read up to its
// cap, the content type checked, the call handed to the command route and
// its reply sent as the large-answer policy shapes it (compressed when
// accepted, written from where it lies).

#include <httplib.h>

#include "server/command_route.hh"

namespace tidemarrow::server {

// The command's name is the route pattern's first group.
void invoke_command(const CommandRoute& commands, const httplib::Request& req, httplib::Response& res,
                    const httplib::ContentReader& read_body);

}  // namespace tidemarrow::server
