#pragma once
// The six ATM output queues of a port and the manager that holds them.
#include <array>

#include "node/ManagedObject.h"

namespace k71q::node {

class CPort;
class CQueueManager;

// Priority 1 Low, 2 Medium, 3 High; direction 1 Egress, 2 Ingress.
constexpr int QueueIndexOf(int priority, int direction) { return (priority - 1) + 3 * (direction - 1); }

class CQueue final : public CManagedObject {
public:
    CQueue(CQueueManager* owner, int priority, int direction);
    std::string GetName() override { return "Queue"; }
    int GetMibGroup(int) override { return 12; }
    CManagedObject* GetRefreshTarget() override;
    void GetIndices(int& i1, int& i2, int& i3, int& i4, int& i5, int& i6) override;
    int BuildVarBindOid(std::uint32_t attributeId, OidArcs& oid) override;
    int Refresh() override;
    int GetAttributeIds(std::uint32_t* ids) override;
    int GetAttributeIndex(std::uint32_t attributeId) override;
    int GetValueCount() override { return GetAttributeCount(); }
    int GetAttributeCount() override;

    int Priority() const { return m_priority; }
    int Direction() const { return m_direction; }
    CQueueManager* Owner() const { return m_owner; }
    // The interface index of the owner port's rows, or -1 without a port.
    int InterfaceIndex();

private:
    const int m_priority;
    const int m_direction;
    CQueueManager* const m_owner;
};

class CQueueManager final : public CManagedObject {
public:
    explicit CQueueManager(CPort* port);
    ~CQueueManager() override;
    void AddPages(IPageSink& pages) override;
    std::string GetName() override { return "Queue Manager"; }
    int GetMibGroup(int) override { return 4; }
    int GetKind() override;
    void GetIndices(int& i1, int& i2, int& i3, int& i4, int& i5, int& i6) override;
    bool IsPermanent() override { return false; }
    bool IsRemovable() override { return false; }
    int Refresh() override;
    bool IsValid() override;

    static constexpr int kQueueCount = 6;
    // Queue 0-5, or null outside that range.
    CQueue* Queue(int index);
    CPort* Port() const { return m_port; }

private:
    std::array<Ref<CQueue>, kQueueCount> m_queues;
    CPort* const m_port;
};

}  // namespace k71q::node
