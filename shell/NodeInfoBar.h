#pragma once
// The node information bar beside the toolbar: the chosen node (1000) and the chosen
// device (1001), side by side, each half of the bar.

#include <QWidget>

class CNodeInfoBar : public QWidget
{
    Q_OBJECT
public:
    explicit CNodeInfoBar(QWidget* pParent = nullptr);
    void SetText(int nId, const QString& strText);
    QString Text(int nId) const;
};
