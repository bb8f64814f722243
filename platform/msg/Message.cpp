#include "platform/msg/Message.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cwctype>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/Debug.h"
#include "platform/core/Tick.h"
#include "platform/core/Worker.h"

namespace msg {

namespace {

struct Queue;

struct Window {
    std::uintptr_t id = 0;
    WindowProc proc;
    std::shared_ptr<Queue> queue;
    bool destroyed = false;  // guarded by queue->mutex
};
using WindowPtr = std::shared_ptr<Window>;

// A message sent from another thread, waiting in the target queue or running there.
struct SendRecord {
    enum class State { kPending, kRunning, kDone };
    WindowPtr window;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    // Guarded by the target queue's mutex.
    State state = State::kPending;
    LRESULT result = 0;
    SendStatus status = SendStatus::kOk;
    core::Event done{true};
};
using SendPtr = std::shared_ptr<SendRecord>;

struct Posted {
    WindowPtr window;  // null for a task posted to the thread itself
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::function<void()> task;
    std::uint64_t number = 0;  // in the order of posting (PostedMark)
};

struct Timer {
    WindowPtr window;
    UINT_PTR id = 0;
    std::uint64_t deadline = 0;
    UINT period = 0;
    std::uint64_t seq = 0;
};

using TimerKey = std::pair<std::uintptr_t, UINT_PTR>;

struct Queue {
    std::thread::id thread;
    std::mutex mutex;
    // Set when work may be ready. `signalled` keeps producers from writing the eventfd again
    // until the owner has looked at the queue: the owner clears it before it checks for work.
    core::Event wake{false};
    std::atomic<bool> signalled{false};
    // Loops running on the owning thread (RunMessageLoop is 1, each nested modal loop adds one).
    std::atomic<int> depth{0};
    bool idleSeen = false;  // the outermost loop waited once (owning thread only)

    // Everything below is guarded by mutex.
    bool dead = false;
    std::deque<SendPtr> sends;
    std::deque<Posted> posted;
    std::uint64_t postedCount = 0;  // numbers the posted work
    std::deque<Posted> idle;        // PostIdleTask: run only when nothing else is ready
    std::map<TimerKey, Timer> timers;
    std::uint64_t timerSeq = 0;
    std::vector<WindowPtr> windows;
    LoopBackend* backend = nullptr;
    bool quitPending = false;
    int quitCode = 0;
    int quitDepth = 0;

    void PostLocked(Posted p) {
        p.number = ++postedCount;
        posted.push_back(std::move(p));
    }

