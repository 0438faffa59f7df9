/*
 * Turns posted messages into a queue that another thread can wait on. The constructor binds
 * Deliver as the window's callback; it runs on the posting thread, appends and notifies, while the
 * reading methods take the same mutex. Close only unbinds, so messages already queued can still be
 * taken.
 */
#include "platform/winmsg/MessageRecorder.h"

#include <chrono>

namespace k71q::winmsg {

MessageRecorder::MessageRecorder(WindowKind kind)
{
    m_handle = Bind([this](const Message& message) { Deliver(message); }, kind);
}

MessageRecorder::~MessageRecorder()
{
    Close();
}

void MessageRecorder::Close()
{
    // The exchange gives the handle to one caller, so a repeated Close finds kNoWindow and does
    // nothing.
    WindowHandle handle = m_handle.exchange(kNoWindow);
    if (handle != kNoWindow)
        Unbind(handle);
}

void MessageRecorder::Deliver(const Message& message)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(message);
    }
    // Wakes all waiters because they may be waiting for different counts.
    m_cv.notify_all();
}

std::optional<Message> MessageRecorder::Next(uint32_t timeoutMs)
{
    std::unique_lock lock(m_mutex);
    if (!m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !m_queue.empty(); }))
        return std::nullopt;
    Message message = m_queue.front();
    m_queue.pop_front();
    return message;
}

std::vector<Message> MessageRecorder::TakeAll()
{
    std::lock_guard lock(m_mutex);
    std::vector<Message> all(m_queue.begin(), m_queue.end());
    m_queue.clear();
    return all;
}

size_t MessageRecorder::Count() const
{
    std::lock_guard lock(m_mutex);
    return m_queue.size();
}

bool MessageRecorder::WaitForCount(size_t n, uint32_t timeoutMs)
{
    std::unique_lock lock(m_mutex);
    // The messages stay queued; n of 0 succeeds at once.
    return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_queue.size() >= n; });
}

} // namespace k71q::winmsg
