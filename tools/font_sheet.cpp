// The font specimen: every glyph of the four fonts enlarged with its code and its cell, and
// sample lines drawn through the terminal's own text operations on the canvas of a scripted
// machine, as the panel draws them. Look at it after changing a glyph.
//
//     specimen <out.ppm>        (convert to PNG with any image tool)

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/program.h"
#include "gfx/codepage.h"
#include "gfx/font.h"
#include "gfx/primitives.h"
#include "gfx/text.h"
#include "host/scripted/scripted_host.h"
#include "platform/bios.h"
#include "platform/machine.h"
#include "platform/vga.h"
#include "screens/tables.h"
#include "ui/message_texts.h"

namespace {

using namespace r47;

// The panel's colours, 6-bit components as the DAC holds them.
constexpr std::uint8_t palette[16][3] = {{0, 0, 0},   {32, 32, 32}, {0, 0, 40},   {0, 29, 63},
                                         {0, 40, 0},  {0, 63, 0},   {0, 40, 40},  {0, 63, 63},
                                         {40, 0, 0},  {63, 0, 0},   {40, 0, 40},  {63, 0, 63},
                                         {40, 40, 0}, {63, 63, 0},  {48, 48, 48}, {63, 63, 63}};

struct Rgb {
    std::uint8_t r, g, b;
};
constexpr Rgb white{255, 255, 255}, black{0, 0, 0}, cell_shade{214, 226, 240},
    empty_shade{236, 236, 236}, label_ink{90, 90, 90}, rule{180, 180, 180};

Rgb colour(int c) {
    auto w = [](std::uint8_t v) { return static_cast<std::uint8_t>(v << 2 | v >> 4); };
    return {w(palette[c][0]), w(palette[c][1]), w(palette[c][2])};
}

struct Image {
    int w, h;
    std::vector<Rgb> px;
    Image(int w_, int h_) : w(w_), h(h_), px(static_cast<std::size_t>(w_ * h_), white) {}
    void set(int x, int y, Rgb c) {
        if (x >= 0 && y >= 0 && x < w && y < h) px[static_cast<std::size_t>(y * w + x)] = c;
    }
    void box(int x, int y, int bw, int bh, Rgb c) {
        for (int j = 0; j < bh; ++j)
            for (int i = 0; i < bw; ++i) set(x + i, y + j, c);
    }
    bool write_ppm(const char* path) const {
        std::FILE* f = std::fopen(path, "wb");
        if (!f) return false;
        std::fprintf(f, "P6\n%d %d\n255\n", w, h);
        std::fwrite(px.data(), 3, px.size(), f);
        return std::fclose(f) == 0;
    }
};

// Labels in the specimen come straight from font 3's character-display set.
int label(Image& img, int x, int y, const std::string& text, Rgb ink) {
    for (char ch : text) {
        const gfx::Glyph& g = gfx::font_glyphs[3][static_cast<std::uint8_t>(ch) | 0x80];
        for (int r = 0; r < g.height; ++r)
            for (int j = 0; j < g.width; ++j)
                if (g.rows[r] & (0x8000u >> j)) img.set(x + j, y + r, ink);
        x += g.width;
    }
    return x;
}

// One font as a 16 x 16 table: each non-empty glyph enlarged, its w x h cell shaded.
int glyph_table(Image& img, int top, int font, int scale) {
    int max_h = 0;
    for (const gfx::Glyph& g : gfx::font_glyphs[font]) max_h = std::max<int>(max_h, g.height);
    const int cw = 16 * scale + 10, ch = max_h * scale + 12;
    label(img, 4, top, "FONT " + std::to_string(font), black);
    top += 12;
    for (int code = 0; code < 256; ++code) {
        const gfx::Glyph& g = gfx::font_glyphs[font][code];
        int x = 4 + (code % 16) * cw, y = top + (code / 16) * ch;
        char hex[8];
        std::snprintf(hex, sizeof hex, "%02X", code);
        if (g.width == 0) {
            img.box(x, y + 9, 2 * scale, 2 * scale, empty_shade);
            label(img, x, y, hex, rule);
            continue;
        }
        label(img, x, y,
              std::string(hex) + " " + std::to_string(g.width) + "x" + std::to_string(g.height),
              label_ink);
        img.box(x, y + 9, g.width * scale, std::max<int>(g.height, 1) * scale, cell_shade);
        for (int r = 0; r < g.height; ++r)
            for (int j = 0; j < g.width; ++j)
                if (g.rows[r] & (0x8000u >> j))
                    img.box(x + j * scale, y + 9 + r * scale, scale, scale, black);
    }
    return top + 16 * ch + 8;
}

// ---- the canvas of the scripted machine ----

constexpr int canvas_w = 640;  // the unseen right half of the rows as well
constexpr int canvas_h = 300;  // rows past 239 lie in unseen memory, still canvas pitch

void fill_canvas(std::uint8_t c) {
    // Solid writes: set/reset colour in every plane, whole bytes.
    platform::out16(0x3C4, 0x0F02);
    platform::out16(0x3CE, 0x0005);
    platform::out16(0x3CE, 0x0003);
    platform::out16(0x3CE, 0x0F01);
    platform::out16(0x3CE, static_cast<std::uint16_t>(c << 8));
    platform::out16(0x3CE, 0xFF08);
    for (int a = 0; a < 80 * canvas_h; ++a)
        platform::video_write(static_cast<std::uint16_t>(gfx::canvas_base + a), 0);
}

// A solid box, one pixel at a time through the bit mask (the tool does not need speed).
void fill_rect(int x0, int y0, int x1, int y1, std::uint8_t c) {
    platform::out16(0x3C4, 0x0F02);
    platform::out16(0x3CE, 0x0005);
    platform::out16(0x3CE, 0x0003);
    platform::out16(0x3CE, 0x0F01);
    platform::out16(0x3CE, static_cast<std::uint16_t>(c << 8));
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            auto a = static_cast<std::uint16_t>(gfx::canvas_base + 80 * y + x / 8);
            platform::out16(0x3CE, static_cast<std::uint16_t>(0x08 | (0x80 >> (x % 8)) << 8));
            platform::video_read(a);
            platform::video_write(a, 0);
        }
}

