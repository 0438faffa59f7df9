#pragma once
// Texts of the object pages by string-table id.
#include <string_view>

namespace k71q::pages {

inline constexpr unsigned IDS_CONFIG = 3056;
inline constexpr unsigned IDS_STATUS = 3057;
inline constexpr unsigned IDS_VERSIONS = 3071;
inline constexpr unsigned IDS_SYSTEM = 3094;
inline constexpr unsigned IDS_LOW_MEMORY = 3088;
inline constexpr unsigned IDS_SAVE_RESULT_BASE = 3120;
inline constexpr unsigned IDS_CARD_TYPE_BASE = 3130;
inline constexpr unsigned IDS_UNIT_TYPE_BASE = 3200;

// The text of a string id (the terminal's table included); empty when none.
std::string_view PageString(unsigned id);

// Display name of a card type (string 3130 + type); empty when the type has
// no name string. Only types 0-41 have one.
std::string_view CardTypeName(int type);
// Display name of a shelf unit type (string 3200 + type), 0-6; else empty.
std::string_view UnitTypeName(int type);

}  // namespace k71q::pages
