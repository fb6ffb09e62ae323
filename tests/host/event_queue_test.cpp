// The host's queue: arrival order, ticks behind, and a key's make and break never in one look.
#include "host/core/event_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace r47::test {

using host::EventQueue;
using platform::HostEvent;

namespace {

// Events written as text: "k3C" a scan code, "b55" a serial byte, "t" a tick, "q" a quit.
std::vector<HostEvent> parse(const std::vector<std::string>& items) {
    std::vector<HostEvent> out;
    for (const auto& s : items) {
        auto value = [&] {
            return static_cast<std::uint8_t>(std::stoul(s.substr(1), nullptr, 16));
        };
        switch (s[0]) {
            case 'k':
                out.push_back({HostEvent::Kind::scan_code, 0, value()});
                break;
            case 'b':
                out.push_back({HostEvent::Kind::serial_byte, 1, value()});
                break;
            case 't':
                out.push_back({HostEvent::Kind::tick, 0, 0});
                break;
            default:
                out.push_back({HostEvent::Kind::quit, 0, 0});
                break;
        }
    }
    return out;
}

std::string show(const HostEvent& e) {
    char buf[8];
    switch (e.kind) {
        case HostEvent::Kind::scan_code:
            std::snprintf(buf, sizeof buf, "k%02X", e.value);
            return buf;
        case HostEvent::Kind::serial_byte:
            std::snprintf(buf, sizeof buf, "b%02X", e.value);
            return buf;
        case HostEvent::Kind::tick:
            return "t";
        case HostEvent::Kind::quit:
            return "q";
        default:
            return "?";
    }
}

struct QueueCase {
    const char* name;
    std::vector<std::string> arrive;  // in arrival order
    std::vector<std::vector<std::string>> looks;
};

void PrintTo(const QueueCase& c, std::ostream* os) {
    *os << c.name;
}

}  // namespace

class EventQueueCase : public ::testing::TestWithParam<QueueCase> {};

TEST_P(EventQueueCase, HandsOverLookByLook) {
    const QueueCase& c = GetParam();
    EventQueue q;
    for (const HostEvent& e : parse(c.arrive)) {
        if (e.kind == HostEvent::Kind::tick) {
            q.add_ticks(1);
        } else {
            q.incoming().push_back(e);
        }
    }
    for (std::size_t look = 0; look < c.looks.size(); ++look) {
        std::vector<std::string> got;
        for (HostEvent e = q.next(); e.kind != HostEvent::Kind::none; e = q.next())
            got.push_back(show(e));
        EXPECT_EQ(got, c.looks[look]) << "look " << look;
        q.new_look();
    }
    EXPECT_TRUE(q.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EventQueueCase,
    ::testing::Values(
        QueueCase{"tap_is_held_for_one_pass", {"k3E", "kBE"}, {{"k3E"}, {"kBE"}}},
        QueueCase{"chord_released_in_the_next_look",
                  {"k3D", "k3E", "kBE", "kBD"},
                  {{"k3D", "k3E"}, {"kBE", "kBD"}}},
        QueueCase{"grey_tap_splits_before_its_prefix",
                  {"kE0", "k4D", "kE0", "kCD"},
                  {{"kE0", "k4D"}, {"kE0", "kCD"}}},
        QueueCase{"grey_and_plain_codes_are_different_keys",
                  {"kE0", "k4B", "kCB"},  // grey left down, then keypad 4 up
                  {{"kE0", "k4B", "kCB"}}},
        QueueCase{"break_of_an_earlier_make_goes_straight_on", {"kBC", "k3C"}, {{"kBC", "k3C"}}},
        QueueCase{"repeats_stay_in_the_look",
                  {"k3B", "k3B", "k3B", "kBB"},
                  {{"k3B", "k3B", "k3B"}, {"kBB"}}},
        QueueCase{"what_came_behind_a_held_break_waits_with_it",
                  {"b55", "k3C", "kBC", "bAA", "q", "t", "t"},
                  {{"b55", "k3C"}, {"kBC", "bAA", "q"}, {"t"}, {"t"}}},
        // Each owed tick gets a pass of its own, before the bytes that came after it and after
        // the bytes that came before it.
        QueueCase{"a_tick_is_a_look_of_its_own",
                  {"t", "t", "bAA", "bAA", "t", "k3C", "t"},
                  {{"t"}, {"t"}, {"bAA", "bAA"}, {"t"}, {"k3C"}, {"t"}}},
        QueueCase{"bytes_then_ticks", {"bAA", "bAA", "t", "t"}, {{"bAA", "bAA"}, {"t"}, {"t"}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace r47::test
