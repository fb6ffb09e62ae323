// Paints the panel's pictures and the start-up emblem and writes them as constant data in the
// form the panel code draws them (plane cells; a one-colour bitmap). The pictures are made
// here, from shapes and small text-art pictograms; the generated file is never edited.
//
//     r47picture_painter <output.cpp>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Panel colours the pictures use.
constexpr std::uint8_t black = 0, dark_grey = 1, light_grey = 14, white = 15;

struct Image {
    int width, height;
    std::vector<std::uint8_t> pixels;
    Image(int w, int h, std::uint8_t ground) : width(w), height(h), pixels(w * h, ground) {}
    void set(int x, int y, std::uint8_t c) {
        if (x >= 0 && y >= 0 && x < width && y < height) pixels[y * width + x] = c;
    }
    std::uint8_t at(int x, int y) const { return pixels[y * width + x]; }
};

void fill_rect(Image& im, int x1, int y1, int x2, int y2, std::uint8_t c) {
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) im.set(x, y, c);
}

// Distance of a pixel's centre from a point given in pixel-edge coordinates.
double distance(int x, int y, double cx, double cy) {
    return std::hypot(x + 0.5 - cx, y + 0.5 - cy);
}

void disc(Image& im, double cx, double cy, double r, std::uint8_t c) {
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x)
            if (distance(x, y, cx, cy) <= r) im.set(x, y, c);
}

// A rim of the given width inside radius r, lit from the upper left: the lit half in one
// colour, the shaded half in another, the changeover along the diagonal.
void lit_rim(Image& im, double cx, double cy, double r, double w, std::uint8_t lit,
             std::uint8_t shaded) {
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x) {
            double d = distance(x, y, cx, cy);
            if (d > r || d <= r - w) continue;
            double toward_light = -(x + 0.5 - cx) - (y + 0.5 - cy);
            im.set(x, y, toward_light > 0 ? lit : shaded);
        }
}

void ring(Image& im, double cx, double cy, double r_outer, double r_inner, std::uint8_t c) {
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x) {
            double d = distance(x, y, cx, cy);
            if (d <= r_outer && d > r_inner) im.set(x, y, c);
        }
}

// A line of the given thickness between two points (pixel-edge coordinates).
void thick_line(Image& im, double x1, double y1, double x2, double y2, double thickness,
                std::uint8_t c) {
    double dx = x2 - x1, dy = y2 - y1, len2 = dx * dx + dy * dy;
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x) {
            double px = x + 0.5 - x1, py = y + 0.5 - y1;
            double t = len2 > 0 ? (px * dx + py * dy) / len2 : 0;
            if (t < 0) t = 0;
            if (t > 1) t = 1;
            if (std::hypot(px - t * dx, py - t * dy) <= thickness / 2) im.set(x, y, c);
        }
}

// Text art: '#' is drawn, anything else is left alone.
using Art = std::vector<std::string>;

void stamp(Image& im, const Art& art, int x0, int y0, std::uint8_t c) {
    for (int r = 0; r < static_cast<int>(art.size()); ++r)
        for (int i = 0; i < static_cast<int>(art[r].size()); ++i)
            if (art[r][i] == '#') im.set(x0 + i, y0 + r, c);
}

void stamp_centred(Image& im, const Art& art, double cx, double cy, std::uint8_t c) {
    int w = static_cast<int>(art[0].size()), h = static_cast<int>(art.size());
    stamp(im, art, static_cast<int>(std::lround(cx - w / 2.0)),
          static_cast<int>(std::lround(cy - h / 2.0)), c);
}

// ---- the selector's pictograms, position 0 to 4 --------------------------------------------

