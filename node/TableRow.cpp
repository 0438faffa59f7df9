/*
 * Closes a table row once, removes it from its manager, and swaps in walked values.
 */
#include "node/TableRow.h"

#include "node/TableManager.h"

namespace k71q::node {

void CTableRow::CloseWindows() {
    // Later calls stop here, including any that closing itself sets off.
    if (m_closed.exchange(true)) return;
    PostCloseToWindows();
    // Keep the row alive while the manager drops its count.
    Ref<CTableRow> self(RefCount() > 0 ? this : nullptr);
    if (CTableManager* manager = GetManager()) manager->RemoveRow(GetKey(), this);
}

void CTableRow::DetachWindow(winmsg::WindowHandle window) {
    // At count zero a temporary Ref would delete the row on release.
    Ref<CTableRow> self(RefCount() > 0 ? this : nullptr);
    CManagedObject::DetachWindow(window);
    if (!m_seen.load()) CloseWindows();
}

void CTableRow::SetValueList(const snmp::VarBindList& bindings) {
    std::lock_guard lock(Lock());
    SetReplaceOnNextGet(true);
    StoreAnswer(bindings);
    MarkValid();
}

}  // namespace k71q::node
