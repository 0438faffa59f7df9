/*
 * Describes the line and trunk pages as constant tables and leaves laying out, reading, showing
 * and sending to CFieldPage. Table entries carry masks of variants, and each constructor works out
 * the mask of its own port to hand over with the tables. Labels and fields name their group by its
 * position in the group table, so inserting or moving a group means renumbering them, while the
 * order of a field table is the order of the SET. Rules that a table cannot hold, such as changing
 * titles and the timing marker, sit in the hooks around showing and changing a field.
 */
#include "pages/TrunkPages.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>

#include "node/NodeHelpers.h"
#include "node/NodeTypes.h"
#include "node/PageKinds.h"
#include "node/Port.h"
#include "node/Provisioning.h"
#include "pages/PageFactory.h"
#include "pages/TracePage.h"

namespace k71q::pages {
namespace {

using K = FieldKind;
using namespace node;  // the card type names

constexpr Variants kAll = kAllVariants;

// Null for a null object as well as for one that is not interface provisioning; the callers pass
// that null on to CardTypeOf.
node::CPort* OwnerOf(node::CManagedObject* object) {
    auto* provisioning = dynamic_cast<node::CInterfaceProvisioning*>(object);
    return provisioning ? provisioning->OwnerPort() : nullptr;
}

// A missing port counts as an unconfigured card, so the constructors can choose caption and
// variants without a check of their own.
int CardTypeOf(node::CPort* port) { return port ? port->GetCardType() : kCardUnconfigured; }

// The whole radio field goes by the id of its first button, so `buttons` must not be empty and
// code that asks for the field must use that first id. `enabled` and `sent` are separate: a greyed
// field can still belong to the SET.
constexpr FieldDef Radio(int group, std::uint32_t attribute, std::span<const FieldChoice> buttons,
                         Variants enabled = kAll, Variants sent = kAll) {
    return {.group = group, .id = buttons[0].id, .attribute = attribute, .kind = K::Radio, .choices = buttons,
            .enabled = enabled, .sent = sent};
}

// For cells placed by row and column within their group. Masks that are not passed leave the field
// enabled and sent on all variants.
constexpr FieldDef Edit(int group, int row, int column, int id, std::uint32_t attribute, FieldKind kind,
                        Variants enabled = kAll, Variants sent = kAll) {
    return {.group = group, .row = row, .column = column, .id = id, .attribute = attribute, .kind = kind,
            .enabled = enabled, .sent = sent};
}

// --- DS1/E1 line (2056) ------------------------------------------------------

// Own distinctions of the T1/E1 IMUX port, above the card bits and below
// the field page's port bits.
constexpr Variants kT1Imux = Variants{1} << 56;        // line type settable
// On the LSM variants the egress edit is greyed, yet its `sent` mask still covers every IMUX port.
constexpr Variants kImuxWithEgress = Variants{1} << 57; // egress settable (not on the LSM variants)
// Keeps the two private bits apart from the highest card bit below and the port bits above. If
// they met, a card type or port kind would switch these fields by accident.
static_assert(CardVariant(47) < kT1Imux && kImuxWithEgress < kVariantTrunkPort);

// The Line Build Out group, its label and its edit all use this mask, so they appear and vanish
// together.
constexpr Variants kDs1Lines = kVariantDs1 | kVariantE1;

constexpr FieldChoice kDs1LineTypes[] = {{1430, "ESF"}, {1431, "SF"}};
constexpr FieldChoice kClockSources[] = {{1434, "Loop"}, {1435, "Internal"}};

// Positions used by the labels and fields below: 0 line type, 1 clock source, 2 starvation cycles,
// 3 line build out.
constexpr FieldGroup kDs1Groups[] = {
    {.id = 1432, .caption = "Line Type", .row = 0, .column = 0, .enabled = kT1Imux},
    {.id = 1433, .caption = "Transmit Clock Source", .row = 0, .column = 1, .enabled = kVariantImux},
    {.id = 1402, .caption = "Starvation Cycles", .row = 1, .column = 0, .enabled = kVariantImux},
    {.id = 1003, .caption = "Line Build Out", .row = 1, .column = 1, .shown = kDs1Lines},
};

// The egress label follows every IMUX port, while the edit beside it is enabled by the narrower
// kImuxWithEgress.
constexpr FieldLabel kDs1Labels[] = {
    {.group = 2, .id = 1403, .caption = "Ingress", .row = 0, .enabled = kVariantImux},
    {.group = 2, .id = 1405, .caption = "Egress", .row = 1, .enabled = kVariantImux},
    {.group = 3, .id = 1404, .caption = "Cable length (feet):", .row = 0, .shown = kDs1Lines},
};

// Apply order: the IMUX port's card-wide values, then every port's.
constexpr FieldDef kDs1Fields[] = {
    Edit(2, 0, 1, 1399, 10019, K::Signed, kVariantImux, kVariantImux),
    Edit(2, 1, 1, 1400, 10020, K::Signed, kImuxWithEgress, kVariantImux),
    Radio(1, 14057, kClockSources, kVariantImux, kVariantImux),
    {.group = 3, .row = 0, .column = 1, .id = 1401, .attribute = 14058, .kind = K::Signed, .shown = kDs1Lines},
    Radio(0, 14056, kDs1LineTypes, kT1Imux),
};

// Adds the private bits to the common port variants, for IMUX ports only. An MLAT1 card gets both
// bits, LSMT1 only the line type, MLAE1 only the egress, and any other type neither.
Variants Ds1Variants(node::CPort* port) {
    const int type = CardTypeOf(port);
    Variants v = PortVariants(port, type);
    if (v & kVariantImux) {
        if (type == kCardMlat1 || type == kCardLsmt1) v |= kT1Imux;
        if (type == kCardMlat1 || type == kCardMlae1) v |= kImuxWithEgress;
    }
    return v;
}

// --- DS3/E3 trunk (2011) -----------------------------------------------------

constexpr Variants kE3 = CardVariants(kCardE3l, kCardMlae3, kCardLsme3);
// Together with kE3 this splits the cards into two sets without overlap; the line types are
// divided between the two.
constexpr Variants kDs3 = CardVariants(kCardDs3t, kCardLsmt3, kCardMlat3, kCardDs3l, kCardDs3t2);
constexpr Variants kDs3Cards = kDs3 | kE3;
// The DS3/E3 ports of the MLA family (port kind 13) have no PLCP timings.
constexpr Variants kDs3NotMla = CardVariants(kCardDs3t, kCardDs3t2, kCardLsmt3, kCardLsme3);
// Every DS3/E3 card except DS3T lets the ingress value be edited.
constexpr Variants kDs3Starvation = kDs3Cards & ~CardVariant(kCardDs3t);
// After both subtractions MLAT3, DS3L, E3L and MLAE3 remain. This mask only enables the egress
// edit; its `sent` mask is wider and leaves out LSMT3 alone.
constexpr Variants kDs3Egress = kDs3Starvation & ~CardVariants(kCardDs3t2, kCardLsmt3, kCardLsme3);

// The first button of kDs3LineTypes and so the id of the whole field; it must change along with
// that table's first entry.
constexpr int kIdDs3LineType = 1069;
// Named because ApplyTimingMarkerRule looks these three controls up by id.
constexpr int kIdTimingMarkerGroup = 1006, kIdTransmitMarker = 1007, kIdReceiveLabel = 1008;
constexpr int kIdReceiveMarker = 1110;
// The values that both marker check boxes exchange with the node: 1 for unchecked, 2 for checked.
constexpr int kMarkerOff = 1, kMarkerOn = 2;
constexpr int kIdBuildOutMed1 = 1105;

// "None" has an empty mask but keeps its place ahead of NNI and UNI. UNI is narrowed to the DS3L
// and E3L cards.
constexpr FieldChoice kDs3Addressing[] = {
    {1009, "None", 0, 0}, {1107, "NNI"}, {1108, "UNI", 0, kAll, CardVariants(kCardDs3l, kCardE3l)}};
// One list serves both families: four entries are for DS3 cards and three for E3. "Direct Mapping
// G804" stands fifth, which matches the 5 that ApplyTimingMarkerRule tests, so entries should not
// be reordered.
constexpr FieldChoice kDs3LineTypes[] = {
    {1069, "Direct Mapping CBit", 0, kDs3}, {1072, "PLCP CBit", 0, kDs3},
    {1071, "Direct Mapping M23", 0, kDs3},  {1073, "PLCP M23", 0, kDs3},
    {1077, "Direct Mapping G804", 0, kE3},  {1076, "PLCP G751", 0, kE3},
    {1074, "Direct Mapping G751", 0, kE3},
};
// The two PLCP entries are narrowed to the cards outside the MLA family; Loop and Internal carry
// no limit.
constexpr FieldChoice kDs3Timing[] = {
    {1100, "Loop"}, {1101, "Internal"}, {1104, "Loop PLCP", 0, kAll, kDs3NotMla},
    {1106, "Internal PLCP", 0, kAll, kDs3NotMla}};
// A DS3 card gets Low and High from the first two entries. An E3 card gets all four, and
// OnInitFields renames the second so that the row reads Low, Med1, Med2, High.
constexpr FieldChoice kDs3BuildOut[] = {{1102, "Low"}, {kIdBuildOutMed1, "High"}, {1109, "Med2", 0, kE3},
                                        {1103, "High", 0, kE3}};
// Disable comes first here and in kHecCoset, the reverse of the OC3 lists such as kLcd, so the
// lists cannot stand in for one another.
constexpr FieldChoice kScrambling[] = {{1034, "Disable"}, {1035, "Enable"}};
constexpr FieldChoice kHecCoset[] = {{1036, "Disable"}, {1037, "Enable"}};

// Labels and fields count these from 0, including the groups without an id. On E3 cards group 3
// changes its caption to "Receive Equalization", and its field changes with it from attribute
// 12005 to 12013.
constexpr FieldGroup kDs3Groups[] = {
    {.id = 1516, .caption = "Addressing Mode", .row = 0, .column = 0},
    {.caption = "Line Type", .row = 0, .column = 1, .rowSpan = 2},
    {.caption = "Timing", .row = 0, .column = 2},
    {.id = 1003, .caption = "Line Build Out", .row = 1, .column = 0, .altCaption = "Receive Equalization",
     .altIn = kE3},
    {.caption = "Cell Scrambling", .row = 1, .column = 2},
    {.caption = "HEC Coset", .row = 2, .column = 0},
    {.id = 1401, .caption = "Starvation Cycles", .row = 2, .column = 1, .enabled = kDs3Starvation},
    {.id = kIdTimingMarkerGroup, .caption = "Timing Marker", .row = 2, .column = 2, .shown = kE3},
};

// Each label uses the same mask as the edit or box beside it, so a caption is never greyed apart
// from its control by the tables.
constexpr FieldLabel kDs3Labels[] = {
    {.group = 6, .id = 1402, .caption = "Ingress", .row = 0, .enabled = kDs3Starvation},
    {.group = 6, .id = 1403, .caption = "Egress", .row = 1, .enabled = kDs3Egress},
    {.group = 7, .id = kIdReceiveLabel, .caption = "Receive", .row = 1, .shown = kE3},
};

// Apply order. The receive marker is read and shown, never sent.
constexpr FieldDef kDs3Fields[] = {
    Radio(0, 10018, kDs3Addressing),
    Edit(6, 0, 1, 1399, 10019, K::Signed, kDs3Starvation),
    Edit(6, 1, 1, 1400, 10020, K::Signed, kDs3Egress, kDs3Cards & ~CardVariant(kCardLsmt3)),
    Radio(1, 12001, kDs3LineTypes),
    Radio(2, 12004, kDs3Timing),
    {.group = 3, .id = 1102, .attribute = 12005, .kind = K::Radio, .choices = kDs3BuildOut, .altIn = kE3,
     .altAttribute = 12013},
    {.group = 7, .row = 0, .column = 0, .columnSpan = 2, .id = kIdTransmitMarker, .attribute = 12014,
     .kind = K::Check, .caption = "Transmit", .checkedValue = kMarkerOn, .uncheckedValue = kMarkerOff,
     .checkedUnlessOff = true, .shown = kE3, .read = kE3, .sent = kE3},
    Radio(4, 12006, kScrambling),
    Radio(5, 12007, kHecCoset),
    {.group = 7, .row = 1, .column = 1, .id = kIdReceiveMarker, .attribute = 12015, .kind = K::Check,
     .checkedValue = kMarkerOn, .uncheckedValue = kMarkerOff, .checkedUnlessOff = true, .shown = kE3, .enabled = 0,
     .read = kE3, .sent = 0},
};

// --- OC3/STM configuration (2048) -------------------------------------------

constexpr Variants kOc3Cards =
    CardVariants(kCardOc3t, kCardOc3t2, kCardMla, kCardMla2, kCardOc3l, kCardLsm, kCardLsm2);
// Ports of kind 12 and 13 (LSM and MLA families): no TIM, RDI mode or S1 transmit.
constexpr Variants kOc3LsmMla = CardVariants(kCardMla, kCardMla2, kCardOc3l, kCardLsm, kCardLsm2);
// What is left is OC3T and OC3T2. This mask opens the S1 transmit edit, the RDI mode and the
// mismatch group, and it shows the signal-fail row on the thresholds page.
constexpr Variants kOc3Trunks = kOc3Cards & ~kOc3LsmMla;
// Leaves OC3T2, MLA2 and OC3L. Unlike on the DS3/E3 page, the same mask also decides what is sent.
constexpr Variants kOc3Ingress = kOc3Cards & ~CardVariants(kCardMla, kCardLsm2, kCardLsm, kCardOc3t);
// Takes OC3T2 away as well, so only MLA2 and OC3L have an egress value.
constexpr Variants kOc3Egress = kOc3Ingress & ~CardVariant(kCardOc3t2);

// The first button of kFacility, by which BeforeShow asks for the value of the whole field.
constexpr int kIdFacilityType = 1104;
// Named because BeforeShow changes the title of this group.
constexpr int kIdPathGroup = 1328;

// UNI is narrowed to the OC3L card alone, and "None" is kept in the list with an empty mask.
constexpr FieldChoice kOc3Addressing[] = {
    {1009, "None", 0, 0}, {1106, "NNI"}, {1107, "UNI", 0, kAll, CardVariant(kCardOc3l)}};
// SONET must stay first: both BeforeShow hooks take the value 1 of this attribute for SONET and
// anything else for SDH.
constexpr FieldChoice kFacility[] = {{kIdFacilityType, "SONET"}, {1105, "SDH"}};
// "External" ends in an empty mask, so no card can choose it, though the entry keeps its place in
// the list.
constexpr FieldChoice kTimingOption[] = {{1268, "Loop"}, {1269, "Internal"}, {1270, "External", 0, kAll, 0}};
// Only "Default" is open; the other two modes carry an empty last mask.
constexpr FieldChoice kRdiMode[] = {{1040, "Default"}, {1041, "Auxiliary", 0, kAll, 0}, {1042, "Enhanced", 0, kAll, 0}};
// Enable is the first entry in this list and the two after it, although its control id is the
// higher one. The order of the entries counts, not that of the ids.
constexpr FieldChoice kLcd[] = {{1039, "Enable"}, {1038, "Disable"}};
constexpr FieldChoice kPlm[] = {{1272, "Enable"}, {1271, "Disable"}};
constexpr FieldChoice kTim[] = {{1274, "Enable"}, {1273, "Disable"}};

// Groups 6 to 9 lie inside group 5, the Path RDI box, through `.parent`, and their rows and
// columns count within that box. Since `.parent` is a position in this same table, it has to be
// adjusted too when a group is inserted above.
constexpr FieldGroup kOc3Groups[] = {
    {.id = 1516, .caption = "Addressing Mode", .row = 0, .column = 0},
    {.caption = "Facility Type", .row = 0, .column = 1},
    {.caption = "Timing Option", .row = 0, .column = 2},
    {.id = 1513, .caption = "S1 Sync Status", .row = 1, .column = 0, .columnSpan = 2},
    {.id = 1401, .caption = "Starvation Cycles", .row = 1, .column = 2},
    {.id = kIdPathGroup, .caption = "Path RDI", .row = 2, .column = 0, .columnSpan = 3},
    {.id = 1240, .caption = "Mode", .parent = 5, .row = 0, .column = 0, .enabled = kOc3Trunks},
    {.caption = "Loss of Cell Delineation", .parent = 5, .row = 0, .column = 1},
    {.caption = "Payload Label Mismatch", .parent = 5, .row = 0, .column = 2},
    {.id = 1354, .caption = "Trace Identifier Mismatch", .parent = 5, .row = 0, .column = 3,
     .enabled = kOc3Trunks},
};

// The starvation labels grey together with their edits. The S1 labels carry no mask, although the
// transmit edit is enabled only for kOc3Trunks.
constexpr FieldLabel kOc3Labels[] = {
    {.group = 3, .id = 1515, .caption = "Transmit", .row = 0},
    {.group = 3, .id = 1514, .caption = "Received", .row = 1},
    {.group = 4, .id = 1402, .caption = "Ingress", .row = 0, .enabled = kOc3Ingress},
    {.group = 4, .id = 1403, .caption = "Egress", .row = 1, .enabled = kOc3Egress},
};

// Apply order. The received S1 byte is read and shown, never sent.
constexpr FieldDef kOc3Fields[] = {
    Radio(0, 10018, kOc3Addressing),
    Edit(3, 0, 1, 1051, 13014, K::Unsigned, kOc3Trunks),
    Edit(4, 0, 1, 1399, 10019, K::Signed, kOc3Ingress, kOc3Ingress),
    Edit(4, 1, 1, 1400, 10020, K::Signed, kOc3Egress, kOc3Egress),
    Radio(1, 13001, kFacility),
    Radio(7, 13002, kLcd),
    Radio(8, 13003, kPlm),
    Radio(9, 13004, kTim),
    Radio(6, 13005, kRdiMode),
    Radio(2, 13006, kTimingOption),
    {.group = 3, .row = 1, .column = 1, .id = 1052, .attribute = 13015, .kind = K::Unsigned, .sent = 0,
     .readOnly = kAll},
};

// --- DS3/E3 thresholds (2033) -----------------------------------------------

constexpr FieldGroup kDs3ThresholdGroups[] = {
    {.caption = "Intervals", .row = 0, .column = 0},
    {.id = 1012, .caption = "BERT", .row = 1, .column = 0},
};

// Row 0 holds the column heads, and rows 1 to 14 have to match the rows given to Threshold and
// Fixed below: "CVPLCP-P" in row 8 names the cells 1051 and 1052. Rows 12 to 14 exist on E3 cards
// only.
constexpr FieldLabel kDs3ThresholdLabels[] = {
    {.group = 0, .caption = "15 Min", .row = 0, .column = 1, .centred = true},
    {.group = 0, .caption = "Daily", .row = 0, .column = 2, .centred = true},
    {.group = 0, .caption = "CVCP-P", .row = 1},
    {.group = 0, .caption = "ESCP-P", .row = 2},
    {.group = 0, .caption = "SESCP-P", .row = 3},
    {.group = 0, .caption = "UASCP-P", .row = 4},
    {.group = 0, .caption = "SEFSPLCP-P", .row = 5},
    {.group = 0, .caption = "SAS-P", .row = 6},
    {.group = 0, .caption = "ES-L", .row = 7},
    {.group = 0, .caption = "CVPLCP-P", .row = 8},
    {.group = 0, .caption = "ESPLCP-P", .row = 9},
    {.group = 0, .caption = "SESPLCP-P", .row = 10},
    {.group = 0, .caption = "UASPLCP-P", .row = 11},
    {.group = 0, .id = 1000, .caption = "CV-L", .row = 12, .shown = kE3},
    {.group = 0, .id = 1001, .caption = "SES-L", .row = 13, .shown = kE3},
    {.group = 0, .id = 1002, .caption = "UAS-L", .row = 14, .shown = kE3},
    {.group = 1, .id = 1011, .caption = "signal degrade condition", .row = 0},
    {.group = 1, .id = 1005, .caption = "signal fail condition", .row = 1, .shown = 0},
};

// The `shown` mask also serves as the `read` mask, so a hidden cell is not read either: the pair
// in row 12 is asked for on E3 cards alone.
constexpr FieldDef Threshold(int row, int column, int id, std::uint32_t attribute, Variants shown = kAll) {
    return {.group = 0, .row = row, .column = column, .id = id, .attribute = attribute, .kind = K::Unsigned,
            .shown = shown, .read = shown};
}
// Shown and read, never sent: the node sets these itself.
constexpr FieldDef Fixed(int row, int column, int id, std::uint32_t attribute, Variants shown = kAll) {
    // Differs from Threshold by the empty `sent` mask and by being read-only on all variants. Both
    // are needed, one to keep the value out of the SET and one to keep the user from typing.
    return {.group = 0, .row = row, .column = column, .id = id, .attribute = attribute, .kind = K::Unsigned,
            .shown = shown, .read = shown, .sent = 0, .readOnly = kAll};
}

// Apply order: the coding-violation pairs and the BER, then the read-only cells.
constexpr FieldDef kDs3ThresholdFields[] = {
    Threshold(8, 1, 1051, 24029),       Threshold(8, 2, 1052, 24030),
    Threshold(1, 1, 1140, 24002),       Threshold(1, 2, 1141, 24003),
    Threshold(12, 1, 1062, 24041, kE3), Threshold(12, 2, 1063, 24042, kE3),
    {.group = 1, .row = 0, .column = 1, .id = 1053, .attribute = 12012, .kind = K::Unsigned},
    Fixed(2, 1, 1143, 24008),  Fixed(2, 2, 1148, 24009),
    Fixed(3, 1, 1144, 24011),  Fixed(3, 2, 1149, 24012),
    Fixed(4, 1, 1145, 24014),  Fixed(4, 2, 1150, 24015),
    Fixed(5, 1, 1058, 24020),  Fixed(5, 2, 1059, 24021),
    Fixed(6, 1, 1142, 24005),  Fixed(6, 2, 1147, 24006),
    Fixed(7, 1, 1152, 24017),  Fixed(7, 2, 1153, 24018),
    Fixed(9, 1, 1146, 24023),  Fixed(9, 2, 1151, 24024),
    Fixed(10, 1, 1056, 24032), Fixed(10, 2, 1057, 24033),
    Fixed(11, 1, 1060, 24026), Fixed(11, 2, 1061, 24027),
    Fixed(13, 1, 1064, 24044, kE3), Fixed(13, 2, 1065, 24045, kE3),
    Fixed(14, 1, 1066, 24047, kE3), Fixed(14, 2, 1067, 24048, kE3),
    // The signal-fail edit of the template: never shown or used.
    {.group = 1, .row = 1, .column = 1, .id = 1055, .kind = K::Unsigned, .shown = 0, .read = 0, .sent = 0},
};

// --- OC3/STM thresholds (2029) ----------------------------------------------

constexpr int kIdSectionHeader = 1326, kIdLineHeader = 1328, kIdPathHeader = 1327;

// Neither group needs an id, because no code looks them up; the tables below use their positions 0
// and 1.
constexpr FieldGroup kOc3ThresholdGroups[] = {
    {.caption = "Intervals", .row = 0, .column = 0},
    {.caption = "BERT", .row = 1, .column = 0},
};

constexpr FieldLabel kOc3ThresholdLabels[] = {
    {.group = 0, .id = kIdSectionHeader, .caption = "Section", .row = 0, .column = 1, .columnSpan = 2,
     .centred = true},
    {.group = 0, .id = kIdLineHeader, .caption = "Line", .row = 0, .column = 3, .columnSpan = 2, .centred = true},
    {.group = 0, .id = kIdPathHeader, .caption = "Path", .row = 0, .column = 5, .columnSpan = 2, .centred = true},
    {.group = 0, .caption = "15 Min", .row = 1, .column = 1, .centred = true},
    {.group = 0, .caption = "Daily", .row = 1, .column = 2, .centred = true},
    {.group = 0, .caption = "15 Min", .row = 1, .column = 3, .centred = true},
    {.group = 0, .caption = "Daily", .row = 1, .column = 4, .centred = true},
    {.group = 0, .caption = "15 Min", .row = 1, .column = 5, .centred = true},
    {.group = 0, .caption = "Daily", .row = 1, .column = 6, .centred = true},
    {.group = 0, .caption = "Coding Violations", .row = 2},
    {.group = 0, .caption = "Errored Seconds", .row = 3},
    {.group = 0, .caption = "Severely Errored Secs", .row = 4},
    {.group = 0, .caption = "Svrly Erred Frmng Secs", .row = 5},
    {.group = 0, .caption = "Unavailable Seconds", .row = 6},
    {.group = 1, .caption = "signal degrade condition", .row = 0},
    {.group = 1, .id = 1005, .caption = "signal fail condition", .row = 1, .shown = kOc3Trunks},
};

// No masks: these cells are enabled and sent on every OC3/STM variant.
constexpr FieldDef Oc3Threshold(int row, int column, int id, std::uint32_t attribute) {
    return Edit(0, row, column, id, attribute, K::Unsigned);
}

// Apply order.
constexpr FieldDef kOc3ThresholdFields[] = {
    Oc3Threshold(5, 1, 1074, 13101), Oc3Threshold(5, 2, 1075, 13102),
    Oc3Threshold(2, 3, 1066, 13105), Oc3Threshold(3, 3, 1053, 13103),
    Oc3Threshold(4, 3, 1147, 13104), Oc3Threshold(6, 3, 1068, 13106),
    Oc3Threshold(2, 4, 1067, 13109), Oc3Threshold(3, 4, 1055, 13107),
    Oc3Threshold(4, 4, 1152, 13108), Oc3Threshold(6, 4, 1069, 13110),
    Oc3Threshold(2, 5, 1281, 13113), Oc3Threshold(3, 5, 1275, 13111),
    Oc3Threshold(4, 5, 1282, 13112), Oc3Threshold(6, 5, 1280, 13114),
    Oc3Threshold(2, 6, 1278, 13117), Oc3Threshold(3, 6, 1276, 13115),
    Oc3Threshold(4, 6, 1277, 13116), Oc3Threshold(6, 6, 1279, 13118),
    // The signal-fail rate: not on LSM and MLA ports, never sent for an OC3L.
    {.group = 1, .row = 1, .column = 1, .id = 1051, .attribute = 13007, .kind = K::Signed, .shown = kOc3Trunks,
     .read = kOc3Trunks, .sent = kOc3Cards & ~CardVariant(kCardOc3l)},
    Edit(1, 0, 1, 1052, 13008, K::Signed),
};

// Does nothing when the control is missing or is not a group box, so a hook may call it whatever
// the layout holds.
void SetGroupTitle(QWidget* page, int id, const char* title) {
    if (auto* box = qobject_cast<QGroupBox*>(FindControl(page, id))) box->setTitle(title);
}
// Takes labels as well as buttons, since the headers are labels and the "Med1" choice is a radio
// button. A missing control is skipped.
void SetText(QWidget* page, int id, const char* text) {
    QWidget* w = FindControl(page, id);
    if (auto* label = qobject_cast<QLabel*>(w)) label->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(w)) button->setText(text);
}

}  // namespace

