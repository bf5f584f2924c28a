// Data files, Excel page files and the window's file commands over a session.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "platform/Cp1251.h"
#include "platform/Transport.h"
#include "reports/DataFile.h"
#include "reports/ReportPage.h"
#include "tests/reports/ReportTestHost.h"
#include "tests/support/SimProcess.h"
#include "tests/support/WaitFor.h"
#include "tests/support/qt/SessionRecorder.h"

namespace {

// Checks the .tbf data file layout and its reader, the rule that puts extensions on names, and the
// session commands that save and open report files through a scripted test host. A data file is
// 4002 bytes: an 18-byte marker, zeros up to byte 200, then the raw image. The reader takes a file
// only when the whole marker lies in the first 100 bytes with no zero byte ahead of it and the
// size is exact. The fixture joins a temporary program folder, a host whose file dialog Pick
// replaces, an in-memory profile and a recorded session with its commands. PatternImage sets byte
// i of the image to i*7+3, so a shifted, lost or zeroed byte breaks the comparison.
CorrectorImage PatternImage()
{
    CorrectorImage image;
    auto* pBytes = reinterpret_cast<uint8_t*>(&image);
    for (size_t i = 0; i < sizeof(image); ++i)
        pBytes[i] = static_cast<uint8_t>(i * 7 + 3);
    return image;
}

// Files hold the marker in cp1251, so comparisons use the converted bytes rather than the UTF-8
// literal.
const std::string kMarker = Utf8ToCp1251("Файл данных Терван");

TEST(DataFile, ExactBytesAndRoundTrip)
{
    CTempProgramDir dir;
    CRecordingHost host;
    const CorrectorImage image = PatternImage();
    const std::string strPath = dir.Path("x.tbf");
    ASSERT_TRUE(WriteDataFileTo(host, strPath, image));
    const std::string strBytes = ReadBytes(strPath);
    ASSERT_EQ(strBytes.size(), 4002u);
    EXPECT_EQ(kMarker.size(), 18u);
    EXPECT_EQ(strBytes.substr(0, 18), kMarker);
    // Bytes 18 to 199 are zero padding, and the image starts at byte 200.
    EXPECT_EQ(strBytes.substr(18, 182), std::string(182, '\0'));
    EXPECT_EQ(std::memcmp(strBytes.data() + 200, &image, sizeof(image)), 0);

    CorrectorImage back{};
    ASSERT_TRUE(ReadDataFileFrom(host, strPath, back));
    EXPECT_EQ(std::memcmp(&back, &image, sizeof(image)), 0);
    // A clean write and read raise no message at all.
    EXPECT_TRUE(host.Messages().empty());
}

TEST(DataFile, MarkerAnywhereInTheFirst100Bytes)
{
    CTempProgramDir dir;
    CRecordingHost host;
    const CorrectorImage image = PatternImage();
    std::string strBytes = DataFileBytes(image);
    // The first 100 bytes are rebuilt as two non-zero bytes, then the marker at offset 2, then
    // zeros.
    strBytes.replace(0, 100, std::string(100, '\0'));
    strBytes.replace(0, 2, "ab");
    strBytes.replace(2, kMarker.size(), kMarker);
    // Bytes past the 4002 are allowed and are not read into the image.
    strBytes += "tail after the image is ignored";
    WriteBytes(dir.Path("moved.tbf"), strBytes);
    CorrectorImage back{};
    ASSERT_TRUE(ReadDataFileFrom(host, dir.Path("moved.tbf"), back));
    EXPECT_EQ(std::memcmp(&back, &image, sizeof(image)), 0);
}

TEST(DataFile, RefusalsLeaveTheImageAlone)
{
    CTempProgramDir dir;
    const std::string strGood = DataFileBytes(PatternImage());
    std::string strLate = strGood; // marker cut by byte 100
    strLate.replace(0, 100, std::string(100, 'x'));
    // The first 10 of the 18 marker bytes land at bytes 90 to 99, so only part of the marker lies
    // within the first 100 bytes.
    strLate.replace(90, kMarker.size() - 8, kMarker.substr(0, kMarker.size() - 8));
    std::string strAfterZero = strGood; // marker behind a zero byte
    strAfterZero.replace(0, 100, std::string(100, '\0'));
    // Byte 0 stays zero and the marker follows at byte 1. The zero ahead of the marker makes the
    // file refused even though the marker sits inside the first 100 bytes.
    strAfterZero.replace(1, kMarker.size(), kMarker);
    const struct
    {
        const char* pszName;
        std::string strBytes;
        const char* pszText;
    } cases[] = {
        {"short.tbf", strGood.substr(0, 4001), "поврежден: в нем 4001 байт вместо 4002"},
        {"header-only.tbf", strGood.substr(0, 150), "поврежден: в нем 150 байт вместо 4002"},
        {"late.tbf", strLate, "имеет недопустимый формат. Операция будет прекращена."},
        {"after-zero.tbf", strAfterZero, "имеет недопустимый формат."},
        {"empty.tbf", "", "имеет недопустимый формат."},
    };
    for (const auto& c : cases)
    {
        CRecordingHost host;
        WriteBytes(dir.Path(c.pszName), c.strBytes);
        CorrectorImage image{};
        // A sentinel: every refusal must return before touching the image, so 4242 must survive.
        image.m_Tech.BatteryHours = 4242;
        EXPECT_FALSE(ReadDataFileFrom(host, dir.Path(c.pszName), image)) << c.pszName;
        EXPECT_EQ(+image.m_Tech.BatteryHours, 4242) << c.pszName;
        ASSERT_EQ(host.Messages().size(), 1u) << c.pszName;
        EXPECT_EQ(host.Messages()[0].strCaption, "Ошибка");
        EXPECT_EQ(host.Messages()[0].icon, MsgIcon::Error);
        // Each message names the full path after the word Файл.
        EXPECT_NE(host.Messages()[0].strText.find("Файл " + dir.Path(c.pszName)), std::string::npos);
        EXPECT_NE(host.Messages()[0].strText.find(c.pszText), std::string::npos) << host.Messages()[0].strText;
    }
    CRecordingHost host;
    CorrectorImage image{};
    // A missing file is reported under the information caption, not the error caption used for bad
    // content.
    EXPECT_FALSE(ReadDataFileFrom(host, dir.Path("absent.tbf"), image));
    ASSERT_EQ(host.Messages().size(), 1u);
    EXPECT_EQ(host.Messages()[0].strCaption, "Информация");
}

TEST(DataFile, FailedWriteIsReported)
{
    CRecordingHost host;
    // /dev/full opens but fails every write, so the failure comes from writing, not from opening.
    EXPECT_FALSE(WriteDataFileTo(host, "/dev/full", PatternImage()));
    ASSERT_EQ(host.Messages().size(), 1u);
    EXPECT_EQ(host.Messages()[0].strCaption, "Информация");
}

TEST(DataFile, ForceExtension)
{
    const struct
    {
        const char* pszPath;
        const char* pszExt;
        const char* pszResult;
    } cases[] = {
        {"/d/report", ".xls", "/d/report.xls"},
        {"/d/report.XLS", ".xls", "/d/report.XLS.xls"},
        {"/d/a.xls.bak", ".xls", "/d/a.bak.xls"},
        {"/d/report.xls", ".xls", "/d/report.xls"},
        {"/d.xls/x", ".tbf", "/d.xls/x.tbf"},
        {"/d/x.tbf.tbf", ".tbf", "/d/x.tbf"},
        {"report", ".xls", "report"},
    };
    // Expected results: a trailing .xls that matches exactly stays. Other copies of the extension
    // inside the file name are removed before it is appended, so a.xls.bak becomes a.bak.xls. Case
    // counts, so .XLS is not .xls. The directory part is left as it is, and a bare name with no
    // directory comes back unchanged.
    for (const auto& c : cases)
        EXPECT_EQ(ForceExtension(c.pszPath, c.pszExt), c.pszResult) << c.pszPath;
}

class CFileCommands : public ::testing::Test
{
protected:
    // The file dialog picks this path and type.
    void Pick(const std::string& strPath, int nIndex)
    {
        // Every later dialog returns true with this fixed path and 1-based filter index, whatever
        // the commands offered.
        m_Host.m_fnFileDlg = [=](FileDlgData& data) {
            data.strPath = strPath;
            data.nFilterIndex = nIndex;
            return true;
        };
    }

