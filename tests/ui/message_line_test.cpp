#include "ui/message_line.h"

#include <cstring>

#include "gfx/primitives.h"
#include "gfx/text.h"
#include "link/receiver.h"
#include "link/state_image.h"
#include "protocol/protocol.h"
#include "ui/boxes.h"
#include "ui/canvas.h"
#include "ui/message_texts.h"

namespace r47::test {

class MessageLine : public CanvasTest {
  protected:
    static Region strip() { return capture(8, 203, 262, 230); }

    // The strip as it should be: frame, fill (none for 0xFF), and each line centred on x 135.
    static Region expected(std::uint8_t fill, std::uint8_t colour,
                           std::initializer_list<std::pair<std::uint8_t, const char*>> lines) {
        clear(14);
        ui::draw_engraved_frame(8, 203, 261, 229);
        if (fill != 0xFF) gfx::fill_box(10, 205, 260, 228, fill);
        for (auto [y, text] : lines) gfx::draw_text_centred(135, y, text, 1, colour);
        return strip();
    }

    static void draw(std::uint8_t code, std::uint8_t kind = 0, std::uint8_t index = 0xFF) {
        clear(14);
        link::state[protocol::message_code] = code;
        ui::draw_message_line(kind, index);
    }
};

TEST_F(MessageLine, PrecedenceAndColours) {
    struct Case {
        const char* what;
        std::uint8_t comm_lost, caution, code;
        std::uint8_t fill, colour;
        std::uint8_t line_y[2];
        const char* lines[2];
    };
    const Case cases[] = {
        {"link lost over an error", 1, 0, 20, 7, 0, {210}, {"Bildschirm ist nicht aktualisiert"}},
        {"link lost over a caution", 1, 1, 0, 7, 0, {210}, {"Bildschirm ist nicht aktualisiert"}},
        {"caution over a hint",
         0,
         1,
         105,
         9,
         13,
         {205, 215},
         {"VORSICHT, einige Daten und Achsen",
          "k\x94nnen besch\x84"
          "digt sein"}},
        {"caution ignores other bits", 0, 0xFE, 105, 13, 0, {210}, {"Warten 2"}},
        {"code 10: red and empty", 0, 0, 10, 9, 13, {210}, {""}},
        {"code 44 on one line", 0, 0, 44, 9, 13, {210}, {"ERROR 44:"}},
        // The second line keeps its leading blank.
        {"code 20 split",
         0,
         0,
         20,
         9,
         13,
         {205, 215},
         {"ERROR 20: Fehlerhafte Kommunikation", " mit der I/O-Tafel"}},
        {"code 5 names fault 6a",
         0,
         0,
         5,
         9,
         13,
         {205, 215},
         {"ERROR 6a: Die Diagnostik hat eine St\x94rung", "der Funktion ermittelt (wdog)"}},
        {"hint 100",
         0,
         0,
         100,
         13,
         0,
         {205, 215},
         {"Leistungsspannung ist aus",
          "Dr\x81"
          "ck START, GO"}},
        {"hint 120", 0, 0, 120, 13, 0, {210}, {" in connection"}},
        // Codes without words of their own still name the code.
        {"error 51", 0, 0, 51, 9, 13, {210}, {"ERROR 51:"}},
        {"error 99", 0, 0, 99, 9, 13, {210}, {"ERROR 99:"}},
        {"hint 121", 0, 0, 121, 13, 0, {210}, {"HINWEIS 121:"}},
        {"hint 255", 0, 0, 255, 13, 0, {210}, {"HINWEIS 255:"}},
    };
    for (const auto& c : cases) {
        link::comm_lost = c.comm_lost;
        link::state[protocol::caution_flags] = c.caution;
        draw(c.code, 16, 0);
        const Region got = strip();
        const Region want = c.lines[1] == nullptr
                                ? expected(c.fill, c.colour, {{c.line_y[0], c.lines[0]}})
                                : expected(c.fill, c.colour,
                                           {{c.line_y[0], c.lines[0]}, {c.line_y[1], c.lines[1]}});
        EXPECT_EQ(got, want) << c.what << ": first difference " << first_difference(got, want);
    }
}

class HelpLine : public MessageLine {
  protected:
    static Region expected_help(const char* first, const char* second) {
        clear(14);
        ui::draw_engraved_frame(8, 203, 261, 229);
        gfx::draw_text(12, 207, "\x16\x17", 3, 0);
        gfx::draw_text(12, 207, "\x18\x19", 3, 11);
        gfx::draw_glyph(12, 207, 0x1A, 3, 7);
        gfx::draw_glyph(26, 207, 0x1B, 3, 6);
        gfx::draw_text(12, 207, "\x1C\x1D", 3, 13);
        gfx::draw_text(43, 205, first, 1, 0);
        if (second != nullptr) gfx::draw_text(43, 215, second, 1, 0);
        return strip();
    }
};

TEST_F(HelpLine, HelpTextOfTheSelectedEntry) {
    struct Case {
        std::uint8_t kind, index;
        const char* first;
        const char* second;  // null: one line, or nothing at all when first is null too
    };
    const Case cases[] = {
        {224, 25, "P26 = ", nullptr},
        {17, 11, "UVR = Inkrement Position", "0= beide, 1= nur links, 2= nur rechts "},
        {16, 0,
         "FV = Durchmesser des Werkst\x81"
         "cks, auf",
         "     die absolute X-Achse bezogen"},
        {25, 7, "Gruppenprogramm 7", nullptr},
        {224, 58, "P59 = ", nullptr},
        {224, 47, "P48 = typ programu Pgm0", nullptr},
        {131, 0, "Diamantlage wird eingestellt", nullptr},
        // Nothing but the frame: no entry, a kind without a list, an index past its list.
        {16, 0xFF, nullptr, nullptr},
        {0, 3, nullptr, nullptr},
        {32, 0, nullptr, nullptr},
        {21, 2, nullptr, nullptr},
        {224, 59, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        link::comm_lost = 0;
        link::state[protocol::caution_flags] = 0;
        draw(0, c.kind, c.index);
        const Region got = strip();
        const Region want =
            c.first != nullptr ? expected_help(c.first, c.second) : expected(0xFF, 0, {});
        EXPECT_EQ(got, want) << "kind " << int(c.kind) << " index " << int(c.index)
                             << ": first difference " << first_difference(got, want);
    }
}

TEST(MessageTexts, ListsHaveTheirLengths) {
    struct Case {
        std::uint8_t kind, count;
    };
    for (auto [kind, count] : {Case{16, 16}, Case{17, 18}, Case{21, 2}, Case{22, 3}, Case{25, 12},
                               Case{26, 3}, Case{131, 1}, Case{224, 59}}) {
        EXPECT_NE(ui::help_text(kind, static_cast<std::uint8_t>(count - 1)), nullptr) << int(kind);
        EXPECT_EQ(ui::help_text(kind, count), nullptr) << int(kind);
    }
    // Every machine parameter text starts with its own name.
    for (int i = 0; i < 59; ++i) {
        const std::string name = "P" + std::to_string(i + 1) + " = ";
        EXPECT_EQ(std::strncmp(ui::help_text(224, static_cast<std::uint8_t>(i)), name.c_str(),
                               name.size()),
                  0)
            << name;
    }
    for (int code = 1; code <= 50; ++code) {
        const char* t = ui::error_texts[code];
        EXPECT_EQ(std::strlen(t) == 0, code >= 10 && code <= 19) << code;
    }
}

}  // namespace r47::test
