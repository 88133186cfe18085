#pragma once
// The `meta` key-value store: settings, stamps, flags and composed markers.
// Every value is text and every write is "INSERT OR REPLACE". None of these
// opens a transaction: each runs inside whatever its caller has open.
// Keys are always bound; prefix searches compare the exact prefix.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hh"
#include "store/sql/connection.hh"
#include "store/utc_stamp.hh"

namespace tidemarrow::db {

// --- flags: set means the key exists, whatever its value -------------------

Result<bool> meta_flag_is_set(Connection& conn, std::string_view key);
// Writes the key with the value "1".
Status set_meta_flag(Connection& conn, std::string_view key);

// --- values ----------------------------------------------------------------

// The stored text, or nothing when the key is absent. A value that is not
// text is a failure.
Result<std::optional<std::string>> read_meta_value(Connection& conn, std::string_view key);
Status write_meta_value(Connection& conn, std::string_view key, std::string_view value);
Status delete_meta_key(Connection& conn, std::string_view key);

// The stored text, or `fallback` when the key is absent.
Result<std::string> read_meta_text_or(Connection& conn, std::string_view key, std::string_view fallback);

// An on/off setting: on exactly when the stored text is "1"; any other text
// and an absent key are off.
Result<bool> read_meta_switch(Connection& conn, std::string_view key);
// Writes "1" or "0".
Status write_meta_switch(Connection& conn, std::string_view key, bool on);

// A whole decimal number: an optional "+" or "-", then digits, within the
// signed 64-bit range; nothing else.
std::optional<std::int64_t> parse_meta_integer(std::string_view text);
// The stored number, or nothing when the key is absent or its text is not
// a whole decimal number.
Result<std::optional<std::int64_t>> read_meta_integer(Connection& conn, std::string_view key);
// Writes the number as plain decimal text.
Status write_meta_integer(Connection& conn, std::string_view key, std::int64_t value);

// Every key that begins with exactly `prefix`, and the same with values, in
// key order.
Result<std::vector<std::string>> meta_keys_with_prefix(Connection& conn, std::string_view prefix);
Result<std::vector<std::pair<std::string, std::string>>> meta_entries_with_prefix(Connection& conn,
                                                                                  std::string_view prefix);
// Removes every key that begins with exactly `prefix`.
Status delete_meta_keys_with_prefix(Connection& conn, std::string_view prefix);

// --- stamps ----------------------------------------------------------------

// Writes the current UTC instant as "updated_at". Every operation that
// changes timeline data calls it after its writes, before its commit.
Status touch_updated_at(Connection& conn, const UtcClock& clock = system_utc_clock());
// "updated_at" as stored (even when empty); the current instant, not
// stored, when the key is absent.
Result<std::string> read_updated_at(Connection& conn, const UtcClock& clock = system_utc_clock());
// "anchor_start" as stored; "2026-01-06T00:00:00.000Z" (not stored) when
// the key is absent or its text is empty.
Result<std::string> read_anchor_start(Connection& conn);

}  // namespace tidemarrow::db
