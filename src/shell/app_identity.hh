#pragma once
// Who the desktop program is and its one window: compiled in, never read
// from a file beside the program.

#include <string_view>

namespace tidemarrow::shell {

inline constexpr std::string_view kProductName = "Tidemarrow";
inline constexpr std::string_view kAppVersion = "0.2.1";
inline constexpr const char* kApplicationId = "com.quenvoral.app";

// The window "main": the single-instance hand-over, the permission list and
// the Asana pane all find the window by this label.
inline constexpr std::string_view kMainWindowLabel = "main";
inline constexpr int kMainWindowWidth = 1440;
inline constexpr int kMainWindowHeight = 900;

// The page's own origin: the custom scheme that serves the embedded files.
inline constexpr const char* kAppScheme = "tidemarrow";
inline constexpr std::string_view kAppOrigin = "tidemarrow://app";
inline constexpr std::string_view kAppStartUri = "tidemarrow://app/index.html";

}  // namespace tidemarrow::shell
