// The screens without controller data: the controller's diagnostic mode, and the fallback for a
// screen number this terminal does not know. Both show the diagnostic box with the controller's
// raw character lines, once, whether the overlay is on or not.
#include "gfx/text.h"
#include "link/state_image.h"
#include "screens/screens.h"

namespace r47::screens {

namespace {

void screen_without_data(const char* text) {
    // TODO(ui): canvas frame, soft keys and the diagnostic box once the furniture lands.
    gfx::draw_text_centred(135, 95, text, 2, 0);
}

}  // namespace

void screen_diagnostic_mode() { screen_without_data("DIAGNOSTIC MODE"); }
void screen_unknown_mode() { screen_without_data("UNKNOWN MODE"); }

}  // namespace r47::screens
