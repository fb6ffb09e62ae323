#include "ui/list_box.h"

#include "gfx/text.h"
#include "ui/boxes.h"
#include "ui/canvas.h"

namespace r47::test {

namespace {

constexpr std::int16_t X = 25;
constexpr std::uint8_t Y = 15;
constexpr std::uint16_t W = 120;

const char* const labels[59] = {
    "I0",  "I1",  "I2",  "I3",  "I4",  "I5",  "I6",  "I7",  "I8",  "I9",  "I10", "I11",
    "I12", "I13", "I14", "I15", "I16", "I17", "I18", "I19", "I20", "I21", "I22", "I23",
    "I24", "I25", "I26", "I27", "I28", "I29", "I30", "I31", "I32", "I33", "I34", "I35",
    "I36", "I37", "I38", "I39", "I40", "I41", "I42", "I43", "I44", "I45", "I46", "I47",
    "I48", "I49", "I50", "I51", "I52", "I53", "I54", "I55", "I56", "I57", "I58",
};
const char* const values[59] = {
    "v0",  "v1",  "v2",  "v3",  "v4",  "v5",  "v6",  "v7",  "v8",  "v9",  "v10", "v11",
    "v12", "v13", "v14", "v15", "v16", "v17", "v18", "v19", "v20", "v21", "v22", "v23",
    "v24", "v25", "v26", "v27", "v28", "v29", "v30", "v31", "v32", "v33", "v34", "v35",
    "v36", "v37", "v38", "v39", "v40", "v41", "v42", "v43", "v44", "v45", "v46", "v47",
    "v48", "v49", "v50", "v51", "v52", "v53", "v54", "v55", "v56", "v57", "v58",
};

int row_top(int r) {
    return Y + 2 + 13 * r;
}

}  // namespace

class ListBox : public CanvasTest {
  protected:
    // The text row r of the box, between the rim and the track.
    static Region row(int r, int right) {
        return capture(X + 2, row_top(r), right, row_top(r) + 12);
    }

