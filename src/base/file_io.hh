#pragma once
// The few whole-file operations the program's small files need, with the
// operating system's error number as the only failure: each caller words
// its own error text.

#include <filesystem>
#include <string>
#include <string_view>

namespace tidemarrow {

// Reads the whole file into `out`; 0, or the errno of the failure.
int read_whole_file(const std::filesystem::path& path, std::string& out);

// Writes every byte, going on after interruptions; 0, or the errno.
int write_all(int fd, std::string_view bytes);

// Replaces `path` with `bytes`, mode 0600: a fresh temporary file beside it
// is written, synced and renamed over it, then the folder is synced. A
// reader sees the old content or the new, never a mix; on failure `path` is
// unchanged and the temporary file is gone. 0, or the errno.
int replace_file_whole(const std::filesystem::path& path, std::string_view bytes);
// The same through a temporary file of a fixed name, for file formats that
// name it; a leftover one is truncated and reused.
int replace_file_whole_via(const std::filesystem::path& path, const std::filesystem::path& temporary,
                           std::string_view bytes);

}  // namespace tidemarrow
