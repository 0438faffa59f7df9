#pragma once
// The node's ATM cross-connection table: one CConnection row per connection,
// keyed by the connection id, held by CConnectionManager. A connection is
// also where new connections are made: the creating dialog hands it a
// snapshot of its values and the connection runs the whole create
// transaction (links at both ends, the row, its end points) on the request
// thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "node/InputDialog.h"
#include "node/TableManager.h"
#include "node/TableRow.h"

namespace k71q::node {

class CSystem;
class CConnectionManager;
class CConnectionActuals;
class CLinkManager;

// Connection attributes (MIB group 6).
enum : std::uint32_t {
    kConnNextId = 34001,
    kConnId = 34002,
    kConnIfIndexA = 34003,
    kConnVpiA = 34004,
    kConnVciA = 34005,
    kConnIfIndexZ = 34006,
    kConnVpiZ = 34007,
    kConnVciZ = 34008,
    kConnTopology = 34009,
    kConnStatus = 34010,
    kConnTableProbe = 34011,
    kConnEpdEnable = 34012,
    kConnActualsFirst = 34501,
    kConnActualsSecond = 34502,
};

// Shared by the rows of the node's tables.
constexpr std::uint32_t kAttrConditions = 8001;
constexpr std::uint32_t kAttrAdminState = 8003;
constexpr std::uint32_t kAttrDeletionCreation = 8010;
constexpr std::int32_t kRowCreate = 4;
constexpr std::int32_t kRowDelete = 6;
// VCI A of a connection whose A end is the node itself (in-band management).
constexpr std::int32_t kNodeTerminatedVci = 65535;

class CConnection : public CTableRow {
public:
    // Only for asking the class for its column table (connection id 1).
    CConnection();
    // For creation and for rows looked up by id.
    CConnection(CSystem* node, std::uint32_t id, bool nodeTerminated);
    // A walked row: its values; the id comes from 34002.
    CConnection(CSystem* node, const snmp::VarBindList& bindings);
    ~CConnection() override;

    void AddPages(IPageSink& pages) override;
    void GetIndices(int& i1, int& i2, int& i3, int& i4, int& i5, int& i6) override;
    std::string GetName() override;
    int GetMibGroup(int) override { return 6; }
    int Refresh() override;
    int SendSet(const SetItem* items, int count, bool reportErrors, int extraFlag) override;
    int BuildVarBindOid(std::uint32_t attributeId, OidArcs& oid) override;
    int GetAttributeIds(std::uint32_t* ids) override;
    int GetAttributeIndex(std::uint32_t attributeId) override;
    int GetValueCount() override { return GetAttributeCount(); }
    int GetAttributeCount() override;

    std::uint32_t GetKey() override { return m_id.load(); }
    CTableManager* GetManager() override;
    bool IsSameRow(CTableRow& other) override { return other.GetKey() == GetKey(); }

    // Starts the create transaction on the request thread; the result of
    // QueueRefresh. Without a request thread the dialog is told at once.
    int StartCreate(CInputDialog& dialog, bool nodeTerminated);
    int StartCreate(std::shared_ptr<const CInputSnapshot> input, bool nodeTerminated);

    // End A as (shelf index, slot, port); control-shelf slots counted as the shelf's cards.
    void GetEndpointA(int& shelfIndex, int& slot, int& port);
    // End Z: always the active trunk (shelf index 0, slot 5, port 1).
    void GetEndpointZ(int& shelfIndex, int& slot, int& port);
    Ref<CConnectionActuals> GetActuals();
    // Pages that show the actuals call this when they are shown and hidden.
    void AttachCount(bool attach);
    // Reads 34011 (the walk's pre-read); returns the request status.
    int ReadTableProbe(std::int32_t& value);
    // Position of a class of service in the connection list's choice.
    static int ServiceClassToIndex(int serviceClass);

    bool IsNodeTerminated();
    bool IsLoaded() const { return m_loaded.load(); }
    bool IsCreating() const { return m_createMode.load(); }
    int Attachments() const { return m_attachments.load(); }
    CSystem* Node() const { return m_node; }

private:
    std::span<const AttributeColumn> Columns() const;
    CConnectionManager* Manager();
    std::shared_ptr<const CInputSnapshot> Input();
    // Tells the dialog the outcome once and forgets it.
    void EndCreate(bool success);
    int CreateTransaction();
    int SendCreateSet(const SetItem* items, int count, bool reportErrors);
    int SendDelete(const SetItem* items, int count);
    CLinkManager* LinkManagerAt(int shelf, int slot, int port);
    bool CreateLinkAt(int shelf, int slot, int port, int vpi, int vci, int serviceClass);
    // False when no link manager was found at the place.
    bool DeleteLinkAt(int shelf, int slot, int port, int vpi, int vci);
    void DeleteLinkZ(const CInputSnapshot& input);
    void RefreshLinkAt(int shelf, int slot, int port, int vpi, int vci);

    std::atomic<bool> m_loaded{false};
    std::atomic<bool> m_createMode{false};
    std::atomic<bool> m_scalarMode{false};
    std::atomic<bool> m_nodeTerminated{false};
    CSystem* const m_node;  // not counted: the node outlives its connections' use
    std::shared_ptr<const CInputSnapshot> m_input;  // under Lock(), only while creating
    std::atomic<int> m_attachments{0};
    Ref<CConnectionActuals> m_actuals;  // under Lock()
    std::atomic<std::uint32_t> m_id;
};

class CConnectionManager : public CTableManager {
public:
    // owner: the node object (not counted).
    explicit CConnectionManager(CSystem* owner = nullptr) : m_owner(owner) {}

    std::string GetName() override { return "Connection Manager"; }
    int GetMibGroup(int) override { return 6; }
    void GetIndices(int& i1, int& i2, int& i3, int& i4, int& i5, int& i6) override;
    // The walk's columns carry no row instance.
    int BuildVarBindOid(std::uint32_t attributeId, OidArcs& oid) override;
    int GetAttributeIds(std::uint32_t* ids) override;
    int GetAttributeIndex(std::uint32_t attributeId) override;
    int GetValueCount() override { return GetAttributeCount(); }
    int GetAttributeCount() override;
    std::unique_ptr<IListDialog> CreateDialog(winmsg::WindowHandle parent) override;
    Ref<CTableRow> CreateRow(const snmp::VarBindList& bindings) override;

    // The row with that key, else (id not 0) a new connection whose refresh is queued.
    Ref<CConnection> FindOrCreate(std::uint32_t id);
    // The row with that key in the map only.
    Ref<CConnection> FindConnection(std::uint32_t id);
    CSystem* Owner() const { return m_owner; }

    // A lookup missed: until a walk has read the whole table, one walk is
    // queued, however many lookups miss before it ends.
    void LoadForLookup();
    // Keeps `then` for the end of the pending walk (it runs on the request
    // thread, whatever the walk's outcome); false, keeping nothing, when no
    // walk is queued by a lookup or running.
    bool AfterWalk(std::function<void()> then);
    int Refresh() override;

protected:
    int ReadTableProbe(std::int32_t& rows) override;

private:
    CSystem* const m_owner;
    bool m_walkPending = false;                     // under Lock()
    std::vector<std::function<void()>> m_afterWalk;  // under Lock()
};

}  // namespace k71q::node
