#pragma once
// The one way JSON from outside (a request body, a window message, a
// command line) becomes a parsed value: nesting is limited before anything
// is built, so no walk over the value (converting it for a record reader,
// copying it, writing it out, freeing it) can run out of stack. The limit is
// the stored-text reader's: an array or object may sit at most 127 levels
// deep, counting the outermost as one.

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tidemarrow::json {

// A container that would open at this level is refused.
inline constexpr int kNestingLimit = 128;

// Whether no array or object in `text` opens at `limit` levels or deeper.
// Brackets inside strings do not count; text that is not JSON may pass (the
// parser refuses it).
bool nesting_within_limit(std::string_view text, int limit = kNestingLimit);

enum class JsonFault { NotJson, TooDeep };

struct BoundedJson {
  // The value; for `TooDeep`, the value with every container past the limit
  // left out (enough to read an envelope's id), when the rest is JSON; else
  // discarded.
  nlohmann::json value;
  std::optional<JsonFault> fault;

  bool ok() const { return !fault; }
};

// Exactly one JSON value, whitespace around it allowed. An envelope around
// a body (a message carrying the arguments) passes `kNestingLimit + 1`, so
// the arguments inside it get the same room as a request body.
BoundedJson parse_bounded_json(std::string_view text, int limit = kNestingLimit);

}  // namespace tidemarrow::json
