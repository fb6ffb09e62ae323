// The constant tables of the parameter lists: per list a label table (one text per row) and a
// descriptor table (one record per parameter the controller counts), and the text tables the
// value formats and the setup menu draw from. Texts are Kamenický byte strings.
#pragma once

#include <cstddef>
#include <cstdint>

#include "screens/descriptors.h"

namespace r47::screens {

// P program: edit screen 26 renders all 22 records, run screen 27 the first 16.
extern const char* const p_program_labels[16];
extern const ValueDescriptor p_program_descriptors[22];

// A program: edit screen 33 renders all 24 records, run screen 32 the first 16.
extern const char* const a_program_labels[18];
extern const ValueDescriptor a_program_descriptors[24];

// P cycle (screens 28 and 21) and A cycle (screens 31 and 6).
extern const char* const p_cycle_labels[2];
extern const ValueDescriptor p_cycle_descriptors[16];
extern const char* const a_cycle_labels[3];
extern const ValueDescriptor a_cycle_descriptors[16];

// Group cycle (screen 14): ten slots without a label, then TP and SPE1.
extern const char* const group_labels[12];
extern const ValueDescriptor group_descriptors[16];

// Dressing (screen 38).
extern const char* const dressing_labels[3];
extern const ValueDescriptor dressing_descriptors[16];

// Machine parameters P1 to P59 (setup screen, item 32); record n is parameter Pn.
extern const char* const machine_parameter_labels[59];
extern const ValueDescriptor machine_parameter_descriptors[64];

// Program type codes and their letters (format_program_type).
struct ProgramTypeText {
    std::uint8_t code;
    const char* text;
};
extern const ProgramTypeText program_type_texts[7];
// The letters of a program type code, or null for a code without a type.
const char* program_type_text(std::uint8_t code);

// Names of the programs a group slot can hold, and the map from a slot's program code to its
// name; codes 11, 12 and 15 have no name.
extern const char* const group_program_names[13];
inline constexpr std::uint8_t group_program_unnamed = 255;
extern const std::uint8_t group_program_map[16];
// Index into group_program_names for a slot code, or group_program_unnamed (every code above 15
// as well): the program chooser then selects no row.
std::uint8_t group_program_index(std::uint8_t code);

extern const char* const speed_mode_texts[2];

// Setup menu rows 0-18 (the menu list is given entries 0-21), the grinding mode texts of the
// value line at 19, 20 and 22, and the password prompt at 21.
extern const char* const setup_menu_texts[23];
inline constexpr std::uint8_t setup_menu_plunge = 19;
inline constexpr std::uint8_t setup_menu_traverse = 20;
inline constexpr std::uint8_t setup_menu_password = 21;
inline constexpr std::uint8_t setup_menu_step_plunge = 22;

}  // namespace r47::screens