int canvas_colour(int x, int y) {
    std::uint32_t cell =
        platform::vga().planes_at(static_cast<std::uint16_t>(gfx::canvas_base + 80 * y + x / 8));
    unsigned bit = 7u - static_cast<unsigned>(x % 8);
    int c = 0;
    for (int k = 0; k < 4; ++k) c |= static_cast<int>((cell >> (8 * k + bit)) & 1u) << k;
    return c;
}

void copy_canvas(Image& img, int left, int top, int w, int h, int scale) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.box(left + x * scale, top + y * scale, scale, scale, colour(canvas_colour(x, y)));
}

// Sample lines: German and Czech texts of the terminal, as its widgets draw them.
void draw_samples() {
    using gfx::draw_text;
    fill_canvas(14);
    std::uint8_t y = 2;
    const char* font1_lines[] = {
        KAM("ERROR 1: Während der Schnellverstellung:"),
        KAM("ERROR 22: Äußerste Tischlage (links)"),
        KAM("ERROR 36: Überschreitung der Regulier-"),
        KAM("VORSICHT, einige Daten und Achsen können beschädigt sein"),
        KAM("Drück START, GO    Längsschleifen    Ausfunkhübe"),
        KAM("P10 = Kd Z (derivační složka)    P18 = měření laserem"),
        KAM("P19 = konfigurace přepínače    P25 = prodlevy v úvratích"),
        KAM("P37 = sériový přenos    P39 = podélné vyjiskření"),
        KAM("Příliš žluťoučký kůň úpěl ďábelské ódy."),
        KAM("ČĎĚÉÍŇÓŘŠŤÚŮÝŽÁ ÄÜ äöüß čďěéíňóřšťúůýžá"),
        KAM("0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz"),
        KAM("!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~"),
    };
    for (const char* line : font1_lines) {
        draw_text(4, y, line, 1, 0);
        y = static_cast<std::uint8_t>(y + 12);
    }
    // Small set of font 1: value-line captions such as Z= and X=, small digits.
    const char small1[] = {'\xDA', '\xBD', '\xAD', '\xB1', '\xB2', '\xAE', '\xB5', ' ', '\xD8',
                           '\xBD', '\xB0', '\xAE', '\xB9', '\xB8', ' ',    'A',    'b', 0};
    draw_text(4, y, small1, 1, 0);
    gfx::draw_glyph(120, y, 0xF0, 1, 0);
    gfx::draw_glyph(136, y, 0xF1, 1, 0);
    y = static_cast<std::uint8_t>(y + 14);
    // Font 0: soft-key labels in yellow on light blue; small boxes with small digits and units.
    fill_rect(4, y, 190, y + 14, 3);
    gfx::draw_text(8, static_cast<std::uint8_t>(y + 1), "GO\x03TO WSP SET OFFS X/Z sec", 0, 13);
    const char small0[] = {'\xAD', '\xB1', '\xB2', '\xAE', '\xB5', '\xA5', ' ', '\xB4', '\xB5',
                           '\xB1', '\xA6', ' ',    '1',    '2',    '.',    '5', 0};
    draw_text(200, y, small0, 0, 0);
    y = static_cast<std::uint8_t>(y + 16);
    // Font 2: titles and large values (medium digits), Czech capitals and lower case.
    draw_text(4, y, KAM("P1 A3 Zyklus Příliš žluťoučký kůň"), 2, 0);
    y = static_cast<std::uint8_t>(y + 26);
    draw_text(4, y, KAM("ČĎĚÉÍŇÓŘŠŤÚŮÝŽ čďěéíňóřšťúůýžá"), 2, 0);
    y = static_cast<std::uint8_t>(y + 26);
    const char medium[] = {'\xD8', '\xBD', ' ',    '\xAD', '\xB1', '\xB2', '\xB3', '\xAE', '\xB4',
                           '\xB5', '\xB6', ' ',    '\xDA', '\xCD', '\xAA', '\xBC', '\xBE', '\xC1',
                           '\xD6', ' ',    '\x81', '\x7F', '0',    '1',    '2',    0};
    draw_text(4, y, medium, 2, 0);
    draw_text(400, 2, "0123456789 ABCXYZ", 2, 0);
    // Font 3: the symbols as the screens draw them.
    std::uint8_t sy = 40;
    gfx::draw_glyph(400, sy, 0x10, 3, 0);
    gfx::draw_glyph(400, sy, 0x11, 3, 13);
    for (int m = 1; m <= 3; ++m) {
        gfx::draw_glyph(static_cast<std::int16_t>(410 + 20 * m), sy,
                        static_cast<std::uint8_t>(0x11 + m), 3, 0);
        gfx::draw_glyph(static_cast<std::int16_t>(410 + 20 * m), static_cast<std::uint8_t>(sy + 7),
                        0x10, 3, 0);
        gfx::draw_glyph(static_cast<std::int16_t>(410 + 20 * m), static_cast<std::uint8_t>(sy + 7),
                        0x11, 3, 13);
    }
    std::int16_t hx = 500;
    draw_text(hx, sy, "\x16\x17", 3, 0);
    draw_text(hx, sy, "\x18\x19", 3, 11);
    gfx::draw_glyph(hx, sy, 0x1A, 3, 7);
    gfx::draw_glyph(static_cast<std::int16_t>(hx + 14), sy, 0x1B, 3, 6);
    draw_text(hx, sy, "\x1C\x1D", 3, 13);
    sy = 70;
    draw_text(400, sy, "\x20\x21", 3, 0);
    draw_text(440, sy, "\x30\x15\x22\x23", 3, 0);
    draw_text(500, sy, "\x31\x32\x15\x24\x25", 3, 0);
    sy = 100;
    draw_text(400, sy, "\x36\x15\x22\x23", 3, 0);
    draw_text(440, sy, "\x37\x38\x15\x24\x25", 3, 0);
    draw_text(520, sy, "\x33\x34\x35", 3, 0);
    // The diagnostic byte box's character cells, with the letters a 5 x 7 set most easily
    // confuses side by side.
    sy = 130;
    fill_rect(400, sy, 502, sy + 32, 5);
    const char* const diag[] = {"R47 LINK MWHN \\~", "abcdefgh jpqy?!\x7F", "0O 1Il 8B 5S 2Z"};
    for (int line = 0; line < 3; ++line)
        for (int i = 0; diag[line][i]; ++i)
            gfx::draw_glyph(static_cast<std::int16_t>(404 + 6 * i),
                            static_cast<std::uint8_t>(sy + 4 + 9 * line),
                            static_cast<std::uint8_t>(diag[line][i] | 0x80), 3, 0);
}