// --- CDs1LinePage -------------------------------------------------------------

CDs1LinePage::CDs1LinePage(node::CManagedObject* provisioning, node::CPort* port)
    : CFieldPage(2056,
                 CardTypeOf(port) == kCardMlae1 || CardTypeOf(port) == kCardLsme1 ? 3269u : 3268u,
                 provisioning, Ds1Variants(port), {kDs1Groups, kDs1Labels, kDs1Fields}, {420, 240}) {}

// --- CDs3TrunkPage ------------------------------------------------------------

CDs3TrunkPage::CDs3TrunkPage(node::CManagedObject* provisioning, node::CPort* port)
    : CFieldPage(2011, IsE3CardType(CardTypeOf(port)) ? 3095u : 3073u, provisioning,
                 PortVariants(port, CardTypeOf(port)), {kDs3Groups, kDs3Labels, kDs3Fields}, {420, 240}) {}

// The table captions the second build-out choice "High", which is right for DS3. An E3 card has a
// further "High" at the end of the list, so this one must be renamed or the two would look alike.
void CDs3TrunkPage::OnInitFields() {
    if (In(kE3)) SetText(this, kIdBuildOutMed1, "Med1");
}

// Runs after the values are shown, because the rule depends on the line type that has just been
// read.
void CDs3TrunkPage::AfterShow() { ApplyTimingMarkerRule(); }

