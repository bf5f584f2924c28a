// kvelmar: the operator's window.

#include <QApplication>
#include <QIcon>
#include <QTimer>

#include <memory>

#include "platform/DataPaths.h"
#include "platform/IniProfile.h"
#include "platform/ProgramDir.h"
#include "shell/MainFrame.h"

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    InitProgramDir();

    // The executable's name is the application's: a renamed copy keeps settings of its own.
    const std::string strAppName = AppNameOfExecutable(QCoreApplication::applicationFilePath().toStdString());
    SetDataAppName(strAppName);
    QApplication::setApplicationName(QString::fromStdString(strAppName));
    QApplication::setOrganizationName(QStringLiteral("Tervan"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/kvelmar/kvelmar.svg")));
    CIniProfile profile(strAppName);

    auto pFrame = std::make_unique<CMainFrame>(profile);
    pFrame->Create();
    pFrame->ActivateFrame();

    // A file named on the command line is opened once the window is up, so a message
    // about it is owned by the window and the program starts all the same.
    const QStringList args = QCoreApplication::arguments();
    if (args.size() > 1)
    {
        const std::string strFile = args.at(1).toStdString();
        QTimer::singleShot(0, pFrame.get(), [&pFrame, strFile] { pFrame->OpenFile(strFile); });
    }
    const int nResult = QApplication::exec();
    pFrame.reset();
    RemovePageFiles();
    return nResult;
}
