// The page template and the current-values body, byte for byte.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/Cp1251.h"
#include "reports/CurrentReport.h"
#include "reports/ReportPage.h"

namespace {

// Pins the report page template and the current-values body to exact bytes, after converting UTF-8
// literals to cp1251 as the pages are stored. SplitCrLf cuts text at each CR LF and always adds
// the remainder, so text ending in CR LF yields a final empty element, and 63 ended lines give 64
// entries. KnownImage fills the clock, serial and current fields with values whose full rendering
// is spelled out; the other tests change single fields and look for their rows. The closing text,
// CR LF followed by the </BODY> and </HTML> lines, ends every composed page.
std::vector<std::string> SplitCrLf(const std::string& strText)
{
    std::vector<std::string> lines;
    size_t nStart = 0;
    for (size_t nPos; (nPos = strText.find("\r\n", nStart)) != std::string::npos; nStart = nPos + 2)
        lines.push_back(strText.substr(nStart, nPos - nStart));
    lines.push_back(strText.substr(nStart));
    return lines;
}

const std::string kClosing = "\r\n</BODY>\r\n</HTML>";

TEST(ReportPage, TemplateIs63LinesOf1791Bytes)
{
    const std::string strTemplate = Utf8ToCp1251(ReportPageTemplate());
    EXPECT_EQ(strTemplate.size(), 1791u);
    const auto lines = SplitCrLf(strTemplate);
    ASSERT_EQ(lines.size(), 64u); // 63 lines, each ended by CR LF
    EXPECT_EQ(lines[0], "<html xmlns:o=\"urn:schemas-microsoft-com:office:office\"");
    EXPECT_EQ(lines[2], "xmlns=\"http://www.w3.org/TR/REC-html40\">");
    EXPECT_EQ(lines[8], Utf8ToCp1251("<TITLE>Отчет</TITLE>"));
    EXPECT_EQ(lines[12], "\t{mso-displayed-decimal-separator:\"\\.\";");
    EXPECT_EQ(lines[29], "      <x:PaperSizeIndex>9</x:PaperSizeIndex>");
    EXPECT_EQ(lines[60], "<BODY>");
    EXPECT_EQ(lines[61], "");
    EXPECT_EQ(lines[62], "");
    EXPECT_EQ(lines[63], "");
    // The last 12 bytes are <BODY> and three CR LF pairs.
    EXPECT_EQ(strTemplate.substr(strTemplate.size() - 12), "<BODY>\r\n\r\n\r\n");
}

TEST(ReportPage, OrientationScaleAndEmptyBody)
{
    const std::string strPortrait = ComposeReportPage("", false, "71");
    const std::string strLandscape = ComposeReportPage("", true, "71");
    // Element 18 holds the orientation placeholder: portrait replaces it with nothing, landscape
    // with the orientation rule.
    EXPECT_EQ(SplitCrLf(strPortrait)[18], "\t}");
    EXPECT_EQ(SplitCrLf(strLandscape)[18], "\tmso-page-orientation:landscape;}");
    EXPECT_EQ(SplitCrLf(strPortrait)[30], "      <x:Scale>71</x:Scale>");

    // An empty body: the template (placeholders replaced) and the closing text at once.
    std::string strExpected = Utf8ToCp1251(ReportPageTemplate());
    strExpected.replace(strExpected.find("##ORIENTATION##"), 15, "");
    strExpected.replace(strExpected.find("##SCALE##"), 9, "71");
    EXPECT_EQ(strPortrait, strExpected + kClosing);
    // 15 and 9 are the lengths of the placeholders and 2 the length of "71", so 1791 - 15 - 9 + 2
    // + 18 gives 1787 bytes.
    EXPECT_EQ(strPortrait.size(), 1791u - 15 - 9 + 2 + kClosing.size());
}

TEST(ReportPage, BodyIsConvertedToCp1251Once)
{
    const std::string strPage = ComposeReportPage("Архив пуст!", false, "71");
    const std::string strTail = Utf8ToCp1251("Архив пуст!") + kClosing;
    ASSERT_GT(strPage.size(), strTail.size());
    // The page ends with the body in cp1251, followed directly by the closing text.
    EXPECT_EQ(strPage.substr(strPage.size() - strTail.size()), strTail);
    EXPECT_EQ(strPage.find("\xD0"), std::string::npos); // no UTF-8 lead byte of Cyrillic
}

CorrectorImage KnownImage()
{
    CorrectorImage image{};
    // The clock fields {1, 2, 6, 10}, 15, 0 render as 01-02-2006г. 10:15:00 in the heading and as
    // 01/02/2006 : 10 in the row.
    image.m_Tech.Clock = DeviceDateTime{{1, 2, 6, 10}, 15, 0};
    std::memcpy(image.m_Tech.SerialNo, "12345678", 8);
    // t is kept in hundredths, so -32768 gives -327.68. V and Vc are in tenths, so 987 gives 98.7
    // and -5 gives -0.5.
    image.m_Current.t = -32768;
    image.m_Current.V = 987;
    image.m_Current.Vc = -5;
    // 0x0009 sets bits 0 and 3, which put a * under the first and fourth accumulated-flag columns
    // and blanks under the rest.
    image.m_Current.AccumFlags = 0x0009;
    image.m_Current.CurrentFlags = 0;
    return image;
}

TEST(CurrentReport, KnownImageGivesExactBody)
{
    // Old text in the target checks that the body replaces it instead of being appended.
    std::string strBody = "old text";
    BuildCurrentValuesBody(KnownImage(), strBody);
    const std::string strExpected =
        "\r\n<PRE>                 ОТЧЕТ\r\n   о текущих параметрах газопотребления\r\n        за "
        "01-02-2006г. 10:15:00\r\n\r\n"
        "  СЕРИЙНЫЙ НОМЕР: 12345678\r\n</PRE>\r\n"
        "\r\n<P>\r\n\r\n<TABLE cellSpacing=0 cellPadding=0 border=1>\r\n"
        "<TR valign=middle align=center>\r\n\t<TH rowspan=2 width=120>Дата/Время</TH>\r\n"
        "\t<TH>t</TH>\r\n\t<TH>V</TH>\r\n\t<TH>Vс</TH>\r\n"
        "\t<TH colspan=4>Накопл. ДС</TH>\r\n\t<TH colspan=4>Текущие ДС</TH>\r\n</TR>\r\n"
        "<TR valign=middle align=center>\r\n\t<TH width=70>°C</TH>\r\n\t<TH width=70>м3</TH>\r\n"
        "\t<TH width=70>м3</TH>\r\n"
        "\t<TH width=60><NOBR>t</NOBR></TH>\r\n\t<TH width=60><NOBR>Бат</NOBR></TH>\r\n"
        "\t<TH width=60><NOBR>КЗ</NOBR></TH>\r\n\t<TH width=60><NOBR>Обрыв</NOBR></TH>\r\n"
        "\t<TH width=60><NOBR>t</NOBR></TH>\r\n\t<TH width=60><NOBR>Бат</NOBR></TH>\r\n"
        "\t<TH width=60><NOBR>КЗ</NOBR></TH>\r\n\t<TH width=60><NOBR>Обрыв</NOBR></TH>\r\n"
        "</TR>\r\n"
        "<TR valign=middle align=center>\r\n"
        "\t<TD>01/02/2006 : 10</TD>\r\n\t<TD>-327.68</TD>\r\n\t<TD>98.7</TD>\r\n\t<TD>-0.5</TD>\r\n"
        "\t<TD>*</TD>\r\n\t<TD>&nbsp;</TD>\r\n\t<TD>&nbsp;</TD>\r\n\t<TD>*</TD>\r\n"
        "\t<TD>&nbsp;</TD>\r\n\t<TD>&nbsp;</TD>\r\n\t<TD>&nbsp;</TD>\r\n\t<TD>&nbsp;</TD>\r\n"
        "</TR>\r\n"
        "</TABLE>\r\n\r\n</P>\r\n\r\n\r\n";
    EXPECT_EQ(strBody, strExpected);
}

TEST(CurrentReport, SerialEndsAtFirstZeroAndValuesAtZero)
{
    CorrectorImage image = KnownImage();
    // The serial bytes are cleared first, so the serial stops at the zero after "A7".
    std::memset(image.m_Tech.SerialNo, 0, 8);
    std::memcpy(image.m_Tech.SerialNo, "A7", 2);
    image.m_Current.V = 0;
    image.m_Current.t = 2150;
    std::string strBody;
    BuildCurrentValuesBody(image, strBody);
    EXPECT_NE(strBody.find("  СЕРИЙНЫЙ НОМЕР: A7\r\n</PRE>"), std::string::npos);
    // 2150 hundredths prints as 21.50 and a zero V as 0.0, with the decimals kept.
    EXPECT_NE(strBody.find("\t<TD>21.50</TD>\r\n\t<TD>0.0</TD>\r\n"), std::string::npos);
}

TEST(CurrentReport, NumbersIgnoreTheProcessLocale)
{
    // The window toolkit switches the C locale to the user's; pages must not follow it.
    const char* pszOld = setlocale(LC_NUMERIC, nullptr);
    // setlocale returns static storage that the next call may overwrite, so the name is copied
    // before switching.
    const std::string strOld = pszOld ? pszOld : "C";
    // Both locales use a decimal comma. If neither is installed, the locale is left unchanged and
    // the test is skipped.
    if (!setlocale(LC_NUMERIC, "ru_RU.UTF-8") && !setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "no locale with a decimal comma installed";
    std::string strBody;
    BuildCurrentValuesBody(KnownImage(), strBody);
    // The locale is restored before the check, so a failure cannot leave the comma locale in place
    // for later tests.
    setlocale(LC_NUMERIC, strOld.c_str());
    EXPECT_NE(strBody.find("\t<TD>98.7</TD>"), std::string::npos);
}

} // namespace
