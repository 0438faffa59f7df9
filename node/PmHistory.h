#pragma once
// The records behind the PM graph: one performance-data object per 15-minute
// (queue: 5-minute) bin and per day, read one by one by the request thread.
#include <array>
#include <cstdint>

#include "node/ManagedObject.h"
#include "node/Pm.h"

namespace k71q::node {

class CPmHistory {
public:
    static constexpr int kRecordCount = 14;
    static constexpr int kBinRecords = 12;

    // `current` is the page's own PM object: a queue history reads the queue
    // that it has selected.
    CPmHistory(ObjectRef owner, int pmType, Ref<CPm> current = {});
    virtual ~CPmHistory();
    CPmHistory(const CPmHistory&) = delete;
    CPmHistory& operator=(const CPmHistory&) = delete;

    void Load(int far);
    // Queues a read of every record; returns how many were requested.
    int Refresh(int far);
    // Record index 0-13, or null while not loaded or when it does not exist.
    CPm* GetRecord(int index) const;

    int PmType() const { return m_type; }
    bool IsLoaded() const { return m_loaded; }
    CManagedObject* Owner() const { return m_owner.get(); }
    // 12 for a queue, else 14.
    int RecordTarget() const { return m_type == kPmQueueCongestion ? kBinRecords : kRecordCount; }
    // Records whose read asked for by the last Refresh has ended; a record
    // that does not exist or could not be queued counts as ended.
    int RecordsEnded() const;
    bool AllRecordsEnded() const { return RecordsEnded() == RecordTarget(); }

    // The interval code of record index 0-13 at the given end.
    static int IntervalCodeFor(int pmType, int index, int far);

protected:
    // A new performance-data object of the history's type on the owner, or null.
    virtual Ref<CPm> CreateRecord();

private:
    bool m_loaded = false;
    // Declared before the records: the records point at it without a reference.
    const ObjectRef m_owner;
    const int m_type;
    const Ref<CPm> m_current;
    std::array<Ref<CPm>, kRecordCount> m_records;
    // Per record: the ticket of the read being awaited, 0 for none.
    std::array<std::uint64_t, kRecordCount> m_tickets{};
};

}  // namespace k71q::node
