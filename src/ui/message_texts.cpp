#include "ui/message_texts.h"

#include "gfx/codepage.h"

namespace r47::ui {

const char* const comm_lost_text = KAM("Bildschirm ist nicht aktualisiert");
const char* const caution_text = KAM("VORSICHT, einige Daten und Achsen\rkönnen beschädigt sein");

// The number in a text is the controller's name for the fault, not always the code: codes 5, 8
// and 9 are the three kinds of fault 6.
const char* const error_texts[error_code_last + 1] = {
    "",
    KAM("ERROR 1: Während der Schnellverstellung:\rStromausfall"),
    KAM("ERROR 2: Der Motor fuhr den Endschalter\rvom vornere Ende der Kugelschraube an"),
    KAM("ERROR 3: Der Motor fuhr den Endschalter\rvom hintere Ende der Kugelschraube an"),
    KAM("ERROR 4: Fehlerhafte Kontrollsumme\rim Speicher EPROM"),
    KAM("ERROR 6a: Die Diagnostik hat eine Störung\rder Funktion ermittelt (wdog)"),
    KAM("ERROR 6: Die Diagnostik hat eine Störung\rder Funktion ermittelt (verlaufen)"),
    KAM("ERROR 7: Fehlerhafte Kontrollsumme\rim Speicher XRAM"),
    KAM("ERROR 6b: Die Diagnostik hat eine Störung\rder Funktion ermittelt"),
    KAM("ERROR 6c: Die Diagnostik hat eine Störung\rder Funktion ermittelt"),
    // 10-19: the controller shows these faults on its own display only.
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    "",
    KAM("ERROR 20: Fehlerhafte Kommunikation\r mit der I/O-Tafel"),
    KAM("ERROR 21: Fehler am Potentiometer"),
    KAM("ERROR 22: Äußerste Tischlage (links)"),
    KAM("ERROR 23: Äußerste Tischlage (rechts)"),
    KAM("ERROR 24: Wartet auf Befehl"),
    KAM("ERROR 25: Servo X fehlerhaft ausgeschaltet"),
    KAM("ERROR 26: Servo Z fehlerhaft ausgeschaltet"),
    KAM("ERROR 27: Fehler bei Servoinizialisation"),
    KAM("ERROR 28: Fehler bei Einstellung\rder Anschläge"),
    KAM("ERROR 29: Fehler Tischstand"),
    KAM("ERROR 30: Programmfehler (Unterprogramm)"),
    KAM("ERROR 31: Programmfehler (Registrbank 1)"),
    KAM("ERROR 32: Programmfehler (Registrbank 2)"),
    KAM("ERROR 33: Programmfehler (Registrbank 3)"),
    KAM("ERROR 34: Fehler Encoder der X-Achse"),
    KAM("ERROR 35: Fehler Encoder der Z-Achse"),
    KAM("ERROR 36: Überschreitung der Regulier-\rabweichung X"),
    KAM("ERROR 37: Überschreitung der Regulier-\rabweichung Z"),
    KAM("ERROR 38: Fehler Servo X"),
    KAM("ERROR 39: Fehler Servo Z"),
    KAM("ERROR 40: Fehler Servo X"),
    KAM("ERROR 41: Fehler Servo Z"),
    KAM("ERROR 42: Fehlerhafte Kontrollsumme\rerste 1/2 EPROM"),
    KAM("ERROR 43: Fehlerhafte Kontrollsumme\r2/2 EPROM"),
    KAM("ERROR 44:"),
    KAM("ERROR 45: Umleitung ist zu klein\rprogrammiert"),
    KAM("ERROR 46: Lage der Anschläge\rverlorengegangen"),
    KAM("ERROR 47: Fehler EEPROM"),
    KAM("ERROR 48: Fehler Abrichter,\rmann kann nicht akzeptieren"),
    KAM("ERROR 49: Fehler Abrichter,\rUnterbrechnung ist nicht aus "),
    KAM("ERROR 50: Ungewartete Werte."),
};

const char* const hint_texts[hint_code_last - hint_code_first + 1] = {
    KAM("Leistungsspannung ist aus\rDrück START, GO"),
    KAM("Leistungsspannung ist aus\rDrück GO"),
    KAM("Drück START, GO"),
    KAM("Drück GO"),
    KAM("Warten 1"),
    KAM("Warten 2"),
    KAM("Nicht in WSP"),
    KAM("Auser Anschläge"),
    KAM("KAC = 1 (Signal Ende Zyklus ist aktiv)"),
    KAM("Kein Programm programiert"),
    KAM("Falsch gemacht"),
    KAM("Handrad gesperrt"),
    KAM("Schutzschirm eingestellt"),
    KAM("Bad password"),
    KAM("Freigabe ist aus"),
    KAM("Neue Schleifscheibe?"),
    KAM("R47 -> PC"),
    KAM("PC -> R47"),
    KAM("Transmision OK"),
    KAM("Komunikazion Fehler"),
    KAM(" in connection"),
};

namespace {

// P program parameters.
const char* const help_kind_16[] = {
    KAM("FV = Durchmesser des Werkstücks, auf\r     die absolute X-Achse bezogen"),
    KAM("X0 = Schleifaufmaß + Sicherheit"),
    KAM("X1 = Ende Schruppschleifinkrement"),
    KAM("X2 = Ende Schleifgeschwindigkeit"),
    KAM("F1 = Schruppgeschwindigkeit"),
    KAM("F2 = Schleifgeschwindigkeit"),
    KAM("F3 = Nachschleifgeschwindigkeit"),
    KAM("T1 = Ausfunkzeit in X1"),
    KAM("T2 = Ausfunkzeit in X2"),
    KAM("T3 = Ausfunkzeit in X3"),
    KAM("Oz1 = Override für Achse Z\r      bis X1 [%]"),
    KAM("Oz2 = Override für Achse Z\r      bis X2 [%]"),
    KAM("Oz3 = Override für Achse Z\r      bis 0.00 [%]"),
    KAM("Oo1 = Override für Werkschpindelstock\r      bis X1 [%]"),
    KAM("Oo2 = Override für Werkschpindelstock\r      bis X2 [%]"),
    KAM("Oo3 = Override für Werkschpindelstock\r      bis 0.00 [%]"),
};

// A program parameters.
const char* const help_kind_17[] = {
    KAM("FV = Durchmesser des Werkstücks, auf\r     die absolute X-Achse bezogen"),
    KAM("X0 = Schleifaufmaß + Sicherheit"),
    KAM("X1 = Ende Schruppschleifinkrement"),
    KAM("X2 = Ende Schleifgeschwindigkeit"),
    KAM("RIN = Schruppinkrement "),
    KAM("MIN = Schleifinkrement"),
    KAM("FIN = Nachschleifinkrement"),
    KAM("FINC = Inkrementgeschwindigkeit"),
    KAM("DW1 = Anzahl der Ausfunkhübe in X1"),
    KAM("DW2 = Anzahl der Ausfunkhübe in X2"),
    KAM("DW3 = Anzahl der Ausfunkhübe in X3"),
    KAM("UVR = Inkrement Position\r0= beide, 1= nur links, 2= nur rechts "),
    KAM("Oz1 = Override für Achse Z\r      bis X1 [%]"),
    KAM("Oz2 = Override für Achse Z\r      bis X2 [%]"),
    KAM("Oz3 = Override für Achse Z\r      bis 0.00 [%]"),
    KAM("Oo1 = Override für Werkschpindelstock\r      bis X1 [%]"),
    KAM("Oo2 = Override für Werkschpindelstock\r      bis X2 [%]"),
    KAM("Oo3 = Override für Werkschpindelstock\r      bis 0.00 [%]"),
};

// P cycle.
const char* const help_kind_21[] = {
    KAM("F = Schleifgeschwindigkeit "),
    KAM("T = Ausfunkzeit am Ende"),
};

// A cycle.
const char* const help_kind_22[] = {
    KAM("INCL = Schleifinkrement links"),
    KAM("INCR = Schleifinkrement rechts"),
    KAM("DW = Anzahl der Ausfunkhübe am Ende"),
};

// Group cycle: the ten program slots, then the traverse.
const char* const help_kind_25[] = {
    KAM("Gruppenprogramm 0"),
    KAM("Gruppenprogramm 1"),
    KAM("Gruppenprogramm 2"),
    KAM("Gruppenprogramm 3"),
    KAM("Gruppenprogramm 4"),
    KAM("Gruppenprogramm 5"),
    KAM("Gruppenprogramm 6"),
    KAM("Gruppenprogramm 7"),
    KAM("Gruppenprogramm 8"),
    KAM("Gruppenprogramm 9"),
    KAM("TP = Durchmesser der Umleitung"),
    KAM("SPE1 = Geschwindigkeit der Verschie-\r       bung"),
};

// Dressing.
const char* const help_kind_26[] = {
    KAM("ABI = Abrichtinkrement"),
    KAM("KAUD = Sicherheit beim Rücklauf nach\r       Abrichten im Zyklus"),
    KAM("NXD = Übergangzahl"),
};

// Dresser adjustment.
const char* const help_kind_131[] = {
    KAM("Diamantlage wird eingestellt"),
};

// Machine parameters P1-P59; a parameter without a description shows its name alone.
const char* const help_kind_224[] = {
    KAM("P1 = BAD X"),
    KAM("P2 = BAD Z"),
    KAM("P3 = Kp X (proporciální složka)"),
    KAM("P4 = Kd X (derivační složka)"),
    KAM("P5 = offset X"),
    KAM("P6 = zrychlovací rampa X"),
    KAM("P7 = zpomalovací rampa X"),
    KAM("P8 = omezení rychlosti X"),
    KAM("P9 = Kp Z (proporciální složka)"),
    KAM("P10 = Kd Z (derivační složka)"),
    KAM("P11 = offset Z"),
    KAM("P12 = zrychlovací rampa Z"),
    KAM("P13 = zpomalovací rampa Z"),
    KAM("P14 = omezení rychlosti Z"),
    KAM("P15 = jazyk"),
    KAM("P16 = nula potenciometrů"),
    KAM("P17 = milimetry / palce"),
    KAM("P18 = měření laserem"),
    KAM("P19 = konfigurace přepínače"),
    KAM("P20 = min. průměr kotouče"),
    KAM("P21 = max. průměr kotouče"),
    KAM("P22 = čitatel převodu Z"),
    KAM("P23 = jmenovatel převodu Z"),
    KAM("P24 = zdvih přísuvu"),
    KAM("P25 = prodlevy v úvratích"),
    KAM("P26 = "),
    KAM("P27 = "),
    KAM("P28 = čitatel převodu X"),
    KAM("P29 = jmenovatel převodu X"),
    KAM("P30 = "),
    KAM("P31 = "),
    KAM("P32 = broušení pod úhlem"),
    KAM("P33 = postupný zápich"),
    KAM("P34 = konkáv / konvex"),
    KAM("P35 = otáčky kotouče"),
    KAM("P36 = "),
    KAM("P37 = sériový přenos"),
    KAM("P38 = "),
    KAM("P39 = podélné vyjiskření"),
    KAM("P40 = "),
    KAM("P41 = "),
    KAM("P42 = "),
    KAM("P43 = "),
    KAM("P44 = "),
    KAM("P45 = "),
    KAM("P46 = "),
    KAM("P47 = "),
    KAM("P48 = typ programu Pgm0"),
    KAM("P49 = typ programu Pgm1"),
    KAM("P50 = typ programu Pgm2"),
    KAM("P51 = typ programu Pgm3"),
    KAM("P52 = typ programu Pgm4"),
    KAM("P53 = typ programu Pgm5"),
    KAM("P54 = typ programu Pgm6"),
    KAM("P55 = typ programu Pgm7"),
    KAM("P56 = typ programu Pgm8"),
    KAM("P57 = typ programu Pgm9"),
    KAM("P58 = "),
    KAM("P59 = "),
};

template <std::size_t N>
constexpr HelpList list(std::uint8_t kind, const char* const (&texts)[N]) {
    static_assert(N < 256);
    return {kind, static_cast<std::uint8_t>(N), texts};
}

}  // namespace

const HelpList help_lists[help_list_count] = {
    list(16, help_kind_16),   list(17, help_kind_17),   list(21, help_kind_21),
    list(22, help_kind_22),   list(25, help_kind_25),   list(26, help_kind_26),
    list(131, help_kind_131), list(224, help_kind_224),
};

const char* help_text(std::uint8_t kind, std::uint8_t index) {
    for (const HelpList& l : help_lists)
        if (l.kind == kind) return index < l.count ? l.texts[index] : nullptr;
    return nullptr;
}

}  // namespace r47::ui
