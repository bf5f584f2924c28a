// kvelmar-web in a real browser (headless chromium under selenium): a collection from
// two simulators and one unreachable device into a history, the daily report of one of
// them from kvelmar-batch, then tests/web/browser_check.py checks the pages against
// them and both .xlsx sheets as LibreOffice reads them. Exits 77 (skipped) when the
// browser, its driver, selenium or LibreOffice is missing.

#include <gtest/gtest.h>

#include <unistd.h>

#include <ctime>
#include <string>
#include <vector>

#include "history/History.h"
#include "nodes/NodeBase.h"
#include "tests/reports/ReportTestHost.h"
#include "tests/support/SimProcess.h"

namespace {

// Formats t as local time with strftime. The 64-byte buffer holds the date and date-time formats
// used here.
std::string LocalText(time_t t, const char* pszFormat)
{
    tm local{};
    localtime_r(&t, &local);
    char szText[64];
    std::strftime(szText, sizeof szText, pszFormat, &local);
    return szText;
}

// Single-quotes strArg for the shell and turns each quote inside it into '\'' (close, escaped
// quote, reopen). For example, it's becomes 'it'\''s'.
std::string Quoted(const std::string& strArg)
{
    std::string strOut = "'";
    for (const char c : strArg)
        strOut += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return strOut + "'";
}

// Three stages, each feeding the next: kvelmar-batch collects into a history, a daily report is
// made from that history, and the Python browser check reads both the history and the report
// files.
TEST(Browser, PagesShowTheHistoryAsTheReportsDo)
{
    CTempProgramDir dir;
    const std::string strConfig = dir.Path("Kvelmar.conf");
    // One try and no error pause, so the device that cannot be reached fails at once instead of
    // being retried.
    WriteBytes(strConfig, "[Settings]\nCommPort\\NumOfTry=1\nCommPort\\ErrTimeout=0\n");
    const time_t now = std::time(nullptr);
    // Both simulators start their clocks at the real present, so their records fall inside the
    // report window that is computed from now below.
    const std::string strClock = LocalText(now, "%Y-%m-%d %H:%M:%S");
    CSimProcess simA, simB;
    ASSERT_TRUE(simA.Start({"--tcp", "0", "--time-scale", "0", "--seed", "1", "--clock", strClock})) << simA.Error();
    ASSERT_TRUE(simB.Start({"--tcp", "0", "--time-scale", "0", "--seed", "2", "--clock", strClock})) << simB.Error();

    // One device name is markup and the node name holds an ampersand. The pages must show them as
    // text, which browser_check.py checks.
    const std::string strScript = "<script>alert(1)</script>";
    const struct
    {
        const char* pszName;
        int nPort;
    } devices[] = {{"Вход", simA.TcpPort()}, {strScript.c_str(), simB.TcpPort()}, {"Резерв", 1}};
    CNodeList list;
    CNodeRecord* pNode = list.AddNew();
    SetNodeFieldText(pNode->m_Info.szName, "Котельная & Ко");
    SetNodeFieldText(pNode->m_Info.szConnType, "IP network(TCP)");
    for (const auto& d : devices)
    {
        DeviceInfo device{};
        SetNodeFieldText(device.szName, d.pszName);
        SetNodeFieldText(device.szNetNumber, "1");
        SetNodeFieldText(device.szIpAddress, "127.0.0.1");
        SetNodeFieldText(device.szPort, std::to_string(d.nPort));
        pNode->m_Devices.push_back(device);
    }
    WriteBytes(dir.Path("base.dat"), CNodeBase::Serialize(list));
    const std::string strHistory = dir.Path("history.sqlite");
    const BatchResult collect = RunBatchProgram(
        strConfig, dir, {"--all", "--base", dir.Path("base.dat"), "--out", dir.Path("out"), "--history", strHistory});
    // Any status but -1 passes, because one device is expected to fail. Whether the collection
    // worked is judged from the history below.
    ASSERT_NE(collect.nStatus, -1) << collect.strOut << collect.strErr;

    std::string strError;
    const auto pHistory = OpenHistory(strHistory, strError, HistoryAccess::Read);
    ASSERT_TRUE(pHistory) << strError;
    std::vector<HistoryRun> runs;
    ASSERT_TRUE(pHistory->QueryRuns(0, false, runs, strError)) << strError;
    std::string strSerial;
    // Keeps the serial of a successful run of the device named "Вход", and the last such run wins.
    // An empty serial means that device was never read.
    for (const HistoryRun& run : runs)
        if (run.strDevice == "Вход" && run.bOk)
            strSerial = run.strSerial;
    ASSERT_FALSE(strSerial.empty()) << collect.strOut << collect.strErr;

    // The report window runs from 40 days before today through today, as local dates.
    const std::string strFrom = LocalText(now - 40 * 86400, "%Y-%m-%d");
    const std::string strTo = LocalText(now, "%Y-%m-%d");
    const BatchResult report = RunBatchProgram(strConfig, dir,
                                               {"report", "--history", strHistory, "--serial", strSerial, "--daily",
                                                "--from", strFrom, "--to", strTo, "--out", dir.Path("daily.xls"),
                                                "--csv", dir.Path("daily.csv"), "--xlsx", dir.Path("daily.xlsx")});
    ASSERT_EQ(report.nStatus, 0) << report.strOut << report.strErr;

    // Paths go through Quoted. The dates and the month (the first seven characters of strTo, year
    // and month) go in bare, since these strftime formats give only digits and dashes.
    std::string strCommand =
        "/usr/bin/python3 " + Quoted(std::string(KVELMAR_SOURCE_DIR) + "/tests/web/browser_check.py") + " --web " +
        Quoted(std::string(KVELMAR_BIN_DIR) + "/kvelmar-web") + " --history " + Quoted(strHistory) + " --dir " +
        Quoted(dir.Path("web")) + " --serial " + Quoted(strSerial) + " --from " + strFrom + " --to " + strTo +
        " --csv " + Quoted(dir.Path("daily.csv")) + " --xlsx " + Quoted(dir.Path("daily.xlsx")) + " --month " +
        strTo.substr(0, 7);
    // Screenshots are taken only when the environment names a place for them.
    if (const char* pszShots = std::getenv("KVELMAR_WEB_SCREENSHOTS"))
        strCommand += " --screenshots " + Quoted(pszShots);
    const int nStatus = std::system(strCommand.c_str());
    EXPECT_EQ(nStatus, 0) << strCommand;
}

} // namespace

int main(int argc, char** argv)
{
    // Checks for every tool before gtest starts. Status 77 tells the test runner the test was
    // skipped rather than failed.
    if (access("/usr/bin/chromium", X_OK) != 0 || access("/usr/bin/chromedriver", X_OK) != 0 ||
        access("/usr/bin/soffice", X_OK) != 0 || std::system("/usr/bin/python3 -c 'import selenium' 2>/dev/null") != 0)
    {
        std::puts("SKIP: chromium, chromium-driver, python3-selenium or libreoffice-calc-nogui is not installed");
        return 77;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
