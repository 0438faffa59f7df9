/*
 * Gathers error lines and a status text under one mutex and hands out copies; the busy gate works
 * without a lock, from atomic flags that page commands set and the timer ages.
 */
#include "shell/ErrorList.h"

namespace k71q::shell {

void ErrorList::AddErrorText(const std::string& text) {
    std::lock_guard lock(m_lock);
    // Checked before adding, so the list peaks at 101 lines; the next one drops the oldest 50 and
    // leaves 52.
    if (m_lines.size() > kLimit) m_lines.erase(m_lines.begin(), m_lines.begin() + kDropCount);
    m_lines.push_back(text);
    m_newErrors = true;
}

void ErrorList::SetStatusText(const std::string& text) {
    std::lock_guard lock(m_lock);
    m_status = text;
}

ErrorList::Snapshot ErrorList::TakeChanges() {
    std::lock_guard lock(m_lock);
    Snapshot s;
    s.status = m_status;
    if (m_newErrors) {
        m_newErrors = false;
        s.lines = m_lines;
    }
    return s;
}

std::vector<std::string> ErrorList::Lines() const {
    std::lock_guard lock(m_lock);
    return m_lines;
}

ErrorList& Errors() {
    static ErrorList list;
    return list;
}

void BusyGate::SetDragProbe(std::function<bool()> probe) { m_drag = std::move(probe); }

void BusyGate::OnPageCommand(bool setFocus, bool killFocus) {
    m_activity = true;
    m_stale = false;
    if (setFocus) m_editing = true;
    if (killFocus) m_editing = false;
}

void BusyGate::OnTimer() {
    // Editing stops counting after a whole period without a command, one to two periods after the
    // last.
    m_stale = !m_activity.load();
    m_activity = false;
}

bool BusyGate::IsBusy() const {
    if (m_drag && m_drag()) return true;
    if (!m_stale) return m_editing;
    return false;
}

}  // namespace k71q::shell
