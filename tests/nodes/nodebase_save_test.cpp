// Saving NodeBase.dat where it lies: through a symbolic link, keeping the file's mode and
// group, past a leftover temporary name, refused for a file the user may not write, and
// beside a program whose directory the user may not write to.

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "nodes/NodeBase.h"
#include "platform/DataPaths.h"
#include "platform/FileUtil.h"
#include "platform/ProgramDir.h"
#include "tests/reports/ReportTestHost.h"
#include "tests/support/TempDir.h"

namespace fs = std::filesystem;

namespace {

std::string BaseOf(std::initializer_list<const char*> names)
{
    CNodeList list;
    for (const char* pszName : names)
        SetNodeFieldText(list.AddNew()->m_Info.szName, pszName);
    return CNodeBase::Serialize(list);
}

int Entries(const std::string& strDir)
{
    return static_cast<int>(std::distance(fs::directory_iterator(strDir), {}));
}

// Root writes any file, so what depends on permissions runs in a child as nobody. The
// child's findings come back as text: empty when everything held.
std::string AsNobody(const std::function<std::string()>& check)
{
    int fds[2];
    if (pipe(fds) != 0)
        return "no pipe";
    const pid_t pid = fork();
    if (pid == 0)
    {
        close(fds[0]);
        std::string strWhy;
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
            strWhy = "cannot become nobody";
        else
            strWhy = check();
        const ssize_t nWritten = write(fds[1], strWhy.data(), strWhy.size());
        _exit(nWritten == static_cast<ssize_t>(strWhy.size()) ? 0 : 1);
    }
    close(fds[1]);
    std::string strWhy;
    char buffer[512];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof(buffer))) > 0;)
        strWhy.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int nStatus = 0;
    waitpid(pid, &nStatus, 0);
    if (!WIFEXITED(nStatus) || WEXITSTATUS(nStatus) != 0)
        strWhy += " (the child did not end cleanly)";
    return strWhy;
}

} // namespace

TEST(NodeBaseSave, GoesThroughALinkAndKeepsModeAndGroup)
{
    CTempDir dir;
    fs::create_directory(dir.Path() + "/shared");
    const std::string strReal = dir.Path() + "/shared/real.dat";
    const std::string strLink = dir.Path() + "/NodeBase.dat";
    WriteBytes(strReal, BaseOf({"старый"}));
    fs::create_symlink("shared/real.dat", strLink);
    ASSERT_EQ(chmod(strReal.c_str(), 0640), 0);
    const gid_t nGroup = getegid() == 0 ? 4321 : getegid(); // root may give any group
    ASSERT_EQ(chown(strReal.c_str(), static_cast<uid_t>(-1), nGroup), 0);
    // A leftover of an earlier save under the plain temporary name is in the way of nothing.
    fs::create_directory(strReal + ".tmp");

    CRecordingHost host;
    CNodeBase base;
    ASSERT_TRUE(base.Load(host, strLink));
    SetNodeFieldText(base.m_List.AddNew()->m_Info.szName, "новый");
    ASSERT_TRUE(base.Save(host, strLink)) << (host.Messages().empty() ? "" : host.Messages()[0].strText);

    EXPECT_TRUE(fs::is_symlink(strLink));
    EXPECT_EQ(ReadBytes(strReal), BaseOf({"старый", "новый"}));
    struct stat st
    {
    };
    ASSERT_EQ(stat(strReal.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_gid, nGroup);
    EXPECT_EQ(Entries(dir.Path()), 2);             // the link and the folder
    EXPECT_EQ(Entries(dir.Path() + "/shared"), 2); // the base and the old leftover
    EXPECT_TRUE(host.Messages().empty());
}

TEST(NodeBaseSave, AFileTheUserMayNotWriteIsRefusedWithTheSystemText)
{
    CTempDir dir;
    const std::string strPath = dir.Path() + "/NodeBase.dat";
    const std::string strOld = BaseOf({"только чтение"});
    WriteBytes(strPath, strOld);
    ASSERT_EQ(chmod(strPath.c_str(), 0444), 0);
    ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0); // the folder itself is open to everyone

    EXPECT_EQ(AsNobody([&] {
                  CRecordingHost host;
                  CNodeBase base;
                  if (!base.Load(host, strPath) || base.m_List.GetCount() != 1)
                      return std::string("not read");
                  base.m_List.AddNew();
                  if (base.Save(host, strPath))
                      return std::string("saved over a read-only file");
                  if (host.Messages().size() != 1 || host.Messages()[0].strText != SystemErrorText(EACCES))
                      return std::string("no system text");
                  return std::string();
              }),
              "");
    EXPECT_EQ(ReadBytes(strPath), strOld);
    EXPECT_EQ(Entries(dir.Path()), 1);
}

TEST(NodeBaseSave, ABaseBesideAReadOnlyProgramIsReadAndCopiedToTheUsersPlace)
{
    CTempDir program;
    CTempDir data;
    const std::string strBeside = program.Path() + "/NodeBase.dat";
    const std::string strOld = BaseOf({"у программы"});
    WriteBytes(strBeside, strOld);
    ASSERT_EQ(chmod(program.Path().c_str(), 0555), 0); // no one but root may write here
    ASSERT_EQ(chmod(data.Path().c_str(), 0777), 0);

    EXPECT_EQ(AsNobody([&] {
                  setenv("XDG_DATA_HOME", data.Path().c_str(), 1);
                  g_strProgramDir = program.Path();
                  const std::string strUser = data.Path() + "/Tervan/Kvelmar/NodeBase.dat";
                  if (NodeBasePath() != strBeside)
                      return "read from " + NodeBasePath();
                  CRecordingHost host;
                  CNodeBase base;
                  if (!base.Load(host, strBeside) || base.m_List.GetCount() != 1)
                      return std::string("the base beside the program not read");
                  base.m_List.AddNew();
                  if (!base.Save(host, strBeside) || host.Messages().size() != 1 ||
                      host.Messages()[0].strText.find(strUser) == std::string::npos)
                      return std::string("not saved to the user's place with a word where");
                  if (NodeBasePath() != strUser)
                      return "read next from " + NodeBasePath();
                  if (!base.Load(host, strUser) || base.m_List.GetCount() != 2 || !base.Save(host, strUser))
                      return std::string("the user's copy not read or saved");
                  return host.Messages().size() == 1 ? std::string() : std::string("said twice");
              }),
              "");
    EXPECT_EQ(ReadBytes(strBeside), strOld);
    chmod(program.Path().c_str(), 0755); // so that it can be removed
}