    // Members are built in declaration order. m_Host and m_Profile exist before m_Recorded is
    // given them, and the two references bind to members of the m_Recorded already built.
    CTempProgramDir m_Dir;
    CReportTestHost m_Host;
    CMemoryProfile m_Profile;
    CRecordedSession m_Recorded{m_Host, m_Profile};
    CSession& m_Session = m_Recorded.m_Session;
    CSessionCommands& m_Commands = m_Recorded.m_Commands;
};

TEST_F(CFileCommands, ExcelPageSavedAndReopenedUnchanged)
{
    m_Commands.BuildReportPage("<PRE>Архив пуст!</PRE>\r\n", true, "71");
    const std::string strPage = m_Commands.GetReportPage();
    // The name goes in without an extension, and index 1 makes the command write report.xls.
    Pick(m_Dir.Path("report"), 1);
    EXPECT_TRUE(m_Commands.SaveLiveReportFile());
    EXPECT_EQ(ReadBytes(m_Dir.Path("report.xls")), strPage);
    // A save remembers both the folder of the chosen path and the filter index.
    EXPECT_EQ(m_Profile.GetString("Settings/File", "SavePath", "?"), m_Dir.Dir());
    EXPECT_EQ(m_Profile.GetInt("Settings/File", "SaveIndex", 0), 1);

    // A different page is built first, so the checks below prove that the file's contents replaced
    // it.
    m_Commands.BuildReportPage("другая страница", false, "71");
    Pick(m_Dir.Path("report.xls"), 1);
    m_Commands.OpenReportFile();
    EXPECT_EQ(m_Commands.GetReportPage(), strPage);
    // Opening an .xls file copies it to temp.html in the program folder and navigates the host
    // there once.
    EXPECT_EQ(ReadBytes(m_Dir.Path("temp.html")), strPage);
    ASSERT_EQ(m_Host.Navigations().size(), 1u);
    EXPECT_EQ(m_Host.Navigations()[0], m_Dir.Path("temp.html"));
    EXPECT_EQ(m_Profile.GetString("Settings/File", "OpenPath", "?"), m_Dir.Dir());
    EXPECT_EQ(m_Profile.GetInt("Settings/File", "OpenIndex", 0), 1);
}

TEST_F(CFileCommands, DialogSetUpAndTheDataTypeOnlyAfterAConnect)
{
    // With no dialog callback the host keeps the request in m_LastFileDlg and reports a cancel;
    // the command still returns true.
    m_Host.m_fnFileDlg = nullptr; // cancel
    EXPECT_TRUE(m_Commands.SaveLiveReportFile());
    EXPECT_TRUE(m_Host.m_LastFileDlg.bSave);
    EXPECT_EQ(m_Host.m_LastFileDlg.strTitle, "Сохранить...");
    EXPECT_EQ(m_Host.m_LastFileDlg.strInitialDir, m_Dir.Dir());
    // With an empty profile the dialog starts in the program folder with filter index 1.
    EXPECT_EQ(m_Host.m_LastFileDlg.nFilterIndex, 1);
    ASSERT_EQ(m_Host.m_LastFileDlg.filters.size(), 1u);
    EXPECT_EQ(m_Host.m_LastFileDlg.filters[0].strDescription, "Таблица Excel(*.xls)");
    EXPECT_EQ(m_Host.m_LastFileDlg.filters[0].strPattern, "*.xls");
    EXPECT_TRUE(m_Profile.m_Values.empty()); // cancel touches nothing

    // Only a connected image adds the data file type. A stored SavePath and SaveIndex then set
    // where the dialog starts.
    m_Session.UpdateImage([&](CorrectorImage& image) { image.m_bConnected = 1; });
    m_Profile.WriteString("Settings/File", "SavePath", "/some/where");
    m_Profile.WriteInt("Settings/File", "SaveIndex", 2);
    m_Commands.SaveLiveReportFile();
    ASSERT_EQ(m_Host.m_LastFileDlg.filters.size(), 2u);
    EXPECT_EQ(m_Host.m_LastFileDlg.filters[1].strDescription, "Двоичные файлы Терван(*.tbf)");
    EXPECT_EQ(m_Host.m_LastFileDlg.filters[1].strPattern, "*.tbf");
    EXPECT_EQ(m_Host.m_LastFileDlg.strInitialDir, "/some/where");
    EXPECT_EQ(m_Host.m_LastFileDlg.nFilterIndex, 2);

    // The open dialog offers both types even when the image is not connected.
    m_Session.UpdateImage([&](CorrectorImage& image) { image.m_bConnected = 0; });
    m_Commands.OpenReportFile();
    EXPECT_FALSE(m_Host.m_LastFileDlg.bSave);
    EXPECT_EQ(m_Host.m_LastFileDlg.strTitle, "Открыть...");
    EXPECT_EQ(m_Host.m_LastFileDlg.filters.size(), 2u);
}

TEST_F(CFileCommands, DataFileSavedThenOpenedOnAnImageOfItsOwn)
{
    CorrectorImage live = m_Session.CopyImage();
    live.m_bConnected = 1;
    live.m_bCurrentRead = 1;
    live.m_Current.V = 987;
    std::memcpy(live.m_Tech.SerialNo, "55550001", 8);
    // The report choice set here is written into the file but must not reach the archive dialog on
    // open.
    live.m_bReportRangesSet = 1;
    live.m_nLastReportType = 1;
    m_Session.SetImage(live);
    Pick(m_Dir.Path("x"), 2);
    EXPECT_TRUE(m_Commands.SaveLiveReportFile());
    EXPECT_EQ(ReadBytes(m_Dir.Path("x.tbf")).size(), 4002u);
    EXPECT_EQ(m_Profile.GetInt("Settings/File", "SaveIndex", 0), 2);

    const CorrectorImage before = live;
    // The file's own report choice is forgotten: the dialog starts from its defaults
    // and, all archives being empty, offers the settings view first.
    int nOfferedType = -1;
    bool bRangesFromExtents = false;
    m_Host.m_fnArchiveDlg = [&](ArchiveReportDlgData& data) {
        nOfferedType = data.nType;
        // Both flags come from the file's image, which was saved connected and with current values
        // read.
        bRangesFromExtents = data.bAllowExtra && data.bCurrentRead;
        // The type picked here decides the page built. The checks below look for the serial and
        // for the current V of 987 shown as 98.7.
        data.nType = 4;
        return true;
    };
    Pick(m_Dir.Path("x.tbf"), 2);
    m_Commands.OpenReportFile();
    EXPECT_EQ(nOfferedType, 3);
    EXPECT_TRUE(bRangesFromExtents);
    const std::string strPage = Cp1251ToUtf8(m_Commands.GetReportPage());
    EXPECT_NE(strPage.find("СЕРИЙНЫЙ НОМЕР: 55550001"), std::string::npos);
    EXPECT_NE(strPage.find("\t<TD>98.7</TD>"), std::string::npos);
    const CorrectorImage after = m_Session.CopyImage();
    // The whole live image is byte for byte what it was before opening: the report ran on the
    // file's copy.
    EXPECT_EQ(std::memcmp(&before, &after, sizeof(live)), 0);
    EXPECT_EQ(m_Profile.GetInt("Settings/File", "OpenIndex", 0), 2);
}

TEST_F(CFileCommands, DataFileSavedWhileAPollWritesTheImage)
{
    // The real transport against the simulator, its clock stopped: every reading gives
    // the same values, so each saved image must equal the corrector's memory.
    CSimProcess sim;
    // --dump-image has the simulator write its memory as a data file, which is read below as the
    // reference image.
    ASSERT_TRUE(sim.Start(
        {"--tcp", "0", "--clock", "2026-03-01 12:00:00", "--time-scale", "0", "--dump-image", m_Dir.Path("sim.tbf")}))
        << sim.Error();
    {
        // The transport lies beside the tests; the program's folder is m_Dir.
        const std::string strDir = g_strProgramDir;
        // The program folder is swapped only around LoadSettings and restored before the assert,
        // so a failed bind cannot leave the test's folder changed.
        g_strProgramDir = KVELMAR_BIN_DIR;
        const bool bBound = m_Session.LoadSettings();
        g_strProgramDir = strDir;
        ASSERT_TRUE(bBound);
    }
    SessionTarget target;
    target.line = {ckTcp, "127.0.0.1", sim.TcpPort(), "", ""};
    target.nNetNum = 1;
    m_Session.Aim(target);
    // Waits until the session reports that no operation is running.
    auto waitIdle = [&] { WaitFor([&] { return !m_Session.Snapshot().bRunning; }); };
    ASSERT_TRUE(m_Session.Start(opConnect));
    waitIdle();
    ASSERT_TRUE(m_Session.Snapshot().bDeviceConnected);

    SessionSettings settings = m_Session.Settings();
    settings.poll = PollSettings{1, 1};
    settings.bCurrentReport = true;
    m_Session.Configure(settings);
    ASSERT_TRUE(m_Session.Start(opReadCurrent));
    // Saving starts only once the first current reading has reached the image.
    WaitFor([&] { return m_Session.CopyImage().m_bCurrentRead != 0; });
    CorrectorImage device{};
    ASSERT_TRUE(ReadDataFileFrom(m_Host, m_Dir.Path("sim.tbf"), device));
    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(i);
        const std::string strPath = m_Dir.Path("poll" + std::to_string(i));
        Pick(strPath, 2);
        EXPECT_TRUE(m_Commands.SaveLiveReportFile());
        CorrectorImage saved{};
        ASSERT_TRUE(ReadDataFileFrom(m_Host, strPath + ".tbf", saved));
        EXPECT_EQ(+saved.m_bConnected, 1);
        EXPECT_EQ(+saved.m_bCurrentRead, 1);
        EXPECT_EQ(std::memcmp(&saved.m_Settings, &device.m_Settings, sizeof(device.m_Settings)), 0);
        EXPECT_EQ(std::memcmp(&saved.m_Tech, &device.m_Tech, sizeof(device.m_Tech)), 0);
        EXPECT_EQ(std::memcmp(&saved.m_Current, &device.m_Current, sizeof(device.m_Current)), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(300)); // the poll writes the image meanwhile
    }
    EXPECT_TRUE(m_Session.Snapshot().bRunning); // the poll went on all the while
    m_Session.Stop();
    waitIdle();
    // The message text is streamed only when the check fails, that is, when the list is not empty,
    // so [0] is read only with a message present.
    EXPECT_TRUE(m_Host.Messages().empty()) << m_Host.Messages()[0].strText;
}

