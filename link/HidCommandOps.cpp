// The device commands of the command channel: one operation per opcode, chunked where the data
// is longer than one report, each exchange under the operation's lock.
#include <algorithm>
#include <cstring>
#include <functional>
#include <thread>

#include "link/HidCommandChannel.h"
#include "platform/core/Debug.h"
#include "platform/core/Tick.h"
#include "platform/msg/Message.h"

namespace {

// Offsets travel in 16 bits: an operation whose last chunk would start beyond them is refused
// instead of wrapping onto other memory.
bool OffsetsFit(long long base, long long total, int chunk) {
    // A chunk of zero, a negative one or one larger than a report payload is refused before any
    // offset arithmetic.
    if (base < 0 || total < 0 || chunk <= 0 || chunk > static_cast<int>(cmd::kMaxPayload)) {
        return false;
    }
    if (total == 0) {
        return true;
    }
    // Start of the last chunk: base 0xFFF0, total 100, chunk 56 gives 0xFFF0 + 56, beyond 0xFFFF,
    // so it is refused; base 0 gives 56, accepted.
    const long long last = base + ((total - 1) / chunk) * chunk;
    return last <= 0xFFFF;
}

int StatusResult(const CommandReport& reply) {
    if (reply.Status() == cmd::kStatusError) {
        return cmd::kResultStatusError;
    }
    if (reply.Status() == cmd::kStatusBusy) {
        return cmd::kResultStatusBusy;
    }
    return cmd::kResultOk;
}

}  // namespace

// Each chunk reuses one request that Frame refills with length n, the 16-bit offset base+pos and,
// when writing, the source bytes at pos. With total 130 and chunk 56, chunks go at 0, 56 and 112
// with n = 56, 56 and 18. The first failed exchange or non-OK device status ends the run, so
// earlier chunks stay done.
int CHidCommandChannel::RunChunked(const Chunked& op) {
    // A non-empty run needs somewhere to put or take data; an empty run passes and sends nothing.
    if (op.total < 0 || (op.total > 0 && !op.readTo && !op.writeFrom) ||
        !OffsetsFit(op.base, op.total, op.chunk)) {
        return cmd::kResultBadArgument;
    }
    const bool lightFrame = op.opcode == cmd::kOpLightFrame;
    CommandReport request = CommandReport::Request(op.opcode);
    for (long long pos = 0; pos < op.total; pos += op.chunk) {
        const int n = static_cast<int>(std::min<long long>(op.chunk, op.total - pos));
        request.Frame(static_cast<BYTE>(n), static_cast<WORD>(op.base + pos),
                      op.writeFrom ? op.writeFrom + pos : nullptr);
        // While m_bBusy is set, light-frame chunks are dropped after a debug line and the run
        // still returns OK; other opcodes are never skipped.
        if (lightFrame && m_bBusy) {
            core::OutputDebugString(std::string_view("放弃灯光数据\n"));
            continue;
        }
        CommandReport reply;
        const int result = ExchangeLocked(op.lock, request, reply, lightFrame);
        if (result != cmd::kResultOk) {
            return result;
        }
        const int status = StatusResult(reply);
        if (status != cmd::kResultOk) {
            return status;
        }
        if (op.readTo) {
            // The reply payload lands at the same position pos in the caller's buffer, so the
            // buffer must hold total bytes.
            std::memcpy(op.readTo + pos, reply.Payload(), n);
        }
    }
    return cmd::kResultOk;
}

// Sends one opcode with no data under the Command lock. mustSend and written go to ExchangeLocked
// unchanged, for the sequence bookkeeping.
int CHidCommandChannel::RunSimple(BYTE opcode, BYTE* replyOut, bool mustSend, bool* written) {
    CommandReport request = CommandReport::Request(opcode);
    request.Frame(0, 0);
    CommandReport reply;
    const int result = ExchangeLocked(OpLock::Command, request, reply, false, mustSend, written);
    // The reply is copied before the result is checked, so replyOut is filled even when the
    // exchange failed.
    if (replyOut) {
        std::memcpy(replyOut, reply.bytes, cmd::kReportSize);
    }
    if (result != cmd::kResultOk) {
        return result;
    }
    return StatusResult(reply);
}

