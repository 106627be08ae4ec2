// Create library (810) and Open library (800).
#pragma once

#include <string>

class quorinMDIClient;

void CreateLibrary(quorinMDIClient& client);
void OpenLibrary(quorinMDIClient& client);
// The second half of Open library: opens the library at path (its password asked first).
void OpenLibraryFile(quorinMDIClient& client, const std::string& path);
