/*
 * Gives file dialogs their icons and type names from name and stat data alone; UseNameIcons
 * installs it on a dialog.
 */
#include "platform/qt/NameIconProvider.h"

#include <QFileDialog>
#include <QMimeDatabase>

QIcon CNameIconProvider::icon(IconType type) const
{
    return QFileIconProvider::icon(type);
}

QIcon CNameIconProvider::icon(const QFileInfo& info) const
{
    if (info.isRoot())
        return QFileIconProvider::icon(Drive);
    return QFileIconProvider::icon(info.isDir() ? Folder : File);
}

QString CNameIconProvider::type(const QFileInfo& info) const
{
    if (info.isRoot() || info.isDir())
        return QFileIconProvider::type(info); // no file is read for these
    // MatchExtension takes the type from the name's extension and never from the content.
    return QMimeDatabase().mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension).comment();
}

void UseNameIcons(QFileDialog* pDialog)
{
    auto* pProvider = new CNameIconProvider;
    pDialog->setIconProvider(pProvider);
    // The dialog does not own its icon provider, so the provider is deleted when the dialog is
    // destroyed.
    QObject::connect(pDialog, &QObject::destroyed, [pProvider] { delete pProvider; });
}
