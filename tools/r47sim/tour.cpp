#include "tour.h"

#include <cmath>
#include <string>
#include <vector>

#include "protocol/protocol.h"

namespace r47::sim {

namespace {

// What every screen starts from: plausible values for everything, so that no screen shows a
// wall of zeros.
constexpr const char* base_fields[] = {
    "override_percent 100, axis_span_end 50, axis_span_start 0, limit_right_1 12, "
    "limit_left_1 -12, limit_right_2 20, limit_left_2 -20, difference_base 10, "
    "difference_ref_a 2.5, difference_ref_v 4",
    "FV 123.456, X0 0.3, X1 0.1, X2 0.02, F1 150, F2 80, F3 20, T1 2, T2 3, T3 5, "
    "Oz1 100, Oz2 80, Oz3 50, Oo1 100, Oo2 90, Oo3 60, FINC 40, UVR 0, offset_value 0.05",
    "group_slot_0 Pgm0, group_slot_1 Pgm3, group_slot_2 AB, group_slot_3 Pgm5, "
    "group_slot_4 TP, group_slot_5 ----, group_slot_6 ----, group_slot_7 ----, "
    "group_slot_8 ----, group_slot_9 ----, TP 80, SPE1 schnell, ABI 5, KAUD 2, NXD 3",
    "P1 10, P2 12, P3 40, P4 -3, P5 2, P6 20, P7 20, P8 200, P9 35, P10 -2, P11 1, P12 25, "
    "P13 25, P14 180, P15 1, P16 128, P17 mm, P18 0, P19 HTPAD, P20 250, P21 400, P22 3, "
    "P23 1, P24 0.5, P25 on, P28 5, P29 2, P32 off, P33 on, P34 0, P35 35, P37 on, P48 P, "
    "P49 A, P50 Z TCHIN, P51 P TCHIN, P52 P PZ, P53 Z TCHIN PZ, P54 W, P55 P, P56 P, P57 A",
};

enum Animation : unsigned {
    axes = 1,   // positions swing back and forth
    count = 2,  // live_count counts up
};

struct Stop {
    const char* title;
    int group;  // 0 manual and running, 1 programs, 2 setup, 3 messages
    const char* fields;
    unsigned animation;
    const char* walk_field;  // the field that walks (and that F1/F2 move), or nullptr
    std::vector<int> walk;
    double walk_seconds;  // per value
    double seconds;       // on screen
    const char* types;    // frames kept coming
    bool silent = false;  // after showing its screen for a moment, send nothing more
};

std::vector<int> range(int from, int to) {
    std::vector<int> v;
    for (int i = from; i <= to; ++i) v.push_back(i);
    return v;
}

std::vector<int> join(std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<Stop>& stops() {
    // clang-format off
    static const std::vector<Stop> table = {
        {"manual operation", 0, "screen_number 0, screen_flags 0", axes, nullptr, {}, 0, 6, "U"},
        {"manual operation, handwheel 100x", 0, "screen_number 0, screen_flags 0x11", axes,
         nullptr, {}, 0, 5, "U"},
        {"P cycle running", 0, "screen_number 21, screen_flags 0x08, F 150, T 5", axes | count,
         "cycle_step", range(0, 4), 1.2, 6, "U"},
        {"A cycle running", 0,
         "screen_number 6, INCL -5, INCR 5, DW 3, limit_flags 0x80, time_box_enable 1, "
         "right_time 12",
         axes | count, "cycle_step", range(0, 4), 1.2, 6, "UY"},
        {"P program 3 running", 0, "screen_number 27, screen_item 3", axes | count, "cycle_step",
         range(0, 13), 0.5, 7, "U"},
        {"A program 5 running", 0, "screen_number 32, screen_item 5, program_flags 1",
         axes | count, "cycle_step", range(0, 22), 0.35, 8, "U"},
        {"group cycle running", 0, "screen_number 16", axes, nullptr, {}, 0, 5, "UW"},
        {"dressing running", 0, "screen_number 1", axes | count, "cycle_step", range(0, 4), 1, 5,
         "UX"},
        {"P program 3", 1, "screen_number 26, screen_item 3, screen_flags 0x10", 0, "cursor",
         join(range(1, 4), join(range(6, 8), join(range(10, 12), range(16, 21)))), 0.5, 9, "U"},
        {"A program 5", 1, "screen_number 33, screen_item 5, program_flags 1", 0, "cursor",
         join(range(1, 4), join(range(6, 12), join({14}, join(range(16, 21), {23})))), 0.4, 9,
         "U"},
        {"P cycle", 1, "screen_number 28", 0, "cursor", {3, 4}, 1.5, 5, "U"},
        {"A cycle", 1, "screen_number 31", 0, "cursor", {3, 4, 5}, 1.5, 5, "U"},
        {"group cycle", 1, "screen_number 14, screen_flags 0x01", 0, "cursor", range(0, 11), 0.5,
         7, "UW"},
        {"dressing", 1, "screen_number 38", 0, "cursor", {0, 1, 2}, 1.5, 5, "UX"},
        {"setup menu", 2,
         "screen_number 3, setup_value 350, cursor 1, INCL -5, INCR 12, program_flags 0", 0,
         "screen_item", join(range(0, 11), {13, 16, 21, 22, 23, 31, 32}), 0.7, 13, "U"},
        {"machine parameters", 2, "screen_number 3, screen_item 32", 0, "cursor", range(1, 59),
         0.25, 15, "UV"},
        {"SETUP 3", 2, "screen_number 5, setup_byte 0x35", 0, nullptr, {}, 0, 4, "U"},
        {"ADJ DIA 15", 2, "screen_number 11, setup_byte 0xF0", 0, nullptr, {}, 0, 4, "U"},
        {"a value to set", 2, "screen_number 8, setup_value 42.5", axes, nullptr, {}, 0, 5, "U"},
        {"errors", 3, "screen_number 0", axes, "message_code", {1, 7, 23, 50}, 1.5, 6, "U"},
        {"hints", 3, "screen_number 26, screen_item 1, cursor 1", 0, "message_code",
         {100, 105, 110, 120}, 1.5, 6, "U"},
        {"caution", 3, "screen_number 0, caution_flags 1", axes, nullptr, {}, 0, 5, "U"},
        {"question", 3, "screen_number 12", 0, "message_code", {115, 104, 0}, 2, 6, "U"},
        {"GO", 3, "screen_number 29", 0, nullptr, {}, 0, 4, "U"},
        {"diagnostic mode", 3,
         "screen_number 22, diag_line_1 \"R47 DIAG\", diag_line_2 \"Vstup 01 Výstup\"", 0,
         nullptr, {}, 0, 4, "U"},
        {"a screen number the terminal does not know", 3, "screen_number 40", 0, nullptr, {}, 0,
         4, "U"},
        {"link lost: the controller falls silent", 3, "screen_number 0", axes, nullptr, {}, 0, 10,
         "U", true},
    };
    // clang-format on
    return table;
}

// A silent stop shows its screen first, so that the link-lost message has a message line.
constexpr double silent_after_ms = 1500;

class Tour {
  public:
    Tour(Line& line, Listener& listener, bool verbose)
        : link_(line, listener, verbose), listener_(listener) {}

    int run() {
        report(
            "tour: selector 0 manual and running, 1 programs, 2 setup, 3 messages, "
            "4 everything; F1/F2 move, F3 next screen, F4 hold");
        begin(0);
        while (!interrupted() && !listener_.line_gone()) {
            double now = now_ms();
            if (now >= next_frame_) {
                animate(now);
                if (!stop().silent || now - started_ < silent_after_ms) send(stop().types);
                next_frame_ = now + 150;
            }
            if (!held_ && now - started_ >= stop().seconds * 1000) {
                begin(next_in_group(index_));
                continue;
            }
            host::TerminalMessage m;
            if (listener_.next(next_frame_, m)) react(m);
        }
        return 0;
    }

  private:
    const Stop& stop() const { return stops()[index_]; }

    bool in_group(std::size_t i) const { return group_ == 4 || stops()[i].group == group_; }

    std::size_t next_in_group(std::size_t from) const {
        for (std::size_t k = 1; k <= stops().size(); ++k) {
            std::size_t i = (from + k) % stops().size();
            if (in_group(i)) return i;
        }
        return from;
    }

    void begin(std::size_t i) {
        index_ = i;
        image_ = {};
        std::string error;
        for (const char* f : base_fields) host::apply_fields(image_, f, error);
        if (!host::apply_fields(image_, stop().fields, error)) report("tour: " + error);
        walk_at_ = 0;
        held_ = false;
        started_ = now_ms();
        next_walk_ = started_ + stop().walk_seconds * 1000;
        set_walk();
        report(std::string("tour: ") + stop().title + " (screen " +
               std::to_string(image_[protocol::screen_number]) + ")");
        // Every block once, so that each screen finds all it reads.
        send("VWXYU");
        next_frame_ = started_ + 150;
    }

    void set_walk() {
        if (!stop().walk_field || stop().walk.empty()) return;
        std::string error;
        host::set_field(image_, *host::find_field(stop().walk_field),
                        std::to_string(stop().walk[walk_at_]), error);
    }

    void animate(double now) {
        double t = (now - started_) / 1000.0;
        std::string error;
        char buf[160];
        if (stop().animation & axes) {
            double x = 20 * std::sin(t * 0.9), z = 8 * std::cos(t * 0.5);
            std::snprintf(buf, sizeof buf,
                          "position_value %.3f, reference_position %.3f, last_value %.3f, "
                          "setup_value %.3f",
                          x + 100, x, z, 42.5 + x / 10);
            host::apply_fields(image_, buf, error);
        }
        if (stop().animation & count) {
            std::snprintf(buf, sizeof buf, "live_count %d", static_cast<int>(t * 2) % 256);
            host::apply_fields(image_, buf, error);
        }
        if (!held_ && stop().walk_field && now >= next_walk_) {
            walk_at_ = (walk_at_ + 1) % stop().walk.size();
            next_walk_ = now + stop().walk_seconds * 1000;
            set_walk();
        }
    }

    void send(const char* types) {
        for (const char* t = types; *t; ++t) link_.send(host::build_frame(image_, *t));
    }

    void react(const host::TerminalMessage& m) {
        if (m.kind == host::TerminalMessage::Kind::status) {
            if (m.selector != group_) {
                group_ = m.selector;
                report("tour: group " + std::to_string(group_));
                if (!in_group(index_)) begin(next_in_group(index_));
            }
            return;
        }
        if (m.kind != host::TerminalMessage::Kind::pressed) return;
        if ((m.key == 1 || m.key == 2) && stop().walk_field) {
            std::size_t n = stop().walk.size();
            walk_at_ = m.key == 1 ? (walk_at_ + n - 1) % n : (walk_at_ + 1) % n;
            set_walk();
            report(std::string("tour: ") + stop().walk_field + " " +
                   std::to_string(stop().walk[walk_at_]) +
                   (held_ ? "" : "; holding this screen, F3 goes on"));
            held_ = true;
            send(stop().types);
        } else if (m.key == 3) {
            begin(next_in_group(index_));
        } else if (m.key == 4) {
            held_ = !held_;
            report(held_ ? "tour: holding this screen; F3 or F4 goes on" : "tour: going on");
            started_ = now_ms();
        }
    }

    LineLink link_;
    Listener& listener_;
    host::Image image_{};
    std::size_t index_ = 0;
    int group_ = 4;
    std::size_t walk_at_ = 0;
    bool held_ = false;
    double started_ = 0, next_frame_ = 0, next_walk_ = 0;
};

}  // namespace

int run_tour(Line& line, Listener& listener, bool verbose) {
    Tour tour(line, listener, verbose);
    return tour.run();
}

}  // namespace r47::sim
