// Output files written beside their place and renamed into it all together.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/StagedFiles.h"
#include "tests/support/TempDir.h"

namespace {

std::string Read(const std::string& strPath)
{
    std::ifstream file(strPath, std::ios::binary);
    std::ostringstream buffer;
    buffer << file.rdbuf();
    return buffer.str();
}

void Write(const std::string& strPath, const std::string& strBytes)
{
    std::ofstream(strPath, std::ios::binary) << strBytes;
}

size_t EntryCount(const std::string& strDir)
{
    // Counts entries of every kind, so a leftover temporary file raises the number.
    size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(strDir))
        ++n;
    return n;
}

} // namespace

TEST(StagedFiles, AllAppearAtCommitAndNotBefore)
{
    CTempDir dir("kvelmar-staged");
    const std::string a = dir.Path() + "/a.xls", b = dir.Path() + "/b.tbf";
    Write(a, "old a");
    Write(b, "old b");
    {
        CStagedFiles files;
        // Stage returns 0 or an errno value; the staged bytes are not at their paths yet, as the
        // next two reads show.
        ASSERT_EQ(files.Stage(a, "new a"), 0);
        // A length-given string, so the embedded NUL is part of the content and must survive the
        // commit.
        ASSERT_EQ(files.Stage(b, std::string("new\0b", 5)), 0);
        EXPECT_EQ(Read(a), "old a");
        EXPECT_EQ(Read(b), "old b");
        // Commit renames every staged file into place; the block then destroys the object before
        // the checks.
        ASSERT_EQ(files.Commit(), 0);
    }
    EXPECT_EQ(Read(a), "new a");
    EXPECT_EQ(Read(b), std::string("new\0b", 5));
    EXPECT_EQ(EntryCount(dir.Path()), 2u); // no temporaries left
}

TEST(StagedFiles, AFailureLeavesTheOldFilesAndNoTemporaries)
{
    CTempDir dir("kvelmar-staged");
    const std::string a = dir.Path() + "/a.xls";
    Write(a, "old a");
    {
        // Leaving this block without Commit discards everything staged.
        CStagedFiles files;
        ASSERT_EQ(files.Stage(a, "new a"), 0);
        // The second file cannot be written: the run gives up without committing.
        EXPECT_EQ(files.Stage(dir.Path() + "/missing/b.xls", "b"), ENOENT);
    }
    EXPECT_EQ(Read(a), "old a");
    // Only a.xls remains, so the temporary from the first Stage was removed as well.
    EXPECT_EQ(EntryCount(dir.Path()), 1u);
}

TEST(StagedFiles, ALinkNamedLikeTheFileIsReplacedNotFollowed)
{
    CTempDir dir("kvelmar-staged");
    CTempDir elsewhere("kvelmar-victim");
    const std::string strVictim = elsewhere.Path() + "/precious";
    Write(strVictim, "keep me");
    const std::string strOut = dir.Path() + "/daily.xls";
    // The output path is made a symlink to a file in another directory.
    ASSERT_EQ(symlink(strVictim.c_str(), strOut.c_str()), 0);
    ASSERT_EQ(CStagedFiles::WriteReplacing(strOut, "page"), 0);
    struct stat st
    {
    };
    // lstat examines the link path itself: after the write it is a regular file, and the old
    // target keeps its bytes.
    ASSERT_EQ(lstat(strOut.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(Read(strOut), "page");
    EXPECT_EQ(Read(strVictim), "keep me");
}
