// kvelmar-screens OUTDIR [NAME...]: renders the registered windows and dialogs to PNG.

#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTimer>
#include <cstdio>

#include "tools/screens/ScreenRegistry.h"

// Holds the screen registry and the renderer's entry point. ScreenRegistry keeps one
// function-local static vector, built on first use so that registrars in other files can fill it
// during static initialisation. main needs OUTDIR and renders every entry in registration order,
// or only the entries named after OUTDIR. Each entry is shown, given five event rounds, grabbed
// and saved as <name>.png.
std::vector<ScreenEntry>& ScreenRegistry()
{
    static std::vector<ScreenEntry> entries;
    return entries;
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: kvelmar-screens OUTDIR [NAME...]\n");
        return 2;
    }
    QDir out(QString::fromLocal8Bit(argv[1]));
    // Creates OUTDIR itself, together with any missing parent folders.
    out.mkpath(QStringLiteral("."));
    int nWritten = 0;
    for (const ScreenEntry& entry : ScreenRegistry())
    {
        // With no names after OUTDIR every entry is wanted; otherwise it must equal one of them.
        bool bWanted = argc == 2;
        for (int i = 2; i < argc; ++i)
            bWanted = bWanted || entry.strName == argv[i];
        if (!bWanted)
            continue;
        // Registration order, so the output order follows static initialisation across files.
        std::unique_ptr<QWidget> pWidget = entry.build();
        pWidget->show();
        // Let layouts, styles and late timers settle before the picture is taken.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        const QString strFile = out.filePath(QString::fromStdString(entry.strName) + ".png");
        if (!pWidget->grab().save(strFile))
        {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(strFile));
            return 1;
        }
        std::printf("%s\n", qPrintable(strFile));
        ++nWritten;
    }
    // Exit code 1 also when no entry matched; a failed save returns 1 earlier.
    return nWritten > 0 ? 0 : 1;
}
