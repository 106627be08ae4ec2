// The MDI client's response table: every library command of pomwin with its handler and the
// enabler it has.
#pragma once

class quorinMDIClient;

// Wires every library command of the client.
void WireLibraryCommands(quorinMDIClient& client);
// Runs a command dialog that does its own work (for 710, 651 and 551 only once a row is selected).
void RunCommandDialog(quorinMDIClient& client, int dialog_id, bool needs_selection);
