// setupTDLGClient: the setup dialog (dialog 32514) as the client of setup's frame, and the DDE
// client that asks progman for the program group.
//
// OK reads the directory, opens one DDE conversation with service and topic "PROGMAN" and sends
// both commands in one execute transaction:
//   "[CreateGroup(Pomrel v1.2)][AddItem(<directory>\Pomwin,Pomrel v1.2)]"
// with the directory exactly as typed. Then the dialog closes, and with it the frame and the
// program. When progman is not running, a message says so and the dialog stays for another try.
// Cancel closes the dialog without any conversation.
//
// The conversation stays open until the dialog object is destroyed. DDE notices reach CallBack
// from the event loop; CallBack finds the dialog through a module-wide pointer (one dialog per
// process) set when the dialog is set up. A notice that comes after OK has closed the dialog is
// shown owned by the frame, and the program still ends once the conversation's end is answered.
#pragma once

#include "platform/dde/dde.h"
#include "platform/window/dialog.h"

class setupTDLGClient : public TDialog {
 public:
  setupTDLGClient(TWindow* parent, int resource_id);
  ~setupTDLGClient() override;

  // The DDE callback: a critical error and the server's disconnect are shown; a disconnect also
  // forgets the conversation. Always returns a null data handle.
  static HDDEDATA CallBack(UINT type, UINT format, HCONV conversation, HSZ hsz1, HSZ hsz2,
                           HDDEDATA data, DWORD data1, DWORD data2);

  // The conversation with progman; 0 when there is none.
  HCONV Conversation() const { return hConv; }

 protected:
  void SetupWindow() override;

 private:
  void CmOk();
  void ShowMessage(const char* text, MessageBoxIcon icon);
  // A notice of the callback, with the information icon.
  void ShowNotice(const char* text);
  // After the last notice of a conversation: ends the program when the dialog has closed.
  void EndIfClosed();
  // Shows a failure that leaves setup unable to go on, and asks the program to end.
  void Fail(const char* text);
  void FreeStrings();

  DWORD idInst = 0;
  HCONV hConv = 0;
  HSZ hszService = 0;
  HSZ hszTopic = 0;
  PFNCALLBACK lpCallBack = nullptr;
};
