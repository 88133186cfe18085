/*
 * Keeps a mutex-guarded set of paths that dialog choices fill and export requests use up.
 */
#include "shell/export_choice.hh"

namespace tidemarrow::shell {

void ExportChoices::remember(const std::string& path) {
  std::lock_guard lock(mutex_);
  chosen_.insert(path);
}

bool ExportChoices::take(std::string_view path) {
  std::lock_guard lock(mutex_);
  auto it = chosen_.find(path);
  if (it == chosen_.end()) return false;
  chosen_.erase(it);
  return true;
}

commands::ExportDestination dialog_export_destination(std::shared_ptr<ExportChoices> choices) {
  return [choices = std::move(choices)](const dispatch::Context&, std::string_view requested)
             -> Result<std::filesystem::path> {
    // Matching is by exact text: after remember("/a/x.db"), "/a/./x.db" is refused, "/a/x.db"
    // passes once, and a repeat is refused.
    if (requested.empty() || !choices->take(requested)) return make_error(std::string(kExportNotChosenText));
    return std::filesystem::path(std::string(requested));
  };
}

}  // namespace tidemarrow::shell
