#pragma once
// The node's numbered kinds by name: card types (attribute 8015), card
// categories, the object kinds that GetKind reports, shelf unit types and
// PM types. Conditions compare against these names, never bare numbers.
#include "node/PageKinds.h"

namespace k71q::node {

// Configured card type codes (attribute 8015); 1 means no type configured.
enum CardType : int {
    kCardUnconfigured = 1,
    kCardMcp = 3,
    kCardNmp = 4,
    kCardDs3t = 5,
    kCardOc3t = 6,
    kCardOc12 = 7,
    kCardMla = 8,
    kCardRmla = 9,
    kCardLsm = 13,
    kCardRlsm = 14,
    kCardCap2 = 15,
    kCardCap4 = 16,
    kCardDmt2 = 17,
    kCardDmt4 = 18,
    kCardSdsl = 19,
    kCardLsm2 = 20,
    kCardMla2 = 21,
    kCardEmcs = 22,
    kCardElcs = 23,
    kCardLsmt3 = 24,
    kCardMlat3 = 25,
    kCardIdsl = 26,
    kCardOc3l = 27,
    kCardDs3l = 28,
    kCardE3l = 29,
    kCardDs3t2 = 30,
    kCardOc3t2 = 31,
    kCardDmt4f = 32,
    kCardMlae3 = 36,
    kCardLsme3 = 37,
    kCardMlat1 = 38,
    kCardLsmt1 = 39,
    kCardMlae1 = 40,
    kCardLsme1 = 41,
    kCardTypeLast = 41,
};

// Card category: fixed by the position, reported by CCard::GetKind (2 is unused).
enum CardCategory : int {
    kCategoryLine = 1,
    kCategoryLsm = 3,
    kCategoryNmp = 4,
    kCategoryMcp = 5,
    kCategoryMla = 6,
    kCategoryTrunk = 7,
};

// GetKind of shelves and ports.
enum ObjectKind : int {
    kShelfKindControl = 8,
    kShelfKindLine = 9,
    kPortKindTrunk = 10,
    kPortKindLine = 11,
    kPortKindLsm = 12,
    kPortKindMla = 13,
};

// Shelf unit type (attribute 8011 of a shelf).
enum UnitType : int {
    kUnitUnknown = 0,
    kUnitLcs = 1,
    kUnitMcs = 2,
    kUnitElcs = 3,
    kUnitEmcs = 4,  // the control shelf of the STM node
    kUnitUramLcs = 5,
    kUnitUramLcsEtsi = 6,
};

// GetKind of the performance-data objects.
enum PmType : int {
    kPmDs3 = 1,
    kPmCap = 2,
    kPmAtm = 3,
    kPmSdsl = 5,
    kPmOc3 = 6,
    kPmQueueCongestion = 7,
    kPmE3 = 8,
};

// Card families as the port kinds group them.
constexpr bool IsTrunkCardType(int type) {
    return type == kCardDs3t || type == kCardOc3t || type == kCardDs3t2 || type == kCardOc3t2;
}
constexpr bool IsMlaFamilyType(int type) {
    return type == kCardMla || type == kCardMla2 || type == kCardMlat3 || type == kCardOc3l ||
           type == kCardDs3l || type == kCardE3l || type == kCardMlae3 || type == kCardMlat1 ||
           type == kCardMlae1;
}
constexpr bool IsLsmFamilyType(int type) {
    return type == kCardLsm || type == kCardLsm2 || type == kCardLsmt3 || type == kCardLsme3 ||
           type == kCardLsmt1 || type == kCardLsme1;
}
// MLA cards with their own line interface: no line shelf hangs below them.
constexpr bool IsLineInterfaceMlaType(int type) {
    return type == kCardOc3l || type == kCardDs3l || type == kCardE3l;
}
// Cards whose port 0 is the IMUX port and the rest DS1 or E1 lines.
constexpr bool IsT1E1CardType(int type) { return type >= kCardMlat1 && type <= kCardLsme1; }
constexpr bool IsE3CardType(int type) {
    return type == kCardE3l || type == kCardMlae3 || type == kCardLsme3;
}

}  // namespace k71q::node
