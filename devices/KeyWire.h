// The key assignment table and the macro memory of a keyboard or a mouse on the wire, once for
// both: which device position holds which of the program's keys (built from the device's layout
// table and the class's factory key table), the key table written from a key list with its macro
// keys renumbered to places of the macro block, the keyboard's key table read back into a key
// list, and the macro block built from the user's macro files, written, and read back into them.
//
// The device objects own one CKeyWire each and call it on the UI thread; it holds the device
// information, the layout and LED index tables and the maps built from them. Nothing here touches
// a page: storing key lists in the profile, the labels and the macro editors' lists stay with the
// device objects.
//
// Result codes are those of the command channel (link/CommandReport.h): a write that went wrong
// gives the first failed command's result, never success.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "devices/MacroFiles.h"
#include "link/CommandReport.h"
#include "link/HidCommandChannel.h"
#include "link/ProfileRecords.h"
#include "tables/DeviceKeyTables.h"

namespace devices {

// What tells the keyboard's key handling from the mouse's.
struct KeyWireModel {
    const KeyCodeRecord* defaults = nullptr;  // factory row of every key index
    int keyCount = 0;                         // rows of defaults
    int wireKeyCount = 0;                     // key indices that reach the device
    BYTE none = 0xFF;                         // "no position" in the key-code map
    // The mouse gives up a key table write when the device information cannot be read; the
    // keyboard goes on with the information it has.
    bool needsFreshInfo = false;

    static KeyWireModel Keyboard();  // 170 keys, 0..125 on the wire, none 0xFF
    static KeyWireModel Mouse();     // 11 keys, none 0xAA
};

// Asked before each command of a sequence (the mouse behind its receiver asks for the link);
// false stops the sequence. Empty: always go on.
using LinkGate = std::function<bool()>;

class CKeyWire {
public:
    // The largest number of positions a key table may have (three bytes each in 512).
    static constexpr int kMaxPositions = 170;
    static constexpr int kTableBytes = 512;
    // Results of WriteMacros besides "too large" (a positive number of events to remove).
    static constexpr int kMacrosSent = 0;
    static constexpr int kMacrosFailed = -1;

    explicit CKeyWire(KeyWireModel model, LinkGate gate = nullptr);

    const KeyWireModel& Model() const { return m_model; }

    // ---- device information, layout and maps ----

    // The keyboard's layout read: 0x01, 0x03, table size = information byte 5 x 3, 0x07, 0x1B,
    // 0x02, then the maps. The 0x02 follows a begun 0x01 on every way out. 1 when the tables were
    // read; 0 when the channel is closed or the device announces more than 170 positions;
    // otherwise the failed command's result. The tables of an earlier read are forgotten first:
    // until a read succeeds no key has a position.
    int ReadDeviceLayout(CHidCommandChannel& channel);
    // For a class that reads its layout in a sequence of its own (the mouse): takes the device
    // information and the tables as read (bytes of the layout, ledBytes of the LED index table,
    // which may be absent) and builds the maps.
    void StoreLayout(const DeviceInfoBlock& info, const BYTE* layout, int bytes,
                     const BYTE* ledIndex = nullptr, int ledBytes = 0);
    // Forgets the layout: no key has a position until the next read.
    void ForgetLayout();

    bool HasLayout() const { return m_hasLayout; }
    DeviceInfoBlock& Info() { return m_info; }
    const DeviceInfoBlock& Info() const { return m_info; }
    const BYTE* LayoutTable() const { return m_layout; }
    const BYTE* LedIndexTable() const { return m_ledIndex; }
    // Positions a key table moves: min(information byte 5, the channel's table size / 3, 170);
    // 0 before a layout read.
    int Positions(const CHidCommandChannel& channel) const;
    // Key index -> device position, none marker when the key has none (or is no key).
    BYTE KeyPosition(int key) const;
    // Key index -> LED number (keyboard), 0xFF when none.
    BYTE LedPosition(int key) const;
    const std::vector<BYTE>& KeyCodeMap() const { return m_keyCodeMap; }
    const std::vector<BYTE>& LedPositionMap() const { return m_ledPositionMap; }

    // ---- key table ----

    // The distinct macro indices below macroCount that macro keys (types 0x70, 0x71) with a
    // position name, in the order of first use by key index. Macro i of the block written for
    // this list is the macro number i of the key table.
    std::vector<int> UsedMacros(const std::vector<KeyAssignmentEntry>& keys, int macroCount) const;
    std::vector<int> UsedMacros(const std::vector<KeyAssignmentEntry>& keys,
                                const std::filesystem::path& userDataDir) const;

