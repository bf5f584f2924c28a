#pragma once
// The report view: the client area of the main window. It shows the page file (cp1251
// HTML, the same bytes Excel opens), offers five text sizes, page setup, print preview
// and printing. It keeps no record of what it shows beyond the page on screen.
// Text wraps at word boundaries only: a number never breaks inside a cell, the cell
// widens instead (and the view scrolls sideways when the table is wider than it).

#include <QPrinter>
#include <QTextBrowser>

#include <memory>
#include <string>

class IProfile;

class CReportView : public QTextBrowser
{
    Q_OBJECT
public:
    explicit CReportView(IProfile& profile, QWidget* pParent = nullptr);
    ~CReportView() override;

    // Reads the starting text size and shows the empty page.
    void InitialUpdate();

    // Shows the page file at strPath; false when it cannot be read (the page on screen stays).
    bool Navigate(const std::string& strPath);
    // Shows a page given as cp1251 bytes.
    void ShowPage(const std::string& strCp1251);

    // Text size level 0 (smallest) .. 4 (largest); other values show the default size.
    int FontSize() const { return m_nFontSize; }
    void SetFontSize(int nLevel);

    // The page's own paper orientation: landscape when its page style asks for it.
    bool IsLandscapePage() const { return m_bLandscape; }

    void PageSetup();
    void PrintPreview();
    void Print();
    // Gives a printer the orientation of the page shown; the printer of the view gets it
    // when it is made and whenever a page of the other orientation is shown, so page
    // setup may still change it for the page on screen.
    void SetUpPrinter(QPrinter& printer) const;
    // Prints the page shown to the given printer (also a PDF file printer). A page wider
    // than the printable width is scaled down to it, so every column is on paper; rows
    // are never cut by a sheet's end, and a table's heading rows head every sheet it
    // runs on to.
    void PrintTo(QPrinter& printer);

private:
    void ApplyFontSize();
    QPrinter& Printer();

    IProfile& m_Profile;
    int m_nFontSize = 0;
    qreal m_dBasePointSize = 0;
    bool m_bLandscape = false;
    QString m_strPageHtml; // the page shown, as read: its tables' heading rows for printing
    std::unique_ptr<QPrinter> m_pPrinter;
};
