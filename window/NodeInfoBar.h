#pragma once
// The node information bar beside the toolbar: the chosen node (1000) over the chosen
// device (1001).

#include <QWidget>

class CNodeInfoBar : public QWidget
{
    Q_OBJECT
public:
    explicit CNodeInfoBar(QWidget* pParent = nullptr);
    void SetText(int nId, const QString& strText);
    QString Text(int nId) const;
};
