// kvelmar: the operator's window.

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QLibraryInfo>
#include <QTimer>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <memory>

#include "platform/DataPaths.h"
#include "platform/IniProfile.h"
#include "platform/ProgramDir.h"
#include "window/FrameTexts.h"
#include "window/MainFrame.h"
#include "window/ScriptRunner.h"

int main(int argc, char** argv)
{
    // Answered before the window is made: no display is needed to read them.
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
        {
            std::fputs(frame_text::kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0)
        {
            std::printf(frame_text::kVersionLine, frame_text::kAboutVersion);
            return 0;
        }
    }
    QApplication app(argc, argv);
    InitProgramDir();

    // The program speaks Russian: Qt's own buttons and file dialogs too ("Отмена", not
    // "Cancel"), where the Qt translations are installed; without them Qt's texts stay.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);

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
    // A scripted run (the demonstration, the end-to-end test): steps from a file.
    if (const char* pszScript = std::getenv("KVELMAR_SCRIPT"); pszScript && *pszScript)
    {
        QFile script(QString::fromLocal8Bit(pszScript));
        if (!script.open(QIODevice::ReadOnly))
        {
            std::fprintf(stderr, "kvelmar: cannot read the script %s\n", pszScript);
            return 2;
        }
        auto* pRunner = new CScriptRunner(*pFrame, QString::fromUtf8(script.readAll()).split(QLatin1Char('\n')));
        pRunner->Start();
    }
    const int nResult = QApplication::exec();
    pFrame.reset();
    RemovePageFiles();
    return nResult;
}
