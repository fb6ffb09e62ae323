#include "host/plant/sparkplug/sparkplug.h"

#include <cstdlib>
#include <memory>
#include <string_view>

#include "sparkplug_b.pb-c.h"

namespace r47::host::sparkplug {

namespace {

using PbPayload = R47__Sparkplug__Payload;
using PbMetric = R47__Sparkplug__Payload__Metric;
using PbPropertySet = R47__Sparkplug__Payload__PropertySet;
using PbPropertyValue = R47__Sparkplug__Payload__PropertyValue;

// The aliases: fixed, so a host that keeps them across births is never misled.
enum Alias : std::uint64_t {
    a_rebirth = 1,
    a_version,
    a_host,
    a_port,
    a_device,
    a_started,
    a_link,
    a_screen_number,
    a_screen_name,
    a_message_code,
    a_message_kind,
    a_message_text,
    a_mode_selector,
    a_mode_name,
    a_position,
    a_position_axis,
    a_difference,
    a_difference_axis,
    a_z,
    a_override,
    a_offset,
};

std::string box_text(const char* glyphs) {
    std::string plain;
    for (const char* p = glyphs; *p != '\0'; ++p) plain.push_back(static_cast<char>(*p & 0x7F));
    return plain;
}

Metric make(const char* name, std::uint64_t alias, std::uint32_t type, std::int64_t ts) {
    Metric m;
    m.name = name;
    m.alias = alias;
    m.datatype = type;
    m.ts = ts;
    return m;
}

Metric text(const char* name, std::uint64_t alias, std::string value, std::int64_t ts) {
    Metric m = make(name, alias, string, ts);
    m.s = std::move(value);
    return m;
}

Metric integer(const char* name, std::uint64_t alias, std::uint32_t type, std::int64_t value,
               std::int64_t ts) {
    Metric m = make(name, alias, type, ts);
    m.i = value;
    return m;
}

// A box's value as drawn; null when the screen does not show the box (or it holds no number).
Metric box(const char* name, std::uint64_t alias, std::uint32_t type, const char* unit,
           const char* glyphs, std::int64_t ts) {
    Metric m = make(name, alias, type, ts);
    m.unit = unit;
    m.positions = true;
    const std::string t = box_text(glyphs);
    if (json_number(t) == "null") {
        m.is_null = true;
    } else if (type == double_) {
        m.d = std::strtod(t.c_str(), nullptr);
    } else {
        m.i = std::strtoll(t.c_str(), nullptr, 10);
    }
    return m;
}

Metric axis(const char* name, std::uint64_t alias, bool shown, char glyph, std::int64_t ts) {
    Metric m = make(name, alias, string, ts);
    m.positions = true;
    m.is_null = !shown;
    if (shown && glyph != 0) m.s.assign(1, static_cast<char>(glyph & 0x7F));
    return m;
}

// The protobuf-c structures for one payload, owned here, pointing into the metrics.
struct Packed {
    PbPayload payload = R47__SPARKPLUG__PAYLOAD__INIT;
    std::vector<PbMetric> metrics;
    std::vector<PbMetric*> metric_ptrs;
    std::vector<PbPropertySet> sets;
    std::vector<PbPropertyValue> values;
    std::vector<PbPropertyValue*> value_ptrs;
    std::vector<char*> keys;
};

char* unit_key() {
    static char key[] = "engUnit";
    return key;
}

}  // namespace

std::vector<Metric> metrics_of(const PlantState& s, const PlantTimes& t, const PlantInfo& info) {
    const std::int64_t start = info.started;
    std::vector<Metric> m;
    m.reserve(a_offset);
    Metric rebirth = make(rebirth_metric, a_rebirth, boolean, start);
    m.push_back(rebirth);
    m.push_back(text("Properties/Version", a_version, info.version, start));
    m.push_back(text("Properties/Host", a_host, info.host, start));
    m.push_back(text("Properties/Port", a_port, info.port, start));
    m.push_back(text("Properties/Device", a_device, info.device, start));
    m.push_back(integer("Properties/Started", a_started, datetime, start, start));
    Metric link = make("Link/Up", a_link, boolean, t.link);
    link.b = s.link_up;
    m.push_back(link);
    m.push_back(integer("Screen/Number", a_screen_number, uint8, s.screen, t.screen));
    m.push_back(text("Screen/Name", a_screen_name, plant_screen_name(s.screen), t.screen));
    m.push_back(integer("Message/Code", a_message_code, uint8, s.message_code, t.message));
    m.push_back(text("Message/Kind", a_message_kind, message_kind_name(s.message_kind), t.message));
    m.push_back(
        text("Message/Text", a_message_text, utf8_from_terminal(s.message_text), t.message));
    m.push_back(integer("Mode/Selector", a_mode_selector, uint8, s.selector, t.mode));
    m.push_back(text("Mode/Name", a_mode_name, plant_selector_name(s.selector), t.mode));
    const bool shown = s.header_shown();
    // The value-entry screen's unlabelled value: no axis, and no unit the terminal knows; the
    // unit of a birth is the metric's for good, so it stays mm (the controller's thousandths).
    m.push_back(box("Positions/Position", a_position, double_, "mm", s.position, t.positions));
    m.push_back(
        axis("Positions/Position Axis", a_position_axis, shown, s.position_label, t.positions));
    m.push_back(
        box("Positions/Difference", a_difference, double_, "mm", s.difference, t.positions));
    m.push_back(axis("Positions/Difference Axis", a_difference_axis, shown, s.difference_label,
                     t.positions));
    m.push_back(box("Positions/Z", a_z, double_, "mm", s.last, t.positions));
    m.push_back(box("Positions/Override", a_override, uint8, "%", s.override_percent, t.positions));
    m.push_back(box("Positions/Offset", a_offset, int32, "\xC2\xB5m", s.offset, t.positions));
    return m;
}

std::vector<std::uint8_t> encode(const std::vector<Metric>& metrics, bool birth,
                                 std::int64_t now_ms, int seq) {
    Packed p;
    const std::size_t n = metrics.size();
    p.metrics.resize(n);
    p.sets.resize(n);
    p.values.resize(n);
    p.value_ptrs.resize(n);
    p.keys.resize(n, unit_key());
    for (std::size_t k = 0; k < n; ++k) {
        const Metric& m = metrics[k];
        PbMetric& pm = p.metrics[k];
        r47__sparkplug__payload__metric__init(&pm);
        if (birth || m.alias == 0) pm.name = const_cast<char*>(m.name);
        if (m.alias != 0) {
            pm.has_alias = true;
            pm.alias = m.alias;
        }
        pm.has_timestamp = true;
        pm.timestamp = static_cast<std::uint64_t>(m.ts);
        pm.has_datatype = true;
        pm.datatype = m.datatype;
        if (m.is_null) {
            pm.has_is_null = true;
            pm.is_null = true;
        } else {
            switch (m.datatype) {
                case boolean:
                    pm.value_case = R47__SPARKPLUG__PAYLOAD__METRIC__VALUE_BOOLEAN_VALUE;
                    pm.boolean_value = m.b;
                    break;
                case string:
                    pm.value_case = R47__SPARKPLUG__PAYLOAD__METRIC__VALUE_STRING_VALUE;
                    pm.string_value = const_cast<char*>(m.s.c_str());
                    break;
                case double_:
                    pm.value_case = R47__SPARKPLUG__PAYLOAD__METRIC__VALUE_DOUBLE_VALUE;
                    pm.double_value = m.d;
                    break;
                case int64:
                case datetime:
                    pm.value_case = R47__SPARKPLUG__PAYLOAD__METRIC__VALUE_LONG_VALUE;
                    pm.long_value = static_cast<std::uint64_t>(m.i);
                    break;
                default:  // Int8 to UInt32 go in 32 bits, the signed ones as two's complement
                    pm.value_case = R47__SPARKPLUG__PAYLOAD__METRIC__VALUE_INT_VALUE;
                    pm.int_value = static_cast<std::uint32_t>(m.i);
                    break;
            }
        }
        if (birth && m.unit != nullptr) {
            PbPropertyValue& v = p.values[k];
            r47__sparkplug__payload__property_value__init(&v);
            v.has_type = true;
            v.type = string;
            v.value_case = R47__SPARKPLUG__PAYLOAD__PROPERTY_VALUE__VALUE_STRING_VALUE;
            v.string_value = const_cast<char*>(m.unit);
            p.value_ptrs[k] = &v;
            PbPropertySet& set = p.sets[k];
            r47__sparkplug__payload__property_set__init(&set);
            set.n_keys = 1;
            set.keys = &p.keys[k];
            set.n_values = 1;
            set.values = &p.value_ptrs[k];
            pm.properties = &set;
        }
    }
    p.metric_ptrs.resize(n);
    for (std::size_t k = 0; k < n; ++k) p.metric_ptrs[k] = &p.metrics[k];
    p.payload.has_timestamp = true;
    p.payload.timestamp = static_cast<std::uint64_t>(now_ms);
    p.payload.n_metrics = n;
    p.payload.metrics = p.metric_ptrs.data();
    if (seq >= 0) {
        p.payload.has_seq = true;
        p.payload.seq = static_cast<std::uint64_t>(seq);
    }
    std::vector<std::uint8_t> out(r47__sparkplug__payload__get_packed_size(&p.payload));
    r47__sparkplug__payload__pack(&p.payload, out.data());
    return out;
}

bool check_id(const std::string& id, std::string& error) {
    if (id.empty()) {
        error = "empty";
        return false;
    }
    for (char c : id) {
        if (c == '/' || c == '+' || c == '#') {
            error = "has a '/', '+' or '#'";
            return false;
        }
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            error = "has a control character";
            return false;
        }
    }
    return true;
}

