// The texts the value formats and the setup menu draw from.
#include "gfx/codepage.h"
#include "screens/tables.h"

namespace r47::screens {

const ProgramTypeText program_type_texts[7] = {
    {4, "P"},     {9, "A"},           {18, "Z TCHIN"}, {19, "P TCHIN"},
    {36, "P PZ"}, {50, "Z TCHIN PZ"}, {65, "W"},
};

const char* program_type_text(std::uint8_t code) {
    for (const ProgramTypeText& t : program_type_texts)
        if (t.code == code) return t.text;
    return nullptr;
}

const char* const group_program_names[13] = {
    "Pgm0", "Pgm1", "Pgm2", "Pgm3", "Pgm4", "Pgm5", "Pgm6",
    "Pgm7", "Pgm8", "Pgm9", "TP",   "AB",   "----",
};

constexpr std::uint8_t unnamed = group_program_unnamed;
const std::uint8_t group_program_map[16] = {
    0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, unnamed, unnamed, 11, 12, unnamed,
};

std::uint8_t group_program_index(std::uint8_t code) {
    return code < 16 ? group_program_map[code] : group_program_unnamed;
}

const char* const speed_mode_texts[2] = {"regelbar", "schnell"};

const char* const setup_menu_texts[23] = {
    "Pgm 0",
    "Pgm 1",
    "Pgm 2",
    "Pgm 3",
    "Pgm 4",
    "Pgm 5",
    "Pgm 6",
    "Pgm 7",
    "Pgm 8",
    "Pgm 9",
    "A",
    "P",
    "Gruppenzyklus",
    "Linearabrichten",
    "Scheibeumfanggeschwindigkeit",
    "Daten ubergabe",
    "Scheibenbreite",
    "Set Up",
    "Parametern",
    "Einstechen",
    KAM("Längsschleifen"),
    "Enter password: ",
    "Schrittweiseeinstechen",
};

}  // namespace r47::screens
