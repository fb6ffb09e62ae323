// The value lines the lists show, rendered from the state image through the descriptor tables,
// and the row and multiplier a cursor selects.
#include "screens/descriptors.h"

#include <cstring>
#include <string>

#include "fixture.h"
#include "gfx/codepage.h"
#include "link/state_image.h"
#include "protocol/protocol.h"
#include "screens/tables.h"

namespace r47::test {

using namespace r47::screens;

class Descriptors : public Powered {
  protected:
    // Renders one record of format `format` reading `byte` into line 40, which no list uses.
    std::string render(std::uint8_t format, std::uint8_t byte) {
        link::state[100] = byte;
        const ValueDescriptor d{40, format, 0, 100};
        render_descriptors(&d, 1);
        return value_lines[40];
    }
};

TEST_F(Descriptors, TextFormats) {
    struct Case {
        std::uint8_t format;
        std::uint8_t byte;
        const char* text;
    } cases[] = {
        {format_on_off_icon, 0, "\xF0"},         {format_on_off_icon, 1, "\xF1"},
        {format_on_off_icon, 200, "\xF1"},       {format_speed_mode, 0, "regelbar"},
        {format_speed_mode, 1, "schnell"},       {format_speed_mode, 255, "schnell"},
        {format_length_unit, 0, "mm"},           {format_length_unit, 7, "in"},
        {format_switch_config, 0, "HTPAD"},      {format_switch_config, 1, "HDAPT"},
        {format_program_name, 0, "Pgm0"},        {format_program_name, 9, "Pgm9"},
        {format_program_name, 10, "TP"},         {format_program_name, 13, "AB"},
        {format_program_name, 14, "----"},       {format_program_type, 4, "P"},
        {format_program_type, 9, "A"},           {format_program_type, 18, "Z TCHIN"},
        {format_program_type, 19, "P TCHIN"},    {format_program_type, 36, "P PZ"},
        {format_program_type, 50, "Z TCHIN PZ"}, {format_program_type, 65, "W"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(render(c.format, c.byte), c.text)
            << "format " << int(c.format) << " on " << int(c.byte);
}

// The number formats read their field big-endian from the record's offset, with plain digits.
TEST_F(Descriptors, NumberFormats) {
    struct Case {
        std::uint8_t format;
        std::uint8_t bytes[3];
        const char* text;
    } cases[] = {
        {format_u8, {200}, "200"},
        {format_s8, {0xFB}, "-5"},
        {format_u16, {0x12, 0x34}, "4660"},
        {format_s24_milli, {0x01, 0xE2, 0x40}, "123.456"},
        {format_s24_milli, {0x80, 0x00, 0x00}, "-8388.608"},
    };
    for (const Case& c : cases) {
        std::memcpy(link::state.at(416), c.bytes, 3);
        const ValueDescriptor d{40, c.format, 0, 416};
        render_descriptors(&d, 1);
        EXPECT_STREQ(value_lines[40], c.text) << "format " << int(c.format);
    }
}

// A slot code without a name clears the line: the slot shows nothing, never the name it held.
TEST_F(Descriptors, UnnamedGroupSlotShowsEmptyText) {
    for (std::uint8_t code : {11, 12, 15, 16, 99, 255}) {
        render(format_program_name, 13);
        EXPECT_EQ(render(format_program_name, code), "") << int(code);
        EXPECT_EQ(group_program_index(code), group_program_unnamed) << int(code);
    }
    EXPECT_EQ(group_program_index(13), 11);
}

// What the lines keep: an unknown program type, format 0 and codes above 10 leave the text.
TEST_F(Descriptors, FormatsThatLeaveTheLine) {
    EXPECT_EQ(render(format_program_type, 5), "");  // never written: empty
    render(format_program_type, 36);
    for (std::uint8_t format : {0, 11, 200}) EXPECT_EQ(render(format, 1), "P PZ") << int(format);
    EXPECT_EQ(render(format_program_type, 5), "P PZ");
}

TEST_F(Descriptors, RunScreenCountLeavesLaterLines) {
    for (int line = 0; line < 16; ++line) std::strcpy(value_lines[line], "old");
    link::state[416] = 0;  // FV, record 1
    render_descriptors(p_program_descriptors, 16);
    for (int line = 10; line < 16; ++line) EXPECT_STREQ(value_lines[line], "old") << line;
    EXPECT_STRNE(value_lines[9], "old");  // T3, record 12
}

TEST_F(Descriptors, UnassignedMachineParametersStayEmpty) {
    std::memset(link::state.at(protocol::v_block), 1, 75);
    render_descriptors(machine_parameter_descriptors, 64);
    for (int p : {26, 27, 30, 31, 36, 38, 39, 40, 47, 58, 59})
        EXPECT_STREQ(value_lines[p - 1], "") << "P" << p;
    EXPECT_STREQ(value_lines[16], "in");    // P17
    EXPECT_STREQ(value_lines[24], "\xF1");  // P25
}

TEST_F(Descriptors, CursorSelectsRowAndMultiplier) {
    struct Case {
        const char* list;
        std::uint8_t line;
        std::uint8_t multiplier;
        std::uint8_t expected_line;
        std::uint8_t expected_multiplier;
    };
    const Case cases[] = {
        {"P FV", selected_line(p_program_descriptors, 1),
         selected_multiplier(p_program_descriptors, 1), 0, 3},
        {"P F2", selected_line(p_program_descriptors, 7),
         selected_multiplier(p_program_descriptors, 7), 5, 1},
        {"P Oo3", selected_line(p_program_descriptors, 21),
         selected_multiplier(p_program_descriptors, 21), 15, 0},
        {"P past end", selected_line(p_program_descriptors, 22),
         selected_multiplier(p_program_descriptors, 22), no_row, 0},
        {"A 13", selected_line(a_program_descriptors, 13), 0, no_row, 0},
        {"A 15", selected_line(a_program_descriptors, 15), 0, no_row, 0},
        {"A 23", selected_line(a_program_descriptors, 23), 0, 0, 0},
        {"A FINC", selected_line(a_program_descriptors, 9),
         selected_multiplier(a_program_descriptors, 9), 7, 1},
        {"A past end", selected_line(a_program_descriptors, 255), 0, no_row, 0},
        {"P cycle 15", selected_line(p_cycle_descriptors, 15), 0, 0, 0},
        {"A cycle 16", selected_line(a_cycle_descriptors, 16), 0, no_row, 0},
        {"group SPE1", selected_line(group_descriptors, 14), 0, 11, 0},
        {"KAUD", selected_line(dressing_descriptors, 1), 0, 1, 0},
        {"P17", selected_line(machine_parameter_descriptors, 17), 0, 16, 0},
        {"P 60", selected_line(machine_parameter_descriptors, 60), 0, no_row, 0},
        {"P 64", selected_line(machine_parameter_descriptors, 64), 0, no_row, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.line, c.expected_line) << c.list;
        EXPECT_EQ(c.multiplier, c.expected_multiplier) << c.list;
    }
}

// Every row a record names has a label in its list, and every value lies inside the state
// image: a wrong entry in a table would make the list box read past its labels.
TEST_F(Descriptors, RecordsStayInsideTheirLists) {
    struct List {
        const char* name;
        const ValueDescriptor* records;
        std::size_t count;
        std::size_t rows;
    } lists[] = {
        {"p_program", p_program_descriptors, std::size(p_program_descriptors),
         std::size(p_program_labels)},
        {"a_program", a_program_descriptors, std::size(a_program_descriptors),
         std::size(a_program_labels)},
        {"p_cycle", p_cycle_descriptors, std::size(p_cycle_descriptors), std::size(p_cycle_labels)},
        {"a_cycle", a_cycle_descriptors, std::size(a_cycle_descriptors), std::size(a_cycle_labels)},
        {"group", group_descriptors, std::size(group_descriptors), std::size(group_labels)},
        {"dressing", dressing_descriptors, std::size(dressing_descriptors),
         std::size(dressing_labels)},
        {"machine_parameter", machine_parameter_descriptors,
         std::size(machine_parameter_descriptors), std::size(machine_parameter_labels)},
    };
    for (const List& l : lists) {
        for (std::size_t i = 0; i < l.count; ++i) {
            const ValueDescriptor& d = l.records[i];
            SCOPED_TRACE(std::string(l.name) + " record " + std::to_string(i));
            EXPECT_TRUE(d.line == no_row || d.line < l.rows);
            EXPECT_LE(d.format, format_program_type);
            EXPECT_LE(d.multiplier, 3);
            if (d.line == no_row) {
                EXPECT_EQ(d.format, format_none);
            }
            if (d.format != format_none) {
                EXPECT_LT(d.value + 3u, link::StateImage::size + 1u);
            }
        }
    }
}

// The start-up reset puts every list back at its top; the value lines keep their texts.
TEST_F(Descriptors, DisplayResetScrollsEveryListToTheTop) {
    std::uint8_t* tops[] = {&list_top_p_program,   &list_top_a_program,  &list_top_group,
                            &list_top_group_names, &list_top_parameters, &list_top_setup_menu};
    for (std::uint8_t* top : tops) *top = 7;
    std::strcpy(value_lines[3], "kept");
    app::reset_display_state();
    for (std::uint8_t* top : tops) EXPECT_EQ(*top, 0);
    EXPECT_STREQ(value_lines[3], "kept");
}

TEST_F(Descriptors, ValueLineTableRefersToTheLines) {
    for (std::size_t i = 0; i < value_line_count; ++i)
        EXPECT_EQ(value_line_table[i], value_lines[i]);
    EXPECT_STREQ(setup_menu_texts[setup_menu_traverse], KAM("Längsschleifen"));
    EXPECT_EQ(std::strlen(setup_menu_texts[setup_menu_password]), 16u);
}

}  // namespace r47::test