std::string Node::topic(const char* type) const {
    return "spBv1.0/" + group_ + "/" + type + "/" + node_;
}

std::vector<std::uint8_t> Node::birth(const PlantState& s, const PlantTimes& t,
                                      const PlantInfo& info, std::int64_t now_ms,
                                      std::uint64_t bd_seq) {
    sent_ = metrics_of(s, t, info);
    std::vector<Metric> all;
    all.reserve(sent_.size() + 1);
    Metric bd = make("bdSeq", 0, int64, now_ms);
    bd.i = static_cast<std::int64_t>(bd_seq);
    all.push_back(bd);
    all.insert(all.end(), sent_.begin(), sent_.end());
    seq_ = 0;
    std::vector<std::uint8_t> out = encode(all, true, now_ms, seq_);
    seq_ = 1;
    return out;
}

std::vector<std::uint8_t> Node::data(const PlantState& s, const PlantTimes& t,
                                     const PlantInfo& info, std::int64_t now_ms, bool positions) {
    std::vector<Metric> now = metrics_of(s, t, info);
    std::vector<Metric> changed;
    for (std::size_t k = 0; k < now.size() && k < sent_.size(); ++k) {
        if (now[k].same_value(sent_[k]) || (now[k].positions && !positions)) continue;
        changed.push_back(now[k]);
        sent_[k] = now[k];
    }
    if (changed.empty()) return {};
    std::vector<std::uint8_t> out = encode(changed, false, now_ms, seq_);
    seq_ = (seq_ + 1) % 256;
    return out;
}

