#pragma once
// What an Asana import's fetch hands to the database side, and what the
// database tells the fetch beforehand. The fetch builds these off the lock
// from Asana's answers; the apply step only reads them. They are never
// stored or sent to the page, and they carry no Asana comments: an import
// brings none in.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/times.hh"
#include "timeline/types/deadline.hh"

namespace tidemarrow {

// One open Asana task of a chosen person.
struct ImportedTask {
  std::string gid;
  // "Untitled task" when Asana gives none or only white space.
  std::string title;
  // The slot description (HTML): the task's notes and its Asana link.
  std::string description;
  // The task's place in Asana (project and parent names) as one text.
  std::string path;
  // Asana's due date-time text, else its due date text, else empty.
  std::string due;
  // Asana's last-modified stamp; empty when absent.
  std::string modified_at;
  // The deadline the planner derived from the due date; 0 or less means
  // none (an undated task): imported_deadline reads it.
  ZonedMs deadline_ms;
  // The planner's start and length; the database side does not use them.
  ZonedMs planned_start_ms;
  Duration planned_length_ms;
};

// The task's deadline as a slot holds it.
inline Deadline imported_deadline(const ImportedTask& task) {
  return task.deadline_ms > ZonedMs() ? Deadline(task.deadline_ms) : Deadline();
}

// A task of an active linked slot that Asana reports closed, or that the
// token can no longer read, or that was handed to someone else.
struct ClosedTask {
  std::string gid;
  // Asana's modified_at; empty leaves the stored stamp as it was.
  std::string stamp;
  // Written to the completed pieces' asana_waiting; the fetch gives false.
  bool waiting = false;
};

// A locally done linked task that is open again in Asana and changed there
// since the stored stamp.
struct DoneTaskCheck {
  std::string gid;
  // The task's current modified_at in Asana.
  std::string stamp;
  // What the task's assignment history says: kHandedBackVerdict brings the
  // task back as a return piece; kNotHandedBackVerdict keeps it done and
  // takes the stamp as weighed; kTooRecentVerdict (the newest assignment
  // event is newer than the stored stamp and under two minutes old) keeps it
  // done and leaves the stamp, so a later import weighs the change again.
  int verdict = 0;
};

inline constexpr int kNotHandedBackVerdict = 0;
inline constexpr int kTooRecentVerdict = 1;
inline constexpr int kHandedBackVerdict = 2;

// One chosen Asana user's fetched data, in the order of the command's
// `people` argument.
struct ImportedPerson {
  std::string gid;
  std::string name;
  // A data-URL when the profile was read afresh and Asana has a photo.
  std::string photo;
  // Open tasks the fetch passes on: undated ones, and dated ones the
  // planner could plan; in Asana's order.
  std::vector<ImportedTask> tasks;
  std::vector<ClosedTask> closed_tasks;
  // Active linked tasks no longer open for which Asana answers 404.
  std::vector<std::string> gone_gids;
  // Every open task of the person in Asana, read separately.
  std::vector<std::string> open_gids;
  std::vector<DoneTaskCheck> done_task_checks;
  // True when the person had no fresh cached profile, so it was read anew.
  bool profile_refreshed = false;
};

// The four read-only answers the import command takes from the database
// before the fetch.
struct ImportBaselines {
  // Task gid → the stored Asana stamp of its linked slots.
  std::map<std::string, std::string> modified_by_gid;
  // Person Asana gid → the gids of their active linked tasks.
  std::map<std::string, std::vector<std::string>> active_by_person;
  // Person Asana gid → (task gid, stored stamp) of their done linked tasks.
  std::map<std::string, std::vector<std::pair<std::string, std::string>>> done_by_person;
  // Person gids whose cached profile is younger than the maximum age.
  std::set<std::string> fresh_profiles;
};

// How long a cached Asana profile counts as fresh.
inline constexpr std::int64_t kAsanaProfileMaxAgeMs = 604'800'000;

// One open piece of an Asana task and the Asana gid of the person it lies
// with.
struct PiecePair {
  std::string slot_id;
  std::string person_gid;
};

}  // namespace tidemarrow
