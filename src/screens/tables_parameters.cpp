// The machine parameter list P1 to P59. Record n is parameter Pn on row n - 1; record 0 and
// records 60 to 63 are counted by the controller but have no row. Unassigned parameters keep
// an empty value beside their label.
#include "protocol/protocol.h"
#include "screens/tables.h"

namespace r47::screens {

namespace {

constexpr ValueDescriptor off_list{no_row, format_none, 0, 0};

constexpr ValueDescriptor param(std::uint8_t n, std::uint8_t format, std::uint16_t offset) {
    return ValueDescriptor{static_cast<std::uint8_t>(n - 1), format, 0, offset};
}
constexpr ValueDescriptor unassigned(std::uint8_t n) {
    return ValueDescriptor{static_cast<std::uint8_t>(n - 1), format_none, 0, 0};
}

}  // namespace

const char* const machine_parameter_labels[59] = {
    "P1=",  "P2=",  "P3=",  "P4=",  "P5=",  "P6=",  "P7=",  "P8=",  "P9=",  "P10=", "P11=", "P12=",
    "P13=", "P14=", "P15=", "P16=", "P17=", "P18=", "P19=", "P20=", "P21=", "P22=", "P23=", "P24=",
    "P25=", "P26=", "P27=", "P28=", "P29=", "P30=", "P31=", "P32=", "P33=", "P34=", "P35=", "P36=",
    "P37=", "P38=", "P39=", "P40=", "P41=", "P42=", "P43=", "P44=", "P45=", "P46=", "P47=", "P48=",
    "P49=", "P50=", "P51=", "P52=", "P53=", "P54=", "P55=", "P56=", "P57=", "P58=", "P59=",
};

const ValueDescriptor machine_parameter_descriptors[64] = {
    off_list,
    param(1, format_u8, protocol::v_p1),               // BAD X
    param(2, format_u8, protocol::v_p2),               // BAD Z
    param(3, format_u8, protocol::v_p3),               // Kp X
    param(4, format_s8, protocol::v_p4),               // Kd X
    param(5, format_s8, protocol::v_p5),               // offset X
    param(6, format_u8, protocol::v_p6),               // acceleration ramp X
    param(7, format_u8, protocol::v_p7),               // deceleration ramp X
    param(8, format_u8, protocol::v_p8),               // speed limit X
    param(9, format_u8, protocol::v_p9),               // Kp Z
    param(10, format_s8, protocol::v_p10),             // Kd Z
    param(11, format_s8, protocol::v_p11),             // offset Z
    param(12, format_u8, protocol::v_p12),             // acceleration ramp Z
    param(13, format_u8, protocol::v_p13),             // deceleration ramp Z
    param(14, format_u8, protocol::v_p14),             // speed limit Z
    param(15, format_u8, protocol::v_p15),             // language
    param(16, format_u8, protocol::v_p16),             // potentiometer zero
    param(17, format_length_unit, protocol::v_p17),    // millimetres / inches
    param(18, format_u8, protocol::v_p18),             // laser measuring
    param(19, format_switch_config, protocol::v_p19),  // switch configuration
    param(20, format_s24_milli, protocol::v_p20),      // minimum wheel diameter
    param(21, format_s24_milli, protocol::v_p21),      // maximum wheel diameter
    param(22, format_u8, protocol::v_p22),             // Z gear ratio numerator
    param(23, format_u8, protocol::v_p23),             // Z gear ratio denominator
    param(24, format_s24_milli, protocol::v_p24),      // infeed stroke
    param(25, format_on_off_icon, protocol::v_p25),    // dwell at the reversal points
    unassigned(26),
    unassigned(27),
    param(28, format_u8, protocol::v_p28),  // X gear ratio numerator
    param(29, format_u8, protocol::v_p29),  // X gear ratio denominator
    unassigned(30),
    unassigned(31),
    param(32, format_on_off_icon, protocol::v_p32),  // angle grinding
    param(33, format_on_off_icon, protocol::v_p33),  // step plunge
    param(34, format_u8, protocol::v_p34),           // concave / convex
    param(35, format_u8, protocol::v_p35),           // wheel speed
    unassigned(36),
    param(37, format_on_off_icon, protocol::v_p37),  // serial transfer
    unassigned(38),
    unassigned(39),  // longitudinal spark-out: the controller shows no value
    unassigned(40),
    unassigned(41),
    unassigned(42),
    unassigned(43),
    unassigned(44),
    unassigned(45),
    unassigned(46),
    unassigned(47),
    param(48, format_program_type, protocol::v_program_types + 0),  // type of program Pgm0
    param(49, format_program_type, protocol::v_program_types + 1),
    param(50, format_program_type, protocol::v_program_types + 2),
    param(51, format_program_type, protocol::v_program_types + 3),
    param(52, format_program_type, protocol::v_program_types + 4),
    param(53, format_program_type, protocol::v_program_types + 5),
    param(54, format_program_type, protocol::v_program_types + 6),
    param(55, format_program_type, protocol::v_program_types + 7),
    param(56, format_program_type, protocol::v_program_types + 8),
    param(57, format_program_type, protocol::v_program_types + 9),  // type of program Pgm9
    unassigned(58),
    unassigned(59),
    off_list,
    off_list,
    off_list,
    off_list,
};

}  // namespace r47::screens