const Art pictograms[5] = {
    {
        // 0: a raised hand
        ".......##.......",
        "....##.##.##....",
        "....##.##.##....",
        "....##.##.##.##.",
        "....##.##.##.##.",
        "....##.##.##.##.",
        "##..##.##.##.##.",
        ".##.##.##.##.##.",
        ".##.###########.",
        "..#############.",
        "..############..",
        "...###########..",
        "...##########...",
        "....#########...",
        "....########....",
        ".....######.....",
    },
    {
        // 1: the dressing tool, a shank with a diamond in its tip
        ".....######.....",
        ".....#....#.....",
        ".....######.....",
        ".....######.....",
        ".....######.....",
        "....########....",
        "....########....",
        ".....######.....",
        "......####......",
        "......####......",
        ".......##.......",
        "......####......",
        ".....##..##.....",
        "......####......",
        ".......##.......",
        "................",
    },
    {
        // 2: four arrows chasing each other round a rectangle
        ".........#......",
        ".........##.....",
        "...#########....",
        ".........##..#..",
        "..#......#...#..",
        ".###.........#..",
        "#####........#..",
        "..#..........#..",
        "..#..........#..",
        "..#........#####",
        "..#.........###.",
        "..#...#......#..",
        "..#..##.........",
        "....#########...",
        ".....##.........",
        "......#.........",
    },
    {
        // 3: an arrow into a tag marked N
        "...................",
        ".......######......",
        ".......#.....#.....",
        ".......#......#....",
        ".......#.#...#.#...",
        "...#...#.##..#..#..",
        "...##..#.##..#...#.",
        "######.#.#.#.#....#",
        "...##..#.#..##...#.",
        "...#...#.#..##..#..",
        ".......#.#...#.#...",
        ".......#......#....",
        ".......#.....#.....",
        ".......######......",
        "...................",
        "...................",
    },
    {
        // 4: an arrow into an open diamond
        "..................",
        "............#.....",
        "...........#.#....",
        "..........#...#...",
        "....#....#.....#..",
        "....##..#.......#.",
        "#######.#.......#.",
        "#######..#.....#..",
        "....##....#...#...",
        "....#......#.#....",
        "............#.....",
        "..................",
        "..................",
        "..................",
        "..................",
        "..................",
    },
};

// ---- the selector dial ----------------------------------------------------------------------

constexpr int dial_w = 160, dial_h = 136;
// The knob turns about the dial's centre; the knob picture is the band of the dial where the
// pointer can stand.
constexpr double dial_cx = 80.0, dial_cy = 88.0;
constexpr int knob_x = 40, knob_y = 53, knob_w = 80, knob_h = 29;
constexpr double pi = 3.14159265358979323846;
// The five positions, far left to far right, as angles above the horizontal.
double position_angle(int p) {
    return (150.0 - 30.0 * p) * pi / 180.0;
}

// The whole dial; pointer -1 paints the knob without its dot.
Image paint_dial(int pointer) {
    Image im(dial_w, dial_h, light_grey);
    // The dial body, lit from the upper left.
    disc(im, dial_cx, dial_cy, 46, dark_grey);
    lit_rim(im, dial_cx, dial_cy, 46, 2, white, black);
    // Position marks on an arc above the body, and what each position does beside it.
    for (int p = 0; p < 5; ++p) {
        double a = position_angle(p);
        disc(im, dial_cx + 54 * std::cos(a), dial_cy - 54 * std::sin(a), 2.5, black);
        stamp_centred(im, pictograms[p], dial_cx + 70 * std::cos(a), dial_cy - 69 * std::sin(a),
                      black);
    }
    // The knob: a grey cap with a black edge, lit from the upper left, and its shadow.
    disc(im, dial_cx + 1.5, dial_cy + 1.5, 35, black);
    disc(im, dial_cx, dial_cy, 35, black);
    disc(im, dial_cx, dial_cy, 34, light_grey);
    lit_rim(im, dial_cx, dial_cy, 34, 2, white, dark_grey);
    // The grip: a shallow ring inside the cap.
    ring(im, dial_cx, dial_cy, 17, 16, dark_grey);
    if (pointer >= 0) {
        double a = position_angle(pointer);
        disc(im, dial_cx + 25 * std::cos(a), dial_cy - 25 * std::sin(a), 3.5, black);
    }
    return im;
}

Image crop(const Image& im, int x0, int y0, int w, int h) {
    Image out(w, h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) out.set(x, y, im.at(x0 + x, y0 + y));
    return out;
}

// ---- the soft-key buttons ------------------------------------------------------------------

const Art key_letter = {
    "#######", "#######", "##.....", "##.....", "######.", "######.",
    "##.....", "##.....", "##.....", "##.....", "##.....",
};
const Art key_digits[4] = {
    {"...##..", "..###..", ".####..", "...##..", "...##..", "...##..", "...##..", "...##..",
     "...##..", ".######", ".######"},
    {".#####.", "##...##", ".....##", ".....##", "....##.", "...##..", "..##...", ".##....",
     "##.....", "#######", "#######"},
    {".#####.", "##...##", ".....##", ".....##", ".....##", "..####.", ".....##", ".....##",
     ".....##", "##...##", ".#####."},
    {"....##.", "...###.", "..####.", ".##.##.", "##..##.", "##..##.", "#######", "#######",
     "....##.", "....##.", "....##."},
};

constexpr int key_w = 48, key_h = 49;

