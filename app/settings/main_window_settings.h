// The settings the main window gives its update engine WebUpdate1, in one
// place so that the window, the command line and the publisher's check of a
// publication configure the engine alike.
#pragma once

#include "webupdate/web_update.h"

namespace spisotek::app {

// Everything not set here keeps the engine's created value. The address is
// the built-in one (webupdate/session/update_settings.h); the data folder's
// own address is applied afterwards.
void ApplyMainWindowSettings(TWebUpdate& engine);

}  // namespace spisotek::app
