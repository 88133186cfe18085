#pragma once
// CURRENT_VIEWER: the id of the signed-in person, process-wide behind its own
// mutex. Absent from process start until the first set_current_viewer; from
// then on a person's id, or the empty text while nobody is signed in. It is
// never reset to absent.
//
// Lock order: a caller that holds the DbState lock may read it; these two
// take no other lock, so the order is always DbState before CURRENT_VIEWER.

#include <optional>
#include <string>
#include <string_view>

namespace tidemarrow::db {

// Replaces the viewer; present from then on, even when empty.
void set_current_viewer(std::string_view viewer_id);
// A copy of the viewer; nothing while it was never set.
std::optional<std::string> current_viewer();

// For the length of one command service request, the request's own person
// stands in for CURRENT_VIEWER on the calling thread: two clients signed in
// as different people never see each other's view. Scopes do not nest.
class RequestViewerScope {
 public:
  explicit RequestViewerScope(std::string viewer_id);
  ~RequestViewerScope();
  RequestViewerScope(const RequestViewerScope&) = delete;
  RequestViewerScope& operator=(const RequestViewerScope&) = delete;
};

// Back to absent, as at process start.
void reset_current_viewer_for_tests();

}  // namespace tidemarrow::db
