// The Qt half of the platform: control ids and message boxes through the hook.

#include <QLineEdit>
#include <QTest>

#include "platform/qt/CtrlId.h"
#include "tests/support/qt/MessageRecorder.h"

class CScaffoldTest : public QObject
{
    Q_OBJECT
private slots:
    void ControlsAreFoundById()
    {
        QWidget dlg;
        auto* pEdit = new QLineEdit(&dlg);
        SetCtrlId(pEdit, 1011);
        QCOMPARE(DlgItem<QLineEdit>(&dlg, 1011), pEdit);
        QCOMPARE(CtrlIdOf(pEdit), 1011);
        QVERIFY(DlgItem<QLineEdit>(&dlg, 1012) == nullptr);
    }

    void MessageBoxesGoThroughTheHook()
    {
        CMessageRecorder recorder;
        recorder.QueueAnswer(IDNO);
        QCOMPARE(ShowMessageBox(nullptr, "Удалить?", "Удаление", MsgIcon::Question, MsgButtons::YesNo), IDNO);
        QCOMPARE(ShowMessageBox(nullptr, "Текст", "Информация", MsgIcon::Information), IDOK);
        QCOMPARE(recorder.Messages().size(), size_t(2));
        QCOMPARE(recorder.Messages()[0].strCaption, std::string("Удаление"));
    }
};

QTEST_MAIN(CScaffoldTest)
#include "scaffold_uitest.moc"