    // Writes the key table: 0x03, 0x01, 0x09 (a buffer of the channel's table size: the layout
    // table with every positioned key's current assignment over it), 0x02. Macro numbers become
    // places in the used-macro list; a macro key naming no macro of "macro.config" is written
    // with its default. keys itself is not changed. 1 when sent; 0 when nothing was sent (channel
    // closed, no layout read, the gate said no before the first command, or the mouse could not
    // read the device information); otherwise the first failed command's result
    // (cmd::kResultOffline when the gate stopped the sequence after it began; the gate is then
    // asked once more and, should it say yes, the 0x02 still goes out).
    int WriteKeyAssignments(CHidCommandChannel& channel, int page,
                            const std::vector<KeyAssignmentEntry>& keys,
                            const std::filesystem::path& userDataDir);

    // Keyboard: reads the key table (0x08) into keys: every key with a position takes the three
    // bytes there as its current assignment. When one of them is a macro key the macro block is
    // read back (ReadMacrosFromDevice) and their macro numbers become indices of "macro.config".
    // *macroResult, when given, gets that read-back's result (2 when none was needed). 1 when
    // read; 0 when the channel is closed or no layout was read; otherwise the result of the read
    // that failed, the key table's or a macro block read the device left unanswered (keys
    // unchanged: the macro keys are not given up for want of an answer).
    int ReadKeyAssignments(CHidCommandChannel& channel, int page,
                           std::vector<KeyAssignmentEntry>& keys,
                           const std::filesystem::path& userDataDir, int* macroResult = nullptr);

    // Resets to its default every macro key whose macro index is macroCount or more; true when a
    // key changed. A negative count (the list could not be read) changes nothing.
    static bool ValidateMacroKeys(std::vector<KeyAssignmentEntry>& keys, int macroCount);

    // ---- macro memory ----

    // Builds the block of the used macros (each ".mac" read once) and writes it: 0x03, then 0x01,
    // 0x15 and 0x02. kMacrosSent when sent or when there was nothing to send (no used macro, no
    // readable "macro.config"); a positive number, (size - capacity) / 4 + 1, when the block is
    // larger than the macro memory (information byte 6 x 128; nothing sent); kMacrosFailed when a
    // command failed or the gate stopped the sequence, also before its first command (used
    // macros that were not sent). *failure, when given, receives the failed command's result then
    // (a refusal, no reply, ...; cmd::kResultOffline for the gate), cmd::kResultOk otherwise.
    int WriteMacros(CHidCommandChannel& channel, const std::vector<int>& usedMacros,
                    const std::filesystem::path& userDataDir, int* failure = nullptr);

    // Keyboard: reads the macro block (0x14) and turns the macro numbers of the keys marked in
    // fromDevice (those just read from the device) into indices of "macro.config": each macro of
    // the block is found among the user's macros or added to them. A key whose macro cannot be
    // had (its record passes the block, its number is not below the block's count, the block is
    // refused or unreadable, or its macro could not be written) gets its default. 1 when the block
    // was read; 0 when the device holds no usable block; -1 when the channel is closed or a read
    // failed. A read the device left unanswered (no reply, not sent, link lost) says nothing of
    // the block: with unanswered given, it gets that read's result and the keys stay as they were.
    int ReadMacrosFromDevice(CHidCommandChannel& channel, std::vector<KeyAssignmentEntry>& keys,
                             const std::vector<bool>& fromDevice,
                             const std::filesystem::path& userDataDir, int* unanswered = nullptr);

private:
    bool Gate() const { return !m_gate || m_gate(); }
    // A gated sequence stopped after its 0x01: one more question, and the 0x02 when answered.
    void Abandon(CHidCommandChannel& channel) const;
    bool IsMacroKey(const KeyAssignment& a) const {
        return a.Type == kKeyTypeMacro || a.Type == kKeyTypeMacroRepeat;
    }
    // Keys visited by the used-macro list and the table writer, in order.
    int VisitLimit(std::size_t keys) const;
    void BuildMaps(int positions);

    KeyWireModel m_model;
    LinkGate m_gate;
    DeviceInfoBlock m_info;
    BYTE m_layout[kTableBytes] = {};
    BYTE m_ledIndex[kTableBytes] = {};
    int m_ledBytes = 0;
    bool m_hasLayout = false;
    std::vector<BYTE> m_keyCodeMap;
    std::vector<BYTE> m_ledPositionMap;
};

}  // namespace devices