int CHidCommandChannel::BeginTransaction() {
    const cmd::CommandSequence::Owner owner = SequenceOwner();
    // An end still owed for a different owner is sent first, before this owner's begin.
    if (m_sequence.EndOwedBefore(owner)) {
        EndSequence();
    }
    bool written = false;
    const int result = RunSimple(cmd::kOpBeginTransaction, nullptr, false, &written);
    // m_sequence.Began gets the owner, whether the request went out and its result; when it
    // returns true, the sequence is ended straight away.
    if (m_sequence.Began(owner, written, result)) {
        EndSequence();
    }
    return result;
}

int CHidCommandChannel::EndSequence() {
    bool written = false;
    // MustEnd decides whether the end command has to go out; Ended then records what happened to
    // it.
    const int result = RunSimple(cmd::kOpEndTransaction, nullptr, m_sequence.MustEnd(), &written);
    m_sequence.Ended(written, result);
    return result;
}

cmd::CommandSequence::Owner CHidCommandChannel::SequenceOwner() {
    const std::size_t thread = std::hash<std::thread::id>{}(std::this_thread::get_id());
    // The thread hash is shifted left 8 bits and XORed with the message-loop depth, so the same
    // thread inside a nested loop counts as another owner: hash h at depth 2 gives (h << 8) ^ 2.
    return (static_cast<std::uint64_t>(thread) << 8) ^ static_cast<std::uint64_t>(msg::LoopDepth());
}

int CHidCommandChannel::EndTransaction(int) {
    // The device needs a moment after the last write before it closes the sequence (unless the
    // action has no time left and no sequence of the channel's is open: then the command fails at
    // once anyway).
    if (m_sequence.MustEnd() || !ActionSpent()) {
        core::Sleep(10);
    }
    return EndSequence();
}

int CHidCommandChannel::ReadDeviceInfo(DeviceInfoBlock* info) {
    if (!info) {
        return cmd::kResultBadArgument;
    }
    // The answer is read into a local block and copied out only on success, so *info is unchanged
    // after a failure.
    DeviceInfoBlock local;
    const int result = RunChunked({cmd::kOpReadDeviceInfo, local.bytes, nullptr,
                                   DeviceInfoBlock::kSize, 0, m_nChunkSize, OpLock::Command});
    if (result == cmd::kResultOk) {
        *info = local;
    }
    return result;
}

int CHidCommandChannel::ReadConfig(BYTE* buffer, int count, int offset) {
    return RunChunked(
        {cmd::kOpReadConfig, buffer, nullptr, count, offset, m_nChunkSize, OpLock::Command});
}

int CHidCommandChannel::WriteConfig(const BYTE* buffer, int count, int offset) {
    return RunChunked(
        {cmd::kOpWriteConfig, nullptr, buffer, count, offset, m_nChunkSize, OpLock::Command});
}

int CHidCommandChannel::ReadLayoutTable(BYTE* buffer) {
    return RunChunked(
        {cmd::kOpReadLayoutTable, buffer, nullptr, m_nTableSize, 0, m_nChunkSize, OpLock::Command});
}

int CHidCommandChannel::ReadKeyAssignments(BYTE* buffer, int page) {
    // Only page 0 exists here; any other page is refused before anything is sent.
    if (page != 0) {
        return cmd::kResultBadArgument;
    }
    return RunChunked({cmd::kOpReadKeyAssignments, buffer, nullptr, m_nTableSize, 0, m_nChunkSize,
                       OpLock::Command});
}

int CHidCommandChannel::WriteKeyAssignments(const BYTE* buffer, int page) {
    if (page != 0) {
        return cmd::kResultBadArgument;
    }
    return RunChunked({cmd::kOpWriteKeyAssignments, nullptr, buffer, m_nTableSize, 0, m_nChunkSize,
                       OpLock::Command});
}

int CHidCommandChannel::ReadKeyColors(BYTE* buffer, int count, int page, int pageSize) {
    if (page < 0 || pageSize < 0) {
        return cmd::kResultBadArgument;
    }
    // The page offset is computed in 64 bits, so page * pageSize cannot overflow int; OffsetsFit
    // then refuses offsets past 16 bits. Page 3 of size 128 starts at 384.
    return RunChunked({cmd::kOpReadKeyColors, buffer, nullptr, count,
                       static_cast<long long>(page) * pageSize, m_nChunkSize, OpLock::Command});
}

