#pragma once
#include <string>

namespace tidemarrow {

// A random (version 4) UUID, lower-case and hyphenated, from the OS random source.
std::string new_uuid();

}  // namespace tidemarrow
