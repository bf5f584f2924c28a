/*
 * Sends a state-change event for a menu action whenever its enabled or checked state differs from
 * the one recorded on it as properties, once for each menu or menu bar that lists it.
 * AnnounceActionStates seeds that record and hooks both change signals of the action to Announce.
 */
#include "platform/qt/AccessibleStates.h"

#include <QAccessible>
#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace {

constexpr const char* kEnabledSeen = "kvelmarEnabledSeen";
constexpr const char* kCheckedSeen = "kvelmarCheckedSeen";

void Announce(QAction* pAction)
{
    const bool bEnabled = pAction->isEnabled();
    const bool bChecked = pAction->isChecked();
    QAccessible::State changed;
    changed.disabled = bEnabled != pAction->property(kEnabledSeen).toBool();
    changed.checked = bChecked != pAction->property(kCheckedSeen).toBool();
    if (!changed.disabled && !changed.checked)
        return; // a text or an icon changed
    // Recorded even when nobody listens, so the next comparison starts from the action's real
    // state.
    pAction->setProperty(kEnabledSeen, bEnabled);
    pAction->setProperty(kCheckedSeen, bChecked);
    if (!QAccessible::isActive())
        return; // nobody listens: no interfaces are made
    for (QObject* pObject : pAction->associatedObjects())
    {
        auto* pWidget = qobject_cast<QWidget*>(pObject);
        if (!qobject_cast<QMenu*>(pObject) && !qobject_cast<QMenuBar*>(pObject))
            continue;
        // The accessible children of a menu are its actions, in order.
        QAccessibleInterface* pMenu = QAccessible::queryAccessibleInterface(pWidget);
        // The action's place in the widget's own action list is its accessible child index.
        const auto nIndex = static_cast<int>(pWidget->actions().indexOf(pAction));
        if (!pMenu || nIndex < 0 || nIndex >= pMenu->childCount())
            continue;
        if (QAccessibleInterface* pItem = pMenu->child(nIndex))
        {
            QAccessibleStateChangeEvent event(pItem, changed);
            QAccessible::updateAccessibility(&event);
        }
    }
}

} // namespace

void AnnounceActionStates(QAction* pAction)
{
    pAction->setProperty(kEnabledSeen, pAction->isEnabled());
    pAction->setProperty(kCheckedSeen, pAction->isChecked());
    // Checking an action can emit both changed and toggled; the second call finds the properties
    // already updated and returns without a second event.
    QObject::connect(pAction, &QAction::changed, pAction, [pAction] { Announce(pAction); });
    QObject::connect(pAction, &QAction::toggled, pAction, [pAction] { Announce(pAction); });
}