    void WakeLocked() {
        if (!signalled.exchange(true)) {
            wake.Set();
            if (backend) {
                backend->Wake();
            }
        }
    }
};
using QueuePtr = std::shared_ptr<Queue>;

struct Registry {
    std::mutex mutex;
    std::unordered_map<std::uintptr_t, WindowPtr> windows;
    std::uintptr_t nextId = 0x10000;
    std::vector<std::weak_ptr<Queue>> queues;
    std::weak_ptr<Queue> ui;
    std::atomic<std::thread::id> uiThread{};
};

void WakeAllQueues();

// Never destroyed: windows may be posted to from other threads and from static destructors
// while the process ends.
Registry& Reg() {
    static Registry* r = [] {
        auto* reg = new Registry();
        // Virtual time moves only through AdvanceVirtualClock; the loops then look at their
        // timers again.
        core::AddClockListener([] { WakeAllQueues(); });
        return reg;
    }();
    return *r;
}

void WakeAllQueues() {
    std::vector<QueuePtr> live;
    {
        Registry& reg = Reg();
        std::lock_guard<std::mutex> lock(reg.mutex);
        for (auto& w : reg.queues) {
            if (auto q = w.lock()) {
                live.push_back(std::move(q));
            }
        }
    }
    for (auto& q : live) {
        std::lock_guard<std::mutex> lock(q->mutex);
        q->WakeLocked();
    }
}

HWND ToHwnd(std::uintptr_t id) {
    return reinterpret_cast<HWND>(id);
}
std::uintptr_t FromHwnd(HWND h) {
    return reinterpret_cast<std::uintptr_t>(h);
}

void CompleteSendLocked(const SendPtr& s, SendStatus status) {
    s->state = SendRecord::State::kDone;
    s->status = status;
    s->result = 0;
    s->done.Set();
}

// Ends a thread's queue: its windows are destroyed, senders waiting on them get 0, queued work
// is dropped. Runs when the thread ends.
void ShutdownQueue(const QueuePtr& q) {
    std::vector<WindowPtr> windows;
    std::deque<Posted> dropped;
    std::map<TimerKey, Timer> timers;
    {
        std::lock_guard<std::mutex> lock(q->mutex);
        q->dead = true;
        q->backend = nullptr;
        windows.swap(q->windows);
        for (auto& w : windows) {
            w->destroyed = true;
        }
        for (auto& s : q->sends) {
            CompleteSendLocked(s, SendStatus::kNoWindow);
        }
        q->sends.clear();
        dropped.swap(q->posted);
        for (auto& p : q->idle) {
            dropped.push_back(std::move(p));
        }
        q->idle.clear();
        timers.swap(q->timers);
    }
    Registry& reg = Reg();
    std::lock_guard<std::mutex> lock(reg.mutex);
    for (auto& w : windows) {
        reg.windows.erase(w->id);
    }
    if (reg.ui.lock() == q) {
        reg.ui.reset();
        reg.uiThread = std::thread::id();
    }
    // Tasks and their captures are destroyed here, outside the queue lock.
}

thread_local bool t_exiting = false;

struct QueueHolder {
    QueuePtr queue;
    ~QueueHolder() {
        t_exiting = true;
        if (queue) {
            ShutdownQueue(queue);
        }
    }
};
thread_local QueueHolder t_holder;

// The calling thread's queue, created on first use; null while the thread is ending.
Queue* CurrentQueue() {
    if (t_exiting) {
        return nullptr;
    }
    if (!t_holder.queue) {
        auto q = std::make_shared<Queue>();
        q->thread = std::this_thread::get_id();
        Registry& reg = Reg();
        std::lock_guard<std::mutex> lock(reg.mutex);
        std::erase_if(reg.queues, [](const std::weak_ptr<Queue>& w) { return w.expired(); });
        reg.queues.push_back(q);
        t_holder.queue = std::move(q);
    }
    return t_holder.queue.get();
}

WindowPtr Lookup(HWND hwnd) {
    if (!hwnd) {
        return nullptr;
    }
    Registry& reg = Reg();
    std::lock_guard<std::mutex> lock(reg.mutex);
    auto it = reg.windows.find(FromHwnd(hwnd));
    return it == reg.windows.end() ? nullptr : it->second;
}

LRESULT CallProc(const WindowPtr& w, UINT message, WPARAM wParam, LPARAM lParam) {
    return w->proc ? w->proc(ToHwnd(w->id), message, wParam, lParam) : 0;
}

using SteadyClock = std::chrono::steady_clock;

DWORD RemainingMs(DWORD timeoutMs, SteadyClock::time_point start) {
    if (timeoutMs == INFINITE) {
        return INFINITE;
    }
    auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start).count();
    return elapsed >= static_cast<long long>(timeoutMs) ? 0
                                                        : timeoutMs - static_cast<DWORD>(elapsed);
}

// Runs one message sent from another thread, if any. The sender is released even when the
// handler throws.
bool DispatchSend(Queue& q) {
    SendPtr s;
    {
        std::lock_guard<std::mutex> lock(q.mutex);
        while (!q.sends.empty()) {
            s = std::move(q.sends.front());
            q.sends.pop_front();
            if (s->window->destroyed) {
                CompleteSendLocked(s, SendStatus::kNoWindow);
                s.reset();
                continue;
            }
            s->state = SendRecord::State::kRunning;
            break;
        }
    }
    if (!s) {
        return false;
    }
    struct Finish {
        Queue& q;
        const SendPtr& s;
        LRESULT result = 0;
        ~Finish() {
            std::lock_guard<std::mutex> lock(q.mutex);
            s->state = SendRecord::State::kDone;
            s->status = SendStatus::kOk;
            s->result = result;
            s->done.Set();
        }
    } finish{q, s};
    finish.result = CallProc(s->window, s->message, s->wParam, s->lParam);
    return true;
}

// Takes the oldest entry of a queue whose window still lives; entries of a window destroyed
// between the purge and now are dropped. False when none is left.
bool TakeLive(Queue& q, std::deque<Posted>& from, Posted& p) {
    std::lock_guard<std::mutex> lock(q.mutex);
    while (!from.empty()) {
        p = std::move(from.front());
        from.pop_front();
        if (!p.window || !p.window->destroyed) {
            return true;
        }
    }
    return false;
}

bool DispatchPosted(Queue& q) {
    Posted p;
    if (!TakeLive(q, q.posted, p)) {
        return false;
    }
    if (p.task) {
        p.task();
    } else {
        CallProc(p.window, p.message, p.wParam, p.lParam);
    }
    return true;
}

// Fires the due timer with the earliest deadline (set order breaks ties); due means at or before
// both now and dueBy. It is re-armed before its handler runs, one period on from its deadline, or
// one period from now when it is late, so a late timer fires once rather than once for every
// missed period.
bool DispatchTimer(Queue& q, std::uint64_t dueBy) {
    WindowPtr window;
    UINT_PTR id = 0;
    {
        std::lock_guard<std::mutex> lock(q.mutex);
        if (q.timers.empty()) {
            return false;
        }
        const std::uint64_t now = core::TickCount64();
        const std::uint64_t limit = std::min(now, dueBy);
        Timer* best = nullptr;
        for (auto& [key, t] : q.timers) {
            if (t.deadline <= limit && (!best || t.deadline < best->deadline ||
                                        (t.deadline == best->deadline && t.seq < best->seq))) {
                best = &t;
            }
        }
        if (!best) {
            return false;
        }
        std::uint64_t next = best->deadline + best->period;
        if (next <= now) {
            next = now + best->period;
        }
        best->deadline = next;
        window = best->window;
        id = best->id;
    }
    CallProc(window, WM_TIMER, id, 0);
    return true;
}

bool DispatchOne(Queue& q, std::uint64_t timersDueBy = UINT64_MAX) {
    return DispatchSend(q) || DispatchPosted(q) || DispatchTimer(q, timersDueBy);
}

// Runs the oldest idle task, if any; called only when DispatchOne found nothing.
bool DispatchIdle(Queue& q) {
    Posted p;
    if (!TakeLive(q, q.idle, p)) {
        return false;
    }
    p.task();
    return true;
}

// Blocks until work may be ready, a timer is due, or limitMs passes. A backend, when installed,
// does the waiting and then turns its platform events into messages.
void WaitForWork(Queue& q, DWORD limitMs) {
    LoopBackend* backend = nullptr;
    DWORD wait = limitMs;
    {
        std::lock_guard<std::mutex> lock(q.mutex);
        backend = q.backend;
        if (!q.timers.empty()) {
            std::uint64_t next = UINT64_MAX;
            for (auto& [key, t] : q.timers) {
                next = std::min(next, t.deadline);
            }
            const std::uint64_t now = core::TickCount64();
            std::uint64_t untilDue = next > now ? next - now : 0;
            // Under the virtual clock this real wait only bounds a sleep that an advance ends.
            if (untilDue < static_cast<std::uint64_t>(wait)) {
                wait = static_cast<DWORD>(untilDue);
            }
        }
    }
    if (backend) {
        backend->Wait(wait == INFINITE ? -1 : static_cast<int>(std::min<DWORD>(wait, 0x7FFFFFFF)));
        backend->DispatchPlatformEvents();
    } else {
        q.wake.Wait(wait);
    }
}

// The backend's pending platform events, turned into messages without waiting.
void DispatchPlatformEventsNow(Queue& q) {
    LoopBackend* backend = nullptr;
    {
        std::lock_guard<std::mutex> lock(q.mutex);
        backend = q.backend;
    }
    if (backend) {
        backend->DispatchPlatformEvents();
    }
}

// The message loop and its nested (modal) form. A quit ends the loop that was innermost when it
// was posted (or, posted outside any loop, the first loop that sees it); an outer loop never
// ends on a quit meant for a modal loop.
int RunLoop(const std::function<bool()>* done, bool* endedByDone) {
    Queue* q = CurrentQueue();
    if (!q) {
        return 0;
    }
    const int depth = ++q->depth;
    struct DepthGuard {
        Queue* q;
        ~DepthGuard() { --q->depth; }
    } guard{q};
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(q->mutex);
            if (q->quitPending && (q->quitDepth == 0 || q->quitDepth >= depth)) {
                q->quitPending = false;
                *endedByDone = false;
                return q->quitCode;
            }
        }
        if (done && (*done)()) {
            std::lock_guard<std::mutex> lock(q->mutex);
            // A quit aimed at this loop that came with its end is spent with it.
            if (q->quitPending && q->quitDepth >= depth) {
                q->quitPending = false;
            }
            *endedByDone = true;
            return 0;
        }
        q->signalled.store(false);
        // A message that ended this loop (a modal window's close) ends it before more input is
        // read: the input that follows is for the windows as they are once the loop's caller has
        // gone on (its owner enabled again), not for the loop that is over.
        auto ended = [&] { return done && (*done)(); };
        if (DispatchOne(*q)) {
            // A queue that never runs dry (a repaint posted every frame, a timer whose handler
            // outlasts its period) must not keep the window system's input waiting: a click
            // gets its turn after every message, as the desktop reads input before the next one.
            if (!ended()) {
                DispatchPlatformEventsNow(*q);
            }
            continue;
        }
        if (depth == 1 && !q->idleSeen) {
            // For measurements (KORVANE_DEBUG): when the program first had no message to
            // handle, on the monotonic millisecond clock a parent process can read too. Idle
            // tasks may follow; each gives way to whatever arrives.
            q->idleSeen = true;
            core::DebugPrintf(L"idle: first at %llu ms\n",
                              static_cast<unsigned long long>(core::TickCount64()));
        }
        if (DispatchIdle(*q)) {
            if (!ended()) {
                DispatchPlatformEventsNow(*q);
            }
            continue;
        }
        WaitForWork(*q, INFINITE);
    }
}

