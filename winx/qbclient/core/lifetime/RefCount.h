#pragma once
// Intrusive reference counting for objects that several owners (and often a
// thread of their own) share: the count lives in the object, so an owner can
// hand out plain pointers and the last holder deletes it.

#include "platform/Types.h"

#include <atomic>
#include <utility>

// Base of a reference-counted T. The count starts at 0: whoever keeps the
// object takes the first reference. Dropping the last reference deletes the
// object through its virtual destructor.
template <class T>
class CRefCount {
public:
    CRefCount() = default;
    CRefCount(const CRefCount&) = delete;
    CRefCount& operator=(const CRefCount&) = delete;

    // Both return the count after the change.
    LONG AddRef() { return m_refCount.fetch_add(1, std::memory_order_relaxed) + 1; }
    LONG Release()
    {
        const LONG left = m_refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0)
            delete static_cast<T*>(this);
        return left;
    }
    LONG GetRefCount() const { return m_refCount.load(std::memory_order_acquire); }

protected:
    virtual ~CRefCount() = default;

private:
    std::atomic<LONG> m_refCount{0};
};

// Holds one reference to a CRefCount object. Copying takes another; the
// destructor (or Reset) gives it back.
template <class T>
class CRefCountPtr {
public:
    CRefCountPtr() = default;
    // Takes a new reference to `object` (may be null).
    explicit CRefCountPtr(T* object) : m_object(object)
    {
        if (m_object)
            m_object->AddRef();
    }
    CRefCountPtr(const CRefCountPtr& other) : CRefCountPtr(other.m_object) {}
    CRefCountPtr(CRefCountPtr&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
    CRefCountPtr& operator=(CRefCountPtr other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }
    ~CRefCountPtr() { Reset(); }

    // Gives the reference back (which may delete the object).
    void Reset()
    {
        if (T* object = std::exchange(m_object, nullptr))
            object->Release();
    }

    T* Get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }

private:
    T* m_object = nullptr;
};