TEST_F(CFileCommands, UnreadableExcelFileShowsTheCurrentPageAgain)
{
    m_Commands.BuildReportPage("x", false, "71");
    const std::string strPage = m_Commands.GetReportPage();
    // A missing .xls path makes the open fail with an information message.
    Pick(m_Dir.Path("missing.xls"), 1);
    m_Commands.OpenReportFile();
    EXPECT_EQ(m_Commands.GetReportPage(), strPage);
    ASSERT_EQ(m_Host.Messages().size(), 1u);
    EXPECT_EQ(m_Host.Messages()[0].strCaption, "Информация");
    // The page file is still rewritten, with the page that was current before the failed open.
    EXPECT_EQ(ReadBytes(m_Dir.Path("temp.html")), strPage);
}

TEST_F(CFileCommands, ShowReportPageIntoAMissingDirectoryDoesNotNavigate)
{
    m_Commands.BuildReportPage("x", false, "71");
    m_Commands.ShowReportPage();
    ASSERT_EQ(m_Host.Navigations().size(), 1u);
    // The page file cannot be replaced: a directory stands in its place.
    std::remove(m_Dir.Path("temp.html").c_str());
    // A directory named temp.html makes replacing the page file fail.
    ASSERT_EQ(mkdir(m_Dir.Path("temp.html").c_str(), 0700), 0);
    m_Commands.ShowReportPage();
    // The directory is removed before the checks, so a failing ASSERT below cannot leave it
    // behind.
    rmdir(m_Dir.Path("temp.html").c_str());
    // The failed show adds no navigation and raises just one information message.
    EXPECT_EQ(m_Host.Navigations().size(), 1u);
    ASSERT_EQ(m_Host.Messages().size(), 1u);
    EXPECT_EQ(m_Host.Messages()[0].strCaption, "Информация");
}

