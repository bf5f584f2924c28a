/*
 * Tests the file helpers against a recording host. Text files must keep their bytes exactly, and
 * reading stops at the first zero byte. A failed read or write posts one information message under
 * "Информация" whose text is the system's error text, and the caller's text stays as it was.
 * MakeDirs is different: it returns its reason as a string and posts nothing.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "platform/FileUtil.h"
#include "tests/support/RecordingHost.h"
#include "tests/support/TempDir.h"

namespace {

class FileUtilTest : public ::testing::Test
{
protected:
    // An empty directory path would turn m_strDir + "/page.html" into a path at the root, so the
    // test stops first.
    void SetUp() override { ASSERT_FALSE(m_strDir.empty()); }

    void ExpectOneSystemMessage(const std::string& strText)
    {
        const auto messages = m_Host.Messages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].strText, strText);
        EXPECT_EQ(messages[0].strCaption, "Информация");
        EXPECT_EQ(messages[0].icon, MsgIcon::Information);
    }

    CTempDir m_Dir{"kvelmar-fileutil"};
    // This member is built after m_Dir only because it is declared below it; swapping the two
    // would call Path() on an unbuilt object.
    const std::string m_strDir = m_Dir.Path();
    CRecordingHost m_Host;
};

} // namespace

TEST_F(FileUtilTest, WriteThenReadKeepsBytesAndTextEndsAtFirstZero)
{
    const std::string strPath = m_strDir + "/page.html";
    // The explicit length keeps the zero at index 7, so the read below must return exactly the
    // seven bytes before it, with the CR LF untranslated.
    const std::string strBytes("\xCE\xF8\r\n<b>\0tail", 11);
    ASSERT_TRUE(WriteTextFile(m_Host, strPath, strBytes));
    // Starting with "old" shows that a successful read replaces the text rather than appending to
    // it.
    std::string strText = "old";
    ASSERT_TRUE(ReadTextFile(m_Host, strPath, strText));
    EXPECT_EQ(strText, "\xCE\xF8\r\n<b>");

    // Writing again truncates: a shorter text leaves nothing of the longer one.
    ASSERT_TRUE(WriteTextFile(m_Host, strPath, "ab"));
    ASSERT_TRUE(ReadTextFile(m_Host, strPath, strText));
    EXPECT_EQ(strText, "ab");
    EXPECT_TRUE(m_Host.Messages().empty());
}

TEST_F(FileUtilTest, EmptyFileReadsAsEmptyText)
{
    const std::string strPath = m_strDir + "/empty.txt";
    std::ofstream(strPath).close();
    std::string strText = "old";
    EXPECT_TRUE(ReadTextFile(m_Host, strPath, strText));
    EXPECT_EQ(strText, "");
}

TEST_F(FileUtilTest, MissingFileShowsSystemTextAndLeavesTextUntouched)
{
    std::string strText = "old";
    EXPECT_FALSE(ReadTextFile(m_Host, m_strDir + "/absent.txt", strText));
    EXPECT_EQ(strText, "old");
    ExpectOneSystemMessage(strerror(ENOENT));
}

TEST_F(FileUtilTest, DirectoryIsNotReadAsText)
{
    std::string strText = "old";
    EXPECT_FALSE(ReadTextFile(m_Host, m_strDir, strText));
    EXPECT_EQ(strText, "old");
    ExpectOneSystemMessage(strerror(EISDIR));
}

TEST_F(FileUtilTest, FailedWriteIsReportedNotSuccess)
{
    // /dev/full accepts the open and refuses every write with ENOSPC.
    EXPECT_FALSE(WriteTextFile(m_Host, "/dev/full", "some page"));
    ExpectOneSystemMessage(strerror(ENOSPC));
}

TEST_F(FileUtilTest, WriteIntoMissingDirectoryFails)
{
    EXPECT_FALSE(WriteTextFile(m_Host, m_strDir + "/no/such/dir.txt", "x"));
    ExpectOneSystemMessage(strerror(ENOENT));
}

TEST_F(FileUtilTest, UnknownErrorCodeShowsTheNumber)
{
    // For a code with no system text, the message is the bare number.
    ShowSystemError(m_Host, 98765);
    ExpectOneSystemMessage("98765");
}

TEST_F(FileUtilTest, MakeDirsMakesEveryMissingFolderAndSaysWhichPartFailed)
{
    std::string strError;
    // Made with the mode asked for, those above it too; made again: nothing to do.
    const std::string strDeep = m_strDir + "/a/b/c";
    ASSERT_TRUE(MakeDirs(strDeep, strError, 0700)) << strError;
    ASSERT_TRUE(MakeDirs(strDeep + "/", strError)) << strError;
    struct stat st
    {
    };
    ASSERT_EQ(stat((m_strDir + "/a/b").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The middle folder a/b has no group or other bits, so the requested mode also applies to the
    // folders made on the way.
    EXPECT_EQ(st.st_mode & 0077, 0u);
    EXPECT_TRUE(MakeDirs("", strError));

    // A file on the way: named, and nothing made below it.
    std::ofstream(m_strDir + "/file") << "x";
    EXPECT_FALSE(MakeDirs(m_strDir + "/file/d", strError));
    EXPECT_EQ(strError, m_strDir + "/file не является каталогом");
    // A folder that cannot be written: the part and the system's reason.
    ASSERT_EQ(mkdir((m_strDir + "/closed").c_str(), 0500), 0);
    // Root ignores the 0500 mode, so this failure can only be checked for other users.
    if (geteuid() != 0)
    {
        EXPECT_FALSE(MakeDirs(m_strDir + "/closed/d/e", strError));
        // The error names the first folder that could not be made, closed/d, not the full path
        // asked for.
        EXPECT_EQ(strError, "не удалось создать каталог " + m_strDir + "/closed/d: " + SystemErrorText(EACCES));
    }
    EXPECT_TRUE(m_Host.Messages().empty()) << "the caller says what failed";
}
