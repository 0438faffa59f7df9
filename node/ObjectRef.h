#pragma once
// Intrusive reference to a managed object: holds one count of the object's
// own reference count, so the object lives while any holder (parent, queue
// entry, window, table map) still has it.
#include <cstddef>
#include <utility>

namespace k71q::node {

template <class T>
class Ref {
public:
    Ref() noexcept = default;
    Ref(std::nullptr_t) noexcept {}
    // Takes a new count on raw (which stays owned by its count, never by the caller).
    explicit Ref(T* raw) noexcept : m_p(raw) {
        if (m_p) m_p->AddRef();
    }
    Ref(const Ref& other) noexcept : Ref(other.m_p) {}
    Ref(Ref&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    template <class U>
    Ref(const Ref<U>& other) noexcept : Ref(static_cast<T*>(other.get())) {}
    template <class U>
    Ref(Ref<U>&& other) noexcept : m_p(other.Detach()) {}
    ~Ref() { Reset(); }

    Ref& operator=(Ref other) noexcept {
        std::swap(m_p, other.m_p);
        return *this;
    }

    void Reset() noexcept {
        if (T* p = std::exchange(m_p, nullptr)) p->Release();
    }
    // Gives up the count without releasing it (for moves between Ref types).
    T* Detach() noexcept { return std::exchange(m_p, nullptr); }

    T* get() const noexcept { return m_p; }
    T* operator->() const noexcept { return m_p; }
    T& operator*() const noexcept { return *m_p; }
    explicit operator bool() const noexcept { return m_p != nullptr; }
    friend bool operator==(const Ref& a, const Ref& b) noexcept { return a.m_p == b.m_p; }
    friend bool operator==(const Ref& a, const T* b) noexcept { return a.m_p == b; }

private:
    T* m_p = nullptr;
};

}  // namespace k71q::node
