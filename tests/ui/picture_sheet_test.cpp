// Pictures of the furniture for people to look at, written next to the build. Not run by
// default: r47tests --gtest_also_run_disabled_tests --gtest_filter='UiSpecimen.*'
#include <cstdio>
#include <string>

#include "link/receiver.h"
#include "link/serial.h"
#include "link/state_image.h"
#include "protocol/protocol.h"
#include "ui/axis_bar.h"
#include "ui/canvas.h"
#include "ui/header_panel.h"
#include "ui/list_box.h"
#include "ui/message_line.h"
#include "ui/message_texts.h"
#include "ui/soft_keys.h"
#include "ui/widgets.h"

namespace r47::test {

using UiSpecimen = CanvasTest;

TEST_F(UiSpecimen, DISABLED_Furniture) {
    put_s24(protocol::position_value, 123456);
    put_s24(protocol::difference_base, 5000);
    put_s24(protocol::difference_ref_a, 1000);
    put_s24(protocol::last_value, -2500);
    link::state[protocol::override_percent] = 100;
    put_s24(protocol::offset_value, -2);
    put_s24(protocol::axis_span_end, 233);
    put_s24(protocol::limit_left_1, -60);
    put_s24(protocol::limit_right_1, 1);
    link::state[protocol::limit_flags] = 0x90;
    link::state[protocol::time_box_enable] = 1;
    link::state[protocol::left_time] = 12;
    link::state[protocol::right_time] = 3;
    link::state[protocol::message_code] = 20;
    link::blink_phase = 0xFF;

    ui::draw_canvas_frame();
    ui::draw_title_box_left("P");
    ui::draw_header_panel(3);
    ui::soft_key_labels = {};
    ui::soft_key_labels.upper(0) = "GO TO";
    ui::soft_key_labels.lower(0) = "0";
    ui::soft_key_labels.upper(1) = "RES";
    ui::soft_key_labels.upper(3) = "X/Z";
    ui::apply_time_soft_key();
    ui::draw_soft_keys(ui::soft_key_labels);
    const char* const labels[16] = {"FV=", "X0=", "X1=",  "X2=",  "F1=",  "F2=",  "F3=",  "T1=",
                                    "T2=", "T3=", "Oz1=", "Oz2=", "Oz3=", "Oo1=", "Oo2=", "Oo3="};
    const char* const values[16] = {"12.500", "0.200", "0.100", "0.020", "150", "80", "20", "2",
                                    "3",      "1",     "50",    "60",    "70",  "80", "90", "100"};
    std::uint8_t scroll = 0;
    ui::draw_list_box(165, 15, 91, 12, labels, values, 16, 12, &scroll, 1);
    ui::draw_handwheel_marker(141, 63, 3);
    ui::draw_axis_bar_panel(0);
    ui::draw_message_line(16, 0);
    save_canvas_ppm(std::string(R47_BINARY_DIR) + "/ui_furniture.ppm");

    clear(14);
    link::state[protocol::message_code] = 0;
    ui::draw_canvas_frame();
    ui::draw_popup_panel();
    for (int i = 0; i < 16; ++i) {
        link::state[protocol::diag_line_1 + static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>('A' + i);
        link::state[protocol::diag_line_2 + static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(0x30 + i);
    }
    ui::draw_text_line_box(25, 178, 236, "ScheibeDurchmesser SD = 350.000  mm");
    ui::draw_message_line(17, 11);
    ui::draw_diag_text_box(3, 213);
    save_canvas_ppm(std::string(R47_BINARY_DIR) + "/ui_popup.ppm");
}

// Every text the line can show, one strip per file (stack them with convert -append).
TEST_F(UiSpecimen, DISABLED_MessageTexts) {
    int n = 0;
    auto save = [&n] {
        char name[32];
        std::snprintf(name, sizeof name, "/ui_message_%03d.ppm", n++);
        save_canvas_ppm(std::string(R47_BINARY_DIR) + name, 8, 203, 262, 230);
    };
    link::comm_lost = 1;
    ui::draw_message_line(0, 0xFF);
    save();
    link::comm_lost = 0;
    link::state[protocol::caution_flags] = 1;
    ui::draw_message_line(0, 0xFF);
    save();
    link::state[protocol::caution_flags] = 0;
    for (int code = 1; code <= 255; ++code) {
        const bool own = code <= ui::error_code_last ||
                         (code >= ui::hint_code_first && code <= ui::hint_code_last);
        if (!own && code != 57 && code != 200) continue;
        clear(14);
        link::state[protocol::message_code] = static_cast<std::uint8_t>(code);
        ui::draw_message_line(0, 0xFF);
        save();
    }
    link::state[protocol::message_code] = 0;
    for (const auto& list : ui::help_lists)
        for (std::uint8_t i = 0; i < list.count; ++i) {
            clear(14);
            ui::draw_message_line(list.kind, i);
            save();
        }
}

}  // namespace r47::test
