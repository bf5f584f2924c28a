#pragma once
// Icons and type names for Qt's own file dialog judged by a file's name alone. Qt's
// provider reads a file's first bytes to tell its type, on the window's thread; a
// name typed under /proc (a file that never ends or blocks on reading) froze the
// dialog for good. Folders are still told from files (a stat, never a read).

#include <QFileIconProvider>

class CNameIconProvider : public QFileIconProvider
{
public:
    QIcon icon(IconType type) const override;
    QIcon icon(const QFileInfo& info) const override;
    QString type(const QFileInfo& info) const override;
};

class QFileDialog;

// Gives the dialog a provider of its own, deleted with the dialog.
void UseNameIcons(QFileDialog* pDialog);
