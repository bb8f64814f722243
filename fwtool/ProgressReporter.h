// Reports the course of an update to a listener on this machine: one 8-byte text message per
// event over TCP. The tool works the same whether or not anybody listens; a failed connect or
// send leaves the reporter silent for the rest of the run.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/net/TcpClient.h"

namespace fentrix {

// Message codes.
enum ProgressCode : int {
    kCodeEndPacket = 1,  // the end packet has been written
    kCodeNoDevice = 2,   // no keyboard 5 s after the start
    kCodeError = 3,      // a resend, a write error, a lost or unusable keyboard
    kCodeProgress = 4,   // a data packet has been written; value: percent sent before it
    kCodeCompleted = 5,  // completion shown; value 100
};

inline constexpr const char* kDefaultReportHost = "127.0.0.1";
inline constexpr std::uint16_t kDefaultReportPort = 12345;

// "%d %3d" of the code and the value capped at 100, zero-padded to 8 bytes.
std::array<char, 8> FormatProgressMessage(int code, int value);

class ProgressReporter {
public:
    // The first call stores host and port; later calls change nothing. Returns true once set.
    bool SetServer(const std::string& host, std::uint16_t port);
    // Connects once; later calls return the connected state without retrying.
    bool Connect();
    // Sends one message when connected; true when it went out.
    bool Send(int code, int value);
    bool IsConnected() const { return client_.IsConnected(); }

private:
    std::mutex mutex_;
    bool serverSet_ = false;
    bool connectTried_ = false;
    std::string host_ = kDefaultReportHost;
    std::uint16_t port_ = kDefaultReportPort;
    net::TcpClient client_;
};

}  // namespace fentrix
