// The resources of setup: dialog 32514, the setup dialog, and the numbers of its controls.
#pragma once

constexpr int kSetupDialogId = 32514;
constexpr int kDirectoryEditId = 4090;  // the installation directory
constexpr int kPromptStaticId = 4091;

// Registers the dialog template with the window layer; call once before any window is made.
void RegisterSetupResources();