// Every text the terminal itself can show in font 1 — the message line's texts, the help lists
// and the list labels — one per line (two-line messages split where they break), so that a glyph
// edit can be checked against every word that uses it.
std::vector<std::string> system_texts() {
    std::vector<const char*> all = {ui::comm_lost_text, ui::caution_text};
    for (int i = 1; i <= ui::error_code_last; ++i) all.push_back(ui::error_texts[i]);
    for (const char* t : ui::hint_texts) all.push_back(t);
    for (const auto& list : ui::help_lists)
        for (int i = 0; i < list.count; ++i) all.push_back(list.texts[i]);
    auto add = [&all](const char* const* texts, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) all.push_back(texts[i]);
    };
    add(screens::p_program_labels, std::size(screens::p_program_labels));
    add(screens::a_program_labels, std::size(screens::a_program_labels));
    add(screens::p_cycle_labels, std::size(screens::p_cycle_labels));
    add(screens::a_cycle_labels, std::size(screens::a_cycle_labels));
    add(screens::group_labels, std::size(screens::group_labels));
    add(screens::dressing_labels, std::size(screens::dressing_labels));
    add(screens::machine_parameter_labels, std::size(screens::machine_parameter_labels));
    add(screens::group_program_names, std::size(screens::group_program_names));
    add(screens::speed_mode_texts, std::size(screens::speed_mode_texts));
    add(screens::setup_menu_texts, std::size(screens::setup_menu_texts));
    std::vector<std::string> lines;
    for (const char* t : all) {
        if (t == nullptr || *t == '\0') continue;
        std::string text = t;
        std::size_t cut = text.find('\r');
        lines.push_back(text.substr(0, cut));
        if (cut != std::string::npos) lines.push_back(text.substr(cut + 1));
    }
    return lines;
}

