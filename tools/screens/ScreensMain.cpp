// kvelmar-screens OUTDIR [name...]: builds each registered screen, lets it lay itself
// out and saves what it shows as OUTDIR/<name>.png.

#include <QApplication>
#include <QDir>
#include <QPixmap>

#include <algorithm>
#include <cstdio>

#include "tools/screens/ScreenRegistry.h"

// Renders the registered screens to PNG. main takes OUTDIR from the first argument, or "screens"
// when there is none, and treats any further arguments as the names wanted. It copies
// ScreenEntries and sorts the copy by name. Each selected widget is built, shown, given a few
// event rounds to lay itself out, grabbed to OUTDIR/<name>.png and closed. The exit code is 0 only
// when at least one picture was saved.
std::vector<ScreenEntry>& ScreenEntries()
{
    static std::vector<ScreenEntry> entries;
    return entries;
}

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    const QString strOut = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screens");
    if (!QDir().mkpath(strOut))
    {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(strOut));
        return 1;
    }
    // The std::min keeps begin no further than end: with argc 1 the range is argv+1 to argv+1 and
    // so is empty, and with argc 4 it holds argv[2] and argv[3].
    std::vector<std::string> wanted(argv + std::min(argc, 2), argv + argc);

    // A copy, sorted so that the pictures come out in name order whatever order the entries were
    // added in.
    std::vector<ScreenEntry> entries = ScreenEntries();
    std::sort(entries.begin(), entries.end(),
              [](const ScreenEntry& a, const ScreenEntry& b) { return a.strName < b.strName; });
    int nSaved = 0;
    for (const ScreenEntry& entry : entries)
    {
        // An empty name list selects every entry; otherwise an entry must match one of the names
        // exactly.
        if (!wanted.empty() && std::find(wanted.begin(), wanted.end(), entry.strName) == wanted.end())
            continue;
        std::unique_ptr<QWidget> pWidget = entry.pfnCreate();
        pWidget->show();
        // Let layouts, polish and deferred updates run before taking the picture.
        for (int i = 0; i < 5; ++i)
            QApplication::processEvents();
        const QString strPath = strOut + QLatin1Char('/') + QString::fromStdString(entry.strName) +
                                QStringLiteral(".png");
        // A failed save stops the whole run at once, and the pictures already written stay on
        // disk.
        if (!pWidget->grab().save(strPath))
        {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(strPath));
            return 1;
        }
        std::printf("%s\n", qPrintable(strPath));
        pWidget->close();
        ++nSaved;
    }
    if (nSaved == 0)
        std::fprintf(stderr, "no screen matched\n");
    // Also 1 when names were given but none of them matched.
    return nSaved > 0 ? 0 : 1;
}
