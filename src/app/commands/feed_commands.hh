#pragma once
// The updates feed: listing it, read and hidden marks, and recording the
// deadline issues the page has found.

#include "app/dispatch/registry.hh"

namespace tidemarrow::commands {

void register_feed_commands(dispatch::Registry& registry);

}  // namespace tidemarrow::commands
