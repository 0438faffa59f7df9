#pragma once
// A table of sessions numbered from 0 that reuses the lowest free number.
// Look-ups hand out shared ownership, so a call in progress keeps its session
// alive even when another thread disconnects it meanwhile.
#include <memory>
#include <mutex>
#include <vector>

namespace k71q::obshell {

template <typename T>
class SessionTable {
public:
    int Add(std::shared_ptr<T> session)
    {
        std::lock_guard lock(m_lock);
        for (std::size_t i = 0; i < m_slots.size(); ++i) {
            if (!m_slots[i]) {
                m_slots[i] = std::move(session);
                return static_cast<int>(i);
            }
        }
        m_slots.push_back(std::move(session));
        return static_cast<int>(m_slots.size() - 1);
    }

    std::shared_ptr<T> Get(int number) const
    {
        std::lock_guard lock(m_lock);
        if (number < 0 || static_cast<std::size_t>(number) >= m_slots.size())
            return nullptr;
        return m_slots[static_cast<std::size_t>(number)];
    }

    // Empties the slot and hands the session to the caller.
    std::shared_ptr<T> Remove(int number)
    {
        std::lock_guard lock(m_lock);
        if (number < 0 || static_cast<std::size_t>(number) >= m_slots.size())
            return nullptr;
        return std::move(m_slots[static_cast<std::size_t>(number)]);
    }

    std::size_t Count() const
    {
        std::lock_guard lock(m_lock);
        std::size_t count = 0;
        for (const auto& slot : m_slots)
            count += slot ? 1 : 0;
        return count;
    }

private:
    mutable std::mutex m_lock;
    std::vector<std::shared_ptr<T>> m_slots;
};

} // namespace k71q::obshell
