#pragma once
// The node object: the root of every managed object, and its first refresh
// on the request thread is the terminal's first load of the node.
#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "node/ManagedObject.h"

namespace k71q::node {

class CShelf;
class CControlShelf;
class CLineShelf;
class CInbandManagement;

// Common base of the node and the shelves.
class CObjectContainer : public CManagedObject {
public:
    int Refresh() override;
    // Posts "Redisplay" only while the container itself asks for it.
    void NotifyWindows() override;
    // Reads what the bars and panels draw for the children; a request status.
    virtual int FetchDisplayData() = 0;
    // One "Redisplay" to the container's windows now.
    void NotifyNow();

private:
    std::atomic<bool> m_notifyNow{false};
};

// What the first load tells start-up (the shell adapts its own report).
class IFirstLoadReport {
public:
    virtual ~IFirstLoadReport() = default;
    virtual void SetStartupError(const std::string& text) = 0;
    virtual void SetNodeTooOld() = 0;
    virtual void SetVersionProbeFailed() = 0;
    // The first load has ended: the wait dialog may close.
    virtual void FirstLoadEnded() = 0;
};

// MIB version code of a version text: 600, 500, 400, 300, 200 or 101;
// nullopt when the text does not begin with a decimal number.
std::optional<int> MibVersionFromText(const std::string& text);

class CSystem : public CObjectContainer {
public:
    CSystem();
    ~CSystem() override;

    // The program-wide node object (created on first use, never released).
    static CSystem* GetSystem();
    // Replaces the program-wide node object (start-up and tests); the old
    // one is released once nothing else holds it.
    static void InstallSystem(Ref<CSystem> system);

    void SetFirstLoadReport(std::shared_ptr<IFirstLoadReport> report);

    void AddPages(IPageSink& pages) override;
    void GetIndices(int& i1, int& i2, int& i3, int& i4, int& i5, int& i6) override;
    bool IsPermanent() override { return true; }
    bool IsRemovable() override { return true; }
    bool HasChild() override { return true; }
    ObjectRef GetFirstChild() override;
    std::string GetName() override { return "System"; }
    int GetMibGroup(int attributeId) override;
    int Refresh() override;
    int SendSet(const SetItem* items, int count, bool reportErrors, int extraFlag) override;
    int GetAttributeIds(std::uint32_t* ids) override;
    int GetAttributeIndex(std::uint32_t attributeId) override;
    int GetValueCount() override { return GetAttributeCount(); }
    int GetAttributeCount() override;
    int BuildVarBindOid(std::uint32_t attributeId, OidArcs& oid) override;
    int FetchDisplayData() override;

    CControlShelf* GetControlShelf();
    // Line shelf index + 1 (index 0-11), null when its MLA position holds an
    // OC3, DS3 or E3 line card.
    CLineShelf* GetLineShelf(int index);
    // The line shelf object if it was ever created (no lookup rule).
    CLineShelf* ExistingLineShelf(int index);
    ObjectRef GetConnectionManager();
    ObjectRef GetActiveAlarmManager();
    ObjectRef GetTrapDestinationManager();
    // The connection row with that key, null when absent. A miss while the
    // connection table was never read whole queues its walk (once).
    ObjectRef FindConnection(int id);
    // Runs `then` on the request thread once the pending connection-table
    // walk has ended; false (then is dropped) when none is pending.
    bool AfterConnectionWalk(std::function<void()> then);
    ObjectRef FindObject(int shelf, int slot, int port, int id, int kind);
    bool IsStmNode();
    int ProbeMibVersion();
    CInbandManagement& Inband() { return *m_inband; }
    // The next refresh reads the in-band management settings again.
    void SetInbandPending() { m_inbandPending = true; }

    bool FirstLoadDone() const { return m_firstLoadDone.load(); }
    bool NodeTooOld() const { return m_nodeTooOld.load(); }
    bool VersionProbeFailed() const { return m_probeFailed.load(); }
    std::string StartupError();

private:
    ObjectRef GetManager(ObjectRef& slot, int which);
    // Traps from the node's NMP interfaces (4003, 4006) are accepted too.
    void TellTrapThreadNmpAddresses();

    std::array<Ref<CLineShelf>, 12> m_lineShelves;
    Ref<CControlShelf> m_controlShelf;
    ObjectRef m_connectionManager;
    Ref<CInbandManagement> m_inband;
    ObjectRef m_activeAlarmManager;
    ObjectRef m_trapDestinationManager;
    std::atomic<bool> m_firstLoadDone{false};
    std::atomic<bool> m_inbandPending{true};
    std::atomic<bool> m_nodeTooOld{false};
    std::atomic<bool> m_probeFailed{false};
    std::mutex m_reportLock;
    std::string m_startupError;
    std::shared_ptr<IFirstLoadReport> m_report;
};

}  // namespace k71q::node
