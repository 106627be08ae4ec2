// Start-up and the main frame: the enabled commands, the tool bar, the menus and their prompts,
// the refusal of a second copy, and the window-menu commands.
#include "platform/window/application.h"
#include "platform/window/resources.h"
#include "tests/win/pomwin_fixture.h"
#include "win/resource_ids.h"

namespace {

// Command numbers of the tool bar from left to right; the 0 stands for a gap, not a command. The
// order matters: the frame's ButtonCommands() is compared with this list as a whole.
const std::vector<int> kToolBar = {24310, 800, 810, 720, 730, 680, 691, 0,
                                   750,   760, 770, 740, 710, 700, 690};

// Walks kToolBar rather than the frame's own buttons, so the result comes in tool bar order and
// the expected lists below must be written in that order. The 0 entry is skipped because it has no
// button to ask about.
std::vector<int> EnabledButtons() {
  std::vector<int> enabled;
  for (int command : kToolBar) {
    if (command != 0 && theApp->frame->ButtonEnabled(command)) enabled.push_back(command);
  }
  return enabled;
}

using StartTest = PomwinTest;

TEST_F(StartTest, OnlyExitOpenAndNewAreEnabledUntilALibraryIsOpen) {
  TDecoratedMDIFrame& frame = *theApp->frame;
  EXPECT_EQ(frame.Title(), "Pomrel");
  EXPECT_TRUE(frame.IsZoomed());
  EXPECT_EQ(frame.ButtonCommands(), kToolBar);
  // One bitmap number for each non-zero entry of kToolBar, in the same order: 24310 has 18, 800
  // has 14, and 690, the last, has 17. The loop below is bounded by the application's buttons, not
  // by this array, so a new button needs its number added here too.
  const int bitmaps[] = {18, 14, 13, 24, 25, 27, 28, 16, 19, 22, 21, 23, 15, 17};
  for (std::size_t i = 0; i < theApp->buttons.size(); ++i) {
    EXPECT_EQ(theApp->buttons[i]->BitmapId(), bitmaps[i]);
    // A button may name the right number while the resource behind it is absent, so the bitmap
    // itself is looked up as well.
    EXPECT_NE(Resources().Bitmap(bitmaps[i]), nullptr) << bitmaps[i];
  }
  EXPECT_EQ(EnabledButtons(), (std::vector<int>{24310, 800, 810}));
  frame.OpenMenu("&File");
  EXPECT_TRUE(frame.MenuItemEnabled(810));
  EXPECT_TRUE(frame.MenuItemEnabled(800));
  EXPECT_TRUE(frame.MenuItemEnabled(24310));
  frame.OpenMenu("&Window");
  EXPECT_FALSE(frame.MenuItemEnabled(24361));
  EXPECT_FALSE(frame.MenuItemEnabled(24365));

  OpenLibrary(MakeLibrary("work.lib", {{"main.c", "int main;\n"}}));
  // With a library open the picture is reversed: this is kToolBar without its gap and without 800
  // and 810, so 12 of the 14 buttons are on and Exit stays on throughout.
  EXPECT_EQ(EnabledButtons(),
            (std::vector<int>{24310, 720, 730, 680, 691, 750, 760, 770, 740, 710, 700, 690}));
  frame.OpenMenu("&File");
  EXPECT_FALSE(frame.MenuItemEnabled(810));
  EXPECT_FALSE(frame.MenuItemEnabled(800));
  // 24365 is an item of the Window menu although File was opened last: items are looked up by
  // command, whichever menu holds them.
  EXPECT_TRUE(frame.MenuItemEnabled(24365));

  // Close All closes the library window and with it the library.
  Command(24365);
  EXPECT_FALSE(theApp->HasLibrary());
  EXPECT_TRUE(Windows().empty());
  EXPECT_EQ(EnabledButtons(), (std::vector<int>{24310, 800, 810}));
}

// Menus are compared as (text, command) pairs in order, so a moved, renamed or renumbered item
// fails the test. A pair of an empty text and 0 is a separator, and a shortcut follows its item's
// text after a tab.
TEST_F(StartTest, MenusCarryTheirItemsAndTheActiveWindowsOptions) {
  TDecoratedMDIFrame& frame = *theApp->frame;
  using Items = std::vector<std::pair<std::string, int>>;
  EXPECT_EQ(frame.MenuBarTitles(), (std::vector<std::string>{"&File", "&Window", "&Help"}));
  EXPECT_EQ(frame.MenuItems("&File"),
            (Items{{"&New", 810}, {"&Open...", 800}, {"", 0}, {"E&xit\tAlt+F4", 24310}}));
  EXPECT_EQ(frame.MenuItems("&Window"),
            (Items{{"&Cascade", 24361}, {"&Tile", 24362}, {"C&lose All", 24365}}));
  EXPECT_EQ(frame.MenuItems("&Help"), (Items{{"&About...", 319}}));

  OpenLibrary(MakeLibrary("work.lib", {{"main.c", "x\n"}}));
  EXPECT_EQ(frame.MenuBarTitles(),
            (std::vector<std::string>{"&File", "&Options", "&Window", "&Help"}));
  // The Options menu is there only once a child window is open, and its items are those of the
  // active child: the library window here, then the groups window, then the classes window.
  EXPECT_EQ(frame.MenuItems("&Options"), (Items{{"Add", 750},
                                               {"Remove", 760},
                                               {"Groups", 770},
                                               {"Classes", 740},
                                               {"Modify", 710},
                                               {"Extract", 700},
                                               {"View", 690},
                                               {"Compress", 691},
                                               {"", 0},
                                               {"Description", 720},
                                               {"Password", 730},
                                               {"Info", 680}}));
  Command(kCmShowGroups);
  EXPECT_EQ(frame.MenuItems("&Options"),
            (Items{{"New", 660}, {"Remove", 650}, {"Modify", 651}, {"", 0}, {"Members", 640}}));
  // The groups window is active at this point and its menu lists no command for classes, so the
  // library window gets the focus before the classes are asked for.
  theApp->library_window->SetFocus();
  Command(kCmShowClasses);
  EXPECT_EQ(frame.MenuItems("&Options"),
            (Items{{"New", 560}, {"Remove", 550}, {"Modify", 551}, {"", 0}, {"Members", 540}}));
}

// Prompts are read back from the status bar after hovering, first for menu items, then for tool
// bar buttons, then for the items of child windows, which need their window opened first.
TEST_F(StartTest, EveryMenuItemAndButtonShowsItsPromptInTheStatusBar) {
  TDecoratedMDIFrame& frame = *theApp->frame;
  const std::pair<int, const char*> menu_prompts[] = {{810, "Create a new library"},
                                                      {800, "Open an existing library"},
                                                      {24310, "Exit this application"}};
  for (const auto& [command, prompt] : menu_prompts) {
    frame.HoverMenuItem(command);
    EXPECT_EQ(frame.StatusText(), prompt) << command;
  }
  const std::pair<int, const char*> button_prompts[] = {
      {24310, "Exit this application"},
      {800, "Open an existing library"},
      {810, "Create a new library"},
      {720, "Add/Modify library description"},
      {730, "Add/Modify library password"},
      {680, "Library information"},
      {691, "Remove deleted items from the library"},
      {750, "Add a file to the library"},
      {760, "Delete entry from library"},
      {770, "List groups in the library"},
      {740, "List classes in a library"},
      {710, "Add/Modify library entry description"},
      {700, "Extract library entry to a file"},
      {690, "View library entry"}};
  for (const auto& [command, prompt] : button_prompts) {
    frame.HoverButton(command);
    EXPECT_EQ(frame.StatusText(), prompt) << command;
  }
  // The Options items of the group members window, "Extract all" included.
  std::string path = MakeLibrary("work.lib", {{"a.c", "a\n"}});
  {
    // The group is written through a separate LIBRARY object whose scope ends before OpenLibrary,
    // so the program reads a file that already holds WORK.
    LIBRARY library(path.c_str(), "r+b");
    char group[] = "WORK";
    library.AddGroup(group, "Sources");
  }
  OpenLibrary(path);
  Command(kCmShowGroups);
  SelectRow("WORK");
  Command(kCmShowGroupMembers);
  const std::pair<int, const char*> group_member_prompts[] = {
      {610, "Add library entry to a group"},
      {600, "Remove library entry from a group"},
      {690, "View library entry"},
      {700, "Extract library entry to a file"},
      {701, "Extract all members of this group"}};
  for (const auto& [command, prompt] : group_member_prompts) {
    frame.HoverMenuItem(command);
    EXPECT_EQ(frame.StatusText(), prompt) << command;
  }
  frame.OpenMenu("&Options");
  // WORK was just created and no entry was put into it, so there is nothing for 701 to extract,
  // while adding an entry (610) is possible.
  EXPECT_FALSE(frame.MenuItemEnabled(701));
  EXPECT_TRUE(frame.MenuItemEnabled(610));

  // The classes window's and a class members window's items have theirs as the groups' do.
  {
    // This time the program already has the library open while the class is added through a second
    // object. Selecting REL further down relies on the classes window listing what is in the file
    // by then.
    LIBRARY library(path.c_str(), "r+b");
    char klass[] = "REL";
    library.AddClass(klass, "Release");
  }
  theApp->library_window->SetFocus();
  Command(kCmShowClasses);
  const std::pair<int, const char*> class_prompts[] = {
      {560, "Create a new library class"},
      {550, "Remove a library class"},
      {551, "Modify a library class description"},
      {540, "List members of a library class"}};
  for (const auto& [command, prompt] : class_prompts) {
    frame.HoverMenuItem(command);
    EXPECT_EQ(frame.StatusText(), prompt) << command;
  }
  SelectRow("REL");
  Command(kCmShowClassMembers);
  // Only the two commands that the group members window did not already cover are hovered here.
  for (const auto& [command, prompt] : {std::pair{520, "Add library entry to a class"},
                                        std::pair{510, "Remove library entry from a class"}}) {
    frame.HoverMenuItem(command);
    EXPECT_EQ(frame.StatusText(), prompt) << command;
  }
}

TEST_F(StartTest, APromptStaysOnlyWhileItsItemIsHighlighted) {
  TDecoratedMDIFrame& frame = *theApp->frame;
  frame.HoverMenuItem(kCmOpenLibrary);
  EXPECT_EQ(frame.StatusText(), "Open an existing library");
  frame.CloseMenus();
  // The status line is read after the waiting messages have run, so a prompt that is cleared by a
  // posted message counts as cleared.
  TApplication::PumpWaitingMessages();
  EXPECT_EQ(frame.StatusText(), "");

  OpenLibrary(MakeLibrary("work.lib", {{"a.c", "a\n"}}));
  frame.HoverMenuItem(24365);
  EXPECT_EQ(frame.StatusText(), "");  // Close All has no prompt: the line is empty
  // A prompt is put up first so that the empty line after the next hover shows that it was
  // removed, not that the line was empty all along.
  frame.HoverMenuItem(kCmNewLibrary);
  EXPECT_EQ(frame.StatusText(), "Create a new library");
  frame.HoverMenuItem(24365);
  EXPECT_EQ(frame.StatusText(), "");
  frame.ChooseMenuItem(24365);
  frame.CloseMenus();
  TApplication::PumpWaitingMessages();
  EXPECT_TRUE(Windows().empty());
  EXPECT_EQ(frame.StatusText(), "");
}

// Each case starts a new application with its own command line and checks the show mode, the
// dialogs met and the library window that results.
TEST_F(StartTest, ALibraryNamedOnTheCommandLineIsOpenedAtStart) {
  MakeLibrary("demo.lib", {{"hello.c", "hi\n"}});
  std::string locked = MakeLibrary("locked.lib", {{"a.c", "a\n"}}, "Locked", "SECRET");
  std::filesystem::create_directories(folder_ / "elsewhere");
  // The working folder is one level below the libraries, so "../demo.lib" can only be found
  // relative to it; the window header is still expected to show the full path.
  std::filesystem::current_path(folder_ / "elsewhere");
  struct Case {
    std::vector<std::string> arguments;
    const char* password;  // typed into dialog 430, or none asked
    std::string library;   // the library window's path, or none opened
    // The show mode expected from CmdShow(); it follows from -iconic alone, so a wrong password or
    // a file that does not exist still leaves it maximized.
    int show;
    const char* box = nullptr;  // the message shown instead
  };
  const Case cases[] = {
      {{"../demo.lib"}, nullptr, (folder_ / "demo.lib").string(), kShowMaximized},
      {{"-iconic", locked}, "SECRET", locked, kShowMinNoActive},
      {{locked}, "WRONG", "", kShowMaximized},
      {{"nosuch.lib"}, nullptr, "", kShowMaximized, "nosuch.lib\n does not exist"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    // The previous application is destroyed before its script is replaced and before the next one
    // is constructed, so two never exist at once.
    app_.reset();
    std::filesystem::current_path(folder_ / "elsewhere");
    // A fresh script per case keeps the counts of pending and seen interactions below to this case
    // alone.
    script_ = InteractionScript();
    if (c.password != nullptr)
      script_.ExpectDialog(kDlgPassword, {TypeText(kIdPassword, c.password), Click(IDOK)});
    if (c.box != nullptr) script_.ExpectMessageBox();
    std::vector<char*> argv = {const_cast<char*>("pomwin")};
    for (const std::string& argument : c.arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // The vector ends with a null pointer, as main's argv does, and the count leaves it out: for
    // "-iconic" and a path the vector has 4 entries and argc is 3.
    app_ = std::make_unique<quorinApp>(static_cast<int>(argv.size()) - 1, argv.data());
    app_->Start();
    TApplication::PumpWaitingMessages();
    EXPECT_EQ(app_->CmdShow(), c.show);
    // Nothing may be left over: a password dialog or message box that was scripted but never
    // appeared fails here.
    EXPECT_EQ(script_.Pending(), 0u);
    if (c.box != nullptr) {
      ASSERT_EQ(script_.SeenOf(InteractionKind::kMessageBox).size(), 1u);
      EXPECT_EQ(script_.SeenOf(InteractionKind::kMessageBox)[0].text, c.box);
    }
    if (c.library.empty()) {
      EXPECT_FALSE(theApp->HasLibrary());
      EXPECT_TRUE(Windows().empty());
      continue;
    }
    ASSERT_TRUE(theApp->HasLibrary());
    EXPECT_EQ(Active(), theApp->library_window);
    EXPECT_EQ(Active()->HeaderLines()[0], "Library: " + c.library + " ");
    // Open is off once a library is open, however it was opened, as in the first test.
    EXPECT_FALSE(theApp->frame->MenuItemEnabled(kCmOpenLibrary));
  }
}

TEST_F(StartTest, EveryDialogShowsEachLabelWholeAndApartFromItsField) {
  std::vector<int> ids = Resources().DialogIds();
  // A lower bound, so that an empty or shortened list of dialogs cannot let the loop pass without
  // checking anything.
  EXPECT_GE(ids.size(), 12u);
  for (int id : ids) {
    TDialog dialog(nullptr, id);
    dialog.Create();
    // Each fault is reported as a failure of its own without ending the test, so one run lists the
    // faults of all dialogs.
    for (const std::string& fault : dialog.LayoutFaults())
      ADD_FAILURE() << "dialog " << id << " \"" << dialog.Template().caption << "\": " << fault;
    dialog.CloseWindow(IDCANCEL);
  }
}

TEST_F(StartTest, ASecondCopyIsRefusedWithoutAWindow) {
  script_.ExpectMessageBox(IDOK);
  char program[] = "pomwin";
  char* argv[] = {program, nullptr};
  // The same -1 that the smoke test sees from outside as exit status 255, since a process keeps
  // only the low 8 bits.
  EXPECT_EQ(RunPomwin(1, argv), -1);
  // Exactly one interaction of any kind: the refusal is not followed by another box or dialog.
  ASSERT_EQ(script_.Seen().size(), 1u);
  const Interaction& box = script_.Seen()[0];
  EXPECT_EQ(box.caption, "Pomrel");
  EXPECT_EQ(box.text, "Pomrel is already running");
  EXPECT_EQ(box.icon, MessageBoxIcon::kNone);
  EXPECT_EQ(box.buttons, MessageBoxButtons::kOk);
  // No frame has been made at this point that could own the box.
  EXPECT_FALSE(box.owned);
  EXPECT_EQ(TApplication::Current(), nullptr);  // the refused copy made and kept nothing
}

// Exit with a library still open: it has to be closed along with the frame, and an unscripted
// question on the way is not expected.
TEST_F(StartTest, ExitClosesTheLibraryAndTheFrame) {
  OpenLibrary(MakeLibrary("work.lib", {{"main.c", "x\n"}}));
  Command(kCmExit);
  EXPECT_FALSE(theApp->HasLibrary());
  EXPECT_FALSE(theApp->frame->IsWindowVisible());
}

// A plain TEST without the fixture, so it sets up the script and the resources itself, both before
// the application is constructed. Being declared last, the application is also destroyed first,
// while the script is still in place.
TEST(IconicStartTest, MinimizedWithoutActivationStaysMinimized) {
  InteractionScript script;
  ScopedScript guard(script);
  RegisterPomwinResources();
  char program[] = "pomwin";
  char iconic[] = "-iconic";
  char* argv[] = {program, iconic, nullptr};
  quorinApp app(2, argv);
  app.Start();
  // The command line test checks only the show mode that was asked for; this one checks the
  // frame's real state after Start(), which without -iconic would be zoomed.
  EXPECT_TRUE(app.frame->IsIconic());
  EXPECT_FALSE(app.frame->IsZoomed());
}

}  // namespace