    // What one row should look like: bar (or white), label at x + 5, value ending at right.
    static Region expected_row(int r, const char* label, const char* value, int bar_right,
                               int value_right, std::uint8_t bar, std::uint8_t text) {
        const int ty = row_top(r);
        gfx::fill_box(X + 2, static_cast<std::uint8_t>(ty), static_cast<std::int16_t>(bar_right),
                      static_cast<std::uint8_t>(ty + 12), bar);
        if (label != nullptr) gfx::draw_text(X + 5, static_cast<std::uint8_t>(ty), label, 1, text);
        if (value != nullptr) {
            if (label != nullptr)
                gfx::draw_text_right(static_cast<std::int16_t>(value_right),
                                     static_cast<std::uint8_t>(ty), value, 1, text);
            else
                gfx::draw_text(X + 5, static_cast<std::uint8_t>(ty), value, 1, text);
        }
        const Region want = row(r, bar_right);
        clear(14);
        return want;
    }
};

TEST_F(ListBox, ScrollPositionFollowsTheSelectedItem) {
    struct Case {
        std::uint8_t scroll_before, selected, scroll_after;
    };
    // count 16 in 12 rows: the least move that shows the selected item; none keeps the window.
    const Case cases[] = {{0, 12, 1}, {1, 0, 0}, {3, 0xFF, 3}, {0, 15, 4},
                          {4, 5, 4},  {4, 3, 3}, {0, 11, 0},   {2, 16, 2}};
    for (auto [before, selected, after] : cases) {
        std::uint8_t scroll = before;
        ui::draw_list_box(X, Y, W, 12, labels, values, 16, selected, &scroll, 0);
        EXPECT_EQ(scroll, after) << "scroll " << int(before) << " selected " << int(selected);
    }
}

TEST_F(ListBox, ScrolledListShowsItsWindowWithTheBarOnTheSelectedRow) {
    std::uint8_t scroll = 0;
    ui::draw_list_box(X, Y, W, 12, labels, values, 16, 12, &scroll, 0);
    const int right = X + W - 7;
    std::vector<Region> got;
    for (int r = 0; r < 12; ++r) got.push_back(row(r, right));
    clear(14);
    for (int r = 0; r < 12; ++r) {
        const bool sel = r == 11;  // item 12 on the last row
        const Region want = expected_row(r, labels[r + 1], values[r + 1], right, X + W - 9,
                                         sel ? 3 : 15, sel ? 15 : 0);
        EXPECT_EQ(got[r], want) << "row " << r << ": " << first_difference(got[r], want);
    }
}

TEST_F(ListBox, EditColoursAndNoHighlight) {
    struct Case {
        std::uint8_t selected, edit, bar, text;
    };
    for (auto [selected, edit, bar, text] :
         {Case{1, 1, 13, 9}, Case{1, 0, 3, 15}, Case{3, 1, 15, 0}, Case{0xFF, 1, 15, 0}}) {
        clear(14);
        // count 3 fits in 12 rows: selected 3 (== count) and 0xFF highlight nothing.
        ui::draw_list_box(X, Y, W, 12, labels, values, 3, selected, nullptr, edit);
        const Region got = row(1, X + W - 2);
        clear(14);
        const Region want = expected_row(1, labels[1], values[1], X + W - 2, X + W - 4, bar, text);
        EXPECT_EQ(got, want) << "selected " << int(selected) << " edit " << int(edit) << ": "
                             << first_difference(got, want);
    }
}

TEST_F(ListBox, FittingListShrinksToItsItemsWithoutATrack) {
    ui::draw_list_box(X, Y, W, 12, labels, values, 3, 0xFF, nullptr, 0);
    const Region got = capture(X, Y, X + W + 1, Y + 45);
    clear(14);
    ui::draw_sunken_box(X, Y, X + W, Y + 42);  // 3 rows: 13 * 3 + 3
    for (int i = 0; i < 3; ++i) {
        gfx::draw_text(X + 5, static_cast<std::uint8_t>(row_top(i)), labels[i], 1, 0);
        gfx::draw_text_right(X + W - 4, static_cast<std::uint8_t>(row_top(i)), values[i], 1, 0);
    }
    const Region want = capture(X, Y, X + W + 1, Y + 45);
    EXPECT_EQ(got, want) << first_difference(got, want);
    EXPECT_TRUE(want.has_ink());
}

TEST_F(ListBox, EmptyListIsAThinBox) {
    ui::draw_list_box(X, Y, W, 12, labels, values, 0, 0, nullptr, 0);
    const Region got = capture(X, Y, X + W + 1, Y + 20);
    clear(14);
    ui::draw_sunken_box(X, Y, X + W, Y + 3);
    EXPECT_EQ(got, capture(X, Y, X + W + 1, Y + 20));
}

TEST_F(ListBox, NullTablesAndEntries) {
    const char* const group_labels[3] = {"A", nullptr, "C"};
    struct Case {
        const char* what;
        const char* const* labels;
        const char* const* values;
        const char* row_label;
        const char* row_value;
    };
    // A value without a label takes the label's place.
    const Case cases[] = {
        {"value with a null label", group_labels, values, nullptr, "v1"},
        {"null value table", labels, nullptr, "I1", nullptr},
        {"null label table", nullptr, values, nullptr, "v1"},
        {"both null", nullptr, nullptr, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        clear(14);
        ui::draw_list_box(X, Y, W, 12, c.labels, c.values, 3, 0xFF, nullptr, 0);
        const Region got = row(1, X + W - 2);
        clear(14);
        const Region want = expected_row(1, c.row_label, c.row_value, X + W - 2, X + W - 4, 15, 0);
        EXPECT_EQ(got, want) << c.what << ": " << first_difference(got, want);
    }
}

TEST_F(ListBox, TrackIsACheckerboardAndTheThumbFollowsTheSelection) {
    struct Case {
        std::uint8_t count, rows, selected;
        int thumb_top, thumb_bottom;  // relative to y
    };
    // L = 13 rows; t = max(L / count, 3); p = (L - t - 1) * selected / (count - 1); y + p + 2.
    const Case cases[] = {
        {16, 12, 0, 2, 11},
        {16, 12, 15, 148, 157},
        {16, 12, 8, 2 + 146 * 8 / 15, 2 + 146 * 8 / 15 + 9},
        {59, 9, 58, 115, 118},
        {59, 9, 0, 2, 5},
    };
    for (const auto& c : cases) {
        clear(14);
        std::uint8_t scroll = 0;
        ui::draw_list_box(X, Y, W, c.rows, labels, values, c.count, c.selected, &scroll, 0);
        const int tx = X + W - 6;
        const int h = 13 * c.rows + 3;
        const std::string what =
            "count " + std::to_string(c.count) + " selected " + std::to_string(c.selected);
        EXPECT_EQ(canvas_pixel(tx + 2, Y + c.thumb_top), 15) << what;      // thumb's lit top
        EXPECT_EQ(canvas_pixel(tx + 2, Y + c.thumb_top + 1), 14) << what;  // its face
        EXPECT_EQ(canvas_pixel(tx + 2, Y + c.thumb_bottom), 1) << what;    // its shade
        EXPECT_EQ(canvas_pixel(tx, Y + c.thumb_bottom), 15) << what;       // lower left corner
        EXPECT_EQ(canvas_pixel(tx + 4, Y + c.thumb_top), 15) << what;      // upper right corner
        // The track outside the thumb: column k is light grey on the rows whose parity is not
        // k's, white on the others.
        const int free_y = c.thumb_top > 5 ? Y + 2 : Y + h - 3;
        for (int k = 0; k < 5; ++k)
            for (int yy = free_y; yy < free_y + 2; ++yy) {
                const bool grey = ((k + yy) & 1) == 1;
                EXPECT_EQ(canvas_pixel(tx + k, yy), grey ? 14 : 15)
                    << what << " track at (" << tx + k << ", " << yy << ")";
            }
    }
}

TEST_F(ListBox, NothingSelectedMeansNoThumbButATrack) {
    std::uint8_t scroll = 3;
    ui::draw_list_box(X, Y, W, 12, labels, values, 16, 0xFF, &scroll, 0);
    for (int yy = Y + 2; yy <= Y + 157; ++yy)
        EXPECT_NE(canvas_pixel(X + W - 2, yy), 1) << "thumb shade at y " << yy;
    EXPECT_EQ(canvas_pixel(X + W - 6, Y + 2), 14);
    EXPECT_EQ(canvas_pixel(X + W - 5, Y + 2), 15);
    // Rows show items 3 to 14, none highlighted.
    const Region got = row(0, X + W - 7);
    clear(14);
    EXPECT_EQ(got, expected_row(0, labels[3], values[3], X + W - 7, X + W - 9, 15, 0));
}

TEST_F(ListBox, StalePositionNeverReadsPastTheTables) {
    // Left over from a longer list: the rows below the last item stay empty.
    const char* const short_labels[14] = {"a", "b", "c", "d", "e", "f", "g",
                                          "h", "i", "j", "k", "l", "m", "n"};
    std::uint8_t scroll = 250;
    ui::draw_list_box(X, Y, W, 12, short_labels, nullptr, 14, 0xFF, &scroll, 0);
    EXPECT_EQ(scroll, 250);
    const Region got = row(0, X + W - 7);
    clear(14);
    EXPECT_EQ(got, expected_row(0, nullptr, nullptr, X + W - 7, X + W - 9, 15, 0));
}

TEST_F(ListBox, CallerSlipsDrawSafely) {
    // A list too long for its rows but given no scroll position shows its top, with the
    // selected item brought in view on this pass only.
    ui::draw_list_box(X, Y, W, 12, labels, values, 16, 3, nullptr, 0);
    const Region top = row(0, X + W - 7);
    clear(14);
    EXPECT_EQ(top, expected_row(0, labels[0], values[0], X + W - 7, X + W - 9, 15, 0));

    // No rows: the empty box, as for an empty list.
    std::uint8_t scroll = 0;
    ui::draw_list_box(X, Y, W, 0, labels, values, 1, 0, &scroll, 0);
    const Region got = capture(X, Y, X + W + 1, Y + 20);
    clear(14);
    ui::draw_sunken_box(X, Y, X + W, Y + 3);
    EXPECT_EQ(got, capture(X, Y, X + W + 1, Y + 20));
}

}  // namespace r47::test
