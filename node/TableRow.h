#pragma once
// One row of an SNMP table whose rows come and go (connections, virtual links,
// active alarms). The row object keeps its identity across table walks, so a
// window that shows it stays attached while the walk swaps new values in.
#include <atomic>
#include <cstdint>

#include "node/ManagedObject.h"
#include "platform/snmp/Value.h"

namespace k71q::node {

class CTableManager;

class CTableRow : public CManagedObject {
public:
    CTableRow() = default;

    // The row's 32-bit key (for example a connection id or an alarm index + 1).
    virtual std::uint32_t GetKey() = 0;
    // The manager that holds the row; null when none does.
    virtual CTableManager* GetManager() = 0;
    virtual bool IsSameRow(CTableRow& other) = 0;

    // Closes the row's windows once and takes the row out of its manager.
    void CloseWindows() override;
    // A row that no walk has met yet (one being created) goes with its last window.
    void DetachWindow(winmsg::WindowHandle window) override;

    // Takes over a walked binding list as the row's value list.
    void SetValueList(const snmp::VarBindList& bindings);

    bool IsSeen() const { return m_seen.load(); }
    void SetSeen(bool seen) { m_seen = seen; }
    bool IsInMap() const { return m_inMap.load(); }
    void SetInMap(bool inMap) { m_inMap = inMap; }
    bool IsClosed() const { return m_closed.load(); }

private:
    std::atomic<bool> m_seen{false};
    std::atomic<bool> m_inMap{false};
    std::atomic<bool> m_closed{false};
};

}  // namespace k71q::node
