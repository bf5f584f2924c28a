/*
 * Builds the finished report page: a fixed HTML template with spreadsheet print settings, its two
 * placeholders filled in, the UTF-8 body and the closing tags appended, then the whole text
 * converted to cp1251. The template is joined once and kept for the life of the program; each page
 * works on its own copy.
 */
#include "reports/ReportPage.h"

#include "platform/Cp1251.h"
#include "reports/ReportTexts.h"

namespace {

// Each entry is one line without its line end. ReportPageTemplate adds CRLF after each one,
// including the two empty lines after BODY, so the body starts on a fresh line.
const char* const kTemplateLines[] = {
    "<html xmlns:o=\"urn:schemas-microsoft-com:office:office\"",
    "xmlns:x=\"urn:schemas-microsoft-com:office:excel\"",
    "xmlns=\"http://www.w3.org/TR/REC-html40\">",
    "",
    "<HEAD>",
    "<meta http-equiv=Content-Type content=\"text/html; charset=windows-1251\">",
    "<meta name=ProgId content=Excel.Sheet>",
    "<meta name=Generator content=\"Microsoft Excel 9\">",
    "<TITLE>Отчет</TITLE>",
    "",
    "<style>",
    "<!--table",
    "\t{mso-displayed-decimal-separator:\"\\.\";",
    "\tmso-displayed-thousand-separator:;}",
    "@page",
    "\t{margin:.98in .79in .98in .79in;",
    "\tmso-header-margin:.5in;",
    "\tmso-footer-margin:.5in;",
    "\t##ORIENTATION##}",
    "-->",
    "</style>",
    "<!--[if gte mso 9]><xml>",
    " <x:ExcelWorkbook>",
    "  <x:ExcelWorksheets>",
    "   <x:ExcelWorksheet>",
    "    <x:Name>xls</x:Name>",
    "    <x:WorksheetOptions>",
    "     <x:Print>",
    "      <x:ValidPrinterInfo/>",
    "      <x:PaperSizeIndex>9</x:PaperSizeIndex>",
    "      <x:Scale>##SCALE##</x:Scale>",
    "      <x:HorizontalResolution>1200</x:HorizontalResolution>",
    "      <x:VerticalResolution>1200</x:VerticalResolution>",
    "     </x:Print>",
    "     <x:PageBreakZoom>60</x:PageBreakZoom>",
    "     <x:Selected/>",
    "     <x:DoNotDisplayGridlines/>",
    "     <x:Panes>",
    "      <x:Pane>",
    "       <x:Number>3</x:Number>",
    "       <x:ActiveRow>30</x:ActiveRow>",
    "       <x:ActiveCol>4</x:ActiveCol>",
    "      </x:Pane>",
    "     </x:Panes>",
    "     <x:ProtectContents>False</x:ProtectContents>",
    "     <x:ProtectObjects>False</x:ProtectObjects>",
    "     <x:ProtectScenarios>False</x:ProtectScenarios>",
    "    </x:WorksheetOptions>",
    "   </x:ExcelWorksheet>",
    "  </x:ExcelWorksheets>",
    "  <x:WindowHeight>8835</x:WindowHeight>",
    "  <x:WindowWidth>15180</x:WindowWidth>",
    "  <x:WindowTopX>120</x:WindowTopX>",
    "  <x:WindowTopY>105</x:WindowTopY>",
    "  <x:ProtectStructure>False</x:ProtectStructure>",
    "  <x:ProtectWindows>False</x:ProtectWindows>",
    " </x:ExcelWorkbook>",
    "</xml><![endif]-->",
    "</HEAD>",
    "",
    "<BODY>",
    "",
    "",
};
// Pins the line count that ReportPage.h states; adding or dropping a line stops the build until
// that count is updated.
static_assert(sizeof(kTemplateLines) / sizeof(kTemplateLines[0]) == 63);

void ReplaceAll(std::string& strText, const std::string& strWhat, const std::string& strBy)
{
    // The search resumes after the inserted text, so a replacement that itself contains strWhat is
    // not replaced again.
    for (size_t nPos = strText.find(strWhat); nPos != std::string::npos;
         nPos = strText.find(strWhat, nPos + strBy.size()))
        strText.replace(nPos, strWhat.size(), strBy);
}

} // namespace

const std::string& ReportPageTemplate()
{
    // A function-local static is built once, on the first call, and its initialisation is safe
    // across threads.
    static const std::string strTemplate = [] {
        std::string strText;
        for (const char* pszLine : kTemplateLines)
        {
            strText += pszLine;
            strText += "\r\n";
        }
        return strText;
    }();
    return strTemplate;
}

std::string ComposeReportPage(const std::string& strBodyUtf8, bool bLandscape, const std::string& strScale)
{
    std::string strPage = ReportPageTemplate();
    // Portrait leaves the placeholder's line holding only its closing brace. The template's meta
    // tag declares windows-1251, which is why the result is converted.
    ReplaceAll(strPage, "##ORIENTATION##", bLandscape ? "mso-page-orientation:landscape;" : "");
    ReplaceAll(strPage, "##SCALE##", strScale);
    strPage += strBodyUtf8;
    strPage += rpt::kPageClosing;
    return Utf8ToCp1251(strPage);
}
