#pragma once
// Where the desktop app may write a database export: only a path the user
// has just chosen in the save dialog, each choice good for one export. The
// embedded command service listens on loopback, so a path in a request
// alone is never enough to write a file somewhere.

#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "app/commands/register_all.hh"
#include "base/result.hh"

namespace tidemarrow::shell {

inline constexpr std::string_view kExportNotChosenText = "Choose where to save the export in the save dialog";

class ExportChoices {
 public:
  // A path the save dialog returned.
  void remember(const std::string& path);
  // True once for each remembered path.
  bool take(std::string_view path);

 private:
  std::mutex mutex_;
  std::set<std::string, std::less<>> chosen_;
};

// The export policy of the desktop app's command core.
commands::ExportDestination dialog_export_destination(std::shared_ptr<ExportChoices> choices);

}  // namespace tidemarrow::shell
