#include "host/entry/pass_report_source.h"

#include <time.h>

#include "app/program.h"
#include "link/receiver.h"
#include "link/state_image.h"
#include "protocol/protocol.h"
#include "ui/header_panel.h"
#include "ui/message_line.h"

namespace r47::host {

PassReport read_pass_report() {
    PassReport r;
    r.screen = link::state[protocol::screen_number];
    r.link_up = link::comm_lost == 0 ? 1 : 0;
    const ui::MessageKind kind = ui::message_kind();
    r.message_kind = static_cast<std::uint8_t>(kind);
    // The code is what the controller sent; with the caution text up it still says which
    // error or hint the caution covers.
    r.message_code = link::state[protocol::message_code];
    char spare[ui::message_spare_size];
    copy_report_text(r.message_text, ui::message_text(kind, r.message_code, spare));
    r.selector = app::selector_position;

    const ui::HeaderShown& h = ui::header_shown;
    if (h.shown) {
        r.header_shown = 1;
        r.position_label = static_cast<std::uint8_t>(h.position_label[0]);
        copy_report_text(r.position, h.position);
        r.difference_label = static_cast<std::uint8_t>(h.difference_label[0]);
        copy_report_text(r.difference, h.difference);
        copy_report_text(r.last, h.last);
        copy_report_text(r.override_percent, h.override_percent);
        copy_report_text(r.offset, h.offset);
    }
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    r.unix_ms = std::int64_t{t.tv_sec} * 1000 + t.tv_nsec / 1'000'000;
    return r;
}

}  // namespace r47::host
