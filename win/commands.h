// The handlers of the library commands, each answering one command for the active library window.
#pragma once

class quorinMDIClient;

void CreateLibrary(quorinMDIClient& client);    // 810
void OpenLibrary(quorinMDIClient& client);      // 800
void ShowGroups(quorinMDIClient& client);       // 770
void ShowClasses(quorinMDIClient& client);      // 740
void ShowGroupMembers(quorinMDIClient& client); // 640
void ShowClassMembers(quorinMDIClient& client); // 540
void ViewMember(quorinMDIClient& client);       // 690
// A command dialog that does its own work (for 710, 651 and 551 only once a row is selected).
void RunCommandDialog(quorinMDIClient& client, int dialog_id, bool needs_selection);