constexpr int lines_per_page = 19;

// Draws page `page` of the system texts onto the canvas, as the list boxes and the message line
// draw them: font 1, black on the panel's grey.
void draw_text_page(const std::vector<std::string>& lines, std::size_t page) {
    fill_canvas(14);
    std::uint8_t y = 2;
    for (std::size_t i = page * lines_per_page; i < lines.size() && i < (page + 1) * lines_per_page;
         ++i) {
        gfx::draw_text(4, y, lines[i].c_str(), 1, 0);
        y = static_cast<std::uint8_t>(y + 12);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: specimen <out.ppm>\n");
        return 2;
    }
    host::ScriptedHost scripted;
    platform::machine_reset(scripted);
    app::power_on();
    platform::bios_set_video_mode(0x12);
    draw_samples();

    const int scale = 3, table_w = 16 * (16 * scale + 10) + 8;
    const std::vector<std::string> texts = system_texts();
    const std::size_t pages = (texts.size() + lines_per_page - 1) / lines_per_page;
    Image img(std::max(table_w, canvas_w * 2 + 8),
              6000 + static_cast<int>(pages) * (canvas_h + 16) + 20);
    int y = 4;
    label(img, 4, y, "TEXT ON THE CANVAS, 1:1 AND 2:1", black);
    y += 12;
    copy_canvas(img, 4, y, canvas_w, canvas_h, 1);
    y += canvas_h + 6;
    copy_canvas(img, 4, y, canvas_w, canvas_h, 2);
    y += 2 * canvas_h + 10;
    for (int f = 0; f < 4; ++f) y = glyph_table(img, y, f, scale);
    label(img, 4, y, "EVERY TEXT OF THE MESSAGE LINE, THE HELP LISTS AND THE LIST LABELS", black);
    y += 12;
    for (std::size_t page = 0; page < pages; ++page) {
        draw_text_page(texts, page);
        copy_canvas(img, 4, y, canvas_w, canvas_h, 1);
        y += canvas_h + 4;
    }
    img.h = y;
    img.px.resize(static_cast<std::size_t>(img.w * img.h));
    if (!img.write_ppm(argv[1])) {
        std::fprintf(stderr, "specimen: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
