/*
 * Keeps an object's copy of agent values, the windows that show them and its lifetime count.
 * Refresh runs a pending template command, asks the agent for data and then posts a redisplay
 * command to the windows, which read the values back through GetInt, GetString and GetIpAddress.
 * Answers are stored by position, not by attribute id, so the order of the requested ids and
 * GetAttributeIndex must agree; the column helpers at the end derive both from the same table and
 * MIB version. One recursive lock guards the values, the window list and the template path, while
 * flags and counts are atomic. SETs and refreshes can also be handed to the request thread's
 * queue.
 */
#include "node/ManagedObject.h"

#include <algorithm>

#include "node/SnmpRequests.h"
#include "node/SnmpThread.h"
#include "node/UiHost.h"
#include "platform/winmsg/Commands.h"

namespace k71q::node {
namespace {

// Shared by all objects. IsColumnActive reads it at each call, so a change shifts the positions
// FindActiveIndex returns, while values already stored stay where they are.
std::atomic<int> g_mibVersion{kInitialMibVersion};

// Fills slots that have no answer yet; the getters stop at m_answered, so this 0 is not mistaken
// for a value from the agent.
snmp::VarBind BlankBinding() { return snmp::VarBind{{}, snmp::Integer{0}}; }

}  // namespace

int GetMibVersion() { return g_mibVersion.load(); }
void SetMibVersion(int version) { g_mibVersion = version; }

SetItem SetItem::Integer(std::uint32_t attributeId, std::int32_t value) {
    SetItem item;
    item.attributeId = attributeId;
    item.type = kAsnInteger;
    item.value = value;
    return item;
}

SetItem SetItem::String(std::uint32_t attributeId, std::string_view text) {
    SetItem item;
    item.attributeId = attributeId;
    item.type = kAsnOctetString;
    // No terminating zero is added, and a zero inside the text is kept.
    item.bytes.assign(text.begin(), text.end());
    return item;
}

SetItem SetItem::Ip(std::uint32_t attributeId, std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) {
    SetItem item;
    item.attributeId = attributeId;
    item.type = kAsnIpAddress;
    item.bytes = {a, b, c, d};
    return item;
}

// The not-responding marker is the node's, not an object's: a new object (a
// walk's probe, say) must not hide the time-out before it.
CManagedObject::CManagedObject() = default;

CManagedObject::~CManagedObject() = default;

int CManagedObject::AddRef() { return m_refs.fetch_add(1) + 1; }

// fetch_sub yields the old count, so exactly one caller sees 0 and deletes. The result comes from
// the local copy because the object may be gone by then.
int CManagedObject::Release() {
    int count = m_refs.fetch_sub(1) - 1;
    if (count == 0) delete this;
    return count;
}

// Each display also holds a reference, so an object on show outlives its other owners until the
// matching EndDisplay.
void CManagedObject::BeginDisplay() {
    m_displays.fetch_add(1);
    AddRef();
}

void CManagedObject::EndDisplay() {
    // Must come before Release, which may delete the object.
    m_displays.fetch_sub(1);
    Release();
}

void CManagedObject::CloseWindows() { PostCloseToWindows(); }
void CManagedObject::AddPages(IPageSink&) {}
void CManagedObject::GetColors(std::uint32_t& text, std::uint32_t& background) {
    text = 0x000000;
    background = 0xC0C0C0;
}
void CManagedObject::UpdateDialog() {}
bool CManagedObject::IsPermanent() { return false; }
bool CManagedObject::IsRemovable() { return true; }
bool CManagedObject::HasNext() { return false; }
bool CManagedObject::HasPrevious() { return false; }
bool CManagedObject::HasParent() { return false; }
bool CManagedObject::HasChild() { return false; }
ObjectRef CManagedObject::GetNext() { return {}; }
ObjectRef CManagedObject::GetPrevious() { return {}; }
ObjectRef CManagedObject::GetParent() { return {}; }
ObjectRef CManagedObject::GetFirstChild() { return {}; }
void CManagedObject::DetachWindowEverywhere(winmsg::WindowHandle) {}
int CManagedObject::GetKind() { return -1; }
CManagedObject* CManagedObject::GetRefreshTarget() { return this; }

int CManagedObject::QueueRefresh() {
    CSNMPThread* thread = GetSnmpThread();
    if (thread == nullptr) return -1;
    thread->QueueRefresh(this);
    return 0;
}

void CManagedObject::RequestCreateTemplate(const std::string& path) {
    std::lock_guard lock(m_lock);
    // The path is written before the flag is raised, so a Refresh that sees the flag also finds
    // its path.
    m_templatePath = path;
    m_createTemplate = true;
}

void CManagedObject::RequestRestoreTemplate(const std::string& path) {
    std::lock_guard lock(m_lock);
    m_templatePath = path;
    m_restoreTemplate = true;
}

int CManagedObject::Refresh() {
    // exchange clears the flag as it reads it, so a request runs once. If both commands are
    // pending, create runs now and restore waits for the next Refresh.
    if (m_createTemplate.exchange(false)) {
        std::string path;
        {
            // Only the copy is made under the lock; the template work itself runs without it and
            // does not hold up readers of the values.
            std::lock_guard lock(m_lock);
            path = m_templatePath;
        }
        CreateTemplate(path);
    } else if (m_restoreTemplate.exchange(false)) {
        std::string path;
        {
            std::lock_guard lock(m_lock);
            path = m_templatePath;
        }
        RestoreTemplate(path);
    }
    int status = RequestDataFromAgent(*this);
    // Windows are told whatever the status, so they also redraw after a failed request.
    NotifyWindows();
    return status;
}

void CManagedObject::NotifyWindows() {
    if (!m_notify) return;
    WaitWhileUiBusy();
    std::shared_ptr<IMainFrame> frame = GetMainFrame();
    std::lock_guard lock(m_lock);
    for (winmsg::WindowHandle window : m_windows) {
        // Once the main window is gone nobody re-reads values.
        if (!frame || !winmsg::IsWindow(frame->MainWindow())) break;
        winmsg::PostCommand(window, winmsg::ID_REDISPLAY, 0);
    }
}

void CManagedObject::SetExists(bool exists) { m_exists = exists; }
bool CManagedObject::RestoreTemplate(const std::string&) { return false; }
bool CManagedObject::CreateTemplate(const std::string&) { return false; }
int CManagedObject::GetAttributeIds(std::uint32_t*) { return 0; }
int CManagedObject::GetAttributeIndex(std::uint32_t) { return -1; }
int CManagedObject::GetValueCount() { return 0; }
int CManagedObject::GetAttributeCount() { return 0; }
bool CManagedObject::IsValid() { return m_valid.load(); }
bool CManagedObject::IsDisplayed() { return m_displays.load() > 0; }

int CManagedObject::BuildVarBindOid(std::uint32_t attributeId, OidArcs& oid) {
    // GetIndices may leave an index it does not use at -1. A shelf index of 0 is passed on as 1,
    // and an unset one as 0.
    int i1 = -1, i2 = -1, i3 = -1, i4 = -1, i5 = -1, i6 = -1;
    GetIndices(i1, i2, i3, i4, i5, i6);
    int group = GetMibGroup(static_cast<int>(attributeId));
    // i4 is not part of any OID; the shelf index is passed counted from 1.
    return BuildOid(static_cast<int>(attributeId), oid, group, i1 + 1, i2, i3, i5, i6);
}

// Needs the finished object: GetValueCount is virtual, and a call from this class's constructor
// would reach the base version and give 0 slots. MakeObject therefore calls it after construction.
void CManagedObject::AllocValues() {
    std::lock_guard lock(m_lock);
    int n = std::max(0, GetValueCount());
    m_values.assign(static_cast<std::size_t>(n), BlankBinding());
    // A fresh list holds nothing the agent returned.
    m_answered = 0;
}

void CManagedObject::StoreAnswer(const snmp::VarBindList& bindings) {
    std::lock_guard lock(m_lock);
    // While the flag is on, each answer starts a fresh list; storing does not clear it. With it
    // off, answers are appended, so several GETs can fill one list: with 20 slots, an answer of 12
    // takes 0 to 11 and a following one of 8 takes 12 to 19.
    if (m_replaceOnNextGet) {
        int n = std::max(0, GetValueCount());
        m_values.assign(static_cast<std::size_t>(n), BlankBinding());
        m_answered = 0;
    }
    for (const auto& binding : bindings) {
        if (static_cast<std::size_t>(m_answered) >= m_values.size()) break;  // never past the list
        m_values[static_cast<std::size_t>(m_answered)] = binding;
        ++m_answered;
    }
}

int CManagedObject::AnsweredCount() {
    std::lock_guard lock(m_lock);
    return m_answered;
}

// Returns a copy, so the caller can walk it without holding the lock.
std::vector<winmsg::WindowHandle> CManagedObject::Windows() {
    std::lock_guard lock(m_lock);
    return m_windows;
}

std::int32_t CManagedObject::GetInt(std::uint32_t attributeId) {
    std::lock_guard lock(m_lock);
    int index = GetAttributeIndex(attributeId);
    // An unknown attribute, an unanswered slot and a non-numeric value all give 0, so a caller
    // cannot tell them from a real 0.
    if (index < 0 || index >= m_answered || static_cast<std::size_t>(index) >= m_values.size()) return 0;
    auto number = snmp::NumericValue(m_values[static_cast<std::size_t>(index)].value);
    return number ? static_cast<std::int32_t>(*number) : 0;
}

std::string CManagedObject::GetString(std::uint32_t attributeId) {
    std::lock_guard lock(m_lock);
    int index = GetAttributeIndex(attributeId);
    if (index < 0 || index >= m_answered || static_cast<std::size_t>(index) >= m_values.size()) return {};
    const auto* text = std::get_if<snmp::OctetString>(&m_values[static_cast<std::size_t>(index)].value);
    if (text == nullptr) return {};
    // Text ends at the first zero byte: the bytes A, B, 0, C give "AB".
    auto end = std::find(text->bytes.begin(), text->bytes.end(), std::uint8_t{0});
    return std::string(text->bytes.begin(), end);
}

void CManagedObject::GetIpAddress(std::uint32_t attributeId, int& a, int& b, int& c, int& d) {
    // Cleared first, so every early return leaves 0.0.0.0.
    a = b = c = d = 0;
    std::lock_guard lock(m_lock);
    int index = GetAttributeIndex(attributeId);
    if (index < 0 || index >= m_answered || static_cast<std::size_t>(index) >= m_values.size()) return;
    const auto* ip = std::get_if<snmp::IpAddress>(&m_values[static_cast<std::size_t>(index)].value);
    if (ip == nullptr) return;
    a = ip->octets[0];
    b = ip->octets[1];
    c = ip->octets[2];
    d = ip->octets[3];
}

void CManagedObject::AttachWindow(winmsg::WindowHandle window) {
    CSNMPThread* thread = GetSnmpThread();
    if (thread == nullptr) return;
    std::lock_guard lock(m_lock);
    m_windows.push_back(window);
    thread->RegisterPoll(this);  // object lock, then queue lock
}

// An object with count 0 gets no guard reference, since dropping that reference would bring the
// count back to 0 and delete it. The guard is declared before the lock, so it is destroyed after
// the unlock.
void CManagedObject::DetachWindow(winmsg::WindowHandle window) {
    CSNMPThread* thread = GetSnmpThread();
    if (thread == nullptr) return;
    // The poll registration may hold the last count: keep the object alive
    // until the lock below is released.
    ObjectRef self(RefCount() > 0 ? this : nullptr);
    std::lock_guard lock(m_lock);
    std::erase(m_windows, window);
    if (m_windows.empty()) m_windows.shrink_to_fit();
    thread->UnregisterPoll(this);
}

void CManagedObject::AddWindowUnpolled(winmsg::WindowHandle window) {
    std::lock_guard lock(m_lock);
    // Unlike AttachWindow, this lists a window only once and registers no poll.
    if (std::find(m_windows.begin(), m_windows.end(), window) == m_windows.end()) m_windows.push_back(window);
}

void CManagedObject::RemoveWindowUnpolled(winmsg::WindowHandle window) {
    std::lock_guard lock(m_lock);
    std::erase(m_windows, window);
}

int CManagedObject::QueueSetInt(std::uint32_t attributeId, std::int32_t value) {
    return QueueSetItems({SetItem::Integer(attributeId, value)});
}

int CManagedObject::QueueSetString(std::uint32_t attributeId, std::string_view text) {
    return QueueSetItems({SetItem::String(attributeId, text)});
}

// 0 means the items were queued, not that the agent accepted them. The queue takes over the items,
// so the caller need not keep them.
int CManagedObject::QueueSetItems(std::vector<SetItem> items) {
    CSNMPThread* thread = GetSnmpThread();
    if (thread == nullptr) return -1;
    thread->QueueSet(this, std::move(items));
    return 0;
}

void CManagedObject::PostCloseToWindows() {
    WaitWhileUiBusy();
    std::lock_guard lock(m_lock);
    for (winmsg::WindowHandle window : m_windows) winmsg::PostCommand(window, winmsg::ID_FILE_CLOSE, 0);
}

int CManagedObject::SendSet(const SetItem* items, int count, bool reportErrors, int extraFlag) {
    (void)extraFlag;  // for overrides
    return SendSetRequest(*this, items, count, reportErrors);
}

int CManagedObject::Get(const std::uint32_t* ids, int count) { return GetRequest(*this, ids, count); }

// Packs shelf (from 1), slot and port into decimal digits: shelf 2, slot 7, port 1 gives (100 + 7)
// * 10 + 1 = 1071. Port must stay within 0 to 9 and slot within 0 to 99, or they spill into the
// next field. On shelf 1, slots 4 and 5 share the number 21, so port 2 of either gives 212.
std::int32_t CManagedObject::EncodeIfIndex(int shelf, int slot, int port) {
    if (shelf == 1 && (slot == 4 || slot == 5)) slot = 21;
    return ((shelf - 1) * 100 + slot) * 10 + port;
}

// The shelf comes back counted from 0, one less than EncodeIfIndex takes: 1071 gives shelf index
// 1, slot 7, port 1. 212 gives slot 5, also when slot 4 was encoded.
int CManagedObject::DecodeIfIndex(std::int32_t ifIndex, int& shelfIndex, int& slot, int& port) {
    shelfIndex = ifIndex / 1000;
    slot = (ifIndex % 1000) / 10;
    port = ifIndex % 10;
    if (shelfIndex == 0 && slot == 21) slot = 5;
    return shelfIndex;
}

bool CManagedObject::IsColumnActive(const AttributeColumn& entry) {
    int version = GetMibVersion();
    if (version < entry.minVersion) return false;
    // With minVersion 101 and maxVersion 120 a column is active from 101 to 119; without hasMax,
    // maxVersion is ignored.
    return !(entry.hasMax && version >= entry.maxVersion);
}

int CManagedObject::CountActive(std::span<const AttributeColumn> table) {
    return static_cast<int>(std::count_if(table.begin(), table.end(), IsColumnActive));
}

// start lets a caller append to ids already in the array, which needs room for start + activeCount
// entries. With start 3 and two active columns it writes ids[3] and ids[4] and returns 5, the new
// total. A null array gives 0, whatever start is.
int CManagedObject::CollectActiveIds(std::uint32_t* ids, std::span<const AttributeColumn> table, int activeCount,
                                     int start) {
    if (ids == nullptr) return 0;
    int copied = 0;
    for (const auto& entry : table) {
        if (copied >= activeCount) break;
        if (!IsColumnActive(entry)) continue;
        ids[start + copied] = entry.attributeId;
        ++copied;
    }
    return start + copied;
}

// Counts active columns only, in the order CollectActiveIds writes them: if the second of three
// columns is inactive, the third is at position 1. The result is relative to this table, so a
// caller that collected with a start offset must add it.
int CManagedObject::FindActiveIndex(std::uint32_t attributeId, std::span<const AttributeColumn> table,
                                    int activeCount) {
    if (activeCount < 0) return -1;
    int position = 0;
    for (const auto& entry : table) {
        if (position >= activeCount) break;
        if (!IsColumnActive(entry)) continue;
        if (entry.attributeId == attributeId) return position;
        ++position;
    }
    return -1;
}

}  // namespace k71q::node
