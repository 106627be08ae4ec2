// What every dialog, message box and file dialog of the layer is to the window manager: a dialog
// window (the dialog frame: a title and a close button, no minimise or maximise button), transient
// for the window it belongs to, never shown minimised or maximised. A window manager that offers
// to minimise it all the same (and with it the program it belongs to) finds it shown again at
// once, with the program, so a modal dialog never leaves the program hidden behind it.
#pragma once

class QWidget;

// The window a dialog of owner is transient for: owner's top-level window, or without one the
// modal dialog or window that is active, else the program's main window; null when there is none.
QWidget* DialogOwnerWindow(QWidget* owner);
// Gives dialog (a top-level window) the dialog frame and state, and keeps it from staying
// minimised.
void MakeDialogWindow(QWidget& dialog);