// Lets the marker group follow the line type at once while the user is still choosing, without
// waiting for the next refresh.
void CDs3TrunkPage::OnFieldChanged(int controlId) {
    if (controlId == kIdDs3LineType) ApplyTimingMarkerRule();
}

// The marker is usable only with line type 5, "Direct Mapping G804". The receive box is not in the
// list because its field has an empty `enabled` mask and stays disabled in any case. Cards other
// than E3 do not show the group, so there is nothing to do for them.
void CDs3TrunkPage::ApplyTimingMarkerRule() {
    if (!In(kE3)) return;
    const bool g804 = Slot(kIdDs3LineType) == 5;
    for (int id : {kIdTimingMarkerGroup, kIdTransmitMarker, kIdReceiveLabel})
        if (QWidget* w = FindControl(this, id)) w->setEnabled(g804);
}

// --- COc3ConfigPage -----------------------------------------------------------

COc3ConfigPage::COc3ConfigPage(node::CManagedObject* provisioning, node::CPort* port)
    : CFieldPage(2048, node::IsStmNode() ? 3265u : 3074u, provisioning, PortVariants(port, CardTypeOf(port)),
                 {kOc3Groups, kOc3Labels, kOc3Fields}, {420, 240}) {}

// Uses this page's own facility field, so the title agrees with the radio button about to be
// shown. Any value but 1 gives the SDH title.
void COc3ConfigPage::BeforeShow() {
    SetGroupTitle(this, kIdPathGroup, Slot(kIdFacilityType) == 1 ? "Path RDI" : "HP RDI");
}

