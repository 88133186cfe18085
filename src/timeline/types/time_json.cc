/*
 * Reads times and deadlines from JSON strings and writes deadlines back. Both deadline readers go
 * through `read_deadline` and differ only in whether unreadable text is kept as a marker or
 * refused.
 */
#include "timeline/types/time_json.hh"

#include <string>

#include "base/json/read.hh"
#include "base/time_text.hh"

namespace tidemarrow {
namespace {

// Counts only ASCII white space; empty text is blank too.
bool is_blank(std::string_view text) {
  for (char c : text) {
    if (c != ' ' && (c < '\t' || c > '\r')) return false;
  }
  return true;
}

enum class Unreadable { Marked, Refused };

Status read_deadline(const json::Source& src, const json::Value& v, Deadline& out, Unreadable unreadable) {
  if (v.kind != json::Kind::String) return json::invalid_type(src, v, "a string");
  const std::string_view text = v.text;
  out = deadline_of_text(text);
  // A blank text left `out` without a deadline, so it passes even in the strict mode. On refusal
  // `out` already holds the marker, so callers must heed the status.
  if (unreadable == Unreadable::Refused && out && out.at() == kUnreadableTime) {
    return make_error(std::string(kUnreadableStoredTime));
  }
  return {};
}

}  // namespace

ZonedMs time_of_text(std::string_view text) { return read_zoned_text(text).value_or(kUnreadableTime); }

Deadline deadline_of_text(std::string_view text) {
  if (is_blank(text)) return Deadline();
  return Deadline(time_of_text(text));
}

// Blank text has no special case here, unlike a deadline: it goes to the time parser like any
// other.
Status read_time_text(const json::Source& src, const json::Value& v, ZonedMs& out) {
  if (v.kind != json::Kind::String) return json::invalid_type(src, v, "a string");
  out = time_of_text(v.text);
  return {};
}

Status read_deadline_text(const json::Source& src, const json::Value& v, Deadline& out) {
  return read_deadline(src, v, out, Unreadable::Marked);
}

Status read_stored_deadline_text(const json::Source& src, const json::Value& v, Deadline& out) {
  return read_deadline(src, v, out, Unreadable::Refused);
}

std::string deadline_text(const Deadline& d) { return d ? time_text(d.at()) : std::string(); }

}  // namespace tidemarrow
