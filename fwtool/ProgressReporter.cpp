#include "fwtool/ProgressReporter.h"

#include <cstdio>

#include "platform/core/Debug.h"

namespace fentrix {

namespace {
constexpr int kConnectTimeoutMs = 2000;
constexpr int kSendTimeoutMs = 500;
}  // namespace

std::array<char, 8> FormatProgressMessage(int code, int value) {
    if (value > 100) {
        value = 100;
    }
    std::array<char, 8> message{};
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%d %3d", code, value);
    for (int i = 0; i < n && i < 8; ++i) {
        message[static_cast<std::size_t>(i)] = text[i];
    }
    return message;
}

bool ProgressReporter::SetServer(const std::string& host, std::uint16_t port) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!serverSet_) {
        host_ = host;
        port_ = port;
        serverSet_ = true;
        core::OutputDebugString(std::string_view("1111111\n"));
    }
    return serverSet_;
}

bool ProgressReporter::Connect() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (client_.IsConnected()) {
        return true;
    }
    // One attempt per run: a listener that is not there when the transfer starts is not waited for.
    if (connectTried_) {
        return false;
    }
    connectTried_ = true;
    core::OutputDebugString(std::string_view("222222\n"));
    std::string error;
    if (!client_.Connect(host_, port_, kConnectTimeoutMs, &error)) {
        core::OutputDebugString("Failed to connect to server.\n" + error + "\n");
        return false;
    }
    return true;
}

bool ProgressReporter::Send(int code, int value) {
    const std::array<char, 8> message = FormatProgressMessage(code, value);
    // The client serialises sends with its close, so the read thread and the UI thread may both
    // report; a send after a failure is a no-op.
    if (!client_.IsConnected()) {
        return false;
    }
    if (!client_.Send(message.data(), message.size(), kSendTimeoutMs)) {
        core::OutputDebugString(std::string_view("Failed to send data.\n"));
        return false;
    }
    return true;
}

}  // namespace fentrix
