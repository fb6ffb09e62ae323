// The terminal as a Sparkplug B edge node: its topics (spBv1.0/GROUP/NBIRTH/NODE and so on),
// the metrics it reports and their payloads, as plain functions of what the terminal shows.
// Nothing here talks to the network; the plant publisher sends what these make.
//
// The node's metrics, each with its alias (the data messages name metrics by alias only):
//   Node Control/Rebirth (Boolean, false), Properties/Version, Host, Port, Device (String),
//   Properties/Started (DateTime), Link/Up (Boolean), Screen/Number (UInt8), Screen/Name,
//   Message/Code (UInt8), Message/Kind, Message/Text, Mode/Selector (UInt8), Mode/Name,
//   Positions/Position, Positions/Difference, Positions/Z (Double, engUnit mm),
//   Positions/Position Axis, Positions/Difference Axis (String), Positions/Override (UInt8,
//   engUnit %), Positions/Offset (Int32, engUnit µm). A value box the screen does not show is
//   null. The birth and the death carry bdSeq (Int64).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/plant/plant_json.h"
#include "host/plant/plant_state.h"

namespace r47::host::sparkplug {

// The datatypes of the payload format that these metrics use.
enum DataType : std::uint32_t {
    int32 = 3,
    int64 = 4,
    uint8 = 5,
    double_ = 10,
    boolean = 11,
    string = 12,
    datetime = 13,
};

struct Metric {
    const char* name = "";
    std::uint64_t alias = 0;  // 0: none (bdSeq)
    std::uint32_t datatype = 0;
    const char* unit = nullptr;  // the engUnit property of the birth, where there is one
    bool positions = false;      // an axis value: held to the positions' pace
    bool is_null = false;
    bool b = false;
    std::int64_t i = 0;  // the integer datatypes and DateTime (ms since 1970)
    double d = 0;
    std::string s;
    std::int64_t ts = 0;  // when the value began

    bool same_value(const Metric& o) const {
        return is_null == o.is_null && b == o.b && i == o.i && d == o.d && s == o.s;
    }
};

inline constexpr const char* rebirth_metric = "Node Control/Rebirth";

// Every metric of the node for this state, in alias order.
std::vector<Metric> metrics_of(const PlantState& s, const PlantTimes& t, const PlantInfo& info);

// A payload: the metrics (with their names and units for a birth, by alias only otherwise),
// the time it is sent and the sequence number (none for a death).
std::vector<std::uint8_t> encode(const std::vector<Metric>& metrics, bool birth,
                                 std::int64_t now_ms, int seq);

// A group or node id a topic can carry: no '/', '+', '#' and not empty. False with a reason.
bool check_id(const std::string& id, std::string& error);

// The node's side of the conversation: the sequence number that runs 0 to 255 over the
// birth and every data message after it, and what the broker was last told.
class Node {
  public:
    Node(std::string group, std::string node) : group_(std::move(group)), node_(std::move(node)) {}

    // spBv1.0/GROUP/TYPE/NODE
    std::string topic(const char* type) const;

    // The birth: every metric with its name, datatype, alias and unit; the sequence starts
    // again at 0.
    std::vector<std::uint8_t> birth(const PlantState& s, const PlantTimes& t, const PlantInfo& info,
                                    std::int64_t now_ms, std::uint64_t bd_seq);
    // A data message with the metrics that changed since the broker last heard them (the axis
    // values only with positions set), or nothing when none did.
    std::vector<std::uint8_t> data(const PlantState& s, const PlantTimes& t, const PlantInfo& info,
                                   std::int64_t now_ms, bool positions);
    // Whether the axis values differ from what the broker last heard.
    bool positions_differ(const PlantState& s, const PlantTimes& t, const PlantInfo& info) const;
    // The death: bdSeq alone, no sequence number.
    static std::vector<std::uint8_t> death(std::uint64_t bd_seq, std::int64_t now_ms);

    // The sequence number the next message takes.
    int next_seq() const { return seq_; }

  private:
    std::string group_, node_;
    std::vector<Metric> sent_;
    int seq_ = 0;
};

// A command from the broker on the node's NCMD topic.
enum class Command : std::uint8_t { rebirth, other, unreadable };
// Reads a command payload: a rebirth when it sets Node Control/Rebirth (by name, or by its
// alias) true; anything else is another command (what it names goes into names, for the
// one line that says it was ignored), or unreadable.
Command read_command(const void* payload, std::size_t size, std::string& names);

}  // namespace r47::host::sparkplug
