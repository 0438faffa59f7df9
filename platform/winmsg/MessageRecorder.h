// A window for tests and worker-side listeners: keeps the messages posted to
// it in a queue that the owner takes them from on its own thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/winmsg/WinMsg.h"

namespace k71q::winmsg {

class MessageRecorder {
public:
    explicit MessageRecorder(WindowKind kind = WindowKind::Child);
    ~MessageRecorder(); // unbinds before the queue goes
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    WindowHandle handle() const { return m_handle.load(); }
    // Unbinds early; later posts are dropped. Idempotent.
    void Close();

    // Next message, waiting up to timeoutMs; nothing when none came.
    std::optional<Message> Next(uint32_t timeoutMs = 0);
    // Everything queued so far.
    std::vector<Message> TakeAll();
    size_t Count() const;
    // Waits until at least n messages are queued; false on time-out.
    bool WaitForCount(size_t n, uint32_t timeoutMs);

private:
    void Deliver(const Message& message);

    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Message> m_queue;
    std::atomic<WindowHandle> m_handle{kNoWindow};
};

} // namespace k71q::winmsg
