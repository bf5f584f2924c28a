// The Qt half of the platform: control ids and message boxes through the hook.

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "platform/qt/CtrlId.h"
#include "tests/support/qt/MessageRecorder.h"

// Each private slot runs as a separate test case under QTEST_MAIN and builds its own widgets or
// recorder, so no state carries from one case to the next.
class CScaffoldTest : public QObject
{
    Q_OBJECT
private slots:
    void ControlsAreFoundById()
    {
        QWidget dlg;
        auto* pEdit = new QLineEdit(&dlg);
        // SetCtrlId tags the edit with a numeric id. DlgItem then finds it among the children of
        // dlg, and an id that no child carries, such as 1012, yields null.
        SetCtrlId(pEdit, 1011);
        QCOMPARE(DlgItem<QLineEdit>(&dlg, 1011), pEdit);
        QCOMPARE(CtrlIdOf(pEdit), 1011);
        QVERIFY(DlgItem<QLineEdit>(&dlg, 1012) == nullptr);
    }

    void MessageBoxesGoThroughTheHook()
    {
        // While the recorder exists, ShowMessageBox goes to it: the queued IDNO answers the first
        // box, the second box with no queued answer gets IDOK, and both are kept in the order
        // shown.
        CMessageRecorder recorder;
        recorder.QueueAnswer(IDNO);
        QCOMPARE(ShowMessageBox(nullptr, "Удалить?", "Удаление", MsgIcon::Question, MsgButtons::YesNo), IDNO);
        QCOMPARE(ShowMessageBox(nullptr, "Текст", "Информация", MsgIcon::Information), IDOK);
        QCOMPARE(recorder.Messages().size(), size_t(2));
        QCOMPARE(recorder.Messages()[0].strCaption, std::string("Удаление"));
    }

    // A typed name is never read as markup: the box shows the tags as they are.
    void MessageBoxesShowPlainText()
    {
        QString strShown;
        Qt::TextFormat format = Qt::AutoText;
        // The zero-delay timer fires inside the modal box's own event loop, so it can read the
        // box's format and text and then reject it. Rejecting it lets ShowMessageBox return.
        QTimer::singleShot(0, [&] {
            auto* pBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!pBox)
                return;
            format = pBox->textFormat();
            strShown = pBox->text();
            pBox->reject();
        });
        ShowMessageBox(nullptr, "Удалить узел учета <b>x</b>?", "Удаление", MsgIcon::Question, MsgButtons::YesNo);
        QCOMPARE(strShown, QStringLiteral("Удалить узел учета <b>x</b>?"));
        QCOMPARE(format, Qt::PlainText);
    }
};

QTEST_MAIN(CScaffoldTest)
#include "scaffold_uitest.moc"
