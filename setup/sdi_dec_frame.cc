/*
 * Builds the decorated frame around the client dialog and shrinks it to fit on request.
 */
#include "setup/sdi_dec_frame.h"

#include "platform/window/dialog.h"

SDIDecFrame::SDIDecFrame(TWindow* parent, const std::string& title, TDialog* client,
                         bool shrink_to_client)
    : TDecoratedFrame(parent, title, client, false) {
  if (shrink_to_client) ShrinkToClient();
}
