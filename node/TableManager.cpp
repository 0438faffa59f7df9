/*
 * Keeps the row objects of one SNMP table in step with the node and tells the table's list dialog
 * when a walk is over. Refresh marks the held rows unseen, walks the columns with GETNEXT, merges
 * each answered row into the object with the same key and closes the rows that a complete walk did
 * not meet. OpenDialog queues that walk for a table not loaded yet and then runs the dialog.
 * Lock() guards the buckets and is taken again by nested calls on one thread; the dialog handle
 * and the walk's flags are atomics.
 */
#include "node/TableManager.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "node/SnmpRequests.h"
#include "platform/winmsg/Commands.h"

namespace k71q::node {
namespace {

std::mutex g_factoryLock;
// Built on first use, so a registration during static initialisation finds the map ready. Callers
// hold g_factoryLock while they use the reference.
std::map<int, ListDialogFactory>& Factories() {
    static std::map<int, ListDialogFactory> factories;
    return factories;
}

using Arcs = std::vector<std::uint32_t>;

bool StartsWith(const Arcs& name, const Arcs& prefix) {
    return name.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), name.begin());
}

Arcs Joined(const Arcs& prefix, const Arcs& instance) {
    Arcs out = prefix;
    out.insert(out.end(), instance.begin(), instance.end());
    return out;
}

}  // namespace

// A second factory for a group replaces the first, and an empty one takes the group's entry out.
void SetListDialogFactory(int mibGroup, ListDialogFactory factory) {
    std::lock_guard lock(g_factoryLock);
    if (factory) Factories()[mibGroup] = std::move(factory);
    else Factories().erase(mibGroup);
}

// The copy is made under the lock, so the caller can run the factory without holding it. An
// unknown group gives an empty function, to be tested before the call.
ListDialogFactory GetListDialogFactory(int mibGroup) {
    std::lock_guard lock(g_factoryLock);
    auto it = Factories().find(mibGroup);
    return it == Factories().end() ? ListDialogFactory{} : it->second;
}

// The rows' counts drop when the local vector goes, after the lock, so a row with another holder
// outlives the manager with its in-map mark cleared.
CTableManager::~CTableManager() {
    std::vector<Entry> entries;
    {
        std::lock_guard lock(Lock());
        for (auto& bucket : m_map) {
            for (auto& entry : bucket) entries.push_back(std::move(entry));
            bucket.clear();
        }
    }
    for (auto& entry : entries) entry.row->SetInMap(false);
}

// Call with the lock held; the pointer is good only until the bucket changes. Keys that differ
// just in their low four bits share a bucket: 288 to 303 all shift to 18, and 18 % 17 is 1.
CTableManager::Entry* CTableManager::FindEntry(std::uint32_t key) {
    for (auto& entry : m_map[BucketOf(key)])
        if (entry.key == key) return &entry;
    return nullptr;
}

// A different row already stored under the key is displaced and told that it has left the map.
void CTableManager::StoreEntry(std::uint32_t key, CTableRow* row) {
    Ref<CTableRow> ref(row);
    if (Entry* entry = FindEntry(key)) {
        if (entry->row.get() != row) entry->row->SetInMap(false);
        entry->row = std::move(ref);
    } else {
        m_map[BucketOf(key)].push_back(Entry{key, std::move(ref)});
    }
}

// Erases only when the entry holds exactly this row, so a displaced row cannot take out its
// successor.
bool CTableManager::EraseEntry(std::uint32_t key, CTableRow* row) {
    auto& bucket = m_map[BucketOf(key)];
    auto it = std::find_if(bucket.begin(), bucket.end(), [&](const Entry& e) { return e.key == key; });
    if (it == bucket.end() || it->row.get() != row) return false;
    bucket.erase(it);
    if (bucket.empty()) bucket.shrink_to_fit();
    return true;
}

void CTableManager::InsertRow(CTableRow* row) {
    if (row == nullptr) return;
    std::lock_guard lock(Lock());
    StoreEntry(row->GetKey(), row);
    row->SetInMap(true);
    SetChanged(true);
}

