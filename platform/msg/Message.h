// The message fabric: window handles with per-thread queues, posted and sent messages, messages
// registered by name, window timers, tasks posted to a thread, and the (nested) message loop.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/core/Event.h"
#include "platform/core/Types.h"
#include "platform/msg/WinMessages.h"

namespace msg {

// Handles every message of one window; runs on the thread that created the window.
using WindowProc = std::function<LRESULT(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)>;

// Creates a window handle owned by the calling thread (its queue is created on first use).
HWND CreateWindowHandle(WindowProc proc);
// Destroys the handle: its timers stop, its queued messages are dropped, and senders still
// waiting on it get 0. Safe to call from the window's own procedure.
bool DestroyWindowHandle(HWND hwnd);
bool IsWindow(HWND hwnd);
// True when the calling thread owns the window.
bool IsWindowThread(HWND hwnd);

// Queues a message for the window's thread; any thread may call. False when the window is gone.
// WM_QUIT posted this way acts as PostQuitMessage on that thread.
bool PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

enum class SendStatus { kOk, kNoWindow, kCancelled, kTimedOut };

// On the owning thread: a direct call of the window procedure. From another thread: waits until
// the owning thread has run the procedure and returns its result. The wait gives up (result 0)
// when the calling thread's stop event (core::CurrentStopEvent) is set before the handler started,
// so a worker that the UI thread is stopping can never deadlock it. While it waits, messages sent
// to the waiting thread's own windows are still handled.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// SendMessage with an explicit time-out and cancel event; the calling thread's stop event ends
// the wait as well. A message not yet started when the wait ends is never handled.
SendStatus SendMessageEx(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result,
                         DWORD timeoutMs = INFINITE, core::Event* cancel = nullptr);

// Registers a message by name: the same name always gives the same id, from 0xC000 up; 0 when
// the name is empty or the ids are used up. Names compare without regard to ASCII case. Safe to
// call during static initialisation.
UINT RegisterWindowMessage(const wchar_t* name);

// Window timers: after elapseMs the window gets WM_TIMER with wParam = id, on its own thread, and
// again every elapseMs until killed. Any thread may set or kill; setting an armed id restarts its
// delay. Deadlines follow core::TickCount64 (the virtual clock in tests). A timer that is late
// fires once, not once per missed period; due timers of one thread fire in deadline order.
// A period of 0 counts as 1 ms. Returns id, or 0 when the window is gone.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs);
bool KillTimer(HWND hwnd, UINT_PTR id);

// Runs fn on the thread that owns hwnd (queued like a posted message). False when it is gone.
bool PostTask(HWND hwnd, std::function<void()> fn);
// Runs fn on the thread that owns hwnd once its loop has nothing else to do: no sent or posted
// message and no due timer. Idle tasks run one at a time, in the order posted, and the loop looks
// at its queue again after each, so whatever arrives meanwhile waits for one task at most. They
// are dropped with the window. For work that may wait, not for work that must come in order
// with messages. False when the window is gone.
bool PostIdleTask(HWND hwnd, std::function<void()> fn);
// The UI thread is the thread that first ran RunMessageLoop, or the one named by SetUiThread.
void SetUiThread();
bool IsUiThread();
// Runs fn on the UI thread; false when there is none.
bool PostToUiThread(std::function<void()> fn);

// Posts WM_QUIT to the calling thread's queue. It ends the loop that is innermost when it is
// posted (posted outside any loop: the next loop that runs).
void PostQuitMessage(int exitCode);
// Dispatches the calling thread's messages, tasks and timers until WM_QUIT; returns its code.
int RunMessageLoop();
// A nested loop on the calling thread that runs until done() is true (checked after every
// dispatch, before any more input is read: input that follows the end is for the loop's caller to
// see out) or a quit is posted while it runs. A quit ends this loop only: the outer loop goes on.
// Returns true when done() ended it, false when a quit did.
bool RunModalLoop(const std::function<bool()>& done);
// How many message loops (the main one and modal ones) run on the calling thread: 0 outside any,
// 1 in the main loop, 2 in a modal loop it runs, and so on. A handler can tell by it whether a
// nested loop runs it.
int LoopDepth();
// Dispatches everything that is ready now (messages, tasks, due timers, and idle tasks once
// nothing else is ready) without blocking; returns how many were dispatched. Messages posted by
// the handlers are dispatched too, up to a bound; each timer fires at most once per call. Tests
// drive the fabric with it.
int PumpMessages();
// Waits up to timeoutMs for something to arrive, then dispatches what is ready. Returns the
// number dispatched.
int PumpMessagesFor(DWORD timeoutMs);
// The calling thread's queue as an eventfd: readable when something may be ready, so another
// event loop can poll it and then call PumpMessages (which consumes the signal).
int MessageQueueFd();

// The order of input and posted work, for a window-system backend: PostedMark() numbers the last
// message or task posted to the calling thread's queue so far, and PostedWaitingThrough(mark) is
// true while one posted at or before that mark has not been taken from the queue yet. A backend
// reads its next input only once what the handler of the last input posted has been handled, as
// the desktop hands a window its next input only after the messages posted before it.
std::uint64_t PostedMark();
bool PostedWaitingThrough(std::uint64_t mark);

// A window-system backend can take over the wait of the UI thread's loop: Wait blocks until
// platform events arrive, Wake() is called (from any thread), or timeoutMs (-1: none) passes;
// DispatchPlatformEvents turns pending platform events into window messages. A Wake that comes
// before Wait must still end that Wait; Wake is called with the queue locked, so it must not call
// back into this layer.
class LoopBackend {
public:
    virtual ~LoopBackend() = default;
    virtual void Wait(int timeoutMs) = 0;
    virtual void Wake() = 0;
    virtual void DispatchPlatformEvents() = 0;
};
// Installs the backend for the calling thread's queue (null removes it).
void SetLoopBackend(LoopBackend* backend);

}  // namespace msg

using msg::KillTimer;
using msg::PostMessage;
using msg::PostQuitMessage;
using msg::RegisterWindowMessage;
using msg::SendMessage;
using msg::SetTimer;
