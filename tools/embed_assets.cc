// Build-time generator of the desktop shell's asset table: every regular
// file below the built page folder, brotli-compressed, as one C++ source.
//
//   tidemarrow_embed_assets OUTPUT.cc [PAGE_FOLDER]
//
// Without a page folder (the page was not built) the table is empty. The
// entries are sorted by path so that the shell can look them up by binary
// search; paths begin with "/" and use "/" between their parts.

#include <brotli/encode.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Entry {
  std::string path;
  std::string compressed;
  std::size_t size = 0;
};

// A C++ string literal of any bytes: octal escapes for everything that is
// not plainly printable, so that no escape can swallow the next character.
std::string literal(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?') {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    }
  }
  return out + "\"";
}

bool read_file(const fs::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool compress(const std::string& input, std::string& out) {
  std::size_t size = BrotliEncoderMaxCompressedSize(input.size());
  if (size == 0) size = 16;  // an empty input still needs a few bytes
  out.resize(size);
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, input.size(),
                             reinterpret_cast<const uint8_t*>(input.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data()))) {
    return false;
  }
  out.resize(size);
  return true;
}

void write_table(std::ostream& out, const std::vector<Entry>& entries, const std::string& source) {
  out << "// Generated at build time by tools/embed_assets.cc. Do not edit.\n"
      << "#include \"shell/embedded_assets.hh\"\n\n"
      << "namespace tidemarrow::shell {\n";
  if (!entries.empty()) out << "namespace {\n\n";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    out << "const unsigned char kAsset" << i << "[] = {";
    const std::string& bytes = entries[i].compressed;
    for (std::size_t b = 0; b < bytes.size(); ++b) {
      if (b % 24 == 0) out << "\n ";
      char buf[8];
      std::snprintf(buf, sizeof buf, "%u,", static_cast<unsigned char>(bytes[b]));
      out << buf;
    }
    out << "\n};\n";
  }
  if (!entries.empty()) {
    out << "\nconst EmbeddedAsset kAssets[] = {\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
      out << "  {" << literal(entries[i].path) << ", kAsset" << i << ", sizeof kAsset" << i << ", "
          << entries[i].size << "u},\n";
    }
    out << "};\n\n}  // namespace\n\n"
        << "std::span<const EmbeddedAsset> embedded_assets() { return kAssets; }\n";
  } else {
    out << "\nstd::span<const EmbeddedAsset> embedded_assets() { return {}; }\n";
  }
  out << "std::string_view embedded_assets_source() { return " << literal(source) << "; }\n\n"
      << "}  // namespace tidemarrow::shell\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::cerr << "usage: tidemarrow_embed_assets OUTPUT.cc [PAGE_FOLDER]\n";
    return 2;
  }
  const fs::path output = argv[1];
  std::vector<Entry> entries;
  std::string source;
  if (argc == 3) {
    std::error_code ec;
    const fs::path root = fs::canonical(argv[2], ec);
    if (ec) {
      std::cerr << "tidemarrow_embed_assets: " << argv[2] << ": " << ec.message() << '\n';
      return 1;
    }
    source = root.string();
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
      if (!it->is_regular_file()) continue;
      Entry entry;
      entry.path = "/" + fs::relative(it->path(), root).generic_string();
      std::string bytes;
      if (!read_file(it->path(), bytes) || !compress(bytes, entry.compressed)) {
        std::cerr << "tidemarrow_embed_assets: cannot embed " << it->path() << '\n';
        return 1;
      }
      entry.size = bytes.size();
      entries.push_back(std::move(entry));
    }
    if (ec) {
      std::cerr << "tidemarrow_embed_assets: " << source << ": " << ec.message() << '\n';
      return 1;
    }
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.path < b.path; });

  // Written beside the target and renamed, so an interrupted run never
  // leaves a half table that the build would take as current.
  fs::create_directories(output.parent_path());
  const fs::path temporary = output.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    write_table(out, entries, source);
    if (!out.flush()) {
      std::cerr << "tidemarrow_embed_assets: cannot write " << temporary << '\n';
      return 1;
    }
  }
  fs::rename(temporary, output);
  return 0;
}
