#pragma once
// Menus draw their items from actions and tell the accessibility layer nothing when an
// action is enabled, disabled, checked or unchecked, so a screen reader keeps the state
// it read first: a command that has become available is still read out as unavailable.
// Toolbar buttons and dialog controls are widgets and tell it themselves.

class QAction;

// From now on every change of the action's enabled or checked state is told to the
// accessibility layer for each menu (and menu bar) that shows the action.
void AnnounceActionStates(QAction* pAction);
