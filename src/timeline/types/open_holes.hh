#pragma once
// The open holes: the ids of task pieces behind which the user has freed
// time that is to stay empty for a while. A plain value: the database state
// holds the set in force (empty at every start), the scheduling pass reads a
// set and says which of its holes it closed.

#include <string>
#include <string_view>
#include <vector>

namespace tidemarrow {

class OpenHoles {
 public:
  OpenHoles() = default;
  explicit OpenHoles(const std::vector<std::string>& ids) { add(ids); }

  bool empty() const { return ids_.empty(); }
  bool contains(std::string_view id) const;
  // Each id once, sorted in byte order.
  const std::vector<std::string>& ids() const { return ids_; }

  void add(const std::vector<std::string>& ids);
  void remove(const std::vector<std::string>& ids);

  bool operator==(const OpenHoles&) const = default;

 private:
  std::vector<std::string> ids_;
};

}  // namespace tidemarrow
