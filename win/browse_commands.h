// The windows that show a library's groups (770), classes (740), a group's members (640) and a
// class's members (540). A members window that is open already is brought forward.
#pragma once

class quorinMDIChild;
class quorinMDIClient;

void ShowGroups(quorinMDIClient& client);
void ShowClasses(quorinMDIClient& client);
void ShowGroupMembers(quorinMDIClient& client);
void ShowClassMembers(quorinMDIClient& client);

// Fills a library window's list again from the open library, as its kind shows it (a member view
// keeps its text). The row that was selected is selected again; false when it was and is gone.
bool RefillLibraryWindow(quorinMDIChild& window);