// --- CDs3ThresholdsPage ---------------------------------------------------------

CDs3ThresholdsPage::CDs3ThresholdsPage(node::CManagedObject* provisioning, node::CPort* port)
    : CFieldPage(2033, IsE3CardType(CardTypeOf(port)) ? 3099u : 3098u, provisioning,
                 PortVariants(port, CardTypeOf(port)), {kDs3ThresholdGroups, kDs3ThresholdLabels, kDs3ThresholdFields},
                 {420, 240}) {}

// --- COc3ThresholdsPage ---------------------------------------------------------

COc3ThresholdsPage::COc3ThresholdsPage(node::CManagedObject* provisioning)
    : CFieldPage(2029, node::IsStmNode() ? 3267u : 3097u, provisioning,
                 PortVariants(OwnerOf(provisioning), CardTypeOf(OwnerOf(provisioning))),
                 {kOc3ThresholdGroups, kOc3ThresholdLabels, kOc3ThresholdFields}, {420, 240}) {}

// None of this page's tables has a facility field, so there is no slot to ask and the object is
// queried on each show. Without an object the SDH names RS, MS and HP are used.
void COc3ThresholdsPage::BeforeShow() {
    // The facility type as the node holds it now, not as this page read it.
    const bool sonet = Object() && Object()->GetInt(13001) == 1;
    SetText(this, kIdSectionHeader, sonet ? "Section" : "RS");
    SetText(this, kIdLineHeader, sonet ? "Line" : "MS");
    SetText(this, kIdPathHeader, sonet ? "Path" : "HP");
}

