// A folder replaced in one step, and what a killed swap leaves for the next run to clear.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/StagedFolder.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

void Write(const std::string& strPath, const std::string& strBytes)
{
    std::ofstream(strPath, std::ios::binary) << strBytes;
}

// Name -> bytes of every entry directly in a folder; a folder's bytes are "<dir>".
std::map<std::string, std::string> Listing(const std::string& strDir)
{
    std::map<std::string, std::string> listing;
    for (const auto& entry : fs::directory_iterator(strDir))
    {
        std::ostringstream bytes;
        if (entry.is_directory())
            bytes << "<dir>";
        else
            bytes << std::ifstream(entry.path(), std::ios::binary).rdbuf();
        listing[entry.path().filename().string()] = bytes.str();
    }
    return listing;
}

} // namespace

TEST(StagedFolder, NewFilesReplaceTheOldAndTheRestIsKept)
{
    CTempDir dir;
    const std::string strFolder = (dir.Path() + "/dev");

    // No folder yet: it appears at Commit, not before.
    {
        CStagedFolder folder;
        ASSERT_EQ(folder.Begin(strFolder), 0);
        Write(folder.StagingPath() + "/data.tbf", "new 1");
        EXPECT_FALSE(fs::exists(strFolder));
        ASSERT_EQ(folder.Commit(), 0);
    }
    EXPECT_EQ(Listing(strFolder), (std::map<std::string, std::string>{{"data.tbf", "new 1"}}));

    // A file the new set does not write (a backup, a page of an earlier reading) stays; a
    // killed writer's private file and a stray sub-folder do not come along.
    Write(strFolder + "/data-123-2026-03-01.tbf", "backup");
    Write(strFolder + "/.data.tbf.0123456789ab.tmp", "half");
    fs::create_directory(strFolder + "/sub");
    fs::create_symlink("/etc/passwd", strFolder + "/daily.xls");
    {
        CStagedFolder folder;
        ASSERT_EQ(folder.Begin(strFolder), 0);
        Write(folder.StagingPath() + "/data.tbf", "new 2");
        Write(folder.StagingPath() + "/daily.xls", "daily");
        ASSERT_EQ(folder.Commit(), 0);
    }
    EXPECT_EQ(Listing(strFolder),
              (std::map<std::string, std::string>{
                  {"data.tbf", "new 2"}, {"daily.xls", "daily"}, {"data-123-2026-03-01.tbf", "backup"}}));
    EXPECT_FALSE(fs::is_symlink(strFolder + "/daily.xls"));

    // Given up: the old folder stays as it was and nothing is left beside it.
    {
        CStagedFolder folder;
        ASSERT_EQ(folder.Begin(strFolder), 0);
        Write(folder.StagingPath() + "/data.tbf", "never");
    }
    EXPECT_EQ(Listing(strFolder)["data.tbf"], "new 2");
    EXPECT_EQ(Listing(dir.Path()).size(), 1u);
}

TEST(StagedFolder, LeftoversOfAKilledRun)
{
    CTempDir dir;
    fs::create_directory((dir.Path() + "/a"));
    Write((dir.Path() + "/a/data.tbf"), "a");
    // Staged and never swapped in; swapped in and the old one not yet removed.
    fs::create_directory((dir.Path() + "/.a.stage-Xy12Zq"));
    Write((dir.Path() + "/.a.stage-Xy12Zq/data.tbf"), "staged");
    // A two-step swap killed between its renames: "b" is aside and must come back; "a"
    // was aside as well but is in place again, so its copy aside is old.
    fs::create_directory((dir.Path() + "/.b.aside-Qq1234"));
    Write((dir.Path() + "/.b.aside-Qq1234/data.tbf"), "b");
    fs::create_directory((dir.Path() + "/.a.aside-Rr5678"));
    // Not ours: names that only look alike stay.
    fs::create_directory((dir.Path() + "/.stage-abcdef"));
    Write((dir.Path() + "/.a.stage-notes"), "x");

    CStagedFolder::RemoveLeftovers(dir.Path());
    EXPECT_EQ(Listing(dir.Path()),
              (std::map<std::string, std::string>{
                  {"a", "<dir>"}, {"b", "<dir>"}, {".stage-abcdef", "<dir>"}, {".a.stage-notes", "x"}}));
    EXPECT_EQ(Listing((dir.Path() + "/b"))["data.tbf"], "b");
}
