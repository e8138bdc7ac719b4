#pragma once
// The member types of the options object.
//
// The user-interface thread changes options while worker threads (the
// user-idle thread, sync, the database I/O thread) read them, so every
// member that such threads read is safe to read while another thread writes
// it: numbers are atomic, and a text is copied out under its own lock. A
// reader gets the value as it was at one moment; nothing orders two members
// against each other.
//
// Both behave like the plain value they hold: they convert to it and are
// assigned from it. A text does not convert to a character pointer, since
// that pointer would outlive the copy it points into: call Get() and keep
// the copy.

#include "platform/String.h"
#include "platform/Types.h"

#include <atomic>
#include <mutex>

template <class T>
class COptionNumber {
public:
    constexpr COptionNumber(T value = T()) noexcept : m_value(value) {}
    COptionNumber(const COptionNumber&) = delete;
    COptionNumber& operator=(const COptionNumber&) = delete;

    T Get() const noexcept { return m_value.load(std::memory_order_relaxed); }
    void Set(T value) noexcept { m_value.store(value, std::memory_order_relaxed); }

    operator T() const noexcept { return Get(); }
    COptionNumber& operator=(T value) noexcept
    {
        Set(value);
        return *this;
    }

private:
    std::atomic<T> m_value;
};

using COptionDword = COptionNumber<DWORD>;
using COptionQword = COptionNumber<ULONGLONG>;

class COptionString {
public:
    COptionString() = default;
    COptionString(const COptionString&) = delete;
    COptionString& operator=(const COptionString&) = delete;

    CString Get() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_value;
    }
    void Set(const CString& value)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_value = value;
    }
    bool IsEmpty() const
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_value.IsEmpty();
    }

    operator CString() const { return Get(); }
    COptionString& operator=(const CString& value)
    {
        Set(value);
        return *this;
    }
    COptionString& operator=(const char16_t* value)
    {
        Set(CString(value));
        return *this;
    }

    friend bool operator==(const COptionString& option, const char16_t* text) { return option.Get() == text; }

private:
    mutable std::mutex m_lock;
    CString m_value;
};
