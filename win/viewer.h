// View (690): the selected version's text, line by line, in a member view window; a view of the
// same version that is open already is brought forward.
#pragma once

class quorinMDIClient;

void ViewMember(quorinMDIClient& client);
