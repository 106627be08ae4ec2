/*
 * Builds the program's main window and runs it, from process start to exit code. RunPomwin sets up
 * the hooks and resources, then creates the application object, whose constructor reads the
 * library options and binds the About and Exit commands. InitMainWindow assembles client, frame,
 * status bar and tool bar, and MainWindowShown opens a library given as an argument. The open
 * library is held in one owning pointer, so Exit and the destructor can both release it.
 */
#include "win/app.h"

#include <cstdio>
#include <cstdlib>
#include <exception>

#include "engine/base/front_end.h"
#include "platform/window/message_box.h"
#include "win/client.h"
#include "win/library_commands.h"
#include "win/messages.h"
#include "win/resource_ids.h"

quorinApp* theApp = nullptr;

namespace {

struct ButtonSpec {
  int bitmap;
  int command;
};
// The tool bar in order; bitmap 0 is the separator after position 7.
constexpr ButtonSpec kButtons[] = {
    {kBitmapExit, kCmExit},
    {kBitmapOpenLibrary, kCmOpenLibrary},
    {kBitmapNewLibrary, kCmNewLibrary},
    {kBitmapDescription, kCmDescription},
    {kBitmapPassword, kCmPassword},
    {kBitmapLibraryInfo, kCmLibraryInfo},
    {kBitmapCompress, kCmCompress},
    {0, 0},
    {kBitmapAddFiles, kCmAddFiles},
    {kBitmapDeleteVersion, kCmDeleteVersion},
    {kBitmapShowGroups, kCmShowGroups},
    {kBitmapShowClasses, kCmShowClasses},
    {kBitmapModifyEntry, kCmModifyEntry},
    {kBitmapExtract, kCmExtract},
    {kBitmapView, kCmView},
};

}  // namespace

// An unset environment variable reaches LibraryOptionsFrom as a null pointer, not as an empty
// string.
quorinApp::quorinApp(int argc, char** argv)
    : TApplication("Pomrel", argc, argv),
      library_options(LibraryOptionsFrom(std::getenv("POMREL_SYNC"),
                                         std::getenv("POMREL_LOCK_WAIT_MS"),
                                         std::getenv("XDG_CACHE_HOME"), std::getenv("HOME"))) {
  OnCommand(kCmAbout, [this] {
    MessageBox(frame, "Pomrel\nA librarian of source-file versions", "About Pomrel",
               MessageBoxIcon::kInformation, MessageBoxButtons::kOk);
  });
  OnCommand(kCmExit, [this] { Exit(); });
}

// Clears theApp only when it refers to this object, so another instance's pointer is left alone.
quorinApp::~quorinApp() {
  CloseLibrary();
  if (theApp == this) theApp = nullptr;
}

void quorinApp::CloseLibrary() { library.reset(); }

// The frame is null until InitMainWindow has run. The second call does nothing if closing the
// frame has already released the library.
void quorinApp::Exit() {
  if (frame != nullptr) frame->CloseWindow();
  CloseLibrary();
}

void quorinApp::InitMainWindow() {
  if (CmdShow() != kShowHide && CmdShow() != kShowMinNoActive) SetCmdShow(kShowMaximized);
  // The client must exist first because the frame's constructor takes it by reference.
  client = new quorinMDIClient;
  frame = new TDecoratedMDIFrame(GetName(), kMenuMain, *client, true);
  status_bar_ =
      std::make_unique<TStatusBar>(*frame, true, kModeCapsLock | kModeNumLock | kModeOvertype,
                                   TFont{"MS Sans Serif", 0, 0, 400, false, 10});
  frame->Insert(*status_bar_, DecorationPlace::kBottom);
  control_bar_ =
      std::make_unique<TControlBar>(*frame, TFont{"MS Sans Serif", 0, 0, 400, false, 10});
  control_bar_->SetHintMode(HintMode::kEnterHints);
  // Counts real buttons only, so entries after the separator sit one lower here than in kButtons:
  // kCmAddFiles is entry 8 but buttons[7]. The 14 buttons fill the array exactly; another one
  // needs a larger array in app.h.
  std::size_t button = 0;
  for (const ButtonSpec& spec : kButtons) {
    if (spec.command == 0) {
      control_bar_->Insert(new TSeparatorGadget(6));
      continue;
    }
    auto* gadget = new TButtonGadget(spec.bitmap, spec.command, false);
    control_bar_->Insert(gadget);
    buttons[button++] = gadget;
  }
  frame->Attr.style |= kStyleMaximize;
  frame->SetWorkspaceBackground();
  frame->SetIcon(kIconLibrary);
  frame->AssignMenu(kMenuMain);
  frame->SetAcceleratorTable(kAcceleratorsMain);
  frame->Insert(*control_bar_, DecorationPlace::kTop);
  SetMainWindow(frame);
  frame->SetMenuDescr(TMenuDescr(kMenuMain, 1, 0, 0, 0, 1, 1));
}

void quorinApp::MainWindowShown() {
  // Only the first argument is used; further ones are ignored.
  if (!Arguments().empty()) OpenLibraryFile(*client, Arguments().front());
}

int RunPomwin(int argc, char** argv) {
  try {
    InstallFrontEnd(FrontEndHooks{.show_fatal_message = PomwinFatalMessage});
    RegisterPomwinResources();
    // Owned inside the try block, so an exception destroys the application, and closes its
    // library, before the handler below runs.
    auto application = std::make_unique<quorinApp>(argc, argv);
    if (application->HasPreviousInstance()) {
      std::fprintf(stderr, "Pomrel is already running\n");
      MessageBox(nullptr, "Pomrel is already running", "Pomrel", MessageBoxIcon::kNone,
                 MessageBoxButtons::kOk);
      return -1;
    }
    return application->Run();
  } catch (const std::exception& exception) {
    MessageBox(nullptr, exception.what(), "Exception", MessageBoxIcon::kNone,
               MessageBoxButtons::kOk);
    return -1;
  }
}
