// The window's archive report flow: which type the dialog is offered, what it
// remembers in the image, and which page each type gives.

#include <gtest/gtest.h>

#include <cstring>

#include "platform/Cp1251.h"
#include "tests/reports/ReportTestHost.h"
#include "tests/support/qt/SessionRecorder.h"

namespace {

// The image is value-initialised, so every extent is empty and every index is zero until a test
// fills them; the session is recorded against the scripted host and the memory profile.
class CArchiveReport : public ::testing::Test
{
protected:
    // Copies exactly eight characters into the serial field, without a terminator.
    CArchiveReport() { std::memcpy(m_Image.m_Tech.SerialNo, "77770001", 8); }

    void AddDaily(int nSlot, int nDay)
    {
        // Each record has day nDay, month 3, year byte 6 and hour 10, and its volume is 10 * nDay.
        m_Image.m_Daily[nSlot].Stamp = DeviceStamp{static_cast<uint8_t>(nDay), 3, 6, 10};
        m_Image.m_Daily[nSlot].V = 10 * nDay;
        // The daily index points one past the newest slot, so five days leave it at 5; the daily
        // extent then runs from day 1 to day nDay.
        m_Image.m_Indexes.DailyIndex = static_cast<uint16_t>(nSlot + 1);
        m_Image.m_Extents[0].NonEmpty = 1;
        m_Image.m_Extents[0].First.Stamp = DeviceStamp{1, 3, 6, 0};
        m_Image.m_Extents[0].Last.Stamp = DeviceStamp{static_cast<uint8_t>(nDay), 3, 6, 0};
    }

    std::string Page() const { return Cp1251ToUtf8(m_Commands.GetReportPage()); }

