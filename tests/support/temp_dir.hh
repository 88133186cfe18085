#pragma once
// A fresh private folder for one test, removed with everything in it when
// the helper goes out of scope.

#include <filesystem>
#include <string>

namespace tidemarrow::testing {

class TempDir {
 public:
  // Creates a new folder under the system's temporary folder; the name
  // begins with "tidemarrow-test-".
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // A path inside the folder (nothing is created).
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// The permission bits (e.g. 0600) of a file or folder; -1 when it cannot
// be looked up.
int file_mode(const std::filesystem::path& path);

// Writes `content` to `path`, replacing it; for setting up fixtures.
void write_file(const std::filesystem::path& path, const std::string& content);
// The whole file as bytes; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);

}  // namespace tidemarrow::testing