// Call while GetKey still gives the old key, because the old entry is found through it.
void CTableManager::RekeyRow(CTableRow* row, std::uint32_t newKey) {
    if (row == nullptr) return;
    std::lock_guard lock(Lock());
    std::uint32_t oldKey = row->GetKey();
    if (oldKey == newKey) return;
    // Erasing the old entry may drop the last count before StoreEntry takes a new one.
    Ref<CTableRow> keep(row);
    EraseEntry(oldKey, row);
    StoreEntry(newKey, row);
    row->SetInMap(true);
    SetChanged(true);
}

void CTableManager::RemoveRow(std::uint32_t key, CTableRow* row) {
    Ref<CTableRow> released;
    {
        std::lock_guard lock(Lock());
        Entry* entry = FindEntry(key);
        if (entry == nullptr || entry->row.get() != row) return;
        released = std::move(entry->row);
        // The move above emptied the entry's reference, so nullptr is what EraseEntry has to
        // match.
        EraseEntry(key, nullptr);
        row->SetInMap(false);
        SetChanged(true);
    }
    // The map's count goes after the lock, so a last release never runs under it.
}

std::vector<Ref<CTableRow>> CTableManager::Rows() {
    std::lock_guard lock(Lock());
    std::vector<Ref<CTableRow>> out;
    for (const auto& bucket : m_map)
        for (const auto& entry : bucket) out.push_back(entry.row);
    return out;
}

Ref<CTableRow> CTableManager::FindRow(std::uint32_t key) {
    std::lock_guard lock(Lock());
    Entry* entry = FindEntry(key);
    return entry ? entry->row : Ref<CTableRow>{};
}

std::size_t CTableManager::RowCount() {
    std::lock_guard lock(Lock());
    std::size_t n = 0;
    for (const auto& bucket : m_map) n += bucket.size();
    return n;
}

int CTableManager::OpenDialog(winmsg::WindowHandle parent) {
    std::unique_ptr<IListDialog> dialog = CreateDialog(parent);
    if (!dialog) return 1;
    m_walkFinished = false;
    // The dialog's window is known before the walk starts, so its IDOK is never lost.
    m_dialog = dialog->Window();
    if (!IsLoaded()) QueueRefresh();
    dialog->RunModal();
    // Withdrawn before the dialog object goes, so a walk that ends later posts nothing.
    m_dialog = winmsg::kNoWindow;
    dialog.reset();
    return 1;
}

void CTableManager::CloseWindows() {
    PostCloseToWindows();
    // Works on a copy, because each row's CloseWindows calls RemoveRow and changes the buckets.
    for (const auto& row : Rows()) row->CloseWindows();
}

void CTableManager::UpdateDialog() {
    winmsg::WindowHandle dialog = m_dialog.load();
    if (dialog != winmsg::kNoWindow) winmsg::PostCommand(dialog, winmsg::ID_REDISPLAY, 0);
}

int CTableManager::ReadTableProbe(std::int32_t& rows) {
    rows = -1;
    return kStatusOk;
}

void CTableManager::TellDialogWalkFinished() {
    winmsg::WindowHandle dialog = m_dialog.load();
    if (dialog == winmsg::kNoWindow) return;
    m_walkFinished = true;
    winmsg::PostCommand(dialog, winmsg::IDOK, 0);
}

