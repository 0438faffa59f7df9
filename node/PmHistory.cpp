/*
 * Creates the performance records of one owner and follows their reading. Load makes them once
 * through CreateRecord and goes on to Refresh, which queues a read per record and keeps its
 * ticket; RecordsEnded later asks each record whether that ticket is done. A slot with no record
 * or with ticket 0 counts as ended, so that waiting for the whole set cannot hang on it.
 */
#include "node/PmHistory.h"

#include <utility>

namespace k71q::node {

CPmHistory::CPmHistory(ObjectRef owner, int pmType, Ref<CPm> current)
    : m_owner(std::move(owner)), m_type(pmType), m_current(std::move(current)) {}

CPmHistory::~CPmHistory() = default;

Ref<CPm> CPmHistory::CreateRecord() {
    CManagedObject* owner = m_owner.get();
    if (!owner) return {};
    switch (m_type) {
        case kPmDs3:
        case kPmE3: return MakeObject<CDs3Pm>(owner);
        case kPmCap: return MakeObject<CCapPm>(owner);
        case kPmAtm: return MakeObject<CAtmPm>(owner);
        case kPmSdsl: return MakeObject<CSdslPm>(owner);
        case kPmOc3: return MakeObject<COc3Pm>(owner);
        case kPmQueueCongestion: {
            // The graph shows the queue selected on the page.
            auto* current = dynamic_cast<CQueueCongestionPm*>(m_current.get());
            auto record = MakeObject<CQueueCongestionPm>(owner, current ? current->QueueManager() : ObjectRef());
            if (current) record->SetQueue(current->GetPriority(), current->GetDirection());
            return record;
        }
        default: return {};
    }
}

void CPmHistory::Load(int far) {
    m_loaded = true;
    // Records are created once and then only read again, so a pointer from GetRecord stays good
    // for the life of the history. If the first creation failed, the next Load tries again.
    if (!m_records[0]) {
        for (int r = 1; r <= RecordTarget(); ++r) {
            Ref<CPm> record = CreateRecord();
            if (!record) break;
            // Numbering restarts for the day records: 13 and 14 get interval numbers 1 and 2.
            record->SetIntervalNumber(r <= kBinRecords ? r : r - kBinRecords);
            m_records[static_cast<std::size_t>(r - 1)] = std::move(record);
        }
    }
    Refresh(far);
}

int CPmHistory::IntervalCodeFor(int pmType, int index, int far) {
    int code = kPmNearEarlier;
    // Other types use the earlier-interval code for their first record too.
    if (index == 0 && (pmType == kPmAtm || pmType == kPmQueueCongestion)) code = kPmNearCurrent;
    else if (index >= kBinRecords) code = kPmNearDay;
    return far ? code + kPmFarCurrent : code;
}

int CPmHistory::Refresh(int far) {
    int requested = 0;
    for (int i = 0; i < kRecordCount; ++i) {
        const auto slot = static_cast<std::size_t>(i);
        m_tickets[slot] = 0;
        CPm* record = m_records[slot].get();
        if (!record) continue;
        record->SetIntervalCode(IntervalCodeFor(m_type, i, far));
        // The ticket is taken before queueing, since the request thread may finish the read before
        // QueueRefresh returns.
        const std::uint64_t ticket = record->RequestReadTicket();
        // Without a request thread nothing will be read: do not wait for it.
        if (record->QueueRefresh() != 0) continue;
        m_tickets[slot] = ticket;
        ++requested;
    }
    return requested;
}

CPm* CPmHistory::GetRecord(int index) const {
    if (!m_loaded || index < 0 || index >= kRecordCount) return nullptr;
    return m_records[static_cast<std::size_t>(index)].get();
}

int CPmHistory::RecordsEnded() const {
    int ended = 0;
    for (int i = 0; i < RecordTarget(); ++i) {
        const auto slot = static_cast<std::size_t>(i);
        const CPm* record = m_records[slot].get();
        if (!record || m_tickets[slot] == 0 || record->ReadDone(m_tickets[slot])) ++ended;
    }
    return ended;
}

}  // namespace k71q::node
