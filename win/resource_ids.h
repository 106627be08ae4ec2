// The fixed numbers of pomwin: commands, menus, dialogs and their controls, bitmaps and icons.
#pragma once

// Commands (menu items and tool bar buttons); each is also the number of its status-bar prompt.
enum Command : int {
  kCmRemoveFromClass = 510,
  kCmAddToClass = 520,
  kCmShowClassMembers = 540,
  kCmDeleteClass = 550,
  kCmModifyClass = 551,
  kCmNewClass = 560,
  kCmRemoveFromGroup = 600,
  kCmAddToGroup = 610,
  kCmShowGroupMembers = 640,
  kCmDeleteGroup = 650,
  kCmModifyGroup = 651,
  kCmNewGroup = 660,
  kCmLibraryInfo = 680,
  kCmView = 690,
  kCmCompress = 691,
  kCmExtract = 700,
  kCmExtractGroup = 701,
  kCmExtractClass = 702,
  kCmModifyEntry = 710,
  kCmDescription = 720,
  kCmPassword = 730,
  kCmShowClasses = 740,
  kCmAddFiles = 750,
  kCmDeleteVersion = 760,
  kCmShowGroups = 770,
  kCmOpenLibrary = 800,
  kCmNewLibrary = 810,
  kCmAbout = 319,
  kCmExit = 24310,
};

// Menus (the frame's, then each library window's "Options") and the accelerator table.
enum MenuId : int {
  kMenuMain = 11,
  kMenuLibrary = 670,
  kMenuGroups = 630,
  kMenuGroupMembers = 590,
  kMenuClasses = 530,
  kMenuClassMembers = 500,
  kMenuMemberView = 250,
};
constexpr int kAcceleratorsMain = 11;

// Dialog templates.
enum DialogId : int {
  kDlgLibraryInfo = 100,
  kDlgNewLibrary = 103,
  kDlgAddToGroup = 160,
  kDlgAddToClass = 180,
  kDlgModifyMember = 270,
  kDlgAddMember = 290,
  kDlgDescription = 350,
  kDlgChangePassword = 380,
  kDlgPassword = 430,
  kDlgNewClass = 490,
  kDlgModifyClass = 495,
  kDlgModifyGroup = 500,
  kDlgNewGroup = 620,
};

// Controls reached by id.
enum ControlId : int {
  kIdLibraryPath = 230,
  kIdNewDescription = 4096,  // 103
  kIdNewPasswordBox = 4097,
  kIdNewPassword = 4099,
  kIdPassword = 440,     // 430
  kIdInfoCreated = 120,  // 100
  kIdInfoActive = 130,
  kIdInfoDeleted = 140,
  kIdInfoMaxActive = 110,
  kIdInfoMaxGroups = 142,
  kIdInfoMaxClasses = 141,
  kIdGroupMembersGroup = 210,  // 160
  kIdGroupCandidates = 200,
  kIdClassMembersClass = 220,  // 180
  kIdClassCandidates = 190,
  kIdModifyMemberName = 320,  // 270
  kIdModifyMemberText = 330,
  kIdAddMemberPath = 310,  // 290
  kIdAddMemberText = 300,
  kIdLibraryText = 360,  // 350
  kIdOldPassword = 390,  // 380
  kIdNewPasswordText = 400,
  kIdVerifyPassword = 410,
  kIdNewClassName = 4093,  // 490
  kIdNewClassText = 4092,
  kIdModifyClassName = 106,  // 495
  kIdModifyGroupName = 105,  // 500
  kIdModifySetText = 101,    // 495, 500
  kIdModifySetRoom = 107,    // 495, 500: how many characters the description keeps
  kIdNewGroupName = 4095,    // 620
  kIdNewGroupText = 4094,
};

// Tool bar bitmaps, named after the command of their button.
enum BitmapId : int {
  kBitmapNewLibrary = 13,
  kBitmapOpenLibrary = 14,
  kBitmapExtract = 15,
  kBitmapAddFiles = 16,
  kBitmapView = 17,
  kBitmapExit = 18,
  kBitmapDeleteVersion = 19,
  kBitmapShowClasses = 21,
  kBitmapShowGroups = 22,
  kBitmapModifyEntry = 23,
  kBitmapDescription = 24,
  kBitmapPassword = 25,
  kBitmapLibraryInfo = 27,
  kBitmapCompress = 28,
};

// Edit commands the accelerator table binds (no handler of pomwin's answers them).
enum EditCommand : int {
  kCmEditUndo = 24321,      // Alt+Backspace
  kCmEditCut = 24322,       // Shift+Delete
  kCmEditCopy = 24323,      // Ctrl+Insert
  kCmEditPaste = 24324,     // Shift+Insert
  kCmEditDelete = 24325,    // Delete
  kCmEditClear = 24326,     // Ctrl+Delete
  kCmEditFindNext = 24353,  // F3
};

// The system menu's commands, for their status-bar prompts.
enum SystemCommand : int {
  kSysSize = 61440,
  kSysMove = 61456,
  kSysMinimize = 61472,
  kSysMaximize = 61488,
  kSysNextWindow = 61504,
  kSysClose = 61536,
};

// Icons.
enum IconId : int {
  kIconGroups = 900,
  kIconClasses = 910,
  kIconLibrary = 920,
  kIconGroupMembers = 930,
  kIconClassMembers = 940,
};

// Registers menus, accelerators, strings, dialog templates, bitmaps and icons with the layer.
void RegisterPomwinResources();
