#include "node/RequestTask.h"

#include "node/ManagedObject.h"
#include "node/SnmpThread.h"

namespace k71q::node {
namespace {

// A one-off entry of the refresh queue: its refresh runs the task once.
class CRequestTask final : public CManagedObject {
public:
    explicit CRequestTask(std::function<void()> task) : m_task(std::move(task)) {}
    void GetIndices(int& i1, int& i2, int& i3, int& i4, int& i5, int& i6) override {
        i1 = i2 = i3 = i4 = i5 = i6 = -1;
    }
    std::string GetName() override { return "Request Task"; }
    int GetMibGroup(int) override { return 0; }
    int Refresh() override {
        std::function<void()> task = std::exchange(m_task, nullptr);
        if (task) task();
        return 0;
    }

private:
    std::function<void()> m_task;  // touched by the request thread only once queued
};

}  // namespace

bool IsRequestTask(const CManagedObject* object) { return dynamic_cast<const CRequestTask*>(object) != nullptr; }

int QueueRequestTask(std::function<void()> task) {
    if (!task) return -1;
    CSNMPThread* thread = GetSnmpThread();
    if (thread == nullptr) return -1;
    Ref<CRequestTask> entry = MakeObject<CRequestTask>(std::move(task));
    thread->QueueRefresh(entry.get());
    return 0;
}

}  // namespace k71q::node
