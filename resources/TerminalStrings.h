/*
 * Holds the program's fixed texts in a compile-time table and finds one by comparing ids row by
 * row, so a lookup also works in a constant expression. The texts are views of string literals and
 * stay valid for the whole run.
 */
#pragma once
// String table of PelmTerminal: the resource ids and their texts.
#include <array>
#include <string_view>

namespace k71q::res {

struct StringEntry {
    unsigned id;
    std::string_view text;
};

inline constexpr unsigned IDS_OLE_INIT_FAILED = 100;
inline constexpr unsigned IDS_FAILED_TO_CREATE = 102;
inline constexpr unsigned IDS_SOCKETS_INIT_FAILED = 104;
inline constexpr unsigned IDS_REGISTRY_KEY = 132;
inline constexpr unsigned IDS_LONG_OPERATION = 3100;
inline constexpr unsigned IDS_DOCUMENT = 129;
inline constexpr unsigned IDS_APP_TITLE = 57344;

// The size is part of the type, so adding a row means raising the 7 too. Rows need no particular
// order, because the search does not rely on one.
inline constexpr std::array<StringEntry, 7> kTerminalStrings{{
    {IDS_OLE_INIT_FAILED, "OLE initialization failed.  Make sure that the OLE libraries are the correct version."},
    {IDS_FAILED_TO_CREATE, "Failed to create object.  Make sure the object is entered in the system registry."},
    {IDS_SOCKETS_INIT_FAILED, "Windows sockets initialization failed."},
    {IDS_DOCUMENT, "\nKorvane\nKorvane\n\n\nKorvane.Document\nKorvane Document"},
    {IDS_REGISTRY_KEY, "Brevanta\\K71q Pelm Terminal"},
    {IDS_LONG_OPERATION, "This operation may take several minutes.  Would you like to continue?"},
    {IDS_APP_TITLE, "Pelm Application"},
}};

// The text of a string id; empty when the table has none.
constexpr std::string_view TerminalString(unsigned id) {
    // Id 129 passes three rows and matches the fourth.
    for (const auto& e : kTerminalStrings)
        if (e.id == id) return e.text;
    return {};
}

}  // namespace k71q::res
