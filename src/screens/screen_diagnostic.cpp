// The screens without controller data: the controller's diagnostic mode, and the fallback for a
// screen number this terminal does not know. Both show the diagnostic box with the controller's
// raw character lines, once, whether the overlay is on or not.
#include "gfx/text.h"
#include "link/state_image.h"
#include "protocol/protocol.h"
#include "screens/screens.h"
#include "ui/soft_keys.h"
#include "ui/widgets.h"

namespace r47::screens {

namespace {

void screen_without_data(const char* text) {
    ui::draw_canvas_frame();
    gfx::draw_text_centred(135, 95, text, 2, 0);
    ui::draw_soft_keys(ui::soft_key_labels);
    // The overlay draws the same box; drawn here only without it, the box appears once.
    if (link::state[protocol::diag_overlay] == 0) ui::draw_diag_text_box(3, 213);
}

}  // namespace

void screen_diagnostic_mode() {
    screen_without_data("DIAGNOSTIC MODE");
}
void screen_unknown_mode() {
    screen_without_data("UNKNOWN MODE");
}

}  // namespace r47::screens
