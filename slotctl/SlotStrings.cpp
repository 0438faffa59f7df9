/*
 * Looks texts up in a switch over literals, so the result is never null and needs no freeing.
 */
#include "slotctl/SlotStrings.h"

namespace k71q::slotctl {

const char* LoadSlotString(int id)
{
    switch (id) {
    case IDS_QKSLOT:
        return "QKSlot Control";
    case IDS_QKSLOT_PPG:
        return "QKSlot Property Page";
    case IDS_QKSLOT_PPG_CAPTION:
        return "General";
    default:
        return "";
    }
}

}  // namespace k71q::slotctl
