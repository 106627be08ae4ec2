// The handlers of the library commands, each answering one command for the active library window.
#pragma once

#include <string>

class quorinMDIClient;

void CreateLibrary(quorinMDIClient& client);  // 810
void OpenLibrary(quorinMDIClient& client);    // 800
// The second half of Open library: opens the library at path (its password asked first).
void OpenLibraryFile(quorinMDIClient& client, const std::string& path);
void ShowGroups(quorinMDIClient& client);        // 770
void ShowClasses(quorinMDIClient& client);       // 740
void ShowGroupMembers(quorinMDIClient& client);  // 640
void ShowClassMembers(quorinMDIClient& client);  // 540
void ViewMember(quorinMDIClient& client);        // 690
void DeleteVersion(quorinMDIClient& client);     // 760
void DeleteGroup(quorinMDIClient& client);       // 650
void DeleteClass(quorinMDIClient& client);       // 550
void RemoveFromGroup(quorinMDIClient& client);   // 600
void RemoveFromClass(quorinMDIClient& client);   // 510
void ExtractMember(quorinMDIClient& client);     // 700
void AddFiles(quorinMDIClient& client);          // 750
void CompressLibrary(quorinMDIClient& client);   // 691
// A command dialog that does its own work (for 710, 651 and 551 only once a row is selected).
void RunCommandDialog(quorinMDIClient& client, int dialog_id, bool needs_selection);
