#pragma once
// A command's answer: its result as JSON text, or its error text. Results
// are written by the records' own compact writers (`write_json`, found by
// argument-dependent lookup), plus the plain kinds below.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json/write.hh"
#include "base/recurring_stretches.hh"
#include "base/result.hh"
#include "base/spanned_text.hh"
#include "timeline/types/snapshot.hh"

namespace tidemarrow::dispatch {

// The JSON text of a result. A large answer written from kept pieces is
// shared rather than copied: `shared` then holds the text, in the spans it
// is made of where they lie, and `text` is empty. The dispatcher hands a
// shared text over as it is only to a caller whose context takes shared
// answers; every other caller gets it joined in `text`.
struct JsonText {
  std::string text{};
  std::shared_ptr<const SpannedText> shared{};
  // Where `shared` repeats stretches of earlier answers, when known.
  std::shared_ptr<const RecurringStretches> stretches{};
  // Set by a command whose answer is written once the dispatcher has let go
  // of its locks: the dispatcher runs it, and it sets `shared` (when the
  // caller takes shared answers) or `text`.
  std::function<void(JsonText& into, bool shared)> deferred{};
  // Set by a call that signed in: the new session's key, for the way in to
  // hand its client (the command service's token); empty where the session
  // needs none.
  std::string session_key{};
  // Set by an answer of the kept timeline: what names its version, and what
  // writes it as the changes since a version the caller holds (nothing:
  // only the whole answer will do). The dispatcher runs both for a caller
  // that holds one (Context::snapshot_held): `snapshot_version` then names
  // the answer, and when the changes will do, `changes_since` names the
  // held version and `text` holds the changes instead of the answer.
  std::string snapshot_version{};
  std::function<std::string()> version_of{};
  std::function<std::optional<std::string>(std::string_view held)> changes{};
  std::string changes_since{};
  // What `view` joined, and from which shared text.
  mutable std::shared_ptr<const std::string> joined_{};
  mutable std::shared_ptr<const SpannedText> joined_from_{};

  // The text's size, wherever it is held.
  std::size_t size() const { return shared ? shared->size() : text.size(); }
  // The text as one string, wherever it is held (joined from a shared
  // text's spans: for callers that need one string).
  std::string whole() const { return shared ? shared->joined() : text; }
  // The text in one piece: a shared text's spans are joined the first time
  // it is asked, and kept with this copy of the reply. For callers that
  // read the text itself (tests, small answers); the service sends the
  // spans as they lie.
  std::string_view view() const {
    if (!shared) return text;
    if (shared->spans().size() == 1) return shared->spans().front();
    if (!joined_ || joined_from_ != shared) {
      joined_ = std::make_shared<const std::string>(shared->joined());
      joined_from_ = shared;
    }
    return *joined_;
  }
  bool operator==(const JsonText& other) const {
    if (!shared && !other.shared) return text == other.text;
    return (shared ? *shared : SpannedText(text)).same_bytes(other.shared ? *other.shared : SpannedText(other.text));
  }
};

// The JSON result text, or the error text (plain, not JSON-quoted: each
// transport wraps it its own way).
using Reply = Result<JsonText>;

// The result of a command that has none: answers null.
struct Null {};

template <class T>
concept HasJsonWriter = requires(std::string& out, const T& v) { write_json(out, v); };

inline void write_result(std::string& out, Null) { out += "null"; }
inline void write_result(std::string& out, bool v) { json::append_bool(out, v); }
inline void write_result(std::string& out, std::int64_t v) { json::append_int(out, v); }
inline void write_result(std::string& out, const std::string& v) { json::append_string(out, v); }
template <class T>
void write_result(std::string& out, const std::optional<T>& v);
template <class T>
void write_result(std::string& out, const std::vector<T>& items);
template <HasJsonWriter T>
void write_result(std::string& out, const T& v) {
  write_json(out, v);
}

template <class T>
void write_result(std::string& out, const std::optional<T>& v) {
  if (v) {
    write_result(out, *v);
  } else {
    out += "null";
  }
}

template <class T>
void write_result(std::string& out, const std::vector<T>& items) {
  json::append_array(out, items, [](std::string& o, const T& item) { write_result(o, item); });
}

// A body's result (Result<T>, or Status for none) as the reply.
template <class T>
Reply to_reply(Result<T>&& result) {
  if (!result.ok()) return std::move(result).error();
  JsonText json;
  write_result(json.text, result.value());
  return json;
}

// A snapshot written from the kept timeline hands its text over as it is.
inline Reply to_reply(Result<TimelineSnapshot>&& result) {
  if (!result.ok()) return std::move(result).error();
  PrewrittenJson& kept = result->prewritten_json;
  if (kept.text) return JsonText{{}, std::move(kept.text), {}};
  if (kept.write) {
    JsonText json;
    json.version_of = std::move(kept.version);
    json.changes = std::move(kept.write_changes);
    json.deferred = [kept = std::move(kept)](JsonText& into, bool shared) {
      if (shared) {
        into.shared = kept.write();
        if (kept.stretches_of) into.stretches = kept.stretches_of(into.shared);
      } else {
        into.text = kept.write_own();
      }
    };
    return json;
  }
  JsonText json;
  write_json(json.text, result.value());
  return json;
}

inline Reply to_reply(Status&& status) {
  if (!status.ok()) return std::move(status).error();
  return JsonText{"null"};
}

}  // namespace tidemarrow::dispatch
