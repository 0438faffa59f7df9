/*
 * Keeps a table of 20 trap rows, one managed object per row, and runs a modal dialog over them.
 * The manager builds its rows at construction and gives each a plain pointer back to itself, which
 * it clears when it is destroyed. A manager refresh reads row after row and then posts to the open
 * dialog; a SET on a row queues another refresh while a dialog is open. The dialog comes from a
 * factory that must be registered before OpenDialog can show one.
 */
#include "node/TrapDestination.h"

#include <mutex>

#include "node/SnmpRequests.h"
#include "platform/winmsg/Commands.h"

namespace k71q::node {
namespace {

constexpr std::array<AttributeColumn, 5> kTrapColumns{{
    {kTrapIndex, 400, 0, 0, 0},
    {kTrapRowStatus, 400, 0, 0, 0},
    {kTrapAddress, 400, 0, 0, 0},
    {kTrapCommunity, 400, 0, 0, 0},
    {kTrapInterface, 400, 0, 0, 0},
}};

std::mutex g_factoryLock;
// Built on the first call, so registering during another unit's static initialisation also works.
// Hold g_factoryLock around each use.
TrapDestinationsDialogFactory& Factory() {
    static TrapDestinationsDialogFactory factory;
    return factory;
}

}  // namespace

// --- CTrapDestination -------------------------------------------------------

CTrapDestination::CTrapDestination(int entry, int mibGroup, int tableNumber, CTrapDestinationManager* owner)
    : m_entry(entry), m_mibGroup(mibGroup), m_tableNumber(tableNumber), m_owner(owner) {}

void CTrapDestination::GetIndices(int& i1, int& i2, int& i3, int& i4, int& i5, int& i6) {
    // The entry number is not reported here; BuildVarBindOid puts it into the OID.
    i1 = i2 = i3 = i4 = i5 = i6 = -1;
}

int CTrapDestination::BuildVarBindOid(std::uint32_t attributeId, OidArcs& oid) {
    return BuildOid(static_cast<int>(attributeId), oid, m_mibGroup, m_tableNumber, m_entry, -1, -1, -1);
}

int CTrapDestination::GetAttributeCount() { return CountActive(kTrapColumns); }

int CTrapDestination::SendSet(const SetItem* items, int count, bool reportErrors, int extraFlag) {
    const int status = CManagedObject::SendSet(items, count, reportErrors, extraFlag);
    // The dialog's reload may have been taken before this SET: the open list reads the table again.
    CTrapDestinationManager* owner = m_owner.load();
    // The SET's status is not tested first, so a failed SET queues the reread too.
    if (owner && owner->DialogWindow() != winmsg::kNoWindow) owner->QueueRefresh();
    return status;
}

int CTrapDestination::GetAttributeIds(std::uint32_t* ids) {
    return CollectActiveIds(ids, kTrapColumns, CountActive(kTrapColumns), 0);
}

int CTrapDestination::GetAttributeIndex(std::uint32_t attributeId) {
    return FindActiveIndex(attributeId, kTrapColumns, CountActive(kTrapColumns));
}

// --- CTrapDestinationManager ------------------------------------------------

void SetTrapDestinationsDialogFactory(TrapDestinationsDialogFactory factory) {
    std::lock_guard lock(g_factoryLock);
    Factory() = std::move(factory);
}

CTrapDestinationManager::CTrapDestinationManager(CManagedObject* owner) : m_owner(owner) {
    // Entries count from 1 and slots from 0: entry 20 sits in slot 19.
    for (int entry = 1; entry <= kEntries; ++entry)
        m_entries[static_cast<std::size_t>(entry - 1)] =
            MakeObject<CTrapDestination>(entry, GetMibGroup(0), m_tableNumber, this);
}

CTrapDestinationManager::~CTrapDestinationManager() {
    // A queued SET may keep an entry longer than its manager.
    for (const auto& entry : m_entries) entry->ForgetOwner();
}

void CTrapDestinationManager::GetIndices(int& i1, int& i2, int& i3, int& i4, int& i5, int& i6) {
    if (m_owner) {
        m_owner->GetIndices(i1, i2, i3, i4, i5, i6);
        return;
    }
    i1 = i2 = i3 = i4 = i5 = i6 = -1;
}

CTrapDestination* CTrapDestinationManager::GetEntry(int entry) {
    if (entry < 1 || entry > kEntries) return nullptr;
    return m_entries[static_cast<std::size_t>(entry - 1)].get();
}

int CTrapDestinationManager::Refresh() {
    CManagedObject::Refresh();
    int status = kStatusOk;
    for (const auto& entry : m_entries) {
        // The caller gets the status of the last row read.
        status = entry->Refresh();
        // A silent node would cost one time-out per entry.
        if (status == kStatusTimeout) break;
    }
    const winmsg::WindowHandle dialog = m_dialog.load();
    // Posted after a time-out too, so the dialog hears that the read has ended either way.
    if (dialog != winmsg::kNoWindow) winmsg::PostCommand(dialog, winmsg::ID_TRAP_DESTINATIONS_READ, 0);
    return status;
}

int CTrapDestinationManager::OpenDialog(winmsg::WindowHandle parent) {
    TrapDestinationsDialogFactory factory;
    {
        // Only the copy is made under the lock. The factory runs without it and may itself
        // register another factory without a deadlock.
        std::lock_guard lock(g_factoryLock);
        factory = Factory();
    }
    std::unique_ptr<IListDialog> dialog = factory ? factory(*this, parent) : nullptr;
    // Without a factory or a dialog the result is the same 1 as after a normal run.
    if (!dialog) return 1;
    // Known before the dialog queues its first refresh, so the refill is never lost.
    m_dialog = dialog->Window();
    dialog->RunModal();
    // Cleared before the dialog object is destroyed on return, so later refreshes and SETs find no
    // window.
    m_dialog = winmsg::kNoWindow;
    return 1;
}

}  // namespace k71q::node
