#pragma once
// "График": the plot of a daily or monthly archive over a period, in a window of its own
// beside the main one. It can be saved as PNG or SVG, printed (landscape, the whole plot
// on the page) and copied to the clipboard. It opens at once and shows its plot when the
// data arrive, so building a long period from the history never holds up the window.

#include <QDialog>

#include "reports/ArchivePlot.h"

class QChart;
class QChartView;
class QLabel;
class QPrinter;
class QPushButton;
class QStackedWidget;

class CArchivePlotView : public QDialog
{
    Q_OBJECT
public:
    explicit CArchivePlotView(QWidget* pParent = nullptr);

    // Shows this plot; bFromHistory adds a note to the title.
    void SetPlot(const ArchivePlotData& data, bool bFromHistory);
    // Shows a text in place of the plot (nothing to draw, or the data could not be had).
    void SetFailure(const QString& strText);
    bool HasPlot() const { return m_pChart != nullptr; }
    QChart* Chart() const { return m_pChart; }
    const ArchivePlotData& Plot() const { return m_Data; }

    // Without a dialog; false when the file could not be written.
    bool SavePng(const QString& strPath) const;
    bool SaveSvg(const QString& strPath) const;
    void PrintTo(QPrinter& printer) const;
    QImage Render() const;

    enum Ctrl
    {
        idSavePng = 1101,
        idSaveSvg = 1102,
        idPrint = 1103,
        idCopy = 1104,
        idClose = 2,
        idChart = 1105,
    };

private:
    void OnSave(bool bSvg);
    void OnPrint();
    void OnCopy();
    void EnableButtons(bool bEnable);
    QString SuggestedName() const;

    ArchivePlotData m_Data;
    QChart* m_pChart = nullptr;
    QStackedWidget* m_pStack;
    QLabel* m_pMessage;
    QChartView* m_pChartView;
    QPushButton* m_pSavePng;
    QPushButton* m_pSaveSvg;
    QPushButton* m_pPrint;
    QPushButton* m_pCopy;
};
