// The report file dialogs over real widgets, and the file commands of the link run
// through them: a data file saved, opened again, and its settings shown view-only.

#include <QComboBox>
#include <QFileIconProvider>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QPushButton>
#include <QTest>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/Profile.h"
#include "platform/qt/CtrlId.h"
#include "tests/reports/ReportTestHost.h"
#include "tests/support/qt/MessageRecorder.h"
#include "tests/support/qt/SessionRecorder.h"
#include "window/device/DeviceSettingsDlg.h"
#include "window/reports/ArchiveReportDlg.h"
#include "window/reports/ReportFileDlg.h"

// Drives the report file dialog and the file commands through real Qt widgets with QTest, one
// scenario per slot. Each slot ending in _data declares columns and rows, and Qt runs the slot of
// the same name once per row, fetching them. The round-trip slot replaces the test host's dialog
// callbacks so that each command opens a real dialog, sets it as a user would, and hands its
// result back, while the recorded session and the in-memory profile show what the commands
// changed. The save-question slot queues an answer in a message recorder before calling accept(),
// so the replace question gets that answer.
class CFileDialogsTest : public QObject
{
    Q_OBJECT
private slots:
    void DialogFollowsItsData_data()
    {
        QTest::addColumn<bool>("bSave");
        QTest::addColumn<int>("nFilters");
        QTest::addColumn<int>("nIndex");
        // Filter indexes are 1-based: 1 is the .xls entry and 2 the .tbf one. The last row
        // remembers index 2 while only one filter is offered.
        QTest::newRow("save, Excel only") << true << 1 << 1;
        QTest::newRow("save, data file remembered") << true << 2 << 2;
        QTest::newRow("open") << false << 2 << 1;
        QTest::newRow("remembered index out of the list") << true << 1 << 2;
    }
    void DialogFollowsItsData()
    {
        QFETCH(bool, bSave);
        QFETCH(int, nFilters);
        QFETCH(int, nIndex);
        CTempProgramDir dir;
        FileDlgData data;
        data.bSave = bSave;
        data.strTitle = bSave ? "Сохранить..." : "Открыть...";
        data.filters = {{"Таблица Excel(*.xls)", "*.xls"}, {"Двоичные файлы Терван(*.tbf)", "*.tbf"}};
        // Cuts the list to its first nFilters entries, so a count of one leaves only the .xls
        // type.
        data.filters.resize(nFilters);
        data.strInitialDir = dir.Dir();
        data.nFilterIndex = nIndex;
        CReportFileDlg dlg(data);
        QCOMPARE(dlg.windowTitle(), QString::fromStdString(data.strTitle));
        QCOMPARE(dlg.acceptMode(), bSave ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        QStringList expected{"Таблица Excel(*.xls)", "Двоичные файлы Терван(*.tbf)"};
        QCOMPARE(dlg.nameFilters(), expected.mid(0, nFilters));
        QCOMPARE(dlg.directory().absolutePath(), QString::fromStdString(dir.Dir()));
        // An index past the list falls back to the first filter. In the last row, nFilters 1 and
        // nIndex 2 give nShown 1, the .xls entry.
        const int nShown = nIndex <= nFilters ? nIndex : 1;
        QCOMPARE(dlg.selectedNameFilter(), expected[nShown - 1]);

        // The name is typed without an extension, and TakeResult must hand it back as typed; the
        // extension is put on after the dialog.
        dlg.selectFile(QString::fromStdString(dir.Dir() + "/report"));
        dlg.selectNameFilter(expected[nFilters - 1]);
        FileDlgData result = data;
        dlg.TakeResult(result);
        QCOMPARE(result.strPath, dir.Dir() + "/report");
        // The chosen filter comes back as a 1-based index, so picking the last filter gives
        // nFilters.
        QCOMPARE(result.nFilterIndex, nFilters);
    }

    // The dialog never reads a file to draw it: a name under /proc could block for good.
    void FileTypesAreJudgedByNameOnly()
    {
        CTempProgramDir dir;
        const std::string strBare = dir.Path("report");
        // Content that begins like a PDF, under a name with no extension, so only reading the
        // content could call it a PDF.
        WriteBytes(strBare, "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n");
        FileDlgData data;
        data.bSave = false;
        CReportFileDlg dlg(data);
        QAbstractFileIconProvider* pIcons = dlg.iconProvider();
        QVERIFY(pIcons);
        // The MIME comment is the readable type text that the icon provider reports for a file.
        const QString strPdf = QMimeDatabase().mimeTypeForName(QStringLiteral("application/pdf")).comment();
        QVERIFY(pIcons->type(QFileInfo(QString::fromStdString(strBare))) != strPdf);
        // report.pdf need not exist, since its type follows from the suffix alone.
        QCOMPARE(pIcons->type(QFileInfo(QString::fromStdString(dir.Path("report.pdf")))), strPdf);
    }

    // Save the image as a data file, open it again: the report dialog runs on the
    // file's own image with the extra types, and its settings are shown view-only.
    void DataFileRoundTrip()
    {
        CTempProgramDir dir;
        CReportTestHost host;
        CMemoryProfile profile;
        CRecordedSession recorded(host, profile);
        CSession& session = recorded.m_Session;
        CSessionCommands& commands = recorded.m_Commands;
        CorrectorImage live = session.CopyImage();
        live.m_bConnected = 1;
        live.m_bCurrentRead = 1;
        live.m_Settings.P = 1005;
        live.m_Indexes.State = 0x01;
        live.m_Extents[0] = ArchiveExtent{{{1, 3, 26, 10}, 0, 0}, {{9, 3, 26, 10}, 0, 0}, 0, 1};
        session.SetImage(live);

        QStringList offered;
        // Every file dialog the commands open is built for real. The last filter is picked, and a
        // save gets its name without an extension, so the command itself must add .tbf.
        host.m_fnFileDlg = [&](FileDlgData& data) {
            CReportFileDlg dlg(data);
            offered = dlg.nameFilters();
            dlg.selectNameFilter(offered.last());
            dlg.selectFile(QString::fromStdString(dir.Dir() + (data.bSave ? "/saved" : "/saved.tbf")));
            dlg.TakeResult(data);
            return true;
        };
        QVERIFY(commands.SaveLiveReportFile());
        // Two filters are offered because the image is marked connected. 4002 bytes is the data
        // file size, and SaveIndex 2 keeps the data type as the remembered choice.
        QCOMPARE(offered.size(), 2);
        QCOMPARE(std::filesystem::file_size(dir.Dir() + "/saved.tbf"), std::uintmax_t(4002));
        QCOMPARE(profile.GetInt("Settings/File", "SaveIndex", 0), 2);

        QStringList entries;
        bool bWriteEnabled = true;
        QString strP;
        host.m_fnArchiveDlg = [&](ArchiveReportDlgData& data) {
            CArchiveReportDlg dlg(data);
            // The report type list is read as the dialog filled it; then the settings entry is
            // picked and OK clicked, as a user would.
            auto* pType = DlgItem<QComboBox>(&dlg, CArchiveReportDlg::idType);
            for (int i = 0; i < pType->count(); ++i)
                entries << pType->itemText(i);
            pType->setCurrentText("Настройки");
            QTest::mouseClick(DlgItem<QPushButton>(&dlg, CArchiveReportDlg::idOk), Qt::LeftButton);
            if (dlg.result() != QDialog::Accepted)
                return false;
            data = dlg.Data();
            return true;
        };
        host.m_fnDeviceSettingsDlg = [&](CorrectorImage& work, bool bViewOnly) {
            CDeviceSettingsDlg dlg(work, bViewOnly);
            // The state is taken before the key press, so the checks below see what the dialog
            // showed for the file's image.
            bWriteEnabled = DlgItem<QPushButton>(&dlg, CDeviceSettingsDlg::idWrite)->isEnabled();
            strP = DlgItem<QLineEdit>(&dlg, CDeviceSettingsDlg::idP)->text();
            QTest::keyClick(&dlg, Qt::Key_Return); // the default button is disabled: nothing happens
            return dlg.result() == QDialog::Accepted ? DeviceSettingsResult::Write : DeviceSettingsResult::Closed;
        };
        // The live image moves on; the file keeps what was saved.
        session.UpdateImage([](CorrectorImage& image) { image.m_Settings.P = 2000; });
        commands.OpenReportFile();
        QCOMPARE(entries, (QStringList{"Суточный", "Настройки", "Текущие"}));
        QVERIFY(!bWriteEnabled);
        // The P of 1005 from the file shows as 1.005, not the live value of 2000 set before
        // opening.
        QCOMPARE(strP, QString("1.005"));
        // Opening a data file leaves the live image alone: P stays 2000 and the report ranges stay
        // unset.
        QCOMPARE(int(session.CopyImage().m_Settings.P), 2000);
        QCOMPARE(+session.CopyImage().m_bReportRangesSet, 0);
        QCOMPARE(recorded.OperationEndedSince(0), -1); // nothing was started
    }

    // The extension is put on the name after the dialog: the question whether to replace
    // a file is asked about that final name, and "No" keeps the dialog open.
    void SaveAsksAboutTheFileWritten_data()
    {
        QTest::addColumn<QString>("strTyped");
        QTest::addColumn<int>("nFilter");
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<int>("nAnswer");
        QTest::addColumn<QString>("strAskedAbout"); // empty: no question
        QTest::addColumn<bool>("bAccepted");
        // Answers are IDYES or IDNO, handed back for the one question asked; strAskedAbout is the
        // name the question text must begin with.
        QTest::newRow("report.xls exists, kept")
            << "report" << 1 << QStringList{"report.xls"} << IDNO << "report.xls" << false;
        QTest::newRow("report.xls exists, replaced")
            << "report" << 1 << QStringList{"report.xls"} << IDYES << "report.xls" << true;
        QTest::newRow("data file exists, kept")
            << "reading" << 2 << QStringList{"reading.tbf"} << IDNO << "reading.tbf" << false;
        // A name already ending in .tbf gets no second extension, so the question is about
        // reading.tbf.
        QTest::newRow("full name typed") << "reading.tbf" << 2 << QStringList{"reading.tbf"} << IDNO << "reading.tbf"
                                         << false;
        QTest::newRow("nothing there") << "report" << 1 << QStringList{} << IDNO << "" << true;
        // A file bearing only the typed name does not count. The name written would be report.xls,
        // which is absent, so no question is asked.
        QTest::newRow("only the typed name exists") << "report" << 1 << QStringList{"report"} << IDNO << "" << true;
    }
    void SaveAsksAboutTheFileWritten()
    {
        QFETCH(QString, strTyped);
        QFETCH(int, nFilter);
        QFETCH(QStringList, existing);
        QFETCH(int, nAnswer);
        QFETCH(QString, strAskedAbout);
        QFETCH(bool, bAccepted);
        CTempProgramDir dir;
        for (const QString& strName : existing)
            std::ofstream(dir.Path(strName.toStdString())) << "only copy";
        CMessageRecorder messages;
        messages.QueueAnswer(nAnswer);
        FileDlgData data;
        data.bSave = true;
        data.strTitle = "Сохранить...";
        data.filters = {{"Таблица Excel(*.xls)", "*.xls"}, {"Двоичные файлы Терван(*.tbf)", "*.tbf"}};
        data.strInitialDir = dir.Dir();
        data.nFilterIndex = nFilter;
        CReportFileDlg dlg(data);
        dlg.selectFile(QString::fromStdString(dir.Path(strTyped.toStdString())));
        // accept() runs the dialog's own check on the final name. That check asks the question
        // and, on No, leaves the dialog unaccepted.
        dlg.accept();
        QCOMPARE(dlg.result() == QDialog::Accepted, bAccepted);
        if (strAskedAbout.isEmpty())
        {
            QVERIFY(messages.Messages().empty());
            return;
        }
        QCOMPARE(messages.Messages().size(), size_t(1));
        const RecordedMessage& question = messages.Messages()[0];
        // The text must open with the final file name followed by a space, not with the typed
        // name.
        QVERIFY2(QString::fromStdString(question.strText).startsWith(strAskedAbout + " "), question.strText.c_str());
        QCOMPARE(question.strCaption, std::string("Сохранить..."));
        QCOMPARE(question.buttons, MsgButtons::YesNo);
        // Still 9 bytes even after Yes: the dialog itself writes nothing.
        QCOMPARE(std::filesystem::file_size(dir.Path(strAskedAbout.toStdString())), std::uintmax_t(9));
    }
};

QTEST_MAIN(CFileDialogsTest)
#include "file_dialogs_uitest.moc"
