/*
 * Describes the DSL and CAP2 configuration pages as constant tables of groups, labels and fields,
 * which the page constructors hand to CFieldPage with the variants the page is built for. A field
 * row ties a control id and a grid position to an attribute number, and its masks tell on which
 * variants it is shown, enabled, read and sent. Rules that a table can't hold, such as one rate
 * following another, sit in the overridden hooks, which reach fields by control id. The builders
 * registered at the end take the object, port or card type from a page descriptor.
 */
#include "pages/DslPages.h"

#include <QtWidgets/QComboBox>

#include "node/NodeTypes.h"
#include "node/PageKinds.h"
#include "node/Port.h"
#include "node/Provisioning.h"
#include "pages/PageFactory.h"

namespace k71q::pages {
namespace {

using K = FieldKind;
using node::kCardCap4, node::kCardDmt4, node::kCardDmt4f, node::kCardSdsl, node::kCardIdsl, node::kCardCap2;

// One mask per card type, so that a table row can name several cards by joining masks with |, as
// kDmt does for the two DMT cards.
constexpr Variants kCap4 = CardVariant(kCardCap4);
constexpr Variants kDmt4 = CardVariant(kCardDmt4);
constexpr Variants kDmt4f = CardVariant(kCardDmt4f);
constexpr Variants kSdsl = CardVariant(kCardSdsl);
constexpr Variants kIdsl = CardVariant(kCardIdsl);
constexpr Variants kDmt = kDmt4 | kDmt4f;
// These two masks stand for kinds of port, not cards. They can be joined with card masks in one
// set, as kLcdSet does.
constexpr Variants kDs1E1 = kVariantDs1 | kVariantE1;

// The cast gives null for a null object and for one that is not interface provisioning, so callers
// must be ready for a null port.
node::CPort* OwnerOf(node::CManagedObject* object) {
    auto* provisioning = dynamic_cast<node::CInterfaceProvisioning*>(object);
    return provisioning ? provisioning->OwnerPort() : nullptr;
}

// --- DMT (2051) -------------------------------------------------------------

constexpr FieldChoice kCmi[] = {{1045, "Enable"}, {1044, "Disable"}};
// In these radio tables the number is the button's control id. Enable must stay first, because
// Pair() takes the id of the first button as the id of the whole field.
constexpr FieldChoice kTrellis[] = {{1047, "Enable"}, {1046, "Disable"}};
constexpr FieldChoice kFdq[] = {{1049, "Enable"}, {1048, "Disable"}};
constexpr FieldChoice kRaFast[] = {{1053, "Enable"}, {1052, "Disable"}};
// Enable has the lower id here, while in the other pairs it has the higher one, so the ids can't
// be worked out from a pattern.
constexpr FieldChoice kFec[] = {{1292, "Enable"}, {1293, "Disable"}};
constexpr FieldChoice kAturFec[] = {{1037, "Enable"}, {1036, "Disable"}};
constexpr FieldChoice kInterleave[] = {{1039, "Enable"}, {1038, "Disable"}};
constexpr FieldChoice kAturInterleave[] = {{1043, "Enable"}, {1042, "Disable"}};
constexpr FieldChoice kBitSwap[] = {{1051, "Enable"}, {1050, "Disable"}};
// Combo entries have no control of their own, hence id 0, and carry the attribute value as the
// third number. Manual must stay second, because ApplyAdvancedConfigRule() tests for index 1.
constexpr FieldChoice kAdvancedConfig[] = {{0, "Auto", 1}, {0, "Manual", 2}};
constexpr FieldChoice kOperationMode[] = {{0, "Auto", 1}};

// Shared by the field table and the enable rule, which both have to mean the same combo.
constexpr int kIdAdvancedConfig = 1488;
// The ATUC parameter groups that "ATUC Advanced Config" governs, with their buttons.
constexpr int kAtucGroups[][3] = {{1493, 1045, 1044}, {1509, 1047, 1046}, {1494, 1049, 1048}, {1490, 1053, 1052},
                                  {1510, 1292, 1293}, {1492, 1039, 1038}, {1511, 1051, 1050}};

// Fields name their group by its position in this array, not by its id: Pair(8, ...) lands in the
// ninth entry, BitSwap, id 1511. A group added in the middle shifts the numbers in kDmtFields.
// Where altCaption is set, the variants in altIn use the same control and attribute under another
// caption.
constexpr FieldGroup kDmtGroups[] = {
    {.id = 1493, .caption = "Const Margin Improvement", .row = 0, .column = 0, .altCaption = "Power Management", .altIn = kDmt4f},
    {.id = 1509, .caption = "Trellis Coding Modulation", .row = 0, .column = 1},
    {.id = 1494, .caption = "FDQ Adaptation", .row = 0, .column = 2, .altCaption = "US Pilot Mod", .altIn = kDmt4f},
    {.id = 1490, .caption = "RA Fast Path Margin", .row = 1, .column = 0, .altCaption = "Fast Retrain", .altIn = kDmt4f},
    {.id = 1510, .caption = "Forward Error Correction", .row = 1, .column = 1},
    {.id = 1496, .caption = "ATUR FEC", .row = 1, .column = 2, .enabled = kDmt4},
    {.id = 1492, .caption = "Interleave Path", .row = 2, .column = 0, .altCaption = "DS Pilot Mod", .altIn = kDmt4f},
    {.id = 1495, .caption = "ATUR Interleave", .row = 2, .column = 1, .enabled = kDmt4},
    {.id = 1511, .caption = "BitSwap", .row = 2, .column = 2},
    {.id = 1482, .caption = "ATUC Advanced Config", .row = 3, .column = 0, .shown = kDmt4f},
    {.id = 1483, .caption = "ATUC Operation Mode", .row = 3, .column = 1, .shown = kDmt4f},
};

// Builds one radio field from its button table. The first button's id stands for the field, so
// Pair(0, 14037, kCmi) gets id 1045, the Enable button. The table can't be empty, since buttons[0]
// is read.
constexpr FieldDef Pair(int group, std::uint32_t attribute, std::span<const FieldChoice> buttons,
                        Variants enabled = kAllVariants) {
    return {.group = group, .id = buttons[0].id, .attribute = attribute, .kind = K::Radio, .choices = buttons,
            .enabled = enabled};
}

// Apply order.
constexpr FieldDef kDmtFields[] = {
    Pair(0, 14037, kCmi),
    Pair(1, 14039, kTrellis),
    Pair(2, 14040, kFdq),
    Pair(3, 14038, kRaFast),
    Pair(4, 14033, kFec),
    Pair(6, 14034, kInterleave),
    Pair(8, 14042, kBitSwap),
    Pair(5, 16032, kAturFec, kDmt4),
    Pair(7, 16033, kAturInterleave, kDmt4),
    {.group = 9, .id = kIdAdvancedConfig, .attribute = 14089, .kind = K::Combo, .choices = kAdvancedConfig,
     .shown = kDmt4f, .read = kDmt4f, .sent = kDmt4f},
    {.group = 10, .id = 1489, .attribute = 14088, .kind = K::Combo, .choices = kOperationMode, .shown = kDmt4f,
     .read = kDmt4f, .sent = kDmt4f},
};

// --- Advanced (2050) ----------------------------------------------------------

constexpr FieldGroup kAdvancedGroups[] = {
    {.row = 0, .column = 0},
    {.row = 0, .column = 1},
};

// A label lines up with its cells by group and row: Interleave Depth in row 4 belongs to fields
// 1240 and 1241, which sit in columns 1 and 2 of that row. When a row moves or its shown mask
// changes, change the label and the fields together.
constexpr FieldLabel kAdvancedLabels[] = {
    {.group = 0, .id = 1499, .caption = "ATUC", .row = 0, .column = 1, .centred = true},
    {.group = 0, .id = 1500, .caption = "ATUR", .row = 0, .column = 2, .centred = true},
    {.group = 0, .id = 1498, .caption = "Noise Margin:", .row = 1},
    {.group = 0, .id = 1481, .caption = "Tx Power Reduction:", .row = 2, .enabled = kCap4},
    {.group = 0, .id = 1503, .caption = "Max PSD:", .row = 3},
    {.group = 0, .id = 1497, .caption = "Interleave Depth:", .row = 4, .enabled = kCap4 | kDmt4},
    {.group = 0, .id = 1300, .caption = "Check Bytes:", .row = 5, .shown = kDmt, .altCaption = "ACP1:", .altIn = kDmt4f},
    {.group = 0, .id = 1299, .caption = "Symbols/Codeword:", .row = 6, .shown = kDmt, .altCaption = "ACP2:",
     .altIn = kDmt4f},
    {.group = 1, .id = 1501, .caption = "ATUC", .row = 0, .column = 1, .centred = true},
    {.group = 1, .id = 1502, .caption = "ATUR", .row = 0, .column = 2, .centred = true},
    {.group = 1, .id = 1297, .caption = "PGA Cutback Offset:", .row = 1, .shown = kDmt, .enabled = kDmt4},
    {.group = 1, .id = 1296, .caption = "Margin Deficit Bitswap:", .row = 2, .shown = kDmt, .enabled = kDmt4},
    {.group = 1, .id = 1298, .caption = "Margin Excess Bitswap:", .row = 3, .shown = kDmt, .enabled = kDmt4},
    {.group = 1, .id = 1479, .caption = "Max. SNR Margin", .row = 4, .shown = kDmt4f},
    {.group = 1, .id = 1480, .caption = "Min. SNR Margin", .row = 5, .shown = kDmt4f},
};

// Takes a single mask for reading and sending, so a cell does both on a variant or neither. Being
// enabled is a separate matter: Interleave Depth 1240 is exchanged on DMT4F although it is grey
// there, because its enabled mask is kCap4 | kDmt4 and its exchanged mask is kAll.
constexpr FieldDef Cell(int group, int row, int column, int id, std::uint32_t attribute, FieldKind kind,
                        Variants shown, Variants enabled, Variants exchanged) {
    return {.group = group, .row = row, .column = column, .id = id, .attribute = attribute, .kind = kind,
            .shown = shown, .enabled = enabled, .read = exchanged, .sent = exchanged};
}

constexpr Variants kAll = kAllVariants;

// Apply order: what CAP4, DMT4 and DMT4F send, each in its own order.
constexpr FieldDef kAdvancedFields[] = {
    Cell(0, 1, 1, 1301, 14029, K::Signed, kAll, kAll, kAll),
    Cell(0, 1, 2, 1304, 16028, K::Signed, kAll, kAll, kAll),
    Cell(0, 4, 1, 1240, 14032, K::Unsigned, kAll, kCap4 | kDmt4, kAll),
    Cell(0, 4, 2, 1241, 16031, K::Unsigned, kAll, kDmt4, kDmt),
    Cell(0, 2, 1, 1302, 14030, K::Unsigned, kAll, kCap4, kCap4),
    Cell(0, 2, 2, 1303, 16029, K::Unsigned, kAll, kCap4, kCap4),
    Cell(0, 3, 1, 1236, 14031, K::Signed, kAll, kDmt, kDmt),
    Cell(0, 5, 1, 1242, 14035, K::Unsigned, kDmt, kDmt, kDmt),
    Cell(0, 5, 2, 1243, 16034, K::Unsigned, kDmt, kDmt4, kDmt),
    Cell(0, 6, 1, 1244, 14036, K::Unsigned, kDmt, kDmt, kDmt),
    Cell(0, 6, 2, 1245, 16035, K::Unsigned, kDmt, kDmt4, kDmt),
    Cell(1, 1, 1, 1246, 14041, K::Unsigned, kDmt, kDmt4, kDmt),
    Cell(1, 2, 1, 1247, 14043, K::Unsigned, kDmt, kDmt4, kDmt),
    Cell(1, 3, 1, 1248, 14044, K::Unsigned, kDmt, kDmt4, kDmt),
    Cell(1, 4, 1, 1249, 14083, K::Unsigned, kDmt4f, kDmt4f, kDmt4f),
    Cell(1, 4, 2, 1250, 16037, K::Unsigned, kDmt4f, kDmt4f, kDmt4f),
    Cell(1, 5, 1, 1251, 14084, K::Unsigned, kDmt4f, kDmt4f, kDmt4f),
    Cell(1, 5, 2, 1252, 16038, K::Unsigned, kDmt4f, kDmt4f, kDmt4f),
    // ATUR Max PSD: no attribute; always grey, showing 0.
    Cell(0, 3, 2, 1237, 0, K::Signed, kAll, 0, 0),
};

// --- Rates (2040) -------------------------------------------------------------

constexpr int kIdMaxAtuc = 1232, kIdMaxAtur = 1233, kIdMinAtuc = 1234, kIdMinAtur = 1235;
// Named because AfterRead() copies one to the other, besides their use in the field table.
constexpr int kIdRateDegradedAtuc = 1172, kIdRateDegradedAtur = 1173;
// The cards with a RADSL mode for the ATUR side as well. SDSL and IDSL are outside the set, so the
// ATUR mode row is hidden there.
constexpr Variants kRadsl = kCap4 | kDmt;
// The ATUR combo using these choices is read on every variant but sent on CAP4 alone, so its row
// spells out its masks instead of going through a helper.
constexpr FieldChoice kRadslModes[] = {{0, "None", 1}, {0, "Startup", 2}};
// Replaces the RADSL choices on SDSL. The values are not the list positions plus one: EOC Fast is
// second in the list but stands for 4, so the value has to come from the table and not from the
// index.
constexpr FieldChoice kStartupModes[] = {{0, "Fixed", 1}, {0, "EOC Fast", 4}};

// Interleave Rates is a group of DMT4F alone. On that card the first group is captioned Fast
// Rates, so the two sets of rates can be told apart.
constexpr FieldGroup kRatesGroups[] = {
    {.id = 1512, .caption = "Data Rates", .row = 0, .column = 0, .altCaption = "Fast Rates", .altIn = kDmt4f},
    {.id = 1474, .caption = "Interleave Rates", .row = 0, .column = 1, .shown = kDmt4f},
    {.id = 1429, .caption = "Thresholds", .row = 1, .column = 0},
    {.id = 1321, .caption = "RADSL mode", .row = 1, .column = 1, .altCaption = "Startup Mode", .altIn = kSdsl},
};

// The labels of group 1 carry no mask of their own, since the group itself is limited to DMT4F.
// The ATUR label in group 3 does need one, because its group also appears on SDSL, where the ATUR
// combo is hidden.
constexpr FieldLabel kRatesLabels[] = {
    {.group = 0, .caption = "ATUC", .row = 0, .column = 1, .centred = true},
    {.group = 0, .caption = "ATUR", .row = 0, .column = 2, .centred = true},
    {.group = 0, .caption = "Max (kbits/sec):", .row = 1},
    {.group = 0, .caption = "Min (kbits/sec):", .row = 2},
    {.group = 1, .caption = "ATUC", .row = 0, .column = 1, .centred = true},
    {.group = 1, .caption = "ATUR", .row = 0, .column = 2, .centred = true},
    {.group = 1, .caption = "Max (kbits/sec):", .row = 1},
    {.group = 1, .caption = "Min (kbits/sec):", .row = 2},
    {.group = 1, .caption = "Delay (ms):", .row = 3},
    {.group = 2, .caption = "Near", .row = 0, .column = 1, .centred = true},
    {.group = 2, .caption = "Far", .row = 0, .column = 2, .centred = true},
    {.group = 2, .caption = "Error Retrain (ATUC):", .row = 1},
    {.group = 2, .caption = "Error Alarm (ATUC):", .row = 2},
    {.group = 2, .caption = "Rate Degraded: (kbits/sec)", .row = 3},
    {.group = 3, .id = 1322, .caption = "ATUC:", .row = 0},
    {.group = 3, .caption = "ATUR:", .row = 1, .shown = kRadsl},
};

// Like Cell(), but with the scale of 1000 that goes with the kbits/sec captions, and with separate
// masks for reading and sending. A rate built with Cell() would miss the scale. Control ids are
// unique within one page only: 1236 is an interleave rate here and Max PSD on the Advanced page.
constexpr FieldDef Rate(int group, int row, int column, int id, std::uint32_t attribute, Variants shown,
                        Variants enabled, Variants read, Variants sent) {
    return {.group = group, .row = row, .column = column, .id = id, .attribute = attribute, .kind = K::Unsigned,
            .scale = 1000, .shown = shown, .enabled = enabled, .read = read, .sent = sent};
}

// Apply order.
constexpr FieldDef kRatesFields[] = {
    Rate(0, 1, 1, kIdMaxAtuc, 14002, kAll, kAll, kAll, kAll),
    Rate(0, 1, 2, kIdMaxAtur, 16002, kAll, kRadsl, kAll, kAll),
    // SDSL has no 14003: Min ATUC only follows Max ATUC on screen there.
    Rate(0, 2, 1, kIdMinAtuc, 14003, kAll, kDmt, kRadsl, kRadsl),
    Rate(0, 2, 2, kIdMinAtur, 16003, kAll, kDmt, kAll, kAll),
    {.group = 3, .row = 0, .column = 1, .id = 1230, .attribute = 14001, .kind = K::Combo, .choices = kRadslModes,
     .altChoices = kStartupModes, .altIn = kSdsl},
    {.group = 3, .row = 1, .column = 1, .id = 1231, .attribute = 16001, .kind = K::Combo, .choices = kRadslModes,
     .shown = kRadsl, .enabled = kCap4, .read = kAll, .sent = kCap4},
    Cell(2, 1, 1, 1166, 14014, K::Unsigned, kAll, kRadsl, kRadsl),
    Cell(2, 1, 2, 1167, 14049, K::Unsigned, kAll, kRadsl, kRadsl),
    Cell(2, 2, 1, 1169, 14046, K::Unsigned, kAll, kRadsl, kRadsl),
    Cell(2, 2, 2, 1170, 14050, K::Unsigned, kAll, kRadsl, kRadsl),
    Rate(2, 3, 1, kIdRateDegradedAtuc, 14045, kAll, kAll, kAll, kAll),
    Rate(2, 3, 2, kIdRateDegradedAtur, 16036, kAll, kRadsl, kRadsl, kRadsl),
    Rate(1, 1, 1, 1236, 14085, kDmt4f, kDmt4f, kDmt4f, kDmt4f),
    Rate(1, 2, 1, 1238, 14086, kDmt4f, kDmt4f, kDmt4f, kDmt4f),
    Rate(1, 1, 2, 1237, 16039, kDmt4f, kDmt4f, kDmt4f, kDmt4f),
    Rate(1, 2, 2, 1239, 16040, kDmt4f, kDmt4f, kDmt4f, kDmt4f),
    Cell(1, 3, 1, 1240, 14087, K::Unsigned, kDmt4f, kDmt4f, kDmt4f),
    Cell(1, 3, 2, 1242, 16041, K::Unsigned, kDmt4f, kDmt4f, kDmt4f),
};

// --- CAP2 Rates (2010) --------------------------------------------------------

constexpr FieldGroup kCapRatesGroups[] = {
    {.caption = "Up/Downstream data", .row = 0, .column = 0},
    {.caption = "Code Violation Thresholds", .row = 1, .column = 0},
};

// The column headings change meaning between the groups: columns 1 and 2 are upstream and
// downstream in group 0, but 15 min and daily in group 1.
constexpr FieldLabel kCapRatesLabels[] = {
    {.group = 0, .caption = "Upstream", .row = 0, .column = 1, .centred = true},
    {.group = 0, .caption = "Downstream", .row = 0, .column = 2, .centred = true},
    {.group = 0, .caption = "Max Data Rate (kbits):", .row = 1},
    {.group = 0, .caption = "Min Data Rate (kbits):", .row = 2},
    {.group = 0, .caption = "Transmit Power Reduction:", .row = 3},
    {.group = 0, .caption = "Margin:", .row = 4},
    {.group = 0, .caption = "Error Retrain Threshold:", .row = 5},
    {.group = 1, .caption = "15 min", .row = 0, .column = 1, .centred = true},
    {.group = 1, .caption = "Daily", .row = 0, .column = 2, .centred = true},
    {.group = 1, .caption = "Near End:", .row = 1},
    {.group = 1, .caption = "Far End:", .row = 2},
};

// Sets no variant masks, because CCapRatesPage is built for one variant, CAP2. The scale stays 1
// unless the caller passes another.
constexpr FieldDef Signed(int group, int row, int column, int id, std::uint32_t attribute, int scale = 1) {
    return {.group = group, .row = row, .column = column, .id = id, .attribute = attribute, .kind = K::Signed,
            .scale = scale};
}

// Each line holds the two cells of one row. The data rates in rows 1 and 2 of group 0 pass a scale
// of 1000 to match their kbits captions; power, margin and the thresholds are taken as they are.
// The ids don't follow the layout: 1079 is the upstream maximum, while 1076 is the downstream
// minimum.
constexpr FieldDef kCapRatesFields[] = {
    Signed(0, 1, 1, 1079, 18501, 1000), Signed(0, 1, 2, 1077, 18512, 1000),
    Signed(0, 2, 1, 1078, 18502, 1000), Signed(0, 2, 2, 1076, 18513, 1000),
    Signed(0, 3, 1, 1154, 18505),       Signed(0, 3, 2, 1157, 18516),
    Signed(0, 4, 1, 1155, 18506),       Signed(0, 4, 2, 1158, 18517),
    Signed(0, 5, 1, 1156, 18507),       Signed(0, 5, 2, 1159, 18518),
    Signed(1, 1, 1, 1160, 18543),       Signed(1, 1, 2, 1152, 18544),
    Signed(1, 2, 1, 1161, 18545),       Signed(1, 2, 2, 1153, 18546),
};

// --- DSL Thresholds (2043) ----------------------------------------------------

constexpr Variants kSdslSet = kSdsl | kIdsl | kCap4 | kDmt;  // LOF Retrains and the frame group
// A subset of kSdslSet, so a card with these fields also has the LOF Retrains and frame threshold
// fields.
constexpr Variants kCap4Set = kCap4 | kDmt;                  // LPR and the retrain rates
// Joins cards and port kinds, so the LCD cells are in use on a DMT card and also on a DS1 or E1
// port.
constexpr Variants kLcdSet = kDmt | kDs1E1;

// The mask on the frame group is the one its cells use, so the group is hidden where none of its
// cells would be exchanged. The first group has no mask, as the LOF and LOS seconds apply to all
// variants.
constexpr FieldGroup kThresholdGroups[] = {
    {.caption = "Failure Thresholds", .row = 0, .column = 0},
    {.id = 1396, .caption = "Frame Thresholds", .row = 1, .column = 0, .shown = kSdslSet},
};

// In the frame group, Near spans columns 1 and 2 and Far spans 3 and 4, so each covers its own 15
// Min and Daily pair in the row below.
constexpr FieldLabel kThresholdLabels[] = {
    {.group = 0, .caption = "15 Min", .row = 0, .column = 1, .centred = true},
    {.group = 0, .caption = "Daily", .row = 0, .column = 2, .centred = true},
    {.group = 0, .caption = "LOF Seconds:", .row = 1},
    {.group = 0, .caption = "LOS Seconds:", .row = 2},
    {.group = 0, .caption = "LPR Seconds:", .row = 3},
    {.group = 0, .caption = "LCD Seconds:", .row = 4},
    {.group = 0, .caption = "LOF Retrains:", .row = 5},
    {.group = 0, .caption = "Err Rt Retrains:", .row = 6},
    {.group = 0, .caption = "FE Err Rt Retrains:", .row = 7},
    {.group = 1, .id = 1397, .caption = "Near", .row = 0, .column = 1, .columnSpan = 2, .centred = true},
    {.group = 1, .id = 1398, .caption = "Far", .row = 0, .column = 3, .columnSpan = 2, .centred = true},
    {.group = 1, .id = 1401, .caption = "15 Min", .row = 1, .column = 1, .centred = true},
    {.group = 1, .id = 1402, .caption = "Daily", .row = 1, .column = 2, .centred = true},
    {.group = 1, .id = 1403, .caption = "15 Min", .row = 1, .column = 3, .centred = true},
    {.group = 1, .id = 1404, .caption = "Daily", .row = 1, .column = 4, .centred = true},
    {.group = 1, .id = 1399, .caption = "Coding Violations:", .row = 2},
    {.group = 1, .id = 1400, .caption = "Errored Seconds:", .row = 3},
};

// An unused counter is greyed rather than hidden: shown is kAll, and the one mask decides both
// editing and exchange. LCD Seconds with kLcdSet, on an SDSL card whose port is neither DS1 nor
// E1, is therefore visible but neither editable, read nor sent. That is why the labels of the
// first group need no masks.
constexpr FieldDef Count(int group, int row, int column, int id, std::uint32_t attribute, Variants used) {
    return Cell(group, row, column, id, attribute, K::Unsigned, kAll, used, used);
}

// Apply order: the SDSL set, then what CAP4 and the DMT cards add.
constexpr FieldDef kThresholdFields[] = {
    Count(0, 1, 1, 1080, 14004, kAll),     Count(0, 1, 2, 1088, 14009, kAll),
    Count(0, 2, 1, 1082, 14005, kAll),     Count(0, 2, 2, 1090, 14010, kAll),
    Count(0, 5, 1, 1167, 14077, kSdslSet), Count(0, 5, 2, 1183, 14078, kSdslSet),
    Count(1, 2, 1, 1168, 14008, kSdslSet), Count(1, 2, 2, 1176, 14013, kSdslSet),
    Count(1, 2, 3, 1169, 14052, kSdslSet), Count(1, 2, 4, 1177, 14054, kSdslSet),
    Count(1, 3, 1, 1164, 14007, kSdslSet), Count(1, 3, 2, 1172, 14012, kSdslSet),
    Count(1, 3, 3, 1165, 14051, kSdslSet), Count(1, 3, 4, 1173, 14053, kSdslSet),
    Count(0, 3, 1, 1162, 14006, kCap4Set), Count(0, 3, 2, 1174, 14011, kCap4Set),
    Count(0, 6, 1, 1170, 14079, kCap4Set), Count(0, 6, 2, 1184, 14080, kCap4Set),
    Count(0, 7, 1, 1171, 14081, kCap4Set), Count(0, 7, 2, 1185, 14082, kCap4Set),
    Count(0, 4, 1, 1166, 14047, kLcdSet),  Count(0, 4, 2, 1182, 14048, kLcdSet),
};

// --- DSL Frame Thresholds (2055) ----------------------------------------------

constexpr FieldGroup kFrameGroups[] = {
    {.caption = "Intervals", .row = 0, .column = 0},
};

// Three heading rows sit above the cells. The upper two name blocks of two columns, and the third
// splits each block into 15 Min and Daily, so RKMX Far Daily is column 8. Not every crossing has a
// cell: SAS in row 6 has cells in the Path block alone, and the RKMX blocks stop after row 4. The
// RKMX cells use the same eight attributes as the Frame Thresholds group of the DSL Thresholds
// page, for example 14008 for near coding violations over 15 minutes.
constexpr FieldLabel kFrameLabels[] = {
    {.group = 0, .id = 1328, .caption = "Line", .row = 0, .column = 1, .columnSpan = 2, .centred = true},
    {.group = 0, .id = 1327, .caption = "Path", .row = 0, .column = 3, .columnSpan = 2, .centred = true},
    {.group = 0, .id = 1326, .caption = "RKMX", .row = 0, .column = 5, .columnSpan = 2, .centred = true},
    {.group = 0, .id = 1329, .caption = "RKMX", .row = 0, .column = 7, .columnSpan = 2, .centred = true},
    {.group = 0, .id = 1333, .caption = "Near", .row = 1, .column = 1, .columnSpan = 2, .centred = true},
    {.group = 0, .id = 1332, .caption = "Near", .row = 1, .column = 3, .columnSpan = 2, .centred = true},
    {.group = 0, .id = 1330, .caption = "Near", .row = 1, .column = 5, .columnSpan = 2, .centred = true},
    {.group = 0, .id = 1331, .caption = "Far", .row = 1, .column = 7, .columnSpan = 2, .centred = true},
    {.group = 0, .caption = "15 Min", .row = 2, .column = 1, .centred = true},
    {.group = 0, .caption = "Daily", .row = 2, .column = 2, .centred = true},
    {.group = 0, .caption = "15 Min", .row = 2, .column = 3, .centred = true},
    {.group = 0, .caption = "Daily", .row = 2, .column = 4, .centred = true},
    {.group = 0, .caption = "15 Min", .row = 2, .column = 5, .centred = true},
    {.group = 0, .caption = "Daily", .row = 2, .column = 6, .centred = true},
    {.group = 0, .caption = "15 Min", .row = 2, .column = 7, .centred = true},
    {.group = 0, .caption = "Daily", .row = 2, .column = 8, .centred = true},
    {.group = 0, .caption = "Coding Violations (CV):", .row = 3},
    {.group = 0, .caption = "Errored Seconds (ES):", .row = 4},
    {.group = 0, .caption = "Severely Errored Secs (SES):", .row = 5},
    {.group = 0, .caption = "SEF/AIS Seconds (SAS):", .row = 6},
    {.group = 0, .caption = "Unavailable Seconds (UAS):", .row = 7},
};

// The RKMX near and far cells on every port, then the Line and Path cells
// of a DS1 or E1 port (grey on the IMUX port).
constexpr FieldDef kFrameFields[] = {
    Count(0, 4, 5, 1164, 14007, kAll), Count(0, 3, 5, 1168, 14008, kAll),
    Count(0, 4, 6, 1172, 14012, kAll), Count(0, 3, 6, 1176, 14013, kAll),
    Count(0, 4, 7, 1165, 14051, kAll), Count(0, 3, 7, 1169, 14052, kAll),
    Count(0, 4, 8, 1173, 14053, kAll), Count(0, 3, 8, 1177, 14054, kAll),
    Count(0, 3, 1, 1404, 14059, kDs1E1), Count(0, 3, 2, 1405, 14068, kDs1E1),
    Count(0, 4, 1, 1409, 14060, kDs1E1), Count(0, 4, 2, 1406, 14069, kDs1E1),
    Count(0, 5, 1, 1410, 14061, kDs1E1), Count(0, 5, 2, 1407, 14070, kDs1E1),
    Count(0, 7, 1, 1411, 14062, kDs1E1), Count(0, 7, 2, 1408, 14071, kDs1E1),
    Count(0, 3, 3, 1412, 14063, kDs1E1), Count(0, 3, 4, 1419, 14072, kDs1E1),
    Count(0, 4, 3, 1413, 14064, kDs1E1), Count(0, 4, 4, 1418, 14073, kDs1E1),
    Count(0, 5, 3, 1414, 14065, kDs1E1), Count(0, 5, 4, 1417, 14074, kDs1E1),
    Count(0, 6, 3, 1283, 14066, kDs1E1), Count(0, 6, 4, 1284, 14075, kDs1E1),
    Count(0, 7, 3, 1415, 14067, kDs1E1), Count(0, 7, 4, 1416, 14076, kDs1E1),
};

}  // namespace

// The braces hold groups, labels and fields in that order. The middle one is empty because the
// group captions already name everything on this page.
CDmtLinePage::CDmtLinePage(node::CManagedObject* provisioning, int cardType)
    : CFieldPage(2051, 3091, provisioning, PortVariants(OwnerOf(provisioning), cardType),
                 {kDmtGroups, {}, kDmtFields}, {420, 240}) {}

// The tables leave the ATUC groups enabled by default, so on DMT4F the rule must run on top of
// them.
void CDmtLinePage::OnInitFields() {
    if (In(kDmt4f)) ApplyAdvancedConfigRule();
}

// Applies the rule once more after showing. It keeps no state and works from the combo each time,
// so repeated calls do no harm.
void CDmtLinePage::AfterShow() {
    if (In(kDmt4f)) ApplyAdvancedConfigRule();
}

void CDmtLinePage::AfterRefresh() {
    // The rule decides again from what the combo shows.
    if (In(kDmt4f)) ApplyAdvancedConfigRule();
}

// Other controls don't affect the rule. On DMT4 it is not run at all, so the groups there keep the
// state given by the tables.
void CDmtLinePage::OnFieldChanged(int controlId) {
    if (controlId == kIdAdvancedConfig && In(kDmt4f)) ApplyAdvancedConfigRule();
}

// Reads the combo on screen and sets each listed group box and both of its buttons. The ATUR
// groups 1496 and 1495 are not in kAtucGroups, so their state still comes from their own masks.
void CDmtLinePage::ApplyAdvancedConfigRule() {
    auto* combo = qobject_cast<QComboBox*>(FindControl(this, kIdAdvancedConfig));
    // Index 1 is Manual in kAdvancedConfig. Auto, an empty selection (index -1) and a missing
    // combo all count as not manual and grey the ATUC groups.
    const bool manual = combo && combo->currentIndex() == 1;
    for (const auto& group : kAtucGroups)
        for (int id : group)
            if (QWidget* w = FindControl(this, id)) w->setEnabled(manual);
}

// --- CDslAdvancedPage -----------------------------------------------------------

CDslAdvancedPage::CDslAdvancedPage(node::CManagedObject* provisioning, int cardType)
    : CFieldPage(2050, 3090, provisioning, PortVariants(OwnerOf(provisioning), cardType),
                 {kAdvancedGroups, kAdvancedLabels, kAdvancedFields}, {420, 240}) {}

// --- CDslRatesPage ----------------------------------------------------------------

namespace {
// Without a port the Rates page asks for the SDSL layout, unlike the two thresholds pages, which
// fall back to kCardUnconfigured.
int CardTypeOf(node::CPort* port) { return port ? port->GetCardType() : node::kCardSdsl; }
}  // namespace

// The card type comes from the port itself, whereas the DMT and Advanced pages are given it by the
// caller.
CDslRatesPage::CDslRatesPage(node::CManagedObject* provisioning, node::CPort* port)
    : CFieldPage(2040, 3060, provisioning, PortVariants(port, CardTypeOf(port)),
                 {kRatesGroups, kRatesLabels, kRatesFields}, {420, 240}) {}

// On SDSL attribute 16036 is not read, so the ATUR field would have no value of its own. The copy
// is for display: that field is neither enabled nor sent on SDSL.
void CDslRatesPage::AfterRead() {
    // SDSL keeps one rate-degraded threshold; both fields show it.
    if (In(kSdsl)) SetSlot(kIdRateDegradedAtur, Slot(kIdRateDegradedAtuc));
}

// Copies one field's value into others and redraws them. It reads Slot(from), so the changed value
// must already be in its slot when this is called.
void CDslRatesPage::Follow(int from, std::initializer_list<int> to) {
    // The earlier state is saved and put back rather than set to true, so a call made before the
    // page is shown doesn't mark it as shown. An early return added below would have to restore it
    // too.
    const bool shown = IsShown();
    SetShown(false);
    for (int id : to) {
        // The slot goes first, because ShowField() is given just the id and has to find the new
        // value there.
        SetSlot(id, Slot(from));
        ShowField(id);
    }
    SetShown(shown);
}

// The fields that follow are those the user can't edit on that card. On SDSL one rate drives all
// four: a Max ATUC of 768 also puts 768 into Min ATUC, Max ATUR and Min ATUR. On CAP4 each maximum
// drives the minimum of its own side. On the DMT cards nothing follows, since all four can be
// edited there.
void CDslRatesPage::OnFieldChanged(int controlId) {
    if (controlId == kIdMaxAtuc) {
        if (In(kSdsl)) Follow(kIdMaxAtuc, {kIdMinAtuc, kIdMaxAtur, kIdMinAtur});
        else if (In(kCap4)) Follow(kIdMaxAtuc, {kIdMinAtuc});
    } else if (controlId == kIdMaxAtur && In(kCap4)) {
        Follow(kIdMaxAtur, {kIdMinAtur});
    }
}

// --- CCapRatesPage ----------------------------------------------------------------

CCapRatesPage::CCapRatesPage(node::CManagedObject* capPort)
    : CFieldPage(2010, 3060, capPort, CardVariant(kCardCap2), {kCapRatesGroups, kCapRatesLabels, kCapRatesFields},
                 {420, 240}) {}

// --- CDslThresholdsPage -------------------------------------------------------------

CDslThresholdsPage::CDslThresholdsPage(node::CManagedObject* provisioning, node::CPort* port)
    : CFieldPage(2043, 3063, provisioning, PortVariants(port, port ? port->GetCardType() : node::kCardUnconfigured),
                 {kThresholdGroups, kThresholdLabels, kThresholdFields}, {420, 240}) {}

// Runs before the page is shown; a page without a parent has no title to set.
void CDslThresholdsPage::BeforeShow() {
    if (QWidget* parent = parentWidget()) parent->setWindowTitle("Loaded");
}

// --- CDslFrameThresholdsPage -------------------------------------------------------

CDslFrameThresholdsPage::CDslFrameThresholdsPage(node::CManagedObject* provisioning, node::CPort* port)
    : CFieldPage(2055, 3101, provisioning, PortVariants(port, port ? port->GetCardType() : node::kCardUnconfigured),
                 {kFrameGroups, kFrameLabels, kFrameFields}, {420, 240}) {}

// Must run before the factory is asked for one of these page kinds. The builders capture nothing
// and work from the descriptor alone, so they can be called any number of times.
void RegisterDslPageBuilders() {
    using Page = std::unique_ptr<CObjectPage>;
    // The declared return type turns the concrete pointer into one to CObjectPage, which gives all
    // the builders the same signature. d.argument is the card type here, and d.object.get() passes
    // a plain pointer, so the call itself hands over no ownership.
    RegisterPageBuilder(node::kDmtLinePage, [](const node::PageDescriptor& d) -> Page {
        return std::make_unique<CDmtLinePage>(d.object.get(), d.argument);
    });
    // Uses d.argument as the card type in the same way; the port is looked up inside the
    // constructor.
    RegisterPageBuilder(node::kDslAdvancedPage, [](const node::PageDescriptor& d) -> Page {
        return std::make_unique<CDslAdvancedPage>(d.object.get(), d.argument);
    });
    // The argument is not used from here on. The port is found through the object, and an object
    // that is not interface provisioning yields a null port and so the SDSL fallback.
    RegisterPageBuilder(node::kDslRatesPage, [](const node::PageDescriptor& d) -> Page {
        return std::make_unique<CDslRatesPage>(d.object.get(), OwnerOf(d.object.get()));
    });
    // The object is passed straight on with no search for an owner, because this page's variant is
    // fixed.
    RegisterPageBuilder(node::kCapRatesPage, [](const node::PageDescriptor& d) -> Page {
        return std::make_unique<CCapRatesPage>(d.object.get());
    });
    // A null port is allowed here; the constructor then uses kCardUnconfigured.
    RegisterPageBuilder(node::kDslThresholdsPage, [](const node::PageDescriptor& d) -> Page {
        return std::make_unique<CDslThresholdsPage>(d.object.get(), OwnerOf(d.object.get()));
    });
    // The port matters most to the Line and Path cells, which are in use on DS1 and E1 ports; the
    // RKMX cells are in use on all variants.
    RegisterPageBuilder(node::kDslFrameThresholdsPage, [](const node::PageDescriptor& d) -> Page {
        return std::make_unique<CDslFrameThresholdsPage>(d.object.get(), OwnerOf(d.object.get()));
    });
}

}  // namespace k71q::pages
