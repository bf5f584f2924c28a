// A serial port shared with another program: while a terminal program holds the port
// open, one kvelmar-batch run after another reads it, the later one as another user (the
// service's user after an administrator's trial run). The port is exclusive only while a
// run has it open.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/reports/ReportTestHost.h"
#include "tests/support/SimProcess.h"

TEST(SharedPort, ALaterRunOfAnotherUserReadsAPortHeldByATerminal)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to run kvelmar-batch as another user";
    const std::string strAsNobody = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    if (std::system((strAsNobody + "test -x '" + KVELMAR_BIN_DIR + "/kvelmar-batch'").c_str()) != 0)
        GTEST_SKIP() << "the build folder is closed to other users";
    CTempProgramDir dir;
    ASSERT_EQ(chmod(dir.Dir().c_str(), 0777), 0);
    const std::string strConfig = dir.Path("Kvelmar.conf");
    WriteBytes(strConfig, QuickLinkSettings(1500));
    ASSERT_EQ(chmod(strConfig.c_str(), 0644), 0);
    CSimProcess sim;
    ASSERT_TRUE(sim.Start({"--pty", "--time-scale", "0", "--clock", "2026-03-01 12:00:00"})) << sim.Error();
    ASSERT_EQ(chmod(sim.PtyPath().c_str(), 0666), 0);
    // The terminal program, holding the port all along.
    const int nTerminal = open(sim.PtyPath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(nTerminal, 0);

    auto run = [&](const std::string& strAs, const std::string& strOut) {
        const std::string strCommand = strAs + "env KVELMAR_CONFIG='" + strConfig + "' '" + KVELMAR_BIN_DIR +
                                       "/kvelmar-batch' --serial '" + sim.PtyPath() + "' --net 1 --no-archive --out '" +
                                       dir.Path(strOut) + "' >'" + dir.Path(strOut + ".log") + "' 2>&1";
        const int nStatus = std::system(strCommand.c_str());
        return std::make_pair(nStatus, ReadBytes(dir.Path(strOut + ".log")));
    };
    const auto first = run("", "root");
    ASSERT_EQ(first.first, 0) << first.second;
    const auto second = run(strAsNobody, "nobody");
    EXPECT_EQ(second.first, 0) << second.second;
    EXPECT_EQ(second.second.find("занят"), std::string::npos) << second.second;
    close(nTerminal);
}