// A failed probe returns -1 and leaves the rows and the loaded mark alone. Past that point the
// result is 0, even for a walk cut short.
int CTableManager::Refresh() {
    std::int32_t probe = -1;
    if (ReadTableProbe(probe) != kStatusOk) {
        TellDialogWalkFinished();
        m_cancel = false;
        return -1;
    }
    SetChanged(false);
    const int n = std::max(0, GetValueCount());
    std::vector<std::uint32_t> ids(static_cast<std::size_t>(n) + 1, 0);
    const int filled = n > 0 ? GetAttributeIds(ids.data()) : 0;
    const std::size_t columns = static_cast<std::size_t>(std::clamp(filled, 0, n));

    PostStatusText("Getting data for " + GetName() + "...");
    // Set before the walk, so a walk cut short still counts as loaded and OpenDialog does not
    // queue another.
    m_loaded = true;
    {
        std::lock_guard lock(Lock());
        for (auto& bucket : m_map)
            for (auto& entry : bucket) entry.row->SetSeen(false);
    }

    bool complete = false;
    if (probe == 0) {
        complete = true;  // the node says the table is empty
    } else if (columns > 0) {
        std::vector<Arcs> prefixes(columns);
        snmp::VarBindList request(columns);
        for (std::size_t i = 0; i < columns; ++i) {
            OidArcs arcs{};
            int len = BuildVarBindOid(ids[i], arcs);
            prefixes[i].assign(arcs.begin(), arcs.begin() + std::clamp(len, 0, kMaxOidArcs));
            request[i].name = prefixes[i];
            request[i].value = snmp::Null{};
        }
        while (!m_cancel.load()) {
            std::optional<snmp::RequestResult> result = RequestOnReadSession(snmp::PduType::GetNext, request);
            if (!result || !result->answered) {
                int status = 0;
                ReportSnmpError(*this, false, status, result ? result->lastError : snmp::kErrInvalidSession,
                                std::nullopt, true);
                break;
            }
            if (result->errorStatus == kStatusNoSuchName) {
                complete = true;  // the end of the agent's view
                break;
            }
            // This leaves complete false, so an error never makes rows disappear.
            if (result->errorStatus > 0) break;
            const snmp::VarBindList& reply = result->bindings;
            if (reply.size() != columns) {
                int status = kStatusGenErr;  // not an answer to this request
                ReportSnmpError(*this, true, status, 0, std::nullopt, true);
                break;
            }
            const Arcs& first = reply[0].name;
            if (!StartsWith(first, prefixes[0])) {
                complete = true;  // the first column ends: so does the table
                break;
            }
            if (!(request[0].name < first)) {
                // An agent that does not move forward would keep the walk going for ever.
                int status = kStatusGenErr;
                ReportSnmpError(*this, true, status, 0, std::nullopt, true);
                break;
            }
            const Arcs instance(first.begin() + static_cast<std::ptrdiff_t>(prefixes[0].size()), first.end());
            // A column's value counts only when it belongs to the first column's row.
            snmp::VarBindList row(columns);
            for (std::size_t i = 0; i < columns; ++i) {
                row[i].name = Joined(prefixes[i], instance);
                row[i].value = reply[i].name == row[i].name ? reply[i].value : snmp::Value{snmp::Null{}};
            }
            if (Ref<CTableRow> fresh = CreateRow(row)) {
                std::lock_guard lock(Lock());
                // The fresh object mainly supplies the key. When that key is already held, the old
                // object takes the values and the fresh one is dropped, so attached windows keep
                // their row.
                Entry* entry = FindEntry(fresh->GetKey());
                if (entry == nullptr) {
                    InsertRow(fresh.get());
                    fresh->SetSeen(true);
                } else {
                    entry->row->SetValueList(row);
                    entry->row->SetSeen(true);
                }
            }
            // Asks on from the expected names, not the answered ones, so a column with a hole
            // stays level with the first.
            for (std::size_t i = 0; i < columns; ++i) {
                request[i].name = std::move(row[i].name);
                request[i].value = snmp::Null{};
            }
        }
    }

    const bool cancelled = m_cancel.load();
    // Once set it stays set, even if a later walk is cut short.
    if (complete && !cancelled) m_finishedWalk = true;
    std::vector<Ref<CTableRow>> gone;
    {
        std::lock_guard lock(Lock());
        for (auto& bucket : m_map) {
            for (auto& entry : bucket) {
                if (entry.row->IsSeen()) continue;
                if (complete && !cancelled) gone.push_back(entry.row);
                else entry.row->SetSeen(true);
            }
        }
    }
    // Closing posts to windows, which may wait for a busy UI: never under the map's lock.
    for (const auto& row : gone) {
        SetChanged(true);
        row->CloseWindows();
    }
    NotifyWindows();
    TellDialogWalkFinished();
    PostStatusText("Ready");
    // Cleared at the end, so a cancel that arrives before the first request still stops this walk.
    m_cancel = false;
    return 0;
}

}  // namespace k71q::node
