// A thread that owns one window and runs a message loop, like the UI thread, until the window's
// owner posts quit. Header only: benchmarks use it too, without the gtest support library.
#pragma once

#include <future>
#include <thread>

#include "platform/msg/Message.h"

namespace testenv {

class LoopThread {
public:
    explicit LoopThread(msg::WindowProc proc) {
        std::promise<HWND> made;
        thread_ = std::thread([&made, proc = std::move(proc)]() mutable {
            made.set_value(msg::CreateWindowHandle(std::move(proc)));
            msg::RunMessageLoop();
        });
        hwnd_ = made.get_future().get();
    }
    ~LoopThread() {
        msg::PostMessage(hwnd_, WM_QUIT, 0, 0);
        thread_.join();
    }
    LoopThread(const LoopThread&) = delete;
    LoopThread& operator=(const LoopThread&) = delete;
    HWND hwnd() const { return hwnd_; }

private:
    std::thread thread_;
    HWND hwnd_ = nullptr;
};

}  // namespace testenv
