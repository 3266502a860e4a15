/*
 * Tests the saved-modpack folder: listing finished pack files and writing an upload in pieces.
 * savePackPiece adds each piece to a ".part" file at an offset that must equal its current size.
 * Only the piece marked last renames it to the pack name and returns that path. Names and sizes
 * are checked before anything is written.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/fs.h"
#include "core/modpack_files.h"
#include "core/modpack_read.h"
#include "support/test_host.h"

namespace jev {
namespace {

namespace fs = std::filesystem;
using test::slurp;
using test::spit;

TEST(SavedPacks, OnlyPackFilesOfTheFolderByName) {
  test::TempDir dir;
  spit(dir / "b.mrpack", "bb");
  spit(dir / "A.ZIP", "a");
  spit(dir / "half.mrpack.part", "x");
  spit(dir / "notes.txt", "x");
  fs::create_directories(dir / "folder.mrpack");
  // Only .mrpack and .zip files are kept, in any letter case. Partial uploads, other files and
  // folders with a pack name are skipped.
  std::vector<SavedPack> packs = listSavedPacks(dir.path());
  ASSERT_EQ(packs.size(), 2u);
  EXPECT_EQ(packs[0].file, "A.ZIP");
  EXPECT_EQ(packs[1].file, "b.mrpack");
  EXPECT_EQ(packs[1].path, joinPath(dir.path(), "b.mrpack"));
  // The size is the file's byte count, two for "bb".
  EXPECT_EQ(packs[1].size, 2);
  // A missing folder gives an empty list rather than an error.
  EXPECT_TRUE(listSavedPacks(dir / "missing").empty());
}

TEST(SavedPacks, PiecesJoinInOrderAndOnlyTheLastNamesThePack) {
  test::TempDir dir;
  const std::string packs = dir / "modpacks";
  auto first = savePackPiece(packs, "My Pack.mrpack", 0, "abc", false);
  ASSERT_TRUE(first.ok()) << first.error().message();
  // A piece that is not last returns an empty path, and the pack name does not yet exist.
  EXPECT_EQ(*first, "");
  EXPECT_FALSE(fs::exists(packs + "/My Pack.mrpack"));
  // a piece that leaves a gap or goes back over one writes nothing
  for (int64_t offset : {2, 4}) EXPECT_FALSE(savePackPiece(packs, "My Pack.mrpack", offset, "zz", true).ok()) << offset;
  // Offset 3 equals the 3 bytes written so far. Because it is last, the .part file becomes "My
  // Pack.mrpack" and holds "abcdef".
  auto last = savePackPiece(packs, "My Pack.mrpack", 3, "def", true);
  ASSERT_TRUE(last.ok()) << last.error().message();
  EXPECT_EQ(*last, joinPath(packs, "My Pack.mrpack"));
  EXPECT_EQ(slurp(*last), "abcdef");
  EXPECT_FALSE(fs::exists(packs + "/My Pack.mrpack.part"));
  // offset 0 starts afresh over a pack of the same name
  ASSERT_TRUE(savePackPiece(packs, "My Pack.mrpack", 0, "new", true).ok());
  EXPECT_EQ(slurp(packs + "/My Pack.mrpack"), "new");
}

TEST(SavedPacks, ANameOutsideTheFolderOrNotAPackOrTooBigWritesNothing) {
  test::TempDir dir;
  const std::string packs = dir / "modpacks";
  struct Case {
    std::string name;
    int64_t offset;
  } cases[] = {{"../escape.mrpack", 0},
               {"..\\escape.zip", 0},
               {"/tmp/x.mrpack", 0},
               {"pack.exe", 0},
               {"pack.mrpack.part", 0},
               {"", 0},
               {"big.mrpack", kMaxPackBytes - 1},
               {"neg.zip", -1}};
  for (const Case& c : cases) EXPECT_FALSE(savePackPiece(packs, c.name, c.offset, "ab", true).ok()) << c.name;
  EXPECT_FALSE(fs::exists(dir / "escape.mrpack"));
  EXPECT_FALSE(fs::exists(dir / "escape.zip"));
  // No refused case leaves even a partial pack in the folder.
  EXPECT_TRUE(listSavedPacks(packs).empty());
}

}  // namespace
}  // namespace jev
