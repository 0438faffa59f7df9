#pragma once
// Performance-data objects: one set of a port's PM counters for one
// interval. They are never polled; a read happens only when a page or the
// PM history asks for one, and each read ends with 1332 to the graph window.
#include <atomic>
#include <cstdint>
#include <span>
#include <string>

#include "node/ManagedObject.h"
#include "node/NodeTypes.h"

namespace k71q::node {

class CPort;

// The command that tells the PM graph one record has been read.
inline constexpr int kCmdPmRecordRead = 1332;

// Interval codes that the pages write before a read.
enum PmIntervalCode : int {
    kPmNearCurrent = 0,
    kPmNearEarlier = 1,
    kPmNearDay = 2,
    kPmFarCurrent = 3,
    kPmFarEarlier = 4,
    kPmFarDay = 5,
};
constexpr bool IsFarEndCode(int code) { return code >= kPmFarCurrent; }
constexpr bool IsDayCode(int code) { return code == kPmNearDay || code == kPmFarDay; }

class CPm : public CManagedObject {
public:
    explicit CPm(CManagedObject* owner);
    ~CPm() override;

    void AddPages(IPageSink& pages) override;
    void GetIndices(int& i1, int& i2, int& i3, int& i4, int& i5, int& i6) override;
    std::string GetName() override { return "PM"; }
    int GetMibGroup(int) override { return 9; }
    bool IsPermanent() override { return false; }
    bool IsRemovable() override { return false; }
    void DetachWindowEverywhere(winmsg::WindowHandle window) override;
    int BuildVarBindOid(std::uint32_t attributeId, OidArcs& oid) override;
    int Refresh() override;
    int GetAttributeIds(std::uint32_t* ids) override;
    int GetAttributeIndex(std::uint32_t attributeId) override;
    int GetValueCount() override { return GetAttributeCount(); }
    int GetAttributeCount() override;

    // SET of 2 on the clear attribute; the flag picks the near end where a
    // class has one per end.
    virtual void ResetCounters(bool flag) = 0;
    virtual void AddPmPage(IPageSink& pages) = 0;

    // Queues a read unless the object has been loaded; returns the loaded
    // flag, or QueueRefresh's result.
    int LoadOnce();
    int Reload();
    bool IsLoaded() const { return m_loaded.load(); }
    bool HasNewData() const { return m_newData.load(); }
    void ClearNewData() { m_newData = false; }
    bool IsReadRequested() const { return m_readRequested.load(); }
    // Marks a read as requested without queueing one (the next refresh reads).
    void RequestRead() { m_readRequested = true; }
    // Marks a read as requested and returns its ticket; ReadDone(ticket)
    // turns true once a read that began after this call has ended (answered
    // or not), so a caller can tell its own read from anyone else's.
    std::uint64_t RequestReadTicket();
    bool ReadDone(std::uint64_t ticket) const { return m_readsEnded.load() >= ticket; }
    // Tickets taken so far; the request thread notes it with each queued
    // refresh, as the reads that entry would serve.
    std::uint64_t ReadTicketsTaken() const { return m_readTickets.load(); }
    // A time-out dropped a queued refresh that would have served the reads
    // up to `mark`: they will never come, so they end as a timed-out read
    // does (values kept, 1332 posted). Reads that already ended post nothing.
    void ReadDropped(std::uint64_t mark);
    CManagedObject* GetOwner() const { return m_owner; }
    // The owner as a port, or null.
    CPort* OwnerPort() const;
    int OwnerCardType() const;

    int GetIntervalCode() const { return m_intervalCode.load(); }
    void SetIntervalCode(int code) { m_intervalCode = code; }
    int GetIntervalNumber() const { return m_intervalNumber.load(); }
    void SetIntervalNumber(int number) { m_intervalNumber = number; }
    // An unsigned counter as the node keeps it, whatever type it sent.
    std::uint32_t GetCounter(std::uint32_t attributeId) { return static_cast<std::uint32_t>(GetInt(attributeId)); }