// A key cap: black outline with rounded corners, 2-pixel edges lit from the upper left when it
// stands up and from the lower right when it is held down, the label in the middle. Held down,
// the face and its label sit one pixel lower and further right.
Image paint_key(int key, bool pressed) {
    Image im(key_w, key_h, light_grey);
    fill_rect(im, 0, 0, key_w - 1, key_h - 1, black);
    std::uint8_t upper_left = pressed ? dark_grey : white;
    std::uint8_t lower_right = pressed ? white : dark_grey;
    int x1 = 1, y1 = 1, x2 = key_w - 2, y2 = key_h - 2;
    fill_rect(im, x1, y1, x2, y2, light_grey);
    for (int e = 0; e < 2; ++e) {
        // Upper and left edges first, then the lower and right ones; where they meet at the
        // upper-right and lower-left corners the diagonal parts them.
        for (int x = x1 + e; x <= x2 - e; ++x) im.set(x, y1 + e, upper_left);
        for (int y = y1 + e; y <= y2 - e; ++y) im.set(x1 + e, y, upper_left);
        for (int x = x1 + e + 1; x <= x2 - e; ++x) im.set(x, y2 - e, lower_right);
        for (int y = y1 + e + 1; y <= y2 - e; ++y) im.set(x2 - e, y, lower_right);
    }
    if (pressed) {
        // The cap has gone down into the bezel: a dark line inside the upper and left edges
        // where the lip of the opening now throws its shadow.
        for (int x = x1 + 2; x <= x2 - 2; ++x) im.set(x, y1 + 2, dark_grey);
        for (int y = y1 + 2; y <= y2 - 2; ++y) im.set(x1 + 2, y, dark_grey);
    }
    // The top of the cap is dished: a shallow hollow whose upper and left rims lie in shadow
    // and whose lower and right rims catch the light. It moves down with the cap.
    int shift = pressed ? 1 : 0;
    int dx1 = 7 + shift, dy1 = 7 + shift, dx2 = key_w - 9 + shift, dy2 = key_h - 9 + shift;
    for (int x = dx1; x <= dx2; ++x) {
        im.set(x, dy1, dark_grey);
        im.set(x, dy2, white);
    }
    for (int y = dy1; y <= dy2; ++y) {
        im.set(dx1, y, dark_grey);
        im.set(dx2, y, white);
    }
    // Rounded corners: the outline's corner pixels are the bezel.
    for (int cx : {0, key_w - 1})
        for (int cy : {0, key_h - 1}) im.set(cx, cy, light_grey);
    for (auto [cx, cy] : {std::pair{1, 1}, {key_w - 2, 1}, {1, key_h - 2}, {key_w - 2, key_h - 2}})
        im.set(cx, cy, black);
    int label_x = (key_w - 16) / 2 + shift, label_y = (key_h - 11) / 2 + shift;
    stamp(im, key_letter, label_x, label_y, black);
    stamp(im, key_digits[key], label_x + 9, label_y, black);
    return im;
}

// ---- the start-up emblem: a grinding wheel over a workpiece --------------------------------

constexpr int splash_w = 160, splash_h = 160;

Image paint_splash() {
    Image im(splash_w, splash_h, 0);
    constexpr double cx = 80, cy = 60, r = 50;
    // The wheel guard: a hood over the upper part of the wheel, open towards the work.
    for (int y = 0; y < splash_h; ++y)
        for (int x = 0; x < splash_w; ++x) {
            double d = distance(x, y, cx, cy);
            double a = std::atan2(cy - (y + 0.5), x + 0.5 - cx) * 180 / pi;
            if (d <= r + 10 && d > r + 4 && a > -25 && a < 205) im.set(x, y, 1);
        }
    thick_line(im, cx + (r + 7) * std::cos(-25 * pi / 180), cy + (r + 7) * std::sin(25 * pi / 180),
               cx + (r + 13) * std::cos(-25 * pi / 180), cy + (r + 13) * std::sin(25 * pi / 180), 6,
               1);
    thick_line(im, cx + (r + 7) * std::cos(205 * pi / 180), cy - (r + 7) * std::sin(205 * pi / 180),
               cx + (r + 13) * std::cos(205 * pi / 180), cy - (r + 13) * std::sin(205 * pi / 180),
               6, 1);
    // The wheel: a solid rim, the abrasive grain as a scatter of specks, the flange with its
    // four bolts, the bore.
    ring(im, cx, cy, r, r - 4, 1);
    for (int y = 0; y < splash_h; ++y)
        for (int x = 0; x < splash_w; ++x) {
            // A hash of the position, so the grain has no rows or streaks.
            std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u +
                              static_cast<std::uint32_t>(y) * 668265263u;
            h = (h ^ (h >> 13)) * 1274126177u;
            h ^= h >> 16;
            double d = distance(x, y, cx, cy);
            if (d <= r - 6 && d > 25 && (h & 7) == 0) im.set(x, y, 1);
        }
    ring(im, cx, cy, 23, 20, 1);
    for (int b = 0; b < 4; ++b) {
        double a = (45 + 90 * b) * pi / 180;
        disc(im, cx + 14 * std::cos(a), cy - 14 * std::sin(a), 2.6, 1);
    }
    ring(im, cx, cy, 8, 4, 1);
    // The workpiece, touching the wheel at the bottom, and the table it is clamped to.
    fill_rect(im, 14, 111, 145, 130, 1);
    fill_rect(im, 18, 114, 141, 127, 0);
    for (int x = 22; x <= 138; x += 6) fill_rect(im, x, 117, x + 2, 124, 1);
    fill_rect(im, 4, 134, 155, 147, 1);
    for (int x = 18; x <= 138; x += 30) fill_rect(im, x, 138, x + 5, 147, 0);
    fill_rect(im, 0, 150, 159, 153, 1);
    // Sparks thrown off where the wheel meets the work.
    const double sparks[][4] = {{104, 108, 150, 92},  {106, 110, 156, 104}, {103, 106, 140, 80},
                                {108, 110, 158, 112}, {100, 107, 128, 78},  {52, 108, 8, 96},
                                {55, 106, 16, 84}};
    for (const auto& s : sparks) {
        double len = std::hypot(s[2] - s[0], s[3] - s[1]);
        for (double t = 0; t < len; t += 7) {
            double t2 = t + 4 < len ? t + 4 : len;
            thick_line(im, s[0] + (s[2] - s[0]) * t / len, s[1] + (s[3] - s[1]) * t / len,
                       s[0] + (s[2] - s[0]) * t2 / len, s[1] + (s[3] - s[1]) * t2 / len, 1.6, 1);
        }
    }
    return im;
}

