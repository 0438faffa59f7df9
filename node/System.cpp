/*
 * Represents the node as the root object from which shelves, connections and other managers are
 * reached. The first Refresh probes the version text, switches to the full attribute table and
 * loads the shelves; later ones read only the system's own data and each shelf's state and type.
 * Shelves and managers are made on first use under the object's lock and then kept in members. The
 * first load's outcome goes to a report object, which is copied under its own lock and called with
 * that lock free.
 */
#include "node/System.h"

#include <charconv>

#include "node/ActiveAlarm.h"
#include "node/Card.h"
#include "node/Connection.h"
#include "node/DisplayFetch.h"
#include "node/NodeObjects.h"
#include "node/NodeParts.h"
#include "node/PageKinds.h"
#include "node/Shelf.h"
#include "node/SnmpRequests.h"
#include "node/TrapDestination.h"
#include "node/TrapThread.h"
#include "node/UiHost.h"

namespace k71q::node {
namespace {

constexpr std::uint32_t kMibVersionText = 4018;
constexpr std::uint32_t kSaveCommand = 4011;
constexpr int kProbeTries = 5;
constexpr int kInbandGroup = 11;

// While the object is probing, this table replaces the full one, so its attribute list holds the
// version text alone.
constexpr std::array<AttributeColumn, 1> kProbeTable{{{kMibVersionText, 0, 0, 0, 0}}};
constexpr std::array<AttributeColumn, 16> kFullTable{{
    {2001, 400, 0, 0, 0}, {2002, 400, 0, 0, 0}, {4001, 400, 0, 0, 0}, {4013, 400, 0, 0, 0},
    {4014, 400, 0, 0, 0}, {4010, 400, 0, 0, 0}, {4011, 400, 0, 0, 0}, {4012, 400, 0, 0, 0},
    {4003, 400, 0, 0, 0}, {4005, 400, 0, 0, 0}, {4008, 400, 0, 0, 0}, {4006, 400, 0, 0, 0},
    {4007, 400, 0, 0, 0}, {4009, 400, 0, 0, 0}, {4016, 400, 0, 0, 0}, {4017, 400, 0, 0, 0},
}};

std::mutex g_systemLock;
CSystem* g_system = nullptr;  // holds one reference

}  // namespace

// --- CObjectContainer -------------------------------------------------------

int CObjectContainer::Refresh() {
    // The container's own attributes are read only while it is displayed; the display data is
    // fetched in either case.
    int status = IsDisplayed() ? CManagedObject::Refresh() : kStatusNoRequest;
    // A silent node stops the caller's walk over the remaining shelves.
    if (FetchDisplayData() == kStatusTimeout) status = kStatusTimeout;
    NotifyNow();
    return status;
}

void CObjectContainer::NotifyWindows() {
    // Calls made outside NotifyNow are dropped, not saved up. Refresh calls NotifyNow after both
    // fetches, so windows see the finished result and no half-updated state.
    if (m_notifyNow.load()) CManagedObject::NotifyWindows();
}

void CObjectContainer::NotifyNow() {
    m_notifyNow = true;
    NotifyWindows();
    m_notifyNow = false;
}

// --- version text -----------------------------------------------------------

std::optional<int> MibVersionFromText(const std::string& text) {
    // The first character must be a digit, which turns away "-4", ".5" and text with a leading
    // blank.
    if (text.empty() || text[0] < '0' || text[0] > '9') return std::nullopt;
    double number = 0;
    // Parsing ignores the locale and stops at the first character that does not fit, so "4.1.2" is
    // read as 4.1 and gives 400.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), number, std::chars_format::fixed);
    (void)end;
    if (ec != std::errc{}) return std::nullopt;
    // Versions are rounded down to a known step: 4.9 gives 400 and 7.2 gives 600. Below 2.0 the
    // result is 101, for "0.5" as well.
    if (number >= 6.0) return 600;
    if (number >= 5.0) return 500;
    if (number >= 4.0) return 400;
    if (number >= 3.0) return 300;
    if (number >= 2.0) return 200;
    return 101;
}

// --- CSystem ----------------------------------------------------------------

CSystem::CSystem() : m_inband(MakeObject<CInbandManagement>()) {}

CSystem::~CSystem() = default;

// Returns a plain pointer without adding a reference; the global one keeps the object alive until
// InstallSystem replaces it. AllocValues runs under g_systemLock here and so must not call
// GetSystem.
CSystem* CSystem::GetSystem() {
    std::lock_guard lock(g_systemLock);
    if (g_system == nullptr) {
        g_system = new CSystem();
        g_system->AddRef();
        g_system->AllocValues();
    }
    return g_system;
}

void CSystem::InstallSystem(Ref<CSystem> system) {
    CSystem* old = nullptr;
    {
        std::lock_guard lock(g_systemLock);
        old = g_system;
        // Detach hands the caller's reference to the global. The old object is released after the
        // lock, since its destructor may run then. After installing a null reference, the next
        // GetSystem makes a new system.
        g_system = system.Detach();
    }
    if (old) old->Release();
}

void CSystem::SetFirstLoadReport(std::shared_ptr<IFirstLoadReport> report) {
    std::lock_guard lock(m_reportLock);
    m_report = std::move(report);
}

std::string CSystem::StartupError() {
    std::lock_guard lock(m_reportLock);
    return m_startupError;
}

void CSystem::AddPages(IPageSink& pages) {
    pages.AddPage({kSystemPage, ObjectRef(this), 0});
    pages.AddPage({kSystemConfigPage, ObjectRef(this), 0});
}

void CSystem::GetIndices(int& i1, int& i2, int& i3, int& i4, int& i5, int& i6) {
    i1 = i2 = i3 = i4 = i5 = i6 = -1;
}

ObjectRef CSystem::GetFirstChild() { return ObjectRef(GetControlShelf()); }

int CSystem::GetMibGroup(int attributeId) {
    if (attributeId == 0) return 1;
    // An id outside the table in use belongs to the in-band object, and BuildVarBindOid passes it
    // there. The answer depends on the probing state: 4003 is in group 1 normally, but in group 11
    // during the probe.
    return GetAttributeIndex(static_cast<std::uint32_t>(attributeId)) >= 0 ? 1 : kInbandGroup;
}

// Count, ids and index must all come from the same table. Whoever changes the probing state has to
// call AllocValues afterwards, as ProbeMibVersion does.
int CSystem::GetAttributeCount() {
    return IsProbing() ? CountActive(kProbeTable) : CountActive(kFullTable);
}

int CSystem::GetAttributeIds(std::uint32_t* ids) {
    if (IsProbing()) return CollectActiveIds(ids, kProbeTable, CountActive(kProbeTable), 0);
    return CollectActiveIds(ids, kFullTable, CountActive(kFullTable), 0);
}

int CSystem::GetAttributeIndex(std::uint32_t attributeId) {
    if (IsProbing()) return FindActiveIndex(attributeId, kProbeTable, CountActive(kProbeTable));
    return FindActiveIndex(attributeId, kFullTable, CountActive(kFullTable));
}

int CSystem::BuildVarBindOid(std::uint32_t attributeId, OidArcs& oid) {
    if (GetMibGroup(static_cast<int>(attributeId)) == kInbandGroup) return m_inband->BuildVarBindOid(attributeId, oid);
    return CManagedObject::BuildVarBindOid(attributeId, oid);
}

CControlShelf* CSystem::GetControlShelf() {
    std::lock_guard lock(Lock());
    if (!m_controlShelf) m_controlShelf = MakeObject<CControlShelf>();
    return m_controlShelf.get();
}

// Looks without creating: null means an index outside 0 to 11 or a shelf not made yet.
CLineShelf* CSystem::ExistingLineShelf(int index) {
    if (index < 0 || index >= 12) return nullptr;
    std::lock_guard lock(Lock());
    return m_lineShelves[static_cast<std::size_t>(index)].get();
}

CLineShelf* CSystem::GetLineShelf(int index) {
    if (index < 0 || index >= 12) return nullptr;
    // Index 3 checks card 9 of the control shelf and stands for CLineShelf(4), which FindObject
    // knows as shelf 5. With a line interface card there the result is null even if the shelf
    // exists, so callers that want an existing shelf ask ExistingLineShelf first.
    CCard* mla = GetControlShelf()->GetCard(index + 6);
    if (mla) {
        int type = mla->GetType();
        if (IsLineInterfaceMlaType(type)) return nullptr;
    }
    std::lock_guard lock(Lock());
    auto& slot = m_lineShelves[static_cast<std::size_t>(index)];
    if (!slot) slot = MakeObject<CLineShelf>(index + 1);
    return slot.get();
}

ObjectRef CSystem::GetManager(ObjectRef& slot, int which) {
    std::lock_guard lock(Lock());
    // CreateSubObject may give nothing; the slot then stays empty, and the three callers make
    // their own default object.
    if (!slot) slot = CreateSubObject(static_cast<SubObject>(which), *this);
    return slot;
}

ObjectRef CSystem::GetConnectionManager() {
    ObjectRef manager = GetManager(m_connectionManager, static_cast<int>(SubObject::ConnectionManager));
    if (manager) return manager;
    std::lock_guard lock(Lock());
    // Tested again because GetManager has released the lock, and another thread may have filled
    // the slot since. Without the test its manager would be replaced.
    if (!m_connectionManager) m_connectionManager = MakeObject<CConnectionManager>(this);
    return m_connectionManager;
}

ObjectRef CSystem::GetActiveAlarmManager() {
    ObjectRef manager = GetManager(m_activeAlarmManager, static_cast<int>(SubObject::ActiveAlarmManager));
    if (manager) return manager;
    std::lock_guard lock(Lock());
    if (!m_activeAlarmManager) m_activeAlarmManager = CreateActiveAlarmManager(*this);
    return m_activeAlarmManager;
}

ObjectRef CSystem::GetTrapDestinationManager() {
    ObjectRef manager = GetManager(m_trapDestinationManager, static_cast<int>(SubObject::TrapDestinationManager));
    if (manager) return manager;
    std::lock_guard lock(Lock());
    if (!m_trapDestinationManager) m_trapDestinationManager = MakeObject<CTrapDestinationManager>(this);
    return m_trapDestinationManager;
}

ObjectRef CSystem::FindConnection(int id) {
    ObjectRef manager = GetConnectionManager();
    if (!manager) return {};
    auto* connections = dynamic_cast<CConnectionManager*>(manager.get());
    if (!connections) return FindTableRow(*manager, id);
    // A miss asks for the table to be loaded, but this call still returns empty; only a later
    // lookup can find the connection.
    Ref<CConnection> found = connections->FindConnection(static_cast<std::uint32_t>(id));
    // Id 0 names no connection: it is no reason to read the table.
    if (!found && id > 0) connections->LoadForLookup();
    return ObjectRef(found.get());
}

bool CSystem::AfterConnectionWalk(std::function<void()> then) {
    ObjectRef manager = GetConnectionManager();
    auto* connections = dynamic_cast<CConnectionManager*>(manager.get());
    // When false comes back because the manager is of another type, the function passed in is
    // discarded without being run.
    return connections != nullptr && connections->AfterWalk(std::move(then));
}

ObjectRef CSystem::FindObject(int shelf, int slot, int port, int id, int kind) {
    // All zeros names the system level: kind 1 gives the connection manager whatever the id, id 0
    // the system itself, and another id a connection. Otherwise shelf 1 is the control shelf, and
    // shelves 2 to 13 map to line shelf indices 0 to 11.
    if (shelf == 0 && slot == 0 && port == 0) {
        if (kind == 1) return GetConnectionManager();
        if (id == 0) return ObjectRef(this);
        return FindConnection(id);
    }
    CShelf* target = nullptr;
    if (shelf == 1) {
        target = GetControlShelf();
    } else if (shelf >= 2 && shelf <= 13) {
        target = ExistingLineShelf(shelf - 2);
        if (!target) target = GetLineShelf(shelf - 2);
    }
    if (!target) return {};
    return target->FindObject(slot, port, id, kind);
}

bool CSystem::IsStmNode() {
    // Reads the member directly so that asking does not create the shelf. Until the shelf exists
    // and has its type, the answer is false.
    CControlShelf* shelf = nullptr;
    {
        std::lock_guard lock(Lock());
        shelf = m_controlShelf.get();
    }
    return shelf != nullptr && shelf->GetType() == kUnitEmcs;
}

// Narrows the table to the version text, asks up to five times, then sets the version found. The
// status tells only whether the node answered: an unreadable text sets m_probeFailed but still
// returns 0.
int CSystem::ProbeMibVersion() {
    SetProbing(true);
    SetMibVersion(kInitialMibVersion);
    AllocValues();
    int status = kStatusNoRequest;
    for (int attempt = 0; attempt < kProbeTries; ++attempt) {
        status = CManagedObject::Refresh();
        if (status == kStatusOk) break;
    }
    std::optional<int> version;
    if (status == kStatusOk) version = MibVersionFromText(GetString(kMibVersionText));
    std::shared_ptr<IFirstLoadReport> report;
    {
        std::lock_guard lock(m_reportLock);
        report = m_report;
    }
    if (version) {
        SetMibVersion(*version);
        // A text of "3.2" gives 300 and marks the node as too old. The status stays 0, so Refresh
        // continues with the load.
        if (*version < 400) {
            m_nodeTooOld = true;
            if (report) report->SetNodeTooOld();
        }
    } else {
        // No answer, or a version text that is not a number: never go on
        // with a code the node did not give.
        const std::string text = "Failed to get system version, either system not found or busy.";
        {
            std::lock_guard lock(m_reportLock);
            m_startupError = text;
        }
        m_probeFailed = true;
        if (report) {
            report->SetStartupError(text);
            report->SetVersionProbeFailed();
        }
    }
    // The version is set and probing ended before AllocValues, so that the values are laid out for
    // the full table.
    SetProbing(false);
    AllocValues();
    return status;
}

int CSystem::Refresh() {
    int status = kStatusOk;
    const bool firstLoad = !m_firstLoadDone.load();
    if (firstLoad) status = ProbeMibVersion();
    if (m_inbandPending) {
        if (status != kStatusTimeout) status = m_inband->Refresh();
        m_inbandPending = false;
    }
    // This status replaces the probe's, so it alone decides whether the shelves below are read.
    status = CObjectContainer::Refresh();
    if (AnsweredCount() > 0) TellTrapThreadNmpAddresses();
    // Later refreshes end here and return 0 whatever the fetch gave; the full walk over the
    // shelves belongs to the first load.
    if (!firstLoad) return kStatusOk;

    if (CControlShelf* shelf = GetControlShelf(); shelf && status != kStatusTimeout) status = shelf->Refresh();
    // After a time-out the loop still creates missing shelves but sends nothing more: if index 4
    // times out, 5 to 11 stay unread.
    for (int index = 0; index < 12; ++index) {
        CLineShelf* shelf = ExistingLineShelf(index);
        if (!shelf) shelf = GetLineShelf(index);
        if (shelf && status != kStatusTimeout) status = shelf->Refresh();
    }

    std::shared_ptr<IFirstLoadReport> report;
    {
        std::lock_guard lock(m_reportLock);
        report = m_report;
    }
    // Reached after a failed load too, so whoever waits for the report is always told. Setting the
    // flag afterwards keeps later refreshes from probing again.
    if (report) report->FirstLoadEnded();
    m_firstLoadDone = true;
    return status;
}

void CSystem::TellTrapThreadNmpAddresses() {
    CTrapThread* traps = GetTrapThread();
    if (traps == nullptr) return;
    auto address = [this](std::uint32_t id) {
        int a = 0, b = 0, c = 0, d = 0;
        GetIpAddress(id, a, b, c, d);
        // Parts 1, 2, 3 and 4 give 0x01020304. The casts come before the shifts because a first
        // part of 128 or more would overflow a signed int.
        return (static_cast<std::uint32_t>(a) << 24) | (static_cast<std::uint32_t>(b) << 16) |
               (static_cast<std::uint32_t>(c) << 8) | static_cast<std::uint32_t>(d);
    };
    traps->SetNmpAddresses(address(4003), address(4006));
}

int CSystem::SendSet(const SetItem* items, int count, bool reportErrors, int extraFlag) {
    int status = CManagedObject::SendSet(items, count, reportErrors, extraFlag);
    // Only an answered SET of "Save Command" = 1 means the node has saved.
    if (status == kStatusOk && items != nullptr && count > 0 && items[0].attributeId == kSaveCommand &&
        items[0].type == kAsnInteger && items[0].value == 1)
        SetUnsavedChanges(false);
    // Done after a refused SET as well, so that an object not on display gets its values read
    // again.
    if (!IsDisplayed()) QueueRefresh();
    return status;
}

int CSystem::FetchDisplayData() {
    PostStatusText("Getting shelf display data for " + GetName() + "...");
    if (!SessionsOpen()) {
        PostStatusText("Ready");
        return kStatusNoRequest;
    }
    int status = kStatusNoRequest;
    const std::vector<std::uint32_t> ids{8001, 8011};
    for (int n = 1; n <= 13; ++n) {
        if (status == kStatusTimeout) break;
        // Number 1 is the control shelf, and 2 to 13 become line indices 0 to 11. A null shelf is
        // skipped and leaves the status of the previous one.
        CShelf* shelf = n == 1 ? static_cast<CShelf*>(GetControlShelf()) : GetLineShelf(n - 2);
        if (!shelf) continue;
        snmp::VarBindList request;
        for (auto id : ids) AddDisplayVar(request, id, 2, n, 0, 0, 0, 0);
        DisplayReply reply = DisplayGet(request);
        status = reply.status;
        if (!reply.sent) break;  // the sessions closed under us (stop)
        // The values come in the order of ids: 8001 is the state and 8011 the type.
        if (reply.answered && status == kStatusOk) {
            shelf->SetExists(true);
            shelf->SetState(reply.Int(0));
            shelf->SetType(reply.Int(1));
        } else {
            // The status is passed by reference and may be changed by the call, so the tests below
            // must follow it.
            ReportSnmpError(*shelf, reply.answered, status, reply.lastError, IdAtErrorIndex(ids, reply.errorIndex),
                            true);
            if (status == kStatusNoSuchName) shelf->AllocValues();
            // A time-out says nothing about the shelf, so its existence flag is kept; another
            // error marks it as absent, and the walk goes on to the next one.
            if (status != kStatusTimeout) shelf->SetExists(false);
        }
    }
    PostStatusText("Ready");
    return status;
}

}  // namespace k71q::node
