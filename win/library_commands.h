// Create library (810) and Open library (800).
#pragma once

#include <string>

#include "engine/base/types.h"

class quorinMDIClient;

void CreateLibrary(quorinMDIClient& client);
void OpenLibrary(quorinMDIClient& client);
// The second half of Open library: opens the library at path (its password asked first).
void OpenLibraryFile(quorinMDIClient& client, const std::string& path);

// The open library after another program may have changed it (loads_before: its Generation()
// before the command). A file that is gone, or no longer a library, closes the library's windows
// and says why. A file that is no longer the library the user opened (another file under the
// name, another creation time, description or password) has its header read again and its
// password asked; without the password its windows close and the message says why. False when
// the windows closed.
bool KeepReloadedLibrary(quorinMDIClient& client, s32 loads_before);
// The open library as it stands now becomes the one the user checked (after pomwin's own change
// of its description or password).
void RecordCheckedLibrary();
