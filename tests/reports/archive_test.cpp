// Daily, monthly and events report bodies over the edge cases of the date walk.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "device/RegisterMap.h"
#include "reports/ArchiveReport.h"

namespace {

// Builds a date stamp with hour 0; the year byte counts from 2000, as the page prints it (6 gives
// 2006, 255 gives 2255).
DeviceStamp Day(int d, int m, int y)
{
    return DeviceStamp{static_cast<uint8_t>(d), static_cast<uint8_t>(m), static_cast<uint8_t>(y), 0};
}

// Every field is fixed so the printed text can be predicted: t 1500 prints as 15.00, V 123 as
// 12.3, Vc is twice V (24.6), P 1001 as 1.001, Pb 1013 as 1.013, K 998 as 0.998 and C 1.25 as
// 1.2500.
ArchiveRecord Record(DeviceStamp stamp, int32_t v)
{
    ArchiveRecord rec{};
    rec.Stamp = stamp;
    rec.t = 1500;
    rec.V = v;
    rec.Vc = v * 2;
    rec.P = 1001;
    rec.Pb = 1013;
    rec.K = 998;
    rec.C = 1.25f;
    return rec;
}

// A zeroed image with all ring indexes at 0, so every archive reads as empty until a test sets an
// index; the serial is copied as 8 bytes with no terminator.
CorrectorImage ImageWithSerial()
{
    CorrectorImage image{};
    std::memcpy(image.m_Tech.SerialNo, "00001234", 8);
    return image;
}

// Counts occurrences, including overlapping ones, because the next search starts one character
// after the last hit.
size_t Count(const std::string& strText, const std::string& strWhat)
{
    size_t n = 0;
    for (size_t nPos = strText.find(strWhat); nPos != std::string::npos; nPos = strText.find(strWhat, nPos + 1))
        ++n;
    return n;
}

// EXPECT rather than ASSERT, so a false return is reported but the test still checks whatever text
// was built.
std::string Body(const CorrectorImage& image, int nType, DeviceStamp from, DeviceStamp to, bool bService = false)
{
    std::string strBody;
    EXPECT_TRUE(BuildArchiveReportBody(image, nType, from, to, bService, strBody));
    return strBody;
}

// The whole body when the range selects no records.
const std::string kEmpty = "<PRE>Архив пуст!</PRE>\r\n";

TEST(DailyReport, OneRecordGivesExactBody)
{
    CorrectorImage image = ImageWithSerial();
    image.m_Daily[0] = Record(DeviceStamp{1, 2, 6, 9}, 123);
    image.m_Daily[0].Flags = 0x0101; // t situation and the access event (hidden with 4 columns)
    // One record has been written, so only slot 0 is read.
    image.m_Indexes.DailyIndex = 1;
    // With 4 flag columns only the t column shows a star; the totals and means rows cover the
    // flags with a single colspan cell.
    const std::string strExpected =
        "\r\n<PRE>                         ОТЧЕТ\r\n         о суточных параметрах газопотребления\r\n"
        "           с 01-02-2006г.  по 28-02-2006г.\r\n\r\n"
        "  СЕРИЙНЫЙ НОМЕР: 00001234\r\n</PRE>\r\n"
        "\r\n<P>\r\n\r\n<TABLE cellSpacing=0 cellPadding=0 border=1>\r\n"
        "<TR valign=middle align=center>\r\n\t<TH rowspan=2 width=120>Дата/Время</TH>\r\n"
        "\t<TH>t</TH>\r\n\t<TH>V</TH>\r\n\t<TH>Vс</TH>\r\n\t<TH>P</TH>\r\n\t<TH>Pб</TH>\r\n"
        "\t<TH>K</TH>\r\n\t<TH>C</TH>\r\n\t<TH colspan=4>Диагн. ситуации</TH>\r\n</TR>\r\n"
        "<TR valign=middle align=center>\r\n\t<TH width=70>°C</TH>\r\n\t<TH width=70>м3</TH>\r\n"
        "\t<TH width=70>м3</TH>\r\n\t<TH width=70>бар</TH>\r\n\t<TH width=70>бар</TH>\r\n"
        "\t<TH width=70>&nbsp;</TH>\r\n\t<TH width=70>&nbsp;</TH>\r\n"
        "\t<TH width=60><NOBR>t</NOBR></TH>\r\n\t<TH width=60><NOBR>Бат</NOBR></TH>\r\n"
        "\t<TH width=60><NOBR>КЗ</NOBR></TH>\r\n\t<TH width=60><NOBR>Обрыв</NOBR></TH>\r\n</TR>\r\n"
        "<TR valign=middle align=center>\r\n"
        "\t<TD>&nbsp;01/02/2006 : 09</TD>\r\n\t<TD>15.00</TD>\r\n\t<TD>12.3</TD>\r\n\t<TD>24.6</TD>\r\n"
        "\t<TD>1.001</TD>\r\n\t<TD>1.013</TD>\r\n\t<TD>0.998</TD>\r\n\t<TD>1.2500</TD>\r\n"
        "\t<TD>*</TD>\r\n\t<TD>&nbsp;</TD>\r\n\t<TD>&nbsp;</TD>\r\n\t<TD>&nbsp;</TD>\r\n</TR>\r\n"
        "<TR valign=middle align=center>\r\n"
        "\t<TH>Итого:</TH>\r\n\t<TH>&nbsp;</TH>\r\n\t<TH>12.3</TH>\r\n\t<TH>24.6</TH>\r\n"
        "\t<TH>&nbsp;</TH>\r\n\t<TH>&nbsp;</TH>\r\n\t<TH>&nbsp;</TH>\r\n\t<TH>&nbsp;</TH>\r\n"
        "\t<TD colspan=4>&nbsp;</TD>\r\n</TR>\r\n"
        "<TR valign=middle align=center>\r\n"
        "\t<TH>Среднее:</TH>\r\n\t<TH>15.00</TH>\r\n\t<TH>&nbsp;</TH>\r\n\t<TH>&nbsp;</TH>\r\n"
        "\t<TH>1.001</TH>\r\n\t<TH>1.013</TH>\r\n\t<TH>0.998</TH>\r\n\t<TH>1.2500</TH>\r\n"
        "\t<TD colspan=4>&nbsp;</TD>\r\n</TR>\r\n"
        "</TABLE>\r\n\r\n</P>\r\n\r\n\r\n";
    EXPECT_EQ(Body(image, rtDaily, Day(1, 2, 6), Day(28, 2, 6)), strExpected);
}

TEST(DailyReport, GapDayMeansTotalsAndMissingValues)
{
    CorrectorImage image = ImageWithSerial();
    image.m_Daily[0] = Record(Day(1, 3, 6), 10);
    // V is 0 here, so this row checks that a zero record is still listed rather than treated as
    // missing.
    image.m_Daily[1] = Record(Day(3, 3, 6), 0); // 2 March has no record
    image.m_Daily[2] = Record(Day(4, 3, 6), 20);
    image.m_Daily[0].t = kNoTemperature;
    image.m_Daily[0].C = 0.0f;
    image.m_Daily[1].P = 1002;
    image.m_Daily[1].t = -250;
    image.m_Daily[2].t = -301;
    image.m_Indexes.DailyIndex = 3;
    const std::string strBody = Body(image, rtDaily, Day(1, 3, 6), Day(4, 3, 6));
    // One date cell each for 1, 3 and 4 March; the gap day gets no row.
    EXPECT_EQ(Count(strBody, "\t<TD>&nbsp;0"), 3u);
    EXPECT_EQ(strBody.find("02/03/2006"), std::string::npos);
    // The missing temperature prints as "-----", and V 10 prints as 1.0.
    EXPECT_NE(strBody.find("\t<TD>&nbsp;01/03/2006 : 00</TD>\r\n\t<TD>-----</TD>\r\n\t<TD>1.0</TD>"),
              std::string::npos);
    EXPECT_NE(strBody.find("\t<TD>1.2500</TD>"), std::string::npos);
    EXPECT_NE(strBody.find("\t<TD>0.0</TD>"), std::string::npos); // the zero record keeps its row
    // The totals sum V over the three rows: 10+0+20 = 30 tenths gives 3.0, and Vc doubles that to
    // 6.0.
    EXPECT_NE(strBody.find("\t<TH>Итого:</TH>\r\n\t<TH>&nbsp;</TH>\r\n\t<TH>3.0</TH>\r\n\t<TH>6.0</TH>"),
              std::string::npos);
    // t mean over -250 and -301 truncates towards zero: -275 -> -2.75; P mean (1001+1002+1001)/3.
    // C mean leaves the 0.0 out: 1.25.
    EXPECT_NE(strBody.find("\t<TH>Среднее:</TH>\r\n\t<TH>-2.75</TH>\r\n\t<TH>&nbsp;</TH>\r\n"
                           "\t<TH>&nbsp;</TH>\r\n\t<TH>1.001</TH>"),
              std::string::npos);
    // The C mean is the last value cell before the flags span.
    EXPECT_NE(strBody.find("\t<TH>1.2500</TH>\r\n\t<TD colspan=4>"), std::string::npos);
}

TEST(DailyReport, MeansOfPressureAndMissingTemperature)
{
    // Two days, both without t and with C 0, so neither mean has a value to average.
    CorrectorImage image = ImageWithSerial();
    image.m_Daily[0] = Record(Day(1, 3, 6), 10);
    image.m_Daily[1] = Record(Day(2, 3, 6), 10);
    image.m_Daily[1].P = 1002;
    for (int i = 0; i < 2; ++i)
    {
        image.m_Daily[i].t = kNoTemperature;
        image.m_Daily[i].C = 0.0f;
    }
    image.m_Indexes.DailyIndex = 2;
    const std::string strBody = Body(image, rtDaily, Day(1, 3, 6), Day(2, 3, 6));
    EXPECT_NE(strBody.find("\t<TH>Среднее:</TH>\r\n\t<TH>-----</TH>\r\n\t<TH>&nbsp;</TH>\r\n"
                           "\t<TH>&nbsp;</TH>\r\n\t<TH>1.001</TH>"),
              std::string::npos);
    // With every C at 0.0 the C mean has no values and prints as "-----", just like t.
    EXPECT_NE(strBody.find("\t<TH>-----</TH>\r\n\t<TD colspan=4>"), std::string::npos);
}

TEST(DailyReport, ServiceColumnsSwitch)
{
    CorrectorImage image = ImageWithSerial();
    image.m_Daily[0] = Record(Day(1, 3, 6), 10);
    // The test expects one star with 4 flag columns and two stars with 12.
    image.m_Daily[0].Flags = 0x8001; // t situation and date/time set
    image.m_Indexes.DailyIndex = 1;
    for (bool bService : {false, true})
    {
        const std::string strBody = Body(image, rtDaily, Day(1, 3, 6), Day(1, 3, 6), bService);
        const size_t nColumns = bService ? 12 : 4;
        EXPECT_EQ(Count(strBody, "<TH width=60>"), nColumns);
        // Two colspan cells, one each in the totals and means rows, both as wide as the flag
        // header.
        EXPECT_EQ(Count(strBody, "<TD colspan=" + std::to_string(nColumns) + ">&nbsp;</TD>"), 2u);
        EXPECT_NE(strBody.find("<TH colspan=" + std::to_string(nColumns) + ">Диагн. ситуации"), std::string::npos);
        EXPECT_EQ(Count(strBody, "\t<TD>*</TD>"), bService ? 2u : 1u);
        // Only the record row uses plain empty cells, so their count is the columns minus the
        // stars.
        EXPECT_EQ(Count(strBody, "\t<TD>&nbsp;</TD>"), nColumns - (bService ? 2 : 1));
    }
}

TEST(DailyReport, WrappedRingIsSearchedFromTheWritePosition)
{
    CorrectorImage image = ImageWithSerial();
    // Every slot holds a 2005 day, so no slot other than the two set below falls in the range.
    for (int i = 0; i < kDailySlots; ++i)
        image.m_Daily[i] = Record(Day(1, 1, 5), 1);
    // Two records of the same day: the older one, at the write position, is the one shown.
    image.m_Daily[10] = Record(Day(5, 3, 6), 111);
    image.m_Daily[5] = Record(Day(5, 3, 6), 555);
    // The test reads 0x8A as write position 10 in a full ring (the events walk treats 0x008A the
    // same way and starts at slot 10), so slot 10 is reached before slot 5 and its value 111 is
    // the one shown.
    image.m_Indexes.DailyIndex = 0x8A;
    const std::string strBody = Body(image, rtDaily, Day(5, 3, 6), Day(5, 3, 6));
    EXPECT_NE(strBody.find("\t<TD>11.1</TD>"), std::string::npos);
    EXPECT_EQ(strBody.find("\t<TD>55.5</TD>"), std::string::npos);
}

TEST(DailyReport, EmptyRangeAndFromAfterTo)
{
    CorrectorImage image = ImageWithSerial();
    image.m_Daily[0] = Record(Day(1, 3, 6), 10);
    image.m_Indexes.DailyIndex = 1;
    // from after to gives the empty page, not an error.
    EXPECT_EQ(Body(image, rtDaily, Day(2, 3, 6), Day(1, 3, 6)), kEmpty);
    // April has no record, so the body is the empty page.
    EXPECT_EQ(Body(image, rtDaily, Day(1, 4, 6), Day(30, 4, 6)), kEmpty);
    std::string strBody;
    // Settings are not an archive, so the builder reports failure.
    EXPECT_FALSE(BuildArchiveReportBody(image, rtSettings, Day(1, 3, 6), Day(1, 3, 6), false, strBody));
}

// Monthly records may carry any day and hour; the range 31 January .. 15 March covers whole months
// January to March.
TEST(MonthlyReport, AnyDayStampsAndHeading)
{
    CorrectorImage image = ImageWithSerial();
    image.m_Monthly[0] = Record(DeviceStamp{17, 1, 6, 5}, 10);
    image.m_Monthly[1] = Record(DeviceStamp{1, 2, 6, 0}, 20);
    image.m_Monthly[2] = Record(DeviceStamp{31, 3, 6, 23}, 30);
    image.m_Monthly[3] = Record(DeviceStamp{2, 4, 6, 0}, 40);
    image.m_Indexes.MonthlyIndex = 4;
    // The records dated 17 Jan, 1 Feb and 31 Mar are in range and 2 April is not, so there are 3
    // rows and V totals 10+20+30 = 60, printed as 6.0.
    const std::string strBody = Body(image, rtMonthly, Day(31, 1, 6), Day(15, 3, 6));
    EXPECT_NE(strBody.find("о месячных параметрах газопотребления\r\n                с 01-2006г.  по 03-2006г.\r\n"),
              std::string::npos);
    EXPECT_EQ(Count(strBody, " : "), 3u);
    EXPECT_NE(strBody.find("&nbsp;31/03/2006 : 23"), std::string::npos);
    EXPECT_NE(strBody.find("\t<TH>6.0</TH>"), std::string::npos);
}

TEST(ArchiveReport, IndexOutsideTheRingIsAnEmptyArchiveWithAReason)
{
    CorrectorImage image = ImageWithSerial();
    image.m_Daily[0] = Record(Day(1, 3, 6), 10);
    const struct
    {
        int nType;
        uint16_t nIndex;
    } cases[] = {{rtDaily, 0x0040},   {rtDaily, 0x80C0},  {rtMonthly, 0x0010},
                 {rtMonthly, 0x0190}, {rtEvents, 0x0100}, {rtEvents, 0xFFFF}};
    for (const auto& c : cases)
    {
        CorrectorImage damaged = image;
        // All three indexes get the bad value, so whichever archive the case reads sees it.
        damaged.m_Indexes.DailyIndex = damaged.m_Indexes.MonthlyIndex = damaged.m_Indexes.EventsIndex = c.nIndex;
        // The widest range, so only the index can make the archive empty.
        const std::string strBody = Body(damaged, c.nType, Day(1, 1, 0), Day(31, 12, 99));
        // The body must begin with the empty-archive text followed by the index in hex.
        EXPECT_EQ(strBody.rfind("<PRE>Архив пуст! Индекс архива 0x", 0), 0u) << c.nType << " " << c.nIndex;
        EXPECT_NE(strBody.find("файл поврежден"), std::string::npos);
        std::string strRows;
        if (c.nType != rtEvents)
            EXPECT_EQ(BuildArchiveRows(damaged, c.nType, strRows, Day(1, 1, 0), Day(31, 12, 99), false), 0);
        else
            EXPECT_EQ(BuildEventsTable(damaged, strRows), 0);
    }
}

// Year 255 is the largest a byte holds; the walk over 29..31 December must end without wrapping
// the year, and the 30 December row must appear.
TEST(ArchiveReport, WalkToTheLastYearEnds)
{
    CorrectorImage image = ImageWithSerial();
    image.m_Indexes.DailyIndex = 1;
    image.m_Daily[0] = Record(Day(30, 12, 255), 10);
    const std::string strBody = Body(image, rtDaily, Day(29, 12, 255), Day(31, 12, 255));
    EXPECT_NE(strBody.find("30/12/2255"), std::string::npos);
}

EventRecord Event(int nSlot)
{
    EventRecord ev{};
    // Each slot gets a distinct time: day 1 + slot%28 of February 2006, 10:15, seconds slot%60.
    // For example slot 10 gives 11/02/2006 10:15:10.
    ev.Stamp = DeviceDateTime{{static_cast<uint8_t>(1 + nSlot % 28), 2, 6, 10}, 15, static_cast<uint8_t>(nSlot % 60)};
    return ev;
}

// The date cells of an events table, in order.
std::vector<std::string> DateCells(const std::string& strTable)
{
    std::vector<std::string> cells;
    const std::string strLead = "\t<TD>&nbsp;";
    for (size_t nPos = strTable.find(strLead); nPos != std::string::npos; nPos = strTable.find(strLead, nPos + 1))
        if (std::isdigit(static_cast<unsigned char>(strTable[nPos + strLead.size()])))
            cells.push_back(strTable.substr(nPos + strLead.size(), 19));
    return cells;
}

TEST(EventsReport, RingWalks)
{
    CorrectorImage image = ImageWithSerial();
    for (int i = 0; i < kEventSlots; ++i)
        image.m_Events[i] = Event(i);
    const struct
    {
        uint16_t nIndex;
        int nRows;
        int nFirstSlot;
        int nLastSlot;
    } cases[] = {{0x0000, 0, -1, -1}, {0x0005, 5, 0, 4}, {0x008A, 128, 10, 9}, {0x0080, 128, 0, 127}};
    for (const auto& c : cases)
    {
        image.m_Indexes.EventsIndex = c.nIndex;
        std::string strTable;
        EXPECT_EQ(BuildEventsTable(image, strTable), c.nRows) << c.nIndex;
        // One attributed row per event plus the first heading row; the second heading row is a
        // bare <TR>.
        EXPECT_EQ(Count(strTable, "<TR valign=middle align=center>"), static_cast<size_t>(c.nRows + 1));
        if (c.nRows == 0)
        {
            // An empty events archive gives the same empty page as the other archives.
            EXPECT_EQ(Body(image, rtEvents, Day(1, 1, 6), Day(1, 1, 6)), kEmpty);
            continue;
        }
        // Rebuilds the date text that Event puts in a slot, to name the first and last rows
        // expected.
        auto dateOf = [](int nSlot) {
            char sz[32];
            std::snprintf(sz, sizeof(sz), "%.2d/02/2006 10:15:%.2d", 1 + nSlot % 28, nSlot % 60);
            return std::string(sz);
        };
        const auto cells = DateCells(strTable);
        ASSERT_EQ(cells.size(), static_cast<size_t>(c.nRows));
        EXPECT_EQ(cells.front(), dateOf(c.nFirstSlot));
        EXPECT_EQ(cells.back(), dateOf(c.nLastSlot));
    }
}

TEST(EventsReport, FlagColumnsDateCellAndHeading)
{
    CorrectorImage image = ImageWithSerial();
    image.m_Events[0].Stamp = DeviceDateTime{{1, 2, 6, 10}, 15, 30};
    // Together with the service byte below, the row expects stars in columns 1, 8 and 10 and
    // nowhere else.
    image.m_Events[0].AlarmEvents = 0x81;
    image.m_Events[0].ServiceEvents = 0x04;
    image.m_Events[1].ServiceEvents = 0x02; // a reading alone: a row of empty flags
    image.m_Indexes.EventsIndex = 2;
    const std::string strBody = Body(image, rtEvents, Day(1, 1, 6), Day(1, 1, 6));
    const std::string strHeading =
        "\r\n<PRE>                         ОТЧЕТ\r\n                  по архиву событий\r\n\r\n"
        "  СЕРИЙНЫЙ НОМЕР: 00001234\r\n</PRE>\r\n"
        "\r\n<P>\r\n\r\n<TABLE cellSpacing=0 cellPadding=0 border=1>\r\n"
        "<TR valign=middle align=center>\r\n\t<TH rowspan=2 width=150>Дата/Время</TH>\r\n"
        "\t<TH colspan=15>Наименования событий</TH>\r\n</TR>\r\n<TR>\r\n"
        "\t<TH width=60><NOBR>t<BR>(появ.)</NOBR></TH>\r\n";
    // The body must start with this heading, which ends with the first of the 15 event columns.
    EXPECT_EQ(strBody.rfind(strHeading, 0), 0u);
    std::string strRow = "<TR valign=middle align=center>\r\n\t<TD>&nbsp;01/02/2006 10:15:30</TD>\r\n";
    for (int nColumn = 1; nColumn <= 15; ++nColumn)
        strRow += (nColumn == 1 || nColumn == 8 || nColumn == 10) ? "\t<TD>*</TD>\r\n" : "\t<TD>&nbsp;</TD>\r\n";
    strRow += "</TR>\r\n";
    EXPECT_NE(strBody.find(strRow), std::string::npos);
    // Three stars in the whole body, so the second event's row has none.
    EXPECT_EQ(Count(strBody, "\t<TD>*</TD>"), 3u);
    const std::string strEnd = "</TR>\r\n\r\n</TABLE>\r\n<P>\r\n\r\n";
    // The body ends by closing the last row and the table.
    EXPECT_EQ(strBody.substr(strBody.size() - strEnd.size()), strEnd);
}

} // namespace
