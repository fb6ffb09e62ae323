// Every screen the controller can name, and the states that change a screen's picture, each as
// the controller would send it. The machine values below are what a plunge grinder in the middle
// of a job sends: a position, a difference, the axis span with its limits.
#include "screens/golden_states.h"

namespace r47::test {

namespace {

#define AXES                                                                              \
    "position_value 123.456, last_value -2.5, difference_base 130.000, difference_ref_a " \
    "4.5, difference_ref_v 100.250, override_percent 85, offset_value 0.012, "            \
    "axis_span_end 100.000, axis_span_start 0.000, reference_position 50.000, "           \
    "limit_left_1 30.000, limit_right_1 70.000, limit_left_2 45.000, limit_right_2 80.000, "

#define P_PROGRAM                                                                           \
    "FV 123.456, X0 0.300, X1 0.120, X2 0.020, F1 1200, F2 600, F3 150, T1 2, T2 3, T3 5, " \
    "Oz1 100, Oz2 80, Oz3 50, Oo1 100, Oo2 90, Oo3 75, "

#define A_PROGRAM                                                                       \
    "FV 80.000, X0 0.250, X1 0.100, X2 0.010, RIN 20, MIN 10, FIN 2, FINC 300, DW1 2, " \
    "DW2 3, DW3 4, UVR 1, Oz1 100, Oz2 80, Oz3 50, Oo1 100, Oo2 90, Oo3 75, "

#define GROUP                                                                    \
    "group_slot_0 Pgm3, group_slot_1 Pgm7, group_slot_2 TP, group_slot_3 Pgm1, " \
    "group_slot_4 AB, group_slot_5 ----, group_slot_6 ----, group_slot_7 ----, " \
    "group_slot_8 ----, group_slot_9 ----, TP 95.500, SPE1 schnell, "

#define PARAMETERS                                                                            \
    "P1 12, P2 14, P3 40, P4 -6, P5 3, P6 20, P7 25, P8 200, P9 38, P10 -4, P11 -2, P12 18, " \
    "P13 22, P14 180, P15 1, P16 128, P17 in, P18 0, P19 HDAPT, P20 250.000, P21 400.000, "   \
    "P22 3, P23 7, P24 1.500, P25 on, P28 5, P29 9, P32 on, P33 off, P34 1, P35 35, P37 on, " \
    "P48 P, P49 A, P50 Z TCHIN, P51 P TCHIN, P52 P PZ, P53 Z TCHIN PZ, P54 W, P55 P, P56 A, " \
    "P57 P, "

const ScreenState states[] = {
    // Before the first frame: the link counts as lost until one arrives.
    {"waiting", nullptr, ""},

    // Screen 0: manual operation, its key and marker variants.
    {"manual", AXES "screen_number 0", ""},
    {"manual_set_v", AXES "screen_number 0, screen_flags 0x40", ""},
    {"manual_z_axis", AXES "screen_number 0, screen_flags 0x28", ""},
    {"manual_marker_100x", AXES "screen_number 0, screen_flags 0x11", ""},
    {"manual_time_key",
     AXES "screen_number 0, time_box_enable 1, limit_flags 0x90, right_time 7, left_time 12",
     "blink_phase 255"},
    // The controller holds the position: the box keeps what it showed before, with a star.
    {"manual_position_held", AXES "screen_number 0, position_state 0x01", "held_position 100.000"},
    {"manual_error", AXES "screen_number 0, message_code 22", ""},
    {"manual_caution", AXES "screen_number 0, message_code 22, caution_flags 0x01", ""},
    {"manual_link_lost", AXES "screen_number 0, message_code 22", "ticks 91"},
    {"manual_overlay", AXES "screen_number 0, message_code 103, cycle_step 2, aux_code 0x7F",
     "overlay 1"},

    // The cycles running.
    {"dressing_run", AXES "screen_number 1, limit_flags 0x20", "blink_phase 255"},
    {"dressing_run_blink_off", AXES "screen_number 1, limit_flags 0x20", "blink_phase 0"},
    {"a_cycle_run_step_4",
     AXES "INCL -5, INCR 7, DW 4, screen_number 6, cycle_step 4, "
          "live_count 3, limit_flags 0x80",
     ""},
    {"a_cycle_run_idle", AXES "INCL -5, INCR 7, DW 4, screen_number 6, limit_flags 0x80", ""},
    {"group_run", AXES "screen_number 16, screen_flags 0x28", ""},
    {"p_cycle_run_step_4", AXES "F 450, T 6, screen_number 21, cycle_step 4, live_count 12", ""},
    {"p_cycle_run_idle", AXES "F 450, T 6, screen_number 21, screen_flags 0x10", ""},

    // Program screens.
    {"p_program_edit_cursor_0", AXES P_PROGRAM "screen_number 26, screen_item 3", ""},
    {"p_program_edit_fv", AXES P_PROGRAM "screen_number 26, screen_item 3, cursor 1", ""},
    {"p_program_edit_f2",
     AXES P_PROGRAM "screen_number 26, screen_item 3, cursor 7, screen_flags 0x11", ""},
    {"p_program_edit_oo3_scrolled", AXES P_PROGRAM "screen_number 26, screen_item 3, cursor 21",
     ""},
    {"p_program_edit_overlay",
     AXES P_PROGRAM "screen_number 26, screen_item 3, cursor 5, "
                    "diag_line_1 \"R47 V2.14 TEST  \", diag_line_2 \"X+0123 Z-0045   \"",
     "overlay 1"},
    {"p_program_edit_link_lost", AXES P_PROGRAM "screen_number 26, screen_item 3, cursor 7",
     "ticks 91"},
    {"p_program_run_step_3",
     AXES P_PROGRAM "screen_number 27, screen_item 3, cycle_step 3, live_count 5", ""},
    {"p_program_run_step_13", AXES P_PROGRAM "screen_number 27, screen_item 3, cycle_step 13",
     "blink_phase 0"},
    {"p_program_run_set_offs", AXES P_PROGRAM "screen_number 27, screen_item 3, screen_flags 0x80",
     ""},
    {"a_program_run_step_22",
     AXES A_PROGRAM "screen_number 32, screen_item 5, cycle_step 22, live_count 9", ""},
    {"a_program_run_set_offs", AXES A_PROGRAM "screen_number 32, screen_item 5, screen_flags 0x80",
     ""},
    {"a_program_edit_finc", AXES A_PROGRAM "screen_number 33, screen_item 5, cursor 9", ""},
    {"a_program_edit_uvr",
     AXES A_PROGRAM "screen_number 33, screen_item 5, cursor 14, screen_flags 0x01", ""},
    {"a_program_edit_record_23", AXES A_PROGRAM "screen_number 33, screen_item 5, cursor 23", ""},

    // Cycle edit screens.
    {"p_cycle_edit_step_0", AXES "F 450, T 6, screen_number 28, cursor 3", ""},
    {"p_cycle_edit_step_2", AXES "F 450, T 6, screen_number 28, cursor 3, cycle_step 2", ""},
    {"a_cycle_edit_dw", AXES "INCL -5, INCR 7, DW 4, screen_number 31, cursor 5, screen_flags 0x01",
     ""},
    {"group_edit_chooser_ab", GROUP "screen_number 14, cursor 4, screen_flags 0x01", ""},
    {"group_edit_tp", GROUP "screen_number 14, cursor 10, screen_flags 0x10", ""},
    {"group_edit_spe1_scrolled", GROUP "screen_number 14, cursor 12", ""},
    {"dressing_edit_kaud", AXES "ABI 5, KAUD 12, NXD 3, screen_number 38, cursor 1, cycle_step 2",
     ""},

    // The setup screen.
    {"setup_item_3", "FV 123.456, screen_number 3, screen_item 3", ""},
    {"setup_item_3_no_program", "FV 123.456, screen_number 3, screen_item 3, message_code 109", ""},
    {"setup_item_5_a_program", "FV 80.000, screen_number 3, screen_item 5, program_flags 0x01", ""},
    {"setup_item_5_step_plunge",
     "FV 80.000, screen_number 3, screen_item 5, program_flags 0x20, caution_flags 0x02", ""},
    {"setup_item_10", "INCL -5, INCR 12, screen_number 3, screen_item 10", ""},
    {"setup_item_21_sd",
     "setup_value 350.000, screen_number 3, screen_item 21, cursor 1, screen_flags 0x01", ""},
    {"setup_item_21_sp", "setup_byte 35, screen_number 3, screen_item 21, screen_flags 0x01", ""},
    {"setup_item_12", "screen_number 3, screen_item 12", ""},
    {"setup_item_40", "screen_number 3, screen_item 40", ""},
    {"setup_password_prompt", "screen_number 3, screen_item 32", ""},
    {"setup_password_editing",
     "setup_number 4711, screen_number 3, screen_item 32, screen_flags 0x01", ""},
    {"setup_menu_scrolled_back", "screen_number 3, screen_item 2", "list_top_setup_menu 11"},
    {"setup_parameters_p17", PARAMETERS "screen_number 3, screen_item 32, cursor 17", ""},
    {"setup_parameters_p59_editing",
     PARAMETERS "screen_number 3, screen_item 32, cursor 59, screen_flags 0x01", ""},

    // Prompts and information.
    {"setup_number", "screen_number 5, setup_byte 0x35", ""},
    {"value_entry", AXES "screen_number 8, setup_value 12.345", ""},
    {"adjust_dresser", "screen_number 11, setup_byte 0xF0", ""},
    {"question_go", "screen_number 12", ""},
    {"question_waiting", "screen_number 12, message_code 104", ""},
    {"question_new_wheel", "screen_number 12, message_code 115", ""},
    {"go_prompt_hint", "screen_number 29, message_code 103", ""},

    // The screens without controller data.
    {"diagnostic_mode",
     "screen_number 22, diag_line_1 \"R47 V2.14 TEST  \", diag_line_2 \"X+0123 Z-0045   \"", ""},
    {"diagnostic_mode_overlay",
     "screen_number 22, diag_line_1 \"R47 V2.14 TEST  \", diag_line_2 \"X+0123 Z-0045   \"",
     "overlay 1"},
    {"unknown_mode", "screen_number 39, diag_line_1 \"ABC\", diag_line_2 \"0123456789ABCDEF\"", ""},
    {"unknown_mode_overlay", "screen_number 254, screen_item 0xFF, cursor 0x80", "overlay 1"},
};

#undef AXES
#undef P_PROGRAM
#undef A_PROGRAM
#undef GROUP
#undef PARAMETERS

}  // namespace

std::span<const ScreenState> golden_states() {
    return states;
}

}  // namespace r47::test