// Signals the queue's wake again, even when it counts as signalled already: for callers that
// consumed the signal while work may still be waiting.
void AnnounceAgain(Queue& q) {
    std::lock_guard<std::mutex> lock(q.mutex);
    q.signalled.store(false);
    q.WakeLocked();
}

void SetQuitLocked(Queue& q, int code) {
    q.quitPending = true;
    q.quitCode = code;
    q.quitDepth = q.depth.load();
    q.WakeLocked();
}

// Registered message names, compared without regard to ASCII case like the desktop's atoms.
struct MessageTable {
    std::mutex mutex;
    std::map<std::wstring, UINT> ids;
    UINT next = kFirstRegisteredMessage;
};

MessageTable& Messages() {
    // Used during static initialisation of other files, so built on first use and never freed.
    static MessageTable* t = new MessageTable();
    return *t;
}

constexpr int kPumpLimit = 10000;

}  // namespace

HWND CreateWindowHandle(WindowProc proc) {
    Queue* q = CurrentQueue();
    if (!q) {
        return nullptr;
    }
    auto w = std::make_shared<Window>();
    w->proc = std::move(proc);
    w->queue = t_holder.queue;
    Registry& reg = Reg();
    {
        std::lock_guard<std::mutex> lock(reg.mutex);
        w->id = reg.nextId++;
    }
    {
        // Listed with its thread before any other thread can find it by handle.
        std::lock_guard<std::mutex> lock(q->mutex);
        q->windows.push_back(w);
    }
    std::lock_guard<std::mutex> lock(reg.mutex);
    reg.windows.emplace(w->id, w);
    return ToHwnd(w->id);
}

