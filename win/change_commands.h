// The commands that change the library without a dialog of their own, or that run the file dialog
// first. Each answers one command for the active library window.
#pragma once

class quorinMDIClient;

void DeleteVersion(quorinMDIClient& client);    // 760
void DeleteGroup(quorinMDIClient& client);      // 650
void DeleteClass(quorinMDIClient& client);      // 550
void RemoveFromGroup(quorinMDIClient& client);  // 600
void RemoveFromClass(quorinMDIClient& client);  // 510
void ExtractMember(quorinMDIClient& client);    // 700
void AddFiles(quorinMDIClient& client);         // 750
void CompressLibrary(quorinMDIClient& client);  // 691
