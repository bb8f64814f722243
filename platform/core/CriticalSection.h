// A recursive lock with the interface of the desktop class the code was written against.
#pragma once

#include <mutex>

namespace core {

class CCriticalSection {
public:
    void Lock() { m_.lock(); }
    void Unlock() { m_.unlock(); }
    bool TryLock() { return m_.try_lock(); }
    // BasicLockable, for std::lock_guard and std::scoped_lock.
    void lock() { m_.lock(); }
    void unlock() { m_.unlock(); }
    bool try_lock() { return m_.try_lock(); }

private:
    std::recursive_mutex m_;
};

// Scoped holder: CSingleLock lock(&cs); (locks at once, unlocks at scope end).
class CSingleLock {
public:
    explicit CSingleLock(CCriticalSection* cs) : cs_(cs) {
        if (cs_) {
            cs_->Lock();
        }
    }
    ~CSingleLock() {
        if (cs_) {
            cs_->Unlock();
        }
    }
    CSingleLock(const CSingleLock&) = delete;
    CSingleLock& operator=(const CSingleLock&) = delete;

private:
    CCriticalSection* cs_;
};

}  // namespace core

using core::CCriticalSection;
using core::CSingleLock;
