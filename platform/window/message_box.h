// Message boxes and beeps. Both pass through the test seam (test_seam.h).
#pragma once

#include <string>

class TWindow;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;

enum class MessageBoxButtons { kOk, kOkCancel };
enum class MessageBoxIcon { kNone, kExclamation, kInformation, kStop };
enum class BeepKind { kDefault, kExclamation };

// Shows text under caption with the icon and buttons given, owned by owner (null: no owner), and
// returns the button pressed: IDOK or IDCANCEL (closing the box counts as its last button).
int MessageBox(TWindow* owner, const std::string& text, const std::string& caption,
               MessageBoxIcon icon, MessageBoxButtons buttons);

void MessageBeep(BeepKind kind);
