#include "ui/power_on.h"

#include "ui/axis_bar.h"
#include "ui/header_panel.h"
#include "ui/message_line.h"
#include "ui/soft_keys.h"

namespace r47::ui {

void power_on() {
    soft_key_labels = SoftKeyLabels{};
    held_position = 0;
    header_shown = HeaderShown{};
    message_first_line[0] = '\0';
    blink_phase_read = false;
}

}  // namespace r47::ui
