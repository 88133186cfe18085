#pragma once
// The text form of the times in the records' JSON: where a record's times
// are read from text and written as text. Everything past these readers
// works on values.
//
// A command's records are read leniently: a time text that does not read
// becomes kUnreadableTime, an instant no bound admits, so the command's
// bound check refuses it with its own text ("Invalid slot time") where it
// always has, after the rights check. Stored JSON (the feed) is read
// strictly: a time there that does not read fails the record.

#include <string_view>

#include "base/json/value.hh"
#include "base/result.hh"
#include "base/times.hh"
#include "timeline/types/deadline.hh"

namespace tidemarrow {

inline constexpr ZonedMs kUnreadableTime = ZonedMs::min();

// A stored time that does not read: never counted as the start of 1970.
inline constexpr std::string_view kUnreadableStoredTime = "A stored slot time can't be read";

// A command's time text as its readers take it: the instant, or
// kUnreadableTime for text that does not read.
ZonedMs time_of_text(std::string_view text);
// A command's deadline text: empty or blank text is no deadline; text that
// does not read is a deadline at kUnreadableTime.
Deadline deadline_of_text(std::string_view text);

// A time text of a command's record (startAt, endAt, tailStartAt).
Status read_time_text(const json::Source& src, const json::Value& v, ZonedMs& out);
// A deadline text of a command's record: empty or blank text is no
// deadline; text that does not read is a deadline at kUnreadableTime.
Status read_deadline_text(const json::Source& src, const json::Value& v, Deadline& out);
// A deadline text of stored JSON: as read_deadline_text, but text that does
// not read is kUnreadableStoredTime.
Status read_stored_deadline_text(const json::Source& src, const json::Value& v, Deadline& out);

// A deadline's text: empty for none.
std::string deadline_text(const Deadline& d);

}  // namespace tidemarrow