TEST_F(CFileCommands, MessagesOfAFailedShowComeAfterThePageFileIsReleased)
{
    // While a message box is up, the other thread may show a page (here: the answer
    // to the box shows one again, on the same thread): nothing may still be locked.
    m_Commands.BuildReportPage("x", false, "71");
    ASSERT_EQ(mkdir(m_Dir.Path("temp.html").c_str(), 0700), 0); // the page file cannot be replaced
    int nCalls = 0;
    // Runs inside the first message of the failed show. It clears the blocking directory and shows
    // the page again from within that message; any later message returns at once.
    m_Host.m_fnOnMessage = [&](const RecordedMessage&) {
        if (nCalls++ > 0)
            return;
        rmdir(m_Dir.Path("temp.html").c_str());
        m_Commands.ShowReportPage();
    };
    m_Commands.ShowReportPage();
    // Exactly one message: the nested show succeeded, since a failure there would have raised
    // nCalls to 2.
    EXPECT_EQ(nCalls, 1);
    // The only navigation is the nested show's; the failed outer show adds none.
    EXPECT_EQ(m_Host.Navigations().size(), 1u);
    EXPECT_EQ(ReadBytes(m_Dir.Path("temp.html")), m_Commands.GetReportPage());
}

TEST_F(CFileCommands, PageFileAlwaysHoldsOneWholePage)
{
    // The poll loop (worker) and the file commands (UI thread) both show pages.
    const std::string strA(20000, 'a');
    const std::string strB(30000, 'b');
    // A second thread builds and shows one page 200 times while this thread does the same with the
    // other page.
    std::thread poller([&] {
        for (int i = 0; i < 200; ++i)
        {
            m_Commands.BuildReportPage(strA, false, "71");
            m_Commands.ShowReportPage();
        }
    });
    for (int i = 0; i < 200; ++i)
    {
        m_Commands.BuildReportPage(strB, true, "71");
        m_Commands.ShowReportPage();
        // Read right after this thread's show. The other thread may have shown its page in
        // between, so either whole page is accepted.
        const std::string strFile = ReadBytes(m_Dir.Path("temp.html"));
        const bool bWhole =
            strFile == ComposeReportPage(strA, false, "71") || strFile == ComposeReportPage(strB, true, "71");
        ASSERT_TRUE(bWhole) << "page file of " << strFile.size() << " bytes";
    }
    poller.join();
    // Once both threads are done, the file holds the page built last.
    EXPECT_EQ(ReadBytes(m_Dir.Path("temp.html")), m_Commands.GetReportPage());
}

} // namespace
