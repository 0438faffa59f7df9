// QKSLOT's string table and the texts of its dialog templates.
#pragma once

namespace k71q::slotctl {

inline constexpr int IDS_QKSLOT = 1;               // the control's type name
inline constexpr int IDS_QKSLOT_PPG = 2;           // the property page's type name
inline constexpr int IDS_QKSLOT_PPG_CAPTION = 100; // the property page's tab

// Text of a string id, "" for an unknown id.
const char* LoadSlotString(int id);

// DIALOG 1: the About box.
inline constexpr const char* kAboutTitle = "About QKSlot Control";
inline constexpr const char* kAboutVersion = "QKSlot Control, Version 3.0";
inline constexpr const char* kAboutLegal = "Copyright (C) Brevanta. All rights reserved.";

// DIALOG 100: the property page.
inline constexpr const char* kPageCaptionLabel = "Caption:";
inline constexpr const char* kPageNumPortsLabel = "Number of Ports:";
inline constexpr const char* kPageVerticalText = "Vertical Text:";

}  // namespace k71q::slotctl