bool DestroyWindowHandle(HWND hwnd) {
    WindowPtr w;
    {
        Registry& reg = Reg();
        std::lock_guard<std::mutex> lock(reg.mutex);
        auto it = reg.windows.find(FromHwnd(hwnd));
        if (it == reg.windows.end()) {
            return false;
        }
        w = std::move(it->second);
        reg.windows.erase(it);
    }
    std::vector<Posted> dropped;
    {
        Queue& q = *w->queue;
        std::lock_guard<std::mutex> lock(q.mutex);
        w->destroyed = true;
        std::erase(q.windows, w);
        for (std::deque<Posted>* list : {&q.posted, &q.idle}) {
            for (auto it = list->begin(); it != list->end();) {
                if (it->window == w) {
                    dropped.push_back(std::move(*it));
                    it = list->erase(it);
                } else {
                    ++it;
                }
            }
        }
        std::erase_if(q.timers, [&](const auto& kv) { return kv.first.first == w->id; });
        for (auto it = q.sends.begin(); it != q.sends.end();) {
            if ((*it)->window == w) {
                CompleteSendLocked(*it, SendStatus::kNoWindow);
                it = q.sends.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Dropped tasks are destroyed here, outside the lock.
    return true;
}

bool IsWindow(HWND hwnd) {
    return Lookup(hwnd) != nullptr;
}

bool IsWindowThread(HWND hwnd) {
    WindowPtr w = Lookup(hwnd);
    return w && w->queue->thread == std::this_thread::get_id();
}

bool PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    WindowPtr w = Lookup(hwnd);
    if (!w) {
        return false;
    }
    Queue& q = *w->queue;
    std::lock_guard<std::mutex> lock(q.mutex);
    if (w->destroyed || q.dead) {
        return false;
    }
    if (message == WM_QUIT) {
        SetQuitLocked(q, static_cast<int>(wParam));
        return true;
    }
    q.PostLocked(Posted{w, message, wParam, lParam, nullptr});
    q.WakeLocked();
    return true;
}

SendStatus SendMessageEx(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result,
                         DWORD timeoutMs, core::Event* cancel) {
    if (result) {
        *result = 0;
    }
    WindowPtr w = Lookup(hwnd);
    if (!w) {
        return SendStatus::kNoWindow;
    }
    Queue& target = *w->queue;
    if (target.thread == std::this_thread::get_id()) {
        {
            std::lock_guard<std::mutex> lock(target.mutex);
            if (w->destroyed) {
                return SendStatus::kNoWindow;
            }
        }
        LRESULT r = CallProc(w, message, wParam, lParam);
        if (result) {
            *result = r;
        }
        return SendStatus::kOk;
    }

    // The caller's cancel event and its thread's stop event both withdraw the message.
    core::Event* stop = core::CurrentStopEvent();
    if (stop == cancel) {
        stop = nullptr;
    }
    if ((cancel && cancel->IsSet()) || (stop && stop->IsSet())) {
        return SendStatus::kCancelled;
    }
    auto rec = std::make_shared<SendRecord>();
    rec->window = w;
    rec->message = message;
    rec->wParam = wParam;
    rec->lParam = lParam;
    {
        std::lock_guard<std::mutex> lock(target.mutex);
        if (w->destroyed || target.dead) {
            return SendStatus::kNoWindow;
        }
        target.sends.push_back(rec);
        target.WakeLocked();
    }

    Queue* own = CurrentQueue();
    // The wait below consumes this thread's own wake, which may announce a message posted here
    // meanwhile; announce it again when the wait ends (after any queue lock is released), so a
    // loop that polls the queue fd does not sleep on it.
    struct ReAnnounce {
        Queue* own;
        bool tookWake = false;
        ~ReAnnounce() {
            if (own && tookWake) {
                AnnounceAgain(*own);
            }
        }
    } reAnnounce{own};
    const auto start = SteadyClock::now();
    bool cancellable = true;
    for (;;) {
        if (own) {
            // Messages sent to this thread's own windows are handled while it waits, so two
            // threads sending to each other cannot deadlock.
            own->signalled.store(false);
            while (DispatchSend(*own)) {
            }
        }
        core::Event* events[4];
        std::size_t count = 0;
        events[count++] = &rec->done;
        int ownIndex = -1;
        if (cancellable && cancel) {
            events[count++] = cancel;
        }
        if (cancellable && stop) {
            events[count++] = stop;
        }
        if (own) {
            ownIndex = static_cast<int>(count);
            events[count++] = &own->wake;
        }
        const DWORD wait = cancellable ? RemainingMs(timeoutMs, start) : INFINITE;
        const int r = core::WaitAny(events, count, wait);
        if (r == 0) {
            break;
        }
        if (r == ownIndex) {
            reAnnounce.tookWake = true;
            continue;
        }
        // Cancelled, timed out or the wait failed: withdraw the message if it has not started.
        {
            std::lock_guard<std::mutex> lock(target.mutex);
            if (rec->state == SendRecord::State::kPending) {
                std::erase(target.sends, rec);
                rec->state = SendRecord::State::kDone;
                return r == core::kWaitTimeout ? SendStatus::kTimedOut : SendStatus::kCancelled;
            }
        }
        // Already running: wait for it, since lParam may point into this thread's stack.
        cancellable = false;
    }
    std::lock_guard<std::mutex> lock(target.mutex);
    if (result) {
        *result = rec->result;
    }
    return rec->status;
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT r = 0;
    SendMessageEx(hwnd, message, wParam, lParam, &r, INFINITE, nullptr);
    return r;
}

UINT RegisterWindowMessage(const wchar_t* name) {
    if (!name || !*name) {
        return 0;
    }
    std::wstring key(name);
    for (auto& c : key) {
        if (c < 0x80) {
            c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
        }
    }
    MessageTable& t = Messages();
    std::lock_guard<std::mutex> lock(t.mutex);
    auto it = t.ids.find(key);
    if (it != t.ids.end()) {
        return it->second;
    }
    if (t.next > kLastRegisteredMessage) {
        return 0;
    }
    UINT id = t.next++;
    t.ids.emplace(std::move(key), id);
    return id;
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs) {
    WindowPtr w = Lookup(hwnd);
    if (!w) {
        return 0;
    }
    // A zero period would make a timer that is always due.
    const UINT period = std::clamp<UINT>(elapseMs, 1u, 0x7FFFFFFFu);
    Queue& q = *w->queue;
    std::lock_guard<std::mutex> lock(q.mutex);
    if (w->destroyed || q.dead) {
        return 0;
    }
    Timer& t = q.timers[TimerKey(w->id, id)];
    t.window = w;
    t.id = id;
    t.period = period;
    t.deadline = core::TickCount64() + period;
    t.seq = ++q.timerSeq;
    q.WakeLocked();
    return id;
}

bool KillTimer(HWND hwnd, UINT_PTR id) {
    WindowPtr w = Lookup(hwnd);
    if (!w) {
        return false;
    }
    Queue& q = *w->queue;
    std::lock_guard<std::mutex> lock(q.mutex);
    return q.timers.erase(TimerKey(w->id, id)) > 0;
}

namespace {

// Queues a task of the window's as posted work or as idle work.
bool PostTaskTo(HWND hwnd, std::function<void()> fn, bool idle) {
    WindowPtr w = Lookup(hwnd);
    if (!w || !fn) {
        return false;
    }
    Queue& q = *w->queue;
    std::lock_guard<std::mutex> lock(q.mutex);
    if (w->destroyed || q.dead) {
        return false;
    }
    if (idle) {
        q.idle.push_back(Posted{w, 0, 0, 0, std::move(fn)});
    } else {
        q.PostLocked(Posted{w, 0, 0, 0, std::move(fn)});
    }
    q.WakeLocked();
    return true;
}

}  // namespace

bool PostTask(HWND hwnd, std::function<void()> fn) {
    return PostTaskTo(hwnd, std::move(fn), false);
}

bool PostIdleTask(HWND hwnd, std::function<void()> fn) {
    return PostTaskTo(hwnd, std::move(fn), true);
}

void SetUiThread() {
    Queue* q = CurrentQueue();
    if (!q) {
        return;
    }
    Registry& reg = Reg();
    std::lock_guard<std::mutex> lock(reg.mutex);
    reg.ui = t_holder.queue;
    reg.uiThread = std::this_thread::get_id();
}

bool IsUiThread() {
    return Reg().uiThread.load() == std::this_thread::get_id();
}

bool PostToUiThread(std::function<void()> fn) {
    if (!fn) {
        return false;
    }
    QueuePtr q;
    {
        Registry& reg = Reg();
        std::lock_guard<std::mutex> lock(reg.mutex);
        q = reg.ui.lock();
    }
    if (!q) {
        return false;
    }
    std::lock_guard<std::mutex> lock(q->mutex);
    if (q->dead) {
        return false;
    }
    q->PostLocked(Posted{nullptr, 0, 0, 0, std::move(fn)});
    q->WakeLocked();
    return true;
}

void PostQuitMessage(int exitCode) {
    Queue* q = CurrentQueue();
    if (!q) {
        return;
    }
    std::lock_guard<std::mutex> lock(q->mutex);
    SetQuitLocked(*q, exitCode);
}

int RunMessageLoop() {
    if (CurrentQueue()) {
        Registry& reg = Reg();
        std::lock_guard<std::mutex> lock(reg.mutex);
        if (reg.ui.expired()) {
            reg.ui = t_holder.queue;
            reg.uiThread = std::this_thread::get_id();
        }
    }
    bool byDone = false;
    return RunLoop(nullptr, &byDone);
}

std::uint64_t PostedMark() {
    Queue* q = CurrentQueue();
    if (!q) {
        return 0;
    }
    std::lock_guard<std::mutex> lock(q->mutex);
    return q->postedCount;
}

bool PostedWaitingThrough(std::uint64_t mark) {
    Queue* q = CurrentQueue();
    if (!q) {
        return false;
    }
    std::lock_guard<std::mutex> lock(q->mutex);
    return !q->posted.empty() && q->posted.front().number <= mark;
}

bool RunModalLoop(const std::function<bool()>& done) {
    bool byDone = false;
    RunLoop(&done, &byDone);
    return byDone;
}

int LoopDepth() {
    // Asked by threads that never run a loop too: no queue is made for them.
    if (t_exiting || !t_holder.queue) {
        return 0;
    }
    return t_holder.queue->depth.load();
}

int PumpMessages() {
    Queue* q = CurrentQueue();
    if (!q) {
        return 0;
    }
    LoopBackend* backend = nullptr;
    {
        std::lock_guard<std::mutex> lock(q->mutex);
        backend = q->backend;
    }
    if (backend) {
        backend->DispatchPlatformEvents();
    }
    q->signalled.store(false);
    q->wake.TryAcquire();
    // Each timer fires at most once per call, even when its handler takes longer than its
    // period, and a handler that keeps posting to itself cannot hold the caller here forever.
    const std::uint64_t timersDueBy = core::TickCount64();
    int n = 0;
    while (n < kPumpLimit && (DispatchOne(*q, timersDueBy) || DispatchIdle(*q))) {
        ++n;
    }
    if (n == kPumpLimit) {
        // Work may be left behind the bound: announce it again (its signal was consumed above),
        // so a loop that polls the queue fd comes back for it.
        AnnounceAgain(*q);
    }
    return n;
}

int PumpMessagesFor(DWORD timeoutMs) {
    Queue* q = CurrentQueue();
    if (!q) {
        return 0;
    }
    const auto start = SteadyClock::now();
    for (;;) {
        int n = PumpMessages();
        if (n > 0) {
            return n;
        }
        DWORD left = RemainingMs(timeoutMs, start);
        if (left == 0) {
            return 0;
        }
        WaitForWork(*q, left);
    }
}

int MessageQueueFd() {
    Queue* q = CurrentQueue();
    return q ? q->wake.Fd() : -1;
}

void SetLoopBackend(LoopBackend* backend) {
    Queue* q = CurrentQueue();
    if (!q) {
        return;
    }
    std::lock_guard<std::mutex> lock(q->mutex);
    q->backend = backend;
    if (backend) {
        q->signalled.store(false);
        q->WakeLocked();
    }
}

}  // namespace msg