// ---- output ---------------------------------------------------------------------------------

// Byte k of a cell holds bit k of each of the 8 pixels' colours, bit 7 the leftmost.
std::uint32_t plane_cell(const Image& im, int x0, int y) {
    std::uint32_t cell = 0;
    for (int i = 0; i < 8; ++i) {
        std::uint8_t c = im.at(x0 + i, y);
        for (int k = 0; k < 4; ++k)
            if (c & (1u << k)) cell |= 1u << (8 * k + 7 - i);
    }
    return cell;
}

void write_cells(std::FILE* f, const Image& im) {
    int n = 0;
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; x += 8)
            std::fprintf(f, "0x%08Xu,%s", plane_cell(im, x, y), ++n % 6 == 0 ? "\n" : " ");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: r47picture_painter <output.cpp>\n");
        return 2;
    }
    std::string temporary = std::string(argv[1]) + ".part";
    std::FILE* f = std::fopen(temporary.c_str(), "w");
    if (f == nullptr) {
        std::perror(temporary.c_str());
        return 1;
    }
    std::fprintf(f,
                 "// Painted by tools/picture_painter.cpp at build time: change the painter, "
                 "not this file.\n#include \"gfx/pictures.h\"\n\nnamespace r47::gfx {\n\n");
    std::fprintf(f, "const PlaneCell dial_picture[dial_height * dial_width / 8] = {\n");
    write_cells(f, paint_dial(-1));
    std::fprintf(
        f, "};\n\nconst PlaneCell button_pictures[8][button_height * button_width / 8] = {\n");
    for (int key = 0; key < 4; ++key)
        for (bool pressed : {false, true}) {
            std::fprintf(f, "{\n");
            write_cells(f, paint_key(key, pressed));
            std::fprintf(f, "},\n");
        }
    std::fprintf(f,
                 "};\n\nconst PlaneCell selector_pictures[5][knob_height * knob_width / 8] = {\n");
    for (int p = 0; p < 5; ++p) {
        std::fprintf(f, "{\n");
        write_cells(f, crop(paint_dial(p), knob_x, knob_y, knob_w, knob_h));
        std::fprintf(f, "},\n");
    }
    Image splash = paint_splash();
    std::fprintf(f, "};\n\n// Width in bytes, height, colour 9 (red), then the rows.\n");
    std::fprintf(f,
                 "const std::uint8_t splash_bitmap[3 + splash_width_bytes * splash_height] = {\n");
    std::fprintf(f, "%d, %d, 9,\n", splash_w / 8, splash_h);
    for (int y = 0; y < splash_h; ++y) {
        for (int b = 0; b < splash_w / 8; ++b) {
            unsigned byte = 0;
            for (int i = 0; i < 8; ++i)
                if (splash.at(8 * b + i, y)) byte |= 0x80u >> i;
            std::fprintf(f, "0x%02X,", byte);
        }
        std::fprintf(f, "\n");
    }
    std::fprintf(f, "};\n\n}  // namespace r47::gfx\n");
    if (std::fclose(f) != 0 || std::rename(temporary.c_str(), argv[1]) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
