#pragma once
// The managed state of the Asana link: where the stored token lives
// (`asana.json` beside the database). It keeps no copy of the token.

#include <filesystem>
#include <utility>

namespace tidemarrow {

class AsanaState {
 public:
  explicit AsanaState(std::filesystem::path token_path) : token_path_(std::move(token_path)) {}

  const std::filesystem::path& token_path() const { return token_path_; }

 private:
  std::filesystem::path token_path_;
};

// `asana.json` beside the database file.
inline std::filesystem::path asana_token_path_for(const std::filesystem::path& database_path) {
  std::filesystem::path p = database_path;
  p.replace_filename("asana.json");
  return p;
}

}  // namespace tidemarrow
