/*
 * Stores and reads settings as text rows of the meta table, one statement per call. The typed
 * readers for text, switches and integers go through read_meta_value and interpret its text, and
 * the switch and integer writers turn their value into text for write_meta_value. The two prefix
 * readers share one stepping loop and differ in their SQL and in how a row is read. An absent key
 * is an ordinary answer, given as an empty optional, false or a default, while a database failure
 * is passed up to the caller.
 */
#include "store/meta.hh"

#include <charconv>

#include "store/meta_keys.hh"

namespace tidemarrow::db {

namespace {

Result<std::string> value_text(const Statement& row) { return row.text(0); }

// Reads by position, so the SELECT must name key first and value second, as
// meta_entries_with_prefix does.
Result<std::pair<std::string, std::string>> key_and_value(const Statement& row) {
  TRY_ASSIGN(std::string key, row.text(0));
  TRY_ASSIGN(std::string value, row.text(1));
  return std::pair(std::move(key), std::move(value));
}

// "SELECT 1": a row is the whole answer.
Result<bool> row_exists(const Statement&) { return true; }

constexpr std::string_view kSelectValue = "SELECT value FROM meta WHERE key = ?1";
constexpr std::string_view kReplaceValue = "INSERT OR REPLACE INTO meta (key, value) VALUES (?1, ?2)";

// Binds `prefix` as ?1 and turns each row into a T with `read`. The first failure in binding,
// stepping or reading ends the call, and the items gathered so far are dropped with it.
template <class T, class Read>
Result<std::vector<T>> collect_prefixed(Connection& conn, std::string_view sql, std::string_view prefix, Read read) {
  TRY_ASSIGN(Statement stmt, conn.prepare_cached(sql));
  TRY(stmt.bind_all(prefix));
  std::vector<T> out;
  for (;;) {
    TRY_ASSIGN(const bool has_row, stmt.step());
    if (!has_row) return out;
    TRY_ASSIGN(T item, read(stmt));
    out.push_back(std::move(item));
  }
}

}  // namespace

Result<bool> meta_flag_is_set(Connection& conn, std::string_view key) {
  TRY_ASSIGN(const auto found, conn.query_optional("SELECT 1 FROM meta WHERE key = ?1", row_exists, key));
  // The value is not looked at, so a key that write_meta_switch stored as "0" still counts as a
  // set flag here.
  return found.has_value();
}

Status set_meta_flag(Connection& conn, std::string_view key) {
  return conn.execute("INSERT OR REPLACE INTO meta (key, value) VALUES (?1, '1')", key);
}

Result<std::optional<std::string>> read_meta_value(Connection& conn, std::string_view key) {
  return conn.query_optional(kSelectValue, value_text, key);
}

Status write_meta_value(Connection& conn, std::string_view key, std::string_view value) {
  return conn.execute(kReplaceValue, key, value);
}

Status delete_meta_key(Connection& conn, std::string_view key) {
  return conn.execute("DELETE FROM meta WHERE key = ?1", key);
}

Result<std::string> read_meta_text_or(Connection& conn, std::string_view key, std::string_view fallback) {
  TRY_ASSIGN(std::optional<std::string> value, read_meta_value(conn, key));
  // An empty stored text is a value and is returned as such; it does not bring in the fallback.
  return value ? std::move(*value) : std::string(fallback);
}

Result<bool> read_meta_switch(Connection& conn, std::string_view key) {
  TRY_ASSIGN(const std::optional<std::string> value, read_meta_value(conn, key));
  return value.has_value() && *value == "1";
}

Status write_meta_switch(Connection& conn, std::string_view key, bool on) {
  return write_meta_value(conn, key, on ? "1" : "0");
}

std::optional<std::int64_t> parse_meta_integer(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    // std::from_chars takes a leading "-" but no "+", so the sign is taken off here and only a
    // minus is put back below.
    text.remove_prefix(1);
  }
  // Catches a lone sign as well as empty text.
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    // Without this check "+-5" would lose its plus and then be read as -5.
    if (c < '0' || c > '9') return std::nullopt;
  }
  // Read as the negative value so that the lowest number fits too.
  std::string digits = negative ? "-" + std::string(text) : std::string(text);
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Digits alone can still overflow: 9223372036854775808 gives nothing, while -9223372036854775808
  // fits.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

Result<std::optional<std::int64_t>> read_meta_integer(Connection& conn, std::string_view key) {
  TRY_ASSIGN(const std::optional<std::string> value, read_meta_value(conn, key));
  if (!value) return std::optional<std::int64_t>();
  return parse_meta_integer(*value);
}

Status write_meta_integer(Connection& conn, std::string_view key, std::int64_t value) {
  return write_meta_value(conn, key, std::to_string(value));
}

Result<std::vector<std::string>> meta_keys_with_prefix(Connection& conn, std::string_view prefix) {
  // substr compares literally, where LIKE would treat the "_" found in many keys as a wildcard and
  // ignore ASCII case.
  return collect_prefixed<std::string>(conn, "SELECT key FROM meta WHERE substr(key, 1, length(?1)) = ?1 ORDER BY key",
                                       prefix, value_text);
}

Result<std::vector<std::pair<std::string, std::string>>> meta_entries_with_prefix(Connection& conn,
                                                                                  std::string_view prefix) {
  return collect_prefixed<std::pair<std::string, std::string>>(
      conn, "SELECT key, value FROM meta WHERE substr(key, 1, length(?1)) = ?1 ORDER BY key", prefix, key_and_value);
}

Status delete_meta_keys_with_prefix(Connection& conn, std::string_view prefix) {
  // An empty prefix matches every key, so it would empty the whole table.
  return conn.execute("DELETE FROM meta WHERE substr(key, 1, length(?1)) = ?1", prefix);
}

Status touch_updated_at(Connection& conn, const UtcClock& clock) {
  return conn.execute("INSERT OR REPLACE INTO meta (key, value) VALUES ('updated_at', ?1)", format_utc_stamp(clock()));
}

Result<std::string> read_updated_at(Connection& conn, const UtcClock& clock) {
  TRY_ASSIGN(std::optional<std::string> value, read_meta_value(conn, meta_key::kUpdatedAt));
  if (value) return std::move(*value);
  // Nothing is written here, so two reads without a stored stamp can give different instants.
  return format_utc_stamp(clock());
}

Result<std::string> read_anchor_start(Connection& conn) {
  TRY_ASSIGN(std::optional<std::string> value, read_meta_value(conn, meta_key::kAnchorStart));
  if (!value || value->empty()) return std::string(meta_key::kDefaultAnchorStart);
  return std::move(*value);
}

}  // namespace tidemarrow::db