int CHidCommandChannel::WriteKeyColors(const BYTE* buffer, int count, int page, int pageSize) {
    if (page < 0 || pageSize < 0) {
        return cmd::kResultBadArgument;
    }
    // Writes run under the Stream lock, the same one SendLightFrame uses, while reads of the
    // colors use the Command lock.
    return RunChunked({cmd::kOpWriteKeyColors, nullptr, buffer, count,
                       static_cast<long long>(page) * pageSize, m_nChunkSize, OpLock::Stream});
}

int CHidCommandChannel::SendLightFrame(const BYTE* buffer, int count) {
    return RunChunked(
        {cmd::kOpLightFrame, nullptr, buffer, count, 0, m_nChunkSize, OpLock::Stream});
}

int CHidCommandChannel::ReadMacros(BYTE* buffer, int count) {
    return RunChunked(
        {cmd::kOpReadMacros, buffer, nullptr, count, 0, m_nChunkSize, OpLock::Command});
}

int CHidCommandChannel::WriteMacros(const BYTE* buffer, int count) {
    return RunChunked(
        {cmd::kOpWriteMacros, nullptr, buffer, count, 0, m_nChunkSize, OpLock::Command});
}

int CHidCommandChannel::WriteShootData(const BYTE* buffer, int count) {
    // Chunks are always a full payload whatever m_nChunkSize is, and no operation lock is taken.
    return RunChunked({cmd::kOpWriteShootData, nullptr, buffer, count, 0,
                       static_cast<int>(cmd::kMaxPayload), OpLock::None});
}

int CHidCommandChannel::ReadPowerStatus(BYTE* buffer, int count, int offset, int) {
    // One report carries at most 56 bytes of answer.
    if (count < 0 || count > static_cast<int>(cmd::kMaxPayload) || offset < 0 || offset > 0xFFFF ||
        (count > 0 && !buffer)) {
        return cmd::kResultBadArgument;
    }
    // A single exchange with no chunking: count bytes at offset come back in one reply payload.
    CommandReport request = CommandReport::Request(cmd::kOpReadPowerStatus);
    request.Frame(static_cast<BYTE>(count), static_cast<WORD>(offset));
    CommandReport reply;
    const int result = ExchangeLocked(OpLock::Command, request, reply, false);
    if (result != cmd::kResultOk) {
        return result;
    }
    const int status = StatusResult(reply);
    if (status != cmd::kResultOk) {
        return status;
    }
    if (count > 0) {
        std::memcpy(buffer, reply.Payload(), count);
    }
    return cmd::kResultOk;
}

int CHidCommandChannel::ReadLedIndexTable(BYTE* buffer) {
    // Reads a third of m_nTableSize bytes, so a table size of 1152 gives 384.
    return RunChunked({cmd::kOpReadLedIndexTable, buffer, nullptr, m_nTableSize / 3, 0,
                       m_nChunkSize, OpLock::Command});
}

int CHidCommandChannel::ResumeLightControl() {
    return RunSimple(cmd::kOpResumeLightControl);
}

int CHidCommandChannel::SendCommandCC() {
    return RunSimple(cmd::kOpCommandCC);
}

int CHidCommandChannel::QueryLightEnabled(int* enabled) {
    CommandReport request = CommandReport::Request(cmd::kOpQueryLightEnabled);
    request.Frame(0, 0);
    CommandReport reply;
    const int result = ExchangeLocked(OpLock::Command, request, reply, false);
    // *enabled becomes 1 on an answer of 1, and 0 only on an answer of 0 with a successful
    // exchange; any other answer leaves it as it was.
    const BYTE answer = reply.Payload()[0];
    if (enabled) {
        if (answer == 1) {
            *enabled = 1;
        } else if (result == cmd::kResultOk && answer == 0) {
            *enabled = 0;
        }
    }
    return result;
}

bool CHidCommandChannel::QueryLinkStatus() {
    // A wired interface counts as linked without asking the device.
    if (!m_bWireless) {
        return true;
    }
    CommandReport request = CommandReport::Request(cmd::kOpLinkStatus);
    request.Frame(0, 0);
    CommandReport reply;
    const int result = ExchangeLocked(OpLock::Command, request, reply, false);
    // Linked only when the exchange and the device status both succeed and the first payload byte
    // is kLinkOnline.
    return result == cmd::kResultOk && StatusResult(reply) == cmd::kResultOk &&
           reply.Payload()[0] == cmd::kLinkOnline;
}