bool Node::positions_differ(const PlantState& s, const PlantTimes& t, const PlantInfo& info) const {
    const std::vector<Metric> now = metrics_of(s, t, info);
    for (std::size_t k = 0; k < now.size() && k < sent_.size(); ++k)
        if (now[k].positions && !now[k].same_value(sent_[k])) return true;
    return false;
}

std::vector<std::uint8_t> Node::death(std::uint64_t bd_seq, std::int64_t now_ms) {
    Metric bd = make("bdSeq", 0, int64, now_ms);
    bd.i = static_cast<std::int64_t>(bd_seq);
    return encode({bd}, true, now_ms, -1);
}

Command read_command(const void* payload, std::size_t size, std::string& names) {
    names.clear();
    std::unique_ptr<PbPayload, void (*)(PbPayload*)> p(
        r47__sparkplug__payload__unpack(nullptr, size, static_cast<const std::uint8_t*>(payload)),
        [](PbPayload* q) { r47__sparkplug__payload__free_unpacked(q, nullptr); });
    if (!p) return Command::unreadable;
    bool rebirth = false;
    for (std::size_t k = 0; k < p->n_metrics; ++k) {
        const PbMetric& m = *p->metrics[k];
        const bool named = m.name != nullptr && std::string_view(m.name) == rebirth_metric;
        const bool aliased = m.name == nullptr && m.has_alias && m.alias == a_rebirth;
        if ((named || aliased) &&
            m.value_case == R47__SPARKPLUG__PAYLOAD__METRIC__VALUE_BOOLEAN_VALUE &&
            m.boolean_value) {
            rebirth = true;
            continue;
        }
        if (!names.empty()) names += ", ";
        if (names.size() > 200) {
            names += "…";
            break;
        }
        if (m.name == nullptr) {
            names += "alias " + std::to_string(m.alias);
            continue;
        }
        // The broker's text goes into a line of the terminal's own: no control characters.
        std::string_view name(m.name);
        for (char c : name.substr(0, 64))
            names.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c);
    }
    return rebirth ? Command::rebirth : Command::other;
}

}  // namespace r47::host::sparkplug
