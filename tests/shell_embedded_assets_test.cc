/*
 * Checks lookup and decompression of files built into the program as brotli data. The first tests
 * use a small hand-made table, so exact paths, sizes and damaged entries can be tried without a
 * built page. The last two take the generated table: one checks the form and order of its paths,
 * the other compares it with the folder it was made from, first by names and then byte by byte.
 */
#include <gtest/gtest.h>

#include <brotli/decode.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "shell/embedded_assets.hh"

namespace tidemarrow::shell {
namespace {

namespace fs = std::filesystem;

// Reads through stream buffer iterators, which keep whitespace and newlines. A file that cannot be
// opened reads as an empty string.
std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// "abc" compressed by brotli at quality 11, and an empty file.
const unsigned char kAbc[] = {0x0b, 0x01, 0x80, 0x61, 0x62, 0x63, 0x03};
const unsigned char kEmpty[] = {0x06};
// Entries stand in path order, and tests below pick them by index, so a new row can shift those.
// The last number is the decompressed size.
const EmbeddedAsset kSmallTable[] = {
    {"/a.txt", kAbc, sizeof kAbc, 3},
    {"/assets/app.js", kAbc, sizeof kAbc, 3},
    {"/empty.txt", kEmpty, sizeof kEmpty, 0},
    {"/index.html", kAbc, sizeof kAbc, 3},
};

TEST(EmbeddedAssetLookup, FindsOnlyExactPaths) {
  for (const EmbeddedAsset& asset : kSmallTable) {
    // Compares addresses: the result must point into the table itself, not at a copy.
    EXPECT_EQ(find_asset(kSmallTable, asset.path), &asset) << asset.path;
  }
  // Near misses: a bare prefix, a changed case, a query left on, an unresolved "..", and names
  // sorting before the first entry ("/0") or after the last ("/zzz").
  for (const char* missing : {"", "/", "/a", "/a.txt/", "/A.txt", "a.txt", "/assets", "/assets/app.js?x",
                              "/assets/../a.txt", "/zzz", "/0"}) {
    EXPECT_EQ(find_asset(kSmallTable, missing), nullptr) << missing;
  }
  EXPECT_EQ(find_asset({}, "/index.html"), nullptr);
}

TEST(EmbeddedAssetLookup, DecompressesToTheRecordedSize) {
  Result<std::string> abc = decompress_asset(kSmallTable[0]);
  ASSERT_TRUE(abc.ok()) << abc.error_text();
  EXPECT_EQ(abc.value(), "abc");
  Result<std::string> empty = decompress_asset(kSmallTable[2]);
  ASSERT_TRUE(empty.ok()) << empty.error_text();
  EXPECT_EQ(empty.value(), "");
}

TEST(EmbeddedAssetLookup, DamagedEntriesFailInsteadOfServingGarbage) {
  const unsigned char garbage[] = {0xff, 0x00, 0x13, 0x37};
  const EmbeddedAsset broken{"/broken.js", garbage, sizeof garbage, 4};
  EXPECT_FALSE(decompress_asset(broken).ok());
  // Bytes that decode to more, or less, than the recorded size.
  const EmbeddedAsset too_short{"/short.txt", kAbc, sizeof kAbc, 2};
  // The data decodes to three bytes, so a recorded size of 2 is one too few and 4 is one too many.
  const EmbeddedAsset too_long{"/long.txt", kAbc, sizeof kAbc, 4};
  EXPECT_FALSE(decompress_asset(too_short).ok());
  Result<std::string> long_result = decompress_asset(too_long);
  EXPECT_FALSE(long_result.ok());
  EXPECT_EQ(long_result.error_text(), "The embedded file /long.txt is damaged");
}

TEST(GeneratedAssetTable, IsSortedAndUnique) {
  const auto table = embedded_assets();
  // Equal neighbours still count as sorted, so duplicates are caught by the set below.
  EXPECT_TRUE(std::is_sorted(table.begin(), table.end(), [](const EmbeddedAsset& a, const EmbeddedAsset& b) {
    return std::string_view(a.path) < std::string_view(b.path);
  }));
  std::set<std::string> paths;
  for (const EmbeddedAsset& asset : table) {
    EXPECT_TRUE(std::string_view(asset.path).starts_with("/")) << asset.path;
    EXPECT_EQ(std::string_view(asset.path).find('\\'), std::string_view::npos) << asset.path;
    EXPECT_TRUE(paths.insert(asset.path).second) << asset.path;
  }
}

// The table holds exactly the built page's files, each decompressing to
// the file's bytes; without a built page it is empty.
TEST(GeneratedAssetTable, EveryEntryDecompressesToItsFile) {
  const auto table = embedded_assets();
  const std::string source(embedded_assets_source());
  if (source.empty()) {
    EXPECT_TRUE(table.empty());
    return;
  }
  std::set<std::string> on_disk;
  for (const auto& entry : fs::recursive_directory_iterator(source)) {
    // A file assets/app.js under the source folder becomes "/assets/app.js", the form the table
    // uses.
    if (entry.is_regular_file()) on_disk.insert("/" + fs::relative(entry.path(), source).generic_string());
  }
  std::set<std::string> embedded;
  for (const EmbeddedAsset& asset : table) embedded.insert(asset.path);
  EXPECT_EQ(embedded, on_disk);
  ASSERT_NE(find_asset(table, "/index.html"), nullptr);
  for (const EmbeddedAsset& asset : table) {
    Result<std::string> bytes = decompress_asset(asset);
    ASSERT_TRUE(bytes.ok()) << asset.path << ": " << bytes.error_text();
    // The leading slash is cut because joining an absolute path would discard the source folder.
    EXPECT_EQ(bytes.value(), read_bytes(fs::path(source) / std::string(asset.path).substr(1))) << asset.path;
  }
}

}  // namespace
}  // namespace tidemarrow::shell
