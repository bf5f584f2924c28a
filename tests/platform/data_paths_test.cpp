// Where the node base and the page file go: beside a writable program, in the user's
// data directory and a private temporary directory otherwise; two programs at once
// never share a page file.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/DataPaths.h"
#include "platform/ProgramDir.h"
#include "tests/support/TempDir.h"

namespace {

class DataPathsTest : public ::testing::Test
{
protected:
    void SetUp() override { m_strSavedDir = g_strProgramDir; }
    void TearDown() override
    {
        RemovePageFiles();
        g_strProgramDir = m_strSavedDir;
        SetDataAppName("Kvelmar");
    }
    std::string m_strSavedDir;
};

TEST_F(DataPathsTest, AWritableProgramDirectoryHoldsBoth)
{
    CTempDir dir;
    g_strProgramDir = dir.Path();
    EXPECT_EQ(NodeBasePath(), dir.Path() + "/NodeBase.dat");
    EXPECT_EQ(PageFilePath(), dir.Path() + "/temp.html");
    EXPECT_EQ(PageFilePath(), dir.Path() + "/temp.html"); // the same for the whole run
}

TEST_F(DataPathsTest, AnInstalledProgramUsesTheUsersDirectories)
{
    CTempDir data;
    setenv("XDG_DATA_HOME", data.Path().c_str(), 1);
    g_strProgramDir = "/nonexistent/lib/kvelmar";
    SetDataAppName("Kvelmar2");
    EXPECT_EQ(NodeBasePath(), data.Path() + "/Tervan/Kvelmar2/NodeBase.dat");
    EXPECT_EQ(access((data.Path() + "/Tervan/Kvelmar2").c_str(), W_OK), 0);
    const std::string strPage = PageFilePath();
    EXPECT_EQ(strPage.find("/nonexistent"), std::string::npos);
    const std::string strPrivate = strPage.substr(0, strPage.rfind('/'));
    EXPECT_EQ(access(strPrivate.c_str(), W_OK), 0);
    RemovePageFiles();
    EXPECT_NE(access(strPrivate.c_str(), F_OK), 0); // gone at exit
    unsetenv("XDG_DATA_HOME");
}

TEST_F(DataPathsTest, TwoProgramsNeverShareAPageFile)
{
    CTempDir dir;
    g_strProgramDir = dir.Path();
    ASSERT_EQ(PageFilePath(), dir.Path() + "/temp.html");
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    if (pid == 0)
    {
        // Another program started from the same directory (a process of its own).
        RemovePageFiles(); // forget what the parent took, as a fresh process would
        const std::string strOther = PageFilePath();
        [[maybe_unused]] ssize_t n = write(fds[1], strOther.data(), strOther.size());
        _exit(0);
    }
    close(fds[1]);
    char szBuf[512] = {};
    const ssize_t n = read(fds[0], szBuf, sizeof(szBuf) - 1);
    close(fds[0]);
    int nStatus = 0;
    waitpid(pid, &nStatus, 0);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(szBuf), dir.Path() + "/temp2.html");
}

TEST(AppName, IsTheExecutablesNameCapitalised)
{
    EXPECT_EQ(AppNameOfExecutable("/usr/lib/kvelmar/kvelmar"), "Kvelmar");
    EXPECT_EQ(AppNameOfExecutable("/opt/copy/kvelmar-test"), "Kvelmar-test");
    EXPECT_EQ(AppNameOfExecutable("Kvelmar.exe"), "Kvelmar");
}

} // namespace
