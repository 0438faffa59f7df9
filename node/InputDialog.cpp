/*
 * Carries a creation's values and outcome between two threads. TakeSnapshot copies what the
 * getters return, and Finish reports through a flag that the snapshot and the dialog own jointly,
 * so it stays valid when either one is gone.
 */
#include "node/InputDialog.h"

#include "platform/winmsg/Commands.h"

namespace k71q::node {

void CInputSnapshot::Finish(bool success) const {
    // The flag is stored before the post, so the result is already there when the dialog handles
    // IDOK.
    if (m_result) m_result->store(success);
    winmsg::PostCommand(m_window, winmsg::IDOK, 0);
}

CInputDialog::CInputDialog(int templateId, winmsg::WindowHandle parent)
    : m_templateId(templateId), m_parent(parent), m_result(std::make_shared<std::atomic<bool>>(true)) {}

CInputDialog::~CInputDialog() = default;

std::shared_ptr<const CInputSnapshot> CInputDialog::TakeSnapshot() {
    InputValues v;
    v.ifIndexA = GetIfIndexA();
    v.shelfA = GetShelfA();
    v.slotA = GetSlotA();
    v.portA = GetPortA();
    v.vpiA = GetVpiA();
    v.vciA = GetVciA();
    v.ifIndexZ = GetIfIndexZ();
    v.shelfZ = GetShelfZ();
    v.slotZ = GetSlotZ();
    v.portZ = GetPortZ();
    v.vpiZ = GetVpiZ();
    v.vciZ = GetVciZ();
    v.priorityA = GetPriorityA();
    v.priorityZ = GetPriorityZ();
    v.adminState = GetAdminState();
    v.topology = GetTopology();
    v.epdEnable = GetEpdEnable();
    return std::make_shared<const CInputSnapshot>(v, Window(), m_result);
}

ObjectRef CInputDialog::GetCreatingObject() {
    std::lock_guard lock(m_lock);
    return m_creating;
}

void CInputDialog::SetCreatingObject(ObjectRef object) {
    // Declared outside the locked block so that the previous object is released after m_lock is
    // free; its destructor may then run without holding the lock.
    ObjectRef old;
    {
        std::lock_guard lock(m_lock);
        old = std::exchange(m_creating, std::move(object));
    }
}

}  // namespace k71q::node
