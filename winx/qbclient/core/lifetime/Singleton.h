#pragma once
// Process-wide controllers created on first use and destroyed, newest
// first, by the at-exit list when the program shuts down.
//
// A controller whose constructor obtains other controllers registers its own
// at-exit entry after theirs and is therefore destroyed before them: what a
// controller depends on outlives it.
//
// Creation is safe from any thread: two threads that ask for the same
// controller at once get the one instance. Once RunAtExitList has finished,
// no controller is created any more: Instance() logs the refusal and returns
// null, so code that may run that late (the last steps of shutdown, a worker
// that outlived it) checks the result or reads Peek() instead. Controllers
// first asked for while the list is being drained (by another controller's
// destructor) are still created; their entries run in the same drain.

#include "qbclient/core/threads/DeferredProcCall.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <typeinfo>

// Marks a deferred call that belongs in the at-exit list.
class CAtExit : public CDeferredProcCall {
public:
    // Puts the entry at the front of the at-exit list (creating the list
    // when there is none). The list owns it from then on.
    static void Register(CAtExit* entry);
};

// The current at-exit list, created empty when there is none.
CDeferredProcCallList* GetAtExitList();

// Runs every at-exit entry, newest first, then frees the list. An entry
// registered while the list runs is run in the same pass, before the older
// ones still waiting. A second call finds nothing to do.
void RunAtExitList();

// True once RunAtExitList has finished: controllers are no longer created.
bool HasAtExitListRun();

namespace qb::detail {
// Logs that a controller of the named type was asked for after shutdown.
void LogRefusedSingleton(const char* typeName);
}  // namespace qb::detail

template <class T>
class CSingletonT {
public:
    // The controller, created on first use; null once the at-exit list has
    // run. A constructor that throws leaves nothing behind and the exception
    // goes on to the caller; the next call tries again.
    static T* Instance();

    // The controller when it exists, without ever creating it.
    static T* Peek() { return s_instance.load(std::memory_order_acquire); }

    // Deletes the controller when it still exists. Running it early (the
    // controller is deleted ahead of shutdown) leaves nothing for the at-exit
    // list to do; running it twice deletes once.
    class CSingletonAtExit : public CAtExit {
    public:
        void Execute() override { delete s_instance.exchange(nullptr, std::memory_order_acq_rel); }
    };

private:
    static inline std::atomic<T*> s_instance{nullptr};
    static inline std::mutex s_createMutex;
};

template <class T>
T* CSingletonT<T>::Instance()
{
    if (T* existing = s_instance.load(std::memory_order_acquire))
        return existing;

    std::lock_guard<std::mutex> lock(s_createMutex);
    if (T* existing = s_instance.load(std::memory_order_acquire))
        return existing;
    if (HasAtExitListRun()) {
        qb::detail::LogRefusedSingleton(typeid(T).name());
        return nullptr;
    }

    std::unique_ptr<T> created(new T());
    auto entry = std::make_unique<CSingletonAtExit>();
    T* instance = created.release();
    s_instance.store(instance, std::memory_order_release);
    CAtExit::Register(entry.release());
    return instance;
}
