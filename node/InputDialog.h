#pragma once
// What a dialog that creates an object on the node hands to that object.
// The dialog itself lives on the GUI thread; at "Create" it takes a snapshot
// of its values, and the creating object reads only the snapshot on the
// request thread. The outcome goes back through a shared result flag and an
// IDOK posted to the dialog's window, so a dialog that has gone only loses
// the post.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>

#include "node/ManagedObject.h"
#include "platform/winmsg/WinMsg.h"

namespace k71q::node {

class CInputDialog;

// The seventeen values of one creation, fixed when the dialog hands them over.
struct InputValues {
    std::int32_t ifIndexA = 0;
    std::int32_t shelfA = 0;
    std::int32_t slotA = 0;
    std::int32_t portA = 0;
    std::int32_t vpiA = 0;
    std::int32_t vciA = 0;
    std::int32_t ifIndexZ = 0;
    std::int32_t shelfZ = 0;
    std::int32_t slotZ = 0;
    std::int32_t portZ = 0;
    std::int32_t vpiZ = 0;
    std::int32_t vciZ = 0;
    std::int32_t priorityA = 0;
    std::int32_t priorityZ = 0;
    std::int32_t adminState = 0;
    std::int32_t topology = 0;
    std::int32_t epdEnable = 0;
};

// One creation's values and where its end is reported; immutable.
class CInputSnapshot {
public:
    CInputSnapshot(const InputValues& values, winmsg::WindowHandle window,
                   std::shared_ptr<std::atomic<bool>> result)
        : m_values(values), m_window(window), m_result(std::move(result)) {}

    std::int32_t GetIfIndexA() const { return m_values.ifIndexA; }
    std::int32_t GetShelfA() const { return m_values.shelfA; }
    std::int32_t GetSlotA() const { return m_values.slotA; }
    std::int32_t GetPortA() const { return m_values.portA; }
    std::int32_t GetVpiA() const { return m_values.vpiA; }
    std::int32_t GetVciA() const { return m_values.vciA; }
    std::int32_t GetIfIndexZ() const { return m_values.ifIndexZ; }
    std::int32_t GetShelfZ() const { return m_values.shelfZ; }
    std::int32_t GetSlotZ() const { return m_values.slotZ; }
    std::int32_t GetPortZ() const { return m_values.portZ; }
    std::int32_t GetVpiZ() const { return m_values.vpiZ; }
    std::int32_t GetVciZ() const { return m_values.vciZ; }
    std::int32_t GetPriorityA() const { return m_values.priorityA; }
    std::int32_t GetPriorityZ() const { return m_values.priorityZ; }
    std::int32_t GetAdminState() const { return m_values.adminState; }
    std::int32_t GetTopology() const { return m_values.topology; }
    std::int32_t GetEpdEnable() const { return m_values.epdEnable; }
    const InputValues& Values() const { return m_values; }
    winmsg::WindowHandle Window() const { return m_window; }

    // Sets the dialog's result flag, then posts IDOK (lParam 0) to its window.
    void Finish(bool success) const;

private:
    const InputValues m_values;
    const winmsg::WindowHandle m_window;
    const std::shared_ptr<std::atomic<bool>> m_result;
};

// Base of the dialogs that collect a new object's values (New Connection,
// System Initialization, the trap destination dialogs). The shell's dialog
// derives from it and binds its window handle.
class CInputDialog {
public:
    CInputDialog(int templateId, winmsg::WindowHandle parent);
    virtual ~CInputDialog();
    CInputDialog(const CInputDialog&) = delete;
    CInputDialog& operator=(const CInputDialog&) = delete;

    virtual std::int32_t GetIfIndexA() { return 0; }
    virtual std::int32_t GetShelfA() { return 0; }
    virtual std::int32_t GetSlotA() { return 0; }
    virtual std::int32_t GetPortA() { return 0; }
    virtual std::int32_t GetVpiA() { return 0; }
    virtual std::int32_t GetVciA() { return 0; }
    virtual std::int32_t GetIfIndexZ() { return 0; }
    virtual std::int32_t GetShelfZ() { return 0; }
    virtual std::int32_t GetSlotZ() { return 0; }
    virtual std::int32_t GetPortZ() { return 0; }
    virtual std::int32_t GetVpiZ() { return 0; }
    virtual std::int32_t GetVciZ() { return 0; }
    // Class of service: 1 low, 3 high, 6 medium.
    virtual std::int32_t GetPriorityA() { return 0; }
    virtual std::int32_t GetPriorityZ() { return 0; }
    // 1 unlocked, 2 locked.
    virtual std::int32_t GetAdminState() = 0;
    // 1 duplex, 2 simplex A to Z, 3 simplex Z to A.
    virtual std::int32_t GetTopology() = 0;
    // 1 enabled, 2 disabled.
    virtual std::int32_t GetEpdEnable() = 0;

    // Reads the getters once (GUI thread) for the object that creates.
    std::shared_ptr<const CInputSnapshot> TakeSnapshot();

    // 1 before the first creation and after a success, 0 after a failure.
    bool GetResult() const { return m_result->load(); }
    void SetResult(bool result) { m_result->store(result); }

    // The window that receives IDOK when a creation ends.
    winmsg::WindowHandle Window() const { return m_window.load(); }
    void SetWindow(winmsg::WindowHandle window) { m_window = window; }
    winmsg::WindowHandle Parent() const { return m_parent; }
    int TemplateId() const { return m_templateId; }

    // The object this dialog started; the dialog holds one reference to it.
    ObjectRef GetCreatingObject();
    void SetCreatingObject(ObjectRef object);

private:
    const int m_templateId;
    const winmsg::WindowHandle m_parent;
    std::atomic<winmsg::WindowHandle> m_window{winmsg::kNoWindow};
    const std::shared_ptr<std::atomic<bool>> m_result;
    std::mutex m_lock;
    ObjectRef m_creating;  // under m_lock
};

}  // namespace k71q::node
