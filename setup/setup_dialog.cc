#include "setup/setup_dialog.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/window/application.h"
#include "platform/window/frame.h"
#include "setup/setup_resources.h"

namespace {

constexpr const char* kProgman = "PROGMAN";        // service and topic
constexpr const char* kGroupName = "Pomrel v1.2";  // the group, and its item
constexpr const char* kProgramName = "Pomwin";
constexpr const char* kCreateGroupCommand = "[CreateGroup(%s)]";
constexpr const char* kAddItemCommand = "[AddItem(%s\\%s,%s)]";
constexpr int kMaxDirectoryChars = 127;
constexpr DWORD kTransactionTimeoutMs = 1000;

// The one setup dialog of the process, for the callback.
setupTDLGClient* the_dialog = nullptr;

// The first max_chars characters of UTF-8 text (the edit box's), never cut inside one.
std::string FirstCharacters(const std::string& text, int max_chars) {
  int characters = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    bool starts_character = (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
    if (starts_character && characters++ == max_chars) return text.substr(0, at);
  }
  return text;
}

// The length of a command template filled with its arguments, without the terminating zero.
template <typename... Arguments>
int FilledLength(const char* command, Arguments... arguments) {
  return std::snprintf(nullptr, 0, command, arguments...);
}

}  // namespace

setupTDLGClient::setupTDLGClient(TWindow* parent, int resource_id)
    : TDialog(parent, resource_id), lpCallBack(MakeProcInstance(&setupTDLGClient::CallBack)) {
  OnCommand(IDOK, [this] { CmOk(); });
}

setupTDLGClient::~setupTDLGClient() {
  if (hConv != 0) DdeDisconnect(hConv);
  if (idInst != 0) {
    FreeStrings();
    DdeUninitialize(idInst);
  }
  on_closed = nullptr;  // the frame is what destroys us: it needs no word of the closing
  CloseWindow(IDCANCEL);
  FreeProcInstance(lpCallBack);
  if (the_dialog == this) the_dialog = nullptr;
}

void setupTDLGClient::SetupWindow() {
  idInst = 0;
  hConv = 0;
  hszService = 0;
  hszTopic = 0;
  the_dialog = this;
  // On this platform the current drive and directory is the absolute current directory.
  std::error_code error;
  SetDlgItemText(kDirectoryEditId, std::filesystem::current_path(error).string());
  TDialog::SetupWindow();
}

void setupTDLGClient::CmOk() {
  std::string directory = FirstCharacters(GetDlgItemText(kDirectoryEditId), kMaxDirectoryChars);
  if (lpCallBack == nullptr) {
    Fail("Setup of callback failed.");
    return;
  }
  if (DdeInitialize(&idInst, lpCallBack, APPCMD_CLIENTONLY, 0) != DMLERR_NO_ERROR) {
    Fail("Initialization failed.");
    return;
  }
  FreeStrings();  // those of an earlier attempt
  hszService = DdeCreateStringHandle(idInst, kProgman, CP_WINANSI);
  hszTopic = DdeCreateStringHandle(idInst, kProgman, CP_WINANSI);
  if (hszService == 0 || hszTopic == 0) {
    Fail("Creation of strings failed.");
    return;
  }
  hConv = DdeConnect(idInst, hszService, hszTopic, nullptr);
  if (hConv == 0) {
    ShowMessage("Can't start conversation.\nMake sure PROGMAN is running.", MessageBoxIcon::kStop);
    return;
  }
  int create_length = FilledLength(kCreateGroupCommand, kGroupName);
  int add_length = FilledLength(kAddItemCommand, directory.c_str(), kProgramName, kGroupName);
  std::vector<char> commands(create_length + add_length + 1);
  std::snprintf(commands.data(), create_length + 1, kCreateGroupCommand, kGroupName);
  std::snprintf(commands.data() + create_length, add_length + 1, kAddItemCommand, directory.c_str(),
                kProgramName, kGroupName);
  DdeClientTransaction(commands.data(), static_cast<DWORD>(commands.size()), hConv, 0, CF_TEXT,
                       XTYP_EXECUTE, kTransactionTimeoutMs, nullptr);
  CloseWindow(IDCANCEL);
}

HDDEDATA setupTDLGClient::CallBack(UINT type, UINT, HCONV, HSZ, HSZ, HDDEDATA, DWORD, DWORD) {
  if (the_dialog == nullptr) return 0;
  if (type == XTYP_ERROR) {
    the_dialog->ShowNotice("A critical DDE error has occured.");
  } else if (type == XTYP_DISCONNECT) {
    the_dialog->ShowNotice("Disconnected.");
    the_dialog->hConv = 0;
    the_dialog->EndIfClosed();
  }
  return 0;
}

void setupTDLGClient::ShowMessage(const char* text, MessageBoxIcon icon) {
  MessageBox(this, text, TApplication::Current()->GetName(), icon, MessageBoxButtons::kOk);
}

// Notices come from the event loop, mostly after OK has closed the dialog (the conversation broke
// while OK sent its commands): then the frame, which outlives the dialog's window, owns the box.
void setupTDLGClient::ShowNotice(const char* text) {
  TWindow* owner =
      IsOpen() ? static_cast<TWindow*>(this) : TApplication::Current()->GetMainWindow();
  MessageBox(owner, text, TApplication::Current()->GetName(), MessageBoxIcon::kInformation,
             MessageBoxButtons::kOk);
}

// The frame closed with the dialog, while a notice's box was still to come; that box, owned by a
// closed window, is no last window whose closing ends the program, so the program ends here.
void setupTDLGClient::EndIfClosed() {
  if (!IsOpen()) TApplication::Current()->PostQuit(0);
}

void setupTDLGClient::Fail(const char* text) {
  ShowMessage(text, MessageBoxIcon::kStop);
  TApplication::Current()->PostQuit(0);
}

void setupTDLGClient::FreeStrings() {
  if (hszService != 0) DdeFreeStringHandle(idInst, hszService);
  if (hszTopic != 0) DdeFreeStringHandle(idInst, hszTopic);
  hszService = 0;
  hszTopic = 0;
}