// Ties each page kind to a function that makes the page from a descriptor. The port is not part of
// what the functions take from it: they derive it from the object with OwnerOf, which may give
// null.
void RegisterTrunkPageBuilders() {
    using Page = std::unique_ptr<CObjectPage>;
    RegisterPageBuilder(node::kDs1LinePage, [](const node::PageDescriptor& d) -> Page {
        return std::make_unique<CDs1LinePage>(d.object.get(), OwnerOf(d.object.get()));
    });
    RegisterPageBuilder(node::kDs3TrunkPage, [](const node::PageDescriptor& d) -> Page {
        return std::make_unique<CDs3TrunkPage>(d.object.get(), OwnerOf(d.object.get()));
    });
    RegisterPageBuilder(node::kOc3ConfigPage, [](const node::PageDescriptor& d) -> Page {
        return std::make_unique<COc3ConfigPage>(d.object.get(), OwnerOf(d.object.get()));
    });
    RegisterPageBuilder(node::kDs3ThresholdsPage, [](const node::PageDescriptor& d) -> Page {
        return std::make_unique<CDs3ThresholdsPage>(d.object.get(), OwnerOf(d.object.get()));
    });
    // The thresholds page takes no port because its constructor finds the owner itself.
    RegisterPageBuilder(node::kOc3ThresholdsPage, [](const node::PageDescriptor& d) -> Page {
        return std::make_unique<COc3ThresholdsPage>(d.object.get());
    });
    // The descriptor's argument chooses the form of the trace page: non-zero gives the Section and
    // Path blocks, 0 the single E3 trail.
    RegisterPageBuilder(node::kTraceDataPage, [](const node::PageDescriptor& d) -> Page {
        return std::make_unique<CTraceDataPage>(d.object.get(), d.argument != 0);
    });
}

}  // namespace k71q::pages
