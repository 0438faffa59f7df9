#pragma once
// The virtual channel links of one port: one CVirtualLink row per VPI/VCI,
// keyed by the id of the connection that uses it (0 while none), held by the
// port's CLinkManager. Connections create and delete their links here.
#include <atomic>
#include <cstdint>

#include "node/TableManager.h"
#include "node/TableRow.h"

namespace k71q::node {

class CPort;
class CConnection;
class CLinkManager;

// Link attributes (MIB group 5).
enum : std::uint32_t {
    kLinkVpi = 36001,
    kLinkVci = 36002,
    kLinkOamConfig = 36003,
    kLinkEndPointConfig = 36004,
    kLinkPurpose = 36005,
    kLinkServiceCategory = 36006,
    kLinkLoopCellType = 36007,
    kLinkDestinationId = 36008,
    kLinkLoopActivate = 36009,
    kLinkOamPage = 36010,
    kLinkId = 36011,
};

// 36005 of a link that carries the node's own management traffic.
constexpr std::int32_t kPurposeInbandManagement = 4;

class CVirtualLink : public CTableRow {
public:
    // Only for asking the class for its column table.
    CVirtualLink();
    // A link that is looked up or about to be created (link id 0).
    CVirtualLink(CPort* port, std::int32_t vpi, std::int32_t vci);
    // A walked row: VPI, VCI and link id from 36001, 36002 and 36011.
    CVirtualLink(CPort* port, const snmp::VarBindList& bindings);

    void AddPages(IPageSink& pages) override;
    void GetIndices(int& i1, int& i2, int& i3, int& i4, int& i5, int& i6) override;
    std::string GetName() override;
    int GetMibGroup(int) override { return 5; }
    int Refresh() override;
    int GetAttributeIds(std::uint32_t* ids) override;
    int GetAttributeIndex(std::uint32_t attributeId) override;
    int GetValueCount() override { return GetAttributeCount(); }
    int GetAttributeCount() override;

    std::uint32_t GetKey() override { return static_cast<std::uint32_t>(m_linkId.load()); }
    CTableManager* GetManager() override;
    bool IsSameRow(CTableRow& other) override;

    // Re-keys the row in its manager first when it is in the map.
    void SetLinkId(std::int32_t id);
    // 1, 0 or -1 by 36011 (key 0), 36001 (key 1) or 36002 (key 2).
    static int Compare(CVirtualLink& a, CVirtualLink& b, int key);
    // The link sits on the connection's end A.
    bool IsOnEndA(CConnection& connection);

    std::int32_t LinkId() const { return m_linkId.load(); }
    std::int32_t Vpi() const { return m_vpi.load(); }
    std::int32_t Vci() const { return m_vci.load(); }
    CPort* Port() const { return m_port; }
    void SetKeepId(bool keep) { m_keepId = keep; }

private:
    CLinkManager* PortManager();

    CPort* const m_port;  // not counted: the port holds the manager that holds the link
    std::atomic<std::int32_t> m_vpi{0};
    std::atomic<std::int32_t> m_vci{0};
    std::atomic<std::int32_t> m_linkId{0};
    std::atomic<bool> m_keepId{false};
};

class CLinkManager : public CTableManager {
public:
    explicit CLinkManager(CPort* port = nullptr) : m_port(port) {}

    std::string GetName() override { return "Link Manager"; }
    int GetMibGroup(int) override { return 5; }
    void GetIndices(int& i1, int& i2, int& i3, int& i4, int& i5, int& i6) override;
    // The walk's columns stop at the port's interface index.
    int BuildVarBindOid(std::uint32_t attributeId, OidArcs& oid) override;
    int GetAttributeIds(std::uint32_t* ids) override;
    int GetAttributeIndex(std::uint32_t attributeId) override;
    int GetValueCount() override { return GetAttributeCount(); }
    int GetAttributeCount() override;
    std::unique_ptr<IListDialog> CreateDialog(winmsg::WindowHandle) override { return nullptr; }
    Ref<CTableRow> CreateRow(const snmp::VarBindList& bindings) override;
    int Refresh() override;
    void NotifyWindows() override;

    Ref<CVirtualLink> FindLink(std::int32_t linkId);
    Ref<CVirtualLink> FindOrCreateLink(std::int32_t vpi, std::int32_t vci, bool create);
    // 1 on success, 0 on failure; shelf, slot and port only name the caller's end.
    int CreateLink(int shelf, int slot, int port, std::int32_t vpi, std::int32_t vci, std::int32_t linkId,
                   bool purpose, std::int32_t serviceCategory);
    void DeleteLink(std::int32_t vpi, std::int32_t vci, std::int32_t linkId, int unused = 0);
    // Closes the windows of the links' connections and of their other ends.
    void CloseLinkWindows();

    CPort* Port() const { return m_port; }

private:
    CPort* const m_port;  // not counted: the port holds this manager
};

}  // namespace k71q::node
