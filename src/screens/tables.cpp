// The program, cycle, group and dressing lists. Each record binds one of the controller's
// parameters (counted by its cursor) to a state image offset, a format and a list row; the
// records without a row are parameters the controller steps through that the list does not show.
#include "screens/tables.h"

#include "protocol/protocol.h"

namespace r47::screens {

namespace {

constexpr ValueDescriptor off_list{no_row, format_none, 0, 0};

}  // namespace

const char* const p_program_labels[16] = {
    "FV=", "X0=", "X1=",  "X2=",  "F1=",  "F2=",  "F3=",  "T1=",
    "T2=", "T3=", "Oz1=", "Oz2=", "Oz3=", "Oo1=", "Oo2=", "Oo3=",
};

const ValueDescriptor p_program_descriptors[22] = {
    off_list,                                  // 0
    {0, format_s24_milli, 3, protocol::u_fv},  // 1 FV: workpiece diameter
    {1, format_s24_milli, 1, protocol::u_x0},  // 2 X0: allowance plus safety
    {2, format_s24_milli, 1, protocol::u_x1},  // 3 X1: end of rough increment
    {3, format_s24_milli, 1, protocol::u_x2},  // 4 X2: end of grinding speed
    off_list,                                  // 5
    {4, format_u16, 1, protocol::u_f1},        // 6 F1: rough grinding speed
    {5, format_u16, 1, protocol::u_f2},        // 7 F2: grinding speed
    {6, format_u16, 1, protocol::u_f3},        // 8 F3: finish grinding speed
    off_list,                                  // 9
    {7, format_u8, 0, protocol::u_t1},         // 10 T1: spark-out time at X1
    {8, format_u8, 0, protocol::u_t2},         // 11 T2: spark-out time at X2
    {9, format_u8, 0, protocol::u_t3},         // 12 T3: spark-out time at X3
    off_list,                                  // 13
    off_list,                                  // 14
    off_list,                                  // 15
    {10, format_u8, 0, protocol::u_oz1},       // 16 Oz1: Z override up to X1
    {11, format_u8, 0, protocol::u_oz2},       // 17 Oz2: Z override up to X2
    {12, format_u8, 0, protocol::u_oz3},       // 18 Oz3: Z override up to 0.00
    {13, format_u8, 0, protocol::u_oo1},       // 19 Oo1: workhead override up to X1
    {14, format_u8, 0, protocol::u_oo2},       // 20 Oo2: workhead override up to X2
    {15, format_u8, 0, protocol::u_oo3},       // 21 Oo3: workhead override up to 0.00
};

const char* const a_program_labels[18] = {
    "FV=",  "X0=",  "X1=",  "X2=",  "RIN=", "MIN=", "FIN=", "FINC=", "DW1=",
    "DW2=", "DW3=", "UVR=", "Oz1=", "Oz2=", "Oz3=", "Oo1=", "Oo2=",  "Oo3=",
};

const ValueDescriptor a_program_descriptors[24] = {
    off_list,                                  // 0
    {0, format_s24_milli, 3, protocol::u_fv},  // 1 FV: workpiece diameter
    {1, format_s24_milli, 1, protocol::u_x0},  // 2 X0: allowance plus safety
    {2, format_s24_milli, 1, protocol::u_x1},  // 3 X1: end of rough increment
    {3, format_s24_milli, 1, protocol::u_x2},  // 4 X2: end of grinding speed
    off_list,                                  // 5
    {4, format_u16, 1, protocol::u_rin},       // 6 RIN: rough increment
    {5, format_u16, 1, protocol::u_min},       // 7 MIN: grinding increment
    {6, format_u16, 1, protocol::u_fin},       // 8 FIN: finish increment
    {7, format_u16, 1, protocol::u_finc},      // 9 FINC: increment speed
    {8, format_u8, 0, protocol::u_dw1},        // 10 DW1: spark-out strokes at X1
    {9, format_u8, 0, protocol::u_dw2},        // 11 DW2: spark-out strokes at X2
    {10, format_u8, 0, protocol::u_dw3},       // 12 DW3: spark-out strokes at X3
    off_list,                                  // 13
    {11, format_u8, 0, protocol::u_uvr},       // 14 UVR: where the increment is given
    off_list,                                  // 15
    {12, format_u8, 0, protocol::u_oz1},       // 16 Oz1
    {13, format_u8, 0, protocol::u_oz2},       // 17 Oz2
    {14, format_u8, 0, protocol::u_oz3},       // 18 Oz3
    {15, format_u8, 0, protocol::u_oo1},       // 19 Oo1
    {16, format_u8, 0, protocol::u_oo2},       // 20 Oo2
    {17, format_u8, 0, protocol::u_oo3},       // 21 Oo3
    off_list,                                  // 22
    {0, format_none, 0, 0},  // 23: renders nothing, but the cursor on it marks row 0
};

const char* const p_cycle_labels[2] = {"F=", "T="};

const ValueDescriptor p_cycle_descriptors[16] = {
    off_list,
    off_list,
    off_list,                           // 0-2
    {0, format_u16, 1, protocol::u_f},  // 3 F: grinding speed
    {1, format_u8, 0, protocol::u_t},   // 4 T: spark-out time at the end
    off_list,
    off_list,
    off_list,
    off_list,
    off_list,  // 5-9
    off_list,
    off_list,
    off_list,
    off_list,
    off_list,                // 10-14
    {0, format_none, 0, 0},  // 15: renders nothing, marks row 0
};

const char* const a_cycle_labels[3] = {"INCL=", "INCR=", "DW="};

const ValueDescriptor a_cycle_descriptors[16] = {
    off_list,
    off_list,
    off_list,                             // 0-2
    {0, format_s8, 1, protocol::u_incl},  // 3 INCL: increment left
    {1, format_s8, 1, protocol::u_incr},  // 4 INCR: increment right
    {2, format_u8, 0, protocol::u_dw},    // 5 DW: spark-out strokes at the end
    off_list,
    off_list,
    off_list,
    off_list,
    off_list,  // 6-10
    off_list,
    off_list,
    off_list,
    off_list,
    off_list,  // 11-15
};

// The ten slots have no label: the list box shows their program names at the left.
const char* const group_labels[12] = {
    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, nullptr, nullptr, "TP=",   "SPE1=",
};

const ValueDescriptor group_descriptors[16] = {
    {0, format_program_name, 0, protocol::group_slots + 0},  // 0-9: program in slot n
    {1, format_program_name, 0, protocol::group_slots + 1},
    {2, format_program_name, 0, protocol::group_slots + 2},
    {3, format_program_name, 0, protocol::group_slots + 3},
    {4, format_program_name, 0, protocol::group_slots + 4},
    {5, format_program_name, 0, protocol::group_slots + 5},
    {6, format_program_name, 0, protocol::group_slots + 6},
    {7, format_program_name, 0, protocol::group_slots + 7},
    {8, format_program_name, 0, protocol::group_slots + 8},
    {9, format_program_name, 0, protocol::group_slots + 9},
    {10, format_s24_milli, 0, protocol::group_tp},  // 10 TP: changeover diameter
    // 11-15 SPE1: the controller counts five records for the traverse speed; all name one
    // field and one row, so the last one rendered writes the same text.
    {11, format_speed_mode, 0, protocol::group_spe1},
    {11, format_speed_mode, 0, protocol::group_spe1},
    {11, format_speed_mode, 0, protocol::group_spe1},
    {11, format_speed_mode, 0, protocol::group_spe1},
    {11, format_speed_mode, 0, protocol::group_spe1},
};

const char* const dressing_labels[3] = {"ABI=", "KAUD=", "NXD="};

const ValueDescriptor dressing_descriptors[16] = {
    {0, format_u8, 0, protocol::dressing_abi},   // 0 ABI: dressing increment
    {1, format_u8, 0, protocol::dressing_kaud},  // 1 KAUD: safety on the return
    {2, format_u8, 0, protocol::dressing_nxd},   // 2 NXD: number of transitions
    off_list,
    off_list,
    off_list,
    off_list,
    off_list,
    off_list,
    off_list,  // 3-9
    off_list,
    off_list,
    off_list,
    off_list,
    off_list,
    off_list,  // 10-15
};

}  // namespace r47::screens