    // The open PM graph window (kNoWindow: none).
    static void SetPmGraphWindow(winmsg::WindowHandle window);
    static winmsg::WindowHandle GetPmGraphWindow();

protected:
    // The attribute ids read for the current interval code.
    virtual std::span<const AttributeColumn> Columns() = 0;
    // The root's rule for group 9 indices.
    void PmIndices(int& i1, int& i2, int& i3, int& i4, int& i5, int& i6);
    // A SET of 2 on the owner.
    void ClearOnOwner(std::uint32_t attributeId);

private:
    CManagedObject* const m_owner;  // not counted: the owner holds this object
    std::atomic<int> m_intervalCode{kPmNearCurrent};
    std::atomic<int> m_intervalNumber{1};
    std::atomic<bool> m_readRequested{true};
    std::atomic<bool> m_loaded{false};
    std::atomic<bool> m_newData{false};
    std::atomic<std::uint64_t> m_readTickets{0};
    std::atomic<std::uint64_t> m_readsEnded{0};
};

class CAtmPm final : public CPm {
public:
    using CPm::CPm;
    std::string GetName() override { return "ATM PM"; }
    int GetKind() override { return kPmAtm; }
    void ResetCounters(bool flag) override;
    void AddPmPage(IPageSink& pages) override;

protected:
    std::span<const AttributeColumn> Columns() override;
};

class CCapPm final : public CPm {
public:
    using CPm::CPm;
    std::string GetName() override { return "CAP PM"; }
    int GetKind() override { return kPmCap; }
    void ResetCounters(bool flag) override;
    void AddPmPage(IPageSink& pages) override;

protected:
    std::span<const AttributeColumn> Columns() override;
};

class CDs3Pm final : public CPm {
public:
    using CPm::CPm;
    std::string GetName() override { return "DS3 PM"; }
    int GetKind() override;
    void GetIndices(int& i1, int& i2, int& i3, int& i4, int& i5, int& i6) override;
    void ResetCounters(bool flag) override;
    void AddPmPage(IPageSink& pages) override;

protected:
    std::span<const AttributeColumn> Columns() override;
};

class COc3Pm final : public CPm {
public:
    using CPm::CPm;
    std::string GetName() override;
    int GetKind() override { return kPmOc3; }
    void GetIndices(int& i1, int& i2, int& i3, int& i4, int& i5, int& i6) override;
    void ResetCounters(bool flag) override;
    void AddPmPage(IPageSink& pages) override;

protected:
    std::span<const AttributeColumn> Columns() override;
};

class CSdslPm : public CPm {
public:
    using CPm::CPm;
    std::string GetName() override { return "SDSL PM"; }
    int GetKind() override { return kPmSdsl; }
    void GetIndices(int& i1, int& i2, int& i3, int& i4, int& i5, int& i6) override;
    int BuildVarBindOid(std::uint32_t attributeId, OidArcs& oid) override;
    void ResetCounters(bool flag) override;
    void AddPmPage(IPageSink& pages) override;

protected:
    std::span<const AttributeColumn> Columns() override;
};

class CQueueCongestionPm final : public CPm {
public:
    // The queue manager may be null until the port's queues exist.
    CQueueCongestionPm(CManagedObject* owner, ObjectRef queueManager);
    std::string GetName() override { return "QUEUE CONGESTION PM"; }
    int GetKind() override { return kPmQueueCongestion; }
    void GetIndices(int& i1, int& i2, int& i3, int& i4, int& i5, int& i6) override;
    int BuildVarBindOid(std::uint32_t attributeId, OidArcs& oid) override;
    void ResetCounters(bool flag) override;
    void AddPmPage(IPageSink& pages) override;

    // Priority 1 Low, 2 Medium, 3 High; direction 1 Egress, 2 Ingress.
    int GetPriority() const { return m_priority.load(); }
    int GetDirection() const { return m_direction.load(); }
    void SetQueue(int priority, int direction);
    // Index 0-5 of the selected queue in the owner's queue manager.
    int SelectedQueueIndex() const { return (GetPriority() - 1) + 3 * (GetDirection() - 1); }
    ObjectRef QueueManager() const { return m_queueManager; }
    bool CanClear() const { return static_cast<bool>(m_queueManager); }

protected:
    std::span<const AttributeColumn> Columns() override;

private:
    const ObjectRef m_queueManager;
    std::atomic<int> m_priority{1};
    std::atomic<int> m_direction{1};
};

}  // namespace k71q::node