    // Members are built in this order: the program directory first, so the page file lands in it,
    // then the host and profile, then the recorder that takes both, and last the two references
    // into the recorder.
    CTempProgramDir m_Dir;
    CReportTestHost m_Host;
    CMemoryProfile m_Profile;
    CRecordedSession m_Recorded{m_Host, m_Profile};
    CSession& m_Session = m_Recorded.m_Session;
    CSessionCommands& m_Commands = m_Recorded.m_Commands;
    CorrectorImage m_Image{};
};

TEST_F(CArchiveReport, EmptyArchivesFromTheMenuShowAMessageAndNoDialog)
{
    // With every extent empty, the run returns false after one message, and the dialog is never
    // run.
    EXPECT_FALSE(m_Commands.RunArchiveReport(m_Image, false));
    EXPECT_EQ(m_Host.m_nArchiveDlgRuns, 0);
    ASSERT_EQ(m_Host.Messages().size(), 1u);
    EXPECT_EQ(m_Host.Messages()[0].strText, "Архив в приборе пуст!");
    EXPECT_EQ(m_Host.Messages()[0].strCaption, "Информация");
    EXPECT_EQ(m_Host.Messages()[0].icon, MsgIcon::Information);
}

TEST_F(CArchiveReport, DefaultTypeFollowsTheFirstNonEmptyArchive)
{
    m_Image.m_Extents[2].NonEmpty = 1;
    // Only events are non-empty, so type 2 is offered; no dialog function is set, so the host
    // answers false as a cancel.
    EXPECT_FALSE(m_Commands.RunArchiveReport(m_Image, false)); // cancelled
    EXPECT_EQ(m_Host.m_LastArchiveDlg.nType, 2);
    EXPECT_FALSE(m_Host.m_LastArchiveDlg.bAllowExtra);
    // With monthly now non-empty as well, it comes first and type 1 is offered.
    m_Image.m_Extents[1].NonEmpty = 1;
    m_Commands.RunArchiveReport(m_Image, false);
    EXPECT_EQ(m_Host.m_LastArchiveDlg.nType, 1);
    EXPECT_EQ(+m_Image.m_bReportRangesSet, 0); // a cancel remembers nothing
    EXPECT_TRUE(m_Host.Navigations().empty());
}

TEST_F(CArchiveReport, DailyRangeIsRememberedAndShownPortraitOrLandscape)
{
    for (int nDay = 1; nDay <= 5; ++nDay)
        AddDaily(nDay - 1, nDay);
    // The script narrows the daily range to days 2 through 4 and accepts.
    m_Host.m_fnArchiveDlg = [](ArchiveReportDlgData& data) {
        EXPECT_EQ(data.nType, 0);
        EXPECT_EQ(+data.aRanges[0].Last.Stamp.Day, 5); // ranges start as the extents
        data.aRanges[0].First.Stamp = DeviceStamp{2, 3, 6, 0};
        data.aRanges[0].Last.Stamp = DeviceStamp{4, 3, 6, 0};
        return true;
    };
    {
        // Parameters are copied, changed and set back as a whole.
        ProgramParams params = m_Session.Settings().params;
        params.bPrintNsTechMode = 0;
        m_Session.SetParams(params);
    }
    ASSERT_TRUE(m_Commands.RunArchiveReport(m_Image, false));
    EXPECT_EQ(+m_Image.m_bReportRangesSet, 1);
    EXPECT_EQ(+m_Image.m_nLastReportType, 0);
    EXPECT_EQ(+m_Image.m_ReportRanges[0].First.Stamp.Day, 2);
    std::string strPage = Page();
    EXPECT_NE(strPage.find("\t}\r\n"), std::string::npos); // portrait
    EXPECT_NE(strPage.find("с 02-03-2006г.  по 04-03-2006г."), std::string::npos);
    EXPECT_NE(strPage.find("\t<TH>9.0</TH>"), std::string::npos); // 2.0 + 3.0 + 4.0
    // Day 5 lies outside the chosen range and must not appear on the page.
    EXPECT_EQ(strPage.find("05/03/2006"), std::string::npos);
    ASSERT_EQ(m_Host.Navigations().size(), 1u);
    // The page that is shown is also written byte for byte as temp.html in the program directory.
    EXPECT_EQ(ReadBytes(m_Dir.Path("temp.html")), m_Commands.GetReportPage());

    // The next run starts from what was remembered.
    {
        ProgramParams params = m_Session.Settings().params;
        // Turning tech mode on makes the next daily page landscape and adds the column group for
        // diagnostic situations.
        params.bPrintNsTechMode = 1;
        m_Session.SetParams(params);
    }
    m_Host.m_fnArchiveDlg = [](ArchiveReportDlgData& data) {
        EXPECT_EQ(data.nType, 0);
        EXPECT_EQ(+data.aRanges[0].First.Stamp.Day, 2);
        return true;
    };
    ASSERT_TRUE(m_Commands.RunArchiveReport(m_Image, false));
    strPage = Page();
    EXPECT_NE(strPage.find("\tmso-page-orientation:landscape;}"), std::string::npos);
    EXPECT_NE(strPage.find("<TH colspan=12>Диагн. ситуации"), std::string::npos);
}

TEST_F(CArchiveReport, EventsAlwaysLandscapeSettingsViewOnlyAndCurrentValues)
{
    m_Image.m_Extents[2].NonEmpty = 1;
    m_Image.m_Indexes.EventsIndex = 1;
    m_Image.m_Events[0].Stamp = DeviceDateTime{{1, 2, 6, 10}, 15, 30};
    m_Image.m_bCurrentRead = 1;
    {
        ProgramParams params = m_Session.Settings().params;
        params.bPrintNsTechMode = 0;
        m_Session.SetParams(params);
    }

    // A comma expression: it sets type 2 and then returns true.
    m_Host.m_fnArchiveDlg = [](ArchiveReportDlgData& data) { return data.nType = 2, true; };
    // Passing true makes the dialog allow the extra types, as the checks on bAllowExtra below
    // show.
    ASSERT_TRUE(m_Commands.RunArchiveReport(m_Image, true));
    EXPECT_NE(Page().find("\tmso-page-orientation:landscape;}"), std::string::npos);
    EXPECT_NE(Page().find("&nbsp;01/02/2006 10:15:30"), std::string::npos);

    bool bViewOnly = false;
    // Type 3 opens the device settings dialog in view-only mode instead of producing a page.
    m_Host.m_fnDeviceSettingsDlg = [&](CorrectorImage&, bool bView) {
        bViewOnly = bView;
        return DeviceSettingsResult::Closed;
    };
    m_Host.m_fnArchiveDlg = [](ArchiveReportDlgData& data) { return data.nType = 3, true; };
    const size_t nShown = m_Host.Navigations().size();
    ASSERT_TRUE(m_Commands.RunArchiveReport(m_Image, true));
    EXPECT_TRUE(bViewOnly);
    EXPECT_EQ(m_Host.Navigations().size(), nShown); // no page for the settings view
    EXPECT_EQ(+m_Image.m_nLastReportType, 3);

    m_Host.m_fnArchiveDlg = [](ArchiveReportDlgData& data) {
        EXPECT_TRUE(data.bAllowExtra);
        EXPECT_TRUE(data.bCurrentRead);
        return data.nType = 4, true;
    };
    // Type 4 is offered because current values were read, and it gives the current-parameters page
    // in portrait.
    ASSERT_TRUE(m_Commands.RunArchiveReport(m_Image, true));
    EXPECT_NE(Page().find("о текущих параметрах газопотребления"), std::string::npos);
    EXPECT_NE(Page().find("\t}\r\n"), std::string::npos);
}

} // namespace
