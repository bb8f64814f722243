/*
 * Maps the program's key indices to device positions and moves key tables and macro blocks over a
 * CHidCommandChannel. StoreLayout, called directly or through ReadDeviceLayout, copies the
 * device's layout and LED index tables, and BuildMaps matches each factory row against them.
 * KeyPosition and LedPosition then answer from those maps, and every table read or write is
 * refused until a layout is held. Writes build the whole table or block first, then run
 * BeginTransaction, the write and EndTransaction, asking the LinkGate before each command. Macro
 * keys are renumbered between indices of the user's macro files and places in the block, in the
 * first-use order UsedMacros produces.
 */
#include "devices/KeyWire.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace devices {

// The keyboard visits only its first wireKeyCount indices when it reads or writes tables. It also
// keeps the device information it already has when a fresh read fails.
KeyWireModel KeyWireModel::Keyboard() {
    KeyWireModel m;
    m.defaults = KeyboardDefaultKeyTable;
    m.keyCount = KeyboardDefaultKeyCount;
    m.wireKeyCount = KeyboardWireKeyCount;
    m.none = 0xFF;
    m.needsFreshInfo = false;
    return m;
}

// Every mouse key index reaches the wire, and a mouse key table write needs freshly read device
// information.
KeyWireModel KeyWireModel::Mouse() {
    KeyWireModel m;
    m.defaults = MouseDefaultKeyTable;
    m.keyCount = MouseDefaultKeyCount;
    m.wireKeyCount = MouseDefaultKeyCount;
    m.none = 0xAA;
    m.needsFreshInfo = true;
    return m;
}

// Starts with full-size maps holding only markers, so KeyPosition and LedPosition can index them
// before any layout is read.
CKeyWire::CKeyWire(KeyWireModel model, LinkGate gate) : m_model(model), m_gate(std::move(gate)) {
    ForgetLayout();
}

// The maps keep one entry per key index so lookups stay in range; only their contents are reset.
// The stored tables are left as they are, but with m_hasLayout false every table read and write is
// refused.
void CKeyWire::ForgetLayout() {
    m_hasLayout = false;
    m_keyCodeMap.assign(static_cast<std::size_t>(m_model.keyCount), m_model.none);
    m_ledPositionMap.assign(static_cast<std::size_t>(m_model.keyCount), 0xFF);
}

void CKeyWire::StoreLayout(const DeviceInfoBlock& info, const BYTE* layout, int bytes,
                           const BYTE* ledIndex, int ledBytes) {
    m_info = info;
    std::memset(m_layout, 0, sizeof m_layout);
    std::memset(m_ledIndex, 0, sizeof m_ledIndex);
    // A null table counts as empty and a count is held to 0..kTableBytes. Because both tables were
    // zeroed first, bytes past the copy read as 0.
    bytes = layout ? std::clamp(bytes, 0, kTableBytes) : 0;
    ledBytes = ledIndex ? std::clamp(ledBytes, 0, kTableBytes) : 0;
    if (bytes) {
        std::memcpy(m_layout, layout, static_cast<std::size_t>(bytes));
    }
    if (ledBytes) {
        std::memcpy(m_ledIndex, ledIndex, static_cast<std::size_t>(ledBytes));
    }
    m_ledBytes = ledBytes;
    m_hasLayout = true;
    // Positions are limited by the information's key count, by the whole three-byte entries
    // present and by kMaxPositions. A key count of 120 with 300 bytes gives min(120, 100, 170) =
    // 100.
    BuildMaps(std::min({static_cast<int>(info.KeyCount()), bytes / 3, kMaxPositions}));
}

// For each factory row, the first position whose three layout bytes equal its Kind, Value1 and
// Value2 wins, and a row that matches nothing keeps the none marker. Since p stays below
// kMaxPositions it is at most 169, which equals neither 0xFF nor 0xAA, so a real position is never
// read as a marker.
void CKeyWire::BuildMaps(int positions) {
    m_keyCodeMap.assign(static_cast<std::size_t>(m_model.keyCount), m_model.none);
    m_ledPositionMap.assign(static_cast<std::size_t>(m_model.keyCount), 0xFF);
    for (int key = 0; key < m_model.keyCount; ++key) {
        const KeyCodeRecord& row = m_model.defaults[key];
        for (int p = 0; p < positions; ++p) {
            const BYTE* e = m_layout + p * 3;
            if (e[0] == row.Kind && e[1] == row.Value1 && e[2] == row.Value2) {
                m_keyCodeMap[key] = static_cast<BYTE>(p);
                // The LED index table holds one byte per position, so a position past the bytes
                // given has no LED.
                m_ledPositionMap[key] = p < m_ledBytes ? m_ledIndex[p] : 0xFF;
                break;
            }
        }
    }
}

int CKeyWire::ReadDeviceLayout(CHidCommandChannel& channel) {
    // Until this read succeeds, the tables of an earlier one may not be this device's.
    ForgetLayout();
    if (!channel.IsOpen()) {
        return cmd::kResultNoReply;
    }
    const int begun = channel.BeginTransaction();
    if (begun != cmd::kResultOk) {
        return begun;
    }
    // The sequence is closed on every way out, so the keyboard is never left inside it.
    auto close = [&](int result) {
        const int ended = channel.EndTransaction(1);
        // The first failure is what gets reported. Only when every step before it succeeded does
        // EndTransaction's own result become the answer.
        return result == cmd::kResultOk ? ended : result;
    };
    DeviceInfoBlock info;
    int result = channel.ReadDeviceInfo(&info);
    if (result != cmd::kResultOk) {
        return close(result);
    }
    // The information is kept even if a later table read fails. The maps stay empty in that case,
    // because ForgetLayout ran first.
    m_info = info;
    // Each position takes three bytes, so a key count of 100 asks for a 300-byte table.
    const int tableSize = info.KeyCount() * 3;
    if (!channel.SetTableSize(tableSize)) {
        return close(cmd::kResultNoReply);
    }
    BYTE layout[kTableBytes] = {};
    result = channel.ReadLayoutTable(layout);
    if (result != cmd::kResultOk) {
        return close(result);
    }
    BYTE ledIndex[kTableBytes] = {};
    result = channel.ReadLedIndexTable(ledIndex);
    if (result != cmd::kResultOk) {
        return close(result);
    }
    // The LED index table is passed with one byte per position, so 300 table bytes give 100 LED
    // bytes.
    StoreLayout(info, layout, tableSize, ledIndex, tableSize / 3);
    return close(cmd::kResultOk);
}

int CKeyWire::Positions(const CHidCommandChannel& channel) const {
    if (!m_hasLayout) {
        return 0;
    }
    // The count is bound by the channel's current table size rather than by the bytes stored. A
    // smaller table size set since the read therefore limits what is read and written.
    return std::min({static_cast<int>(m_info.KeyCount()), channel.TableSize() / 3, kMaxPositions});
}

BYTE CKeyWire::KeyPosition(int key) const {
    return key >= 0 && key < m_model.keyCount ? m_keyCodeMap[key] : m_model.none;
}

BYTE CKeyWire::LedPosition(int key) const {
    return key >= 0 && key < m_model.keyCount ? m_ledPositionMap[key] : 0xFF;
}

// Keys past wireKeyCount are never visited, whatever the list's length; a list shorter than that
// limit ends the visit instead.
int CKeyWire::VisitLimit(std::size_t keys) const {
    return static_cast<int>(
        std::min<std::size_t>(keys, static_cast<std::size_t>(m_model.wireKeyCount)));
}

std::vector<int> CKeyWire::UsedMacros(const std::vector<KeyAssignmentEntry>& keys,
                                      int macroCount) const {
    std::vector<int> used;
    const int limit = VisitLimit(keys.size());
    // This loop must visit keys in the same order and with the same skips as WriteKeyAssignments,
    // because a macro's place in this list is the number written into the key table. Keys naming
    // macros 5, 2, 5 and 7 with macroCount 8 give {5, 2, 7}.
    for (int k = 0; k < limit; ++k) {
        const KeyAssignment& a = keys[k].Current;
        if (KeyPosition(k) == m_model.none || !IsMacroKey(a) || a.Value1 >= macroCount) {
            continue;
        }
        if (std::find(used.begin(), used.end(), a.Value1) == used.end()) {
            used.push_back(a.Value1);
        }
    }
    return used;
}

std::vector<int> CKeyWire::UsedMacros(const std::vector<KeyAssignmentEntry>& keys,
                                      const std::filesystem::path& userDataDir) const {
    CMacroFiles files(userDataDir);
    // Without readable macro files, no macro counts as used.
    if (files.Load() != CMacroFiles::State::Ok) {
        return {};
    }
    return UsedMacros(keys, files.Count());
}

void CKeyWire::Abandon(CHidCommandChannel& channel) const {
    // The link went after the 0x01: asked once more, a device that is back (the link drops for
    // a moment now and then) is not left inside an open transaction.
    if (m_gate && channel.IsOpen() && m_gate()) {
        // The result of EndTransaction is dropped; the caller reports the stop as the link going
        // offline.
        channel.EndTransaction(1);
    }
}

int CKeyWire::WriteKeyAssignments(CHidCommandChannel& channel, int page,
                                  const std::vector<KeyAssignmentEntry>& keys,
                                  const std::filesystem::path& userDataDir) {
    if (!channel.IsOpen() || !m_hasLayout || !Gate()) {
        return cmd::kResultNoReply;
    }
    // A key table write is one operation: however slowly the device answers, it is waited on
    // for one command time-out in all.
    CHidCommandChannel::Operation operation;
    DeviceInfoBlock info;
    // When this read fails the keyboard keeps its earlier information, and Positions below depends
    // on that information's key count.
    if (channel.ReadDeviceInfo(&info) == cmd::kResultOk) {
        m_info = info;
    } else if (m_model.needsFreshInfo) {
        return cmd::kResultNoReply;
    }
    const int positions = Positions(channel);
    // The channel sends its table size whatever the positions: the buffer has that size, and
    // whatever no key reaches keeps the layout table's bytes.
    std::vector<BYTE> table(channel.TableSize(), 0);
    if (!table.empty()) {
        // The copy stops at kTableBytes, so a larger table keeps zeros beyond that point.
        std::memcpy(table.data(), m_layout, std::min<std::size_t>(table.size(), kTableBytes));
    }

    CMacroFiles files(userDataDir);
    // Unreadable macro files give a count of 0, which sends every macro key to its default.
    const int macroCount = files.Load() == CMacroFiles::State::Ok ? files.Count() : 0;
    std::vector<int> places;  // built as UsedMacros builds its list
    const int limit = VisitLimit(keys.size());
    for (int k = 0; k < limit; ++k) {
        const BYTE position = KeyPosition(k);
        if (position == m_model.none) {
            continue;
        }
        KeyAssignment a = keys[k].Current;
        // The renumbering happens before the position check, so keys outside the moved positions
        // still take places, just as they do in UsedMacros. Macros 5, 2, 5 and 7 are written as 0,
        // 1, 0 and 2.
        if (IsMacroKey(a)) {
            if (a.Value1 < macroCount) {
                auto it = std::find(places.begin(), places.end(), a.Value1);
                if (it == places.end()) {
                    places.push_back(a.Value1);
                    it = places.end() - 1;
                }
                a.Value1 = static_cast<BYTE>(it - places.begin());
            } else {
                // The default is written as it stands, whether or not it is itself a macro key.
                a = keys[k].Default;
            }
        }
        // Because positions is at most TableSize / 3, position * 3 + 2 stays inside the table.
        if (position < positions) {
            BYTE* e = table.data() + position * 3;
            e[0] = a.Type;
            e[1] = a.Value1;
            e[2] = a.Value2;
        }
    }

    // The gate is asked once the table is built and before the first command; a no here sends
    // nothing.
    if (!Gate()) {
        return cmd::kResultNoReply;
    }
    const int begun = channel.BeginTransaction();
    if (begun != cmd::kResultOk) {
        return begun;
    }
    if (!Gate()) {
        Abandon(channel);
        return cmd::kResultOffline;
    }
    const int written = channel.WriteKeyAssignments(table.data(), page);
    if (!Gate()) {
        Abandon(channel);
        // A write that failed on its own keeps its result. A successful write cut off by the gate
        // is reported as offline, because its transaction was not ended normally.
        return written == cmd::kResultOk ? cmd::kResultOffline : written;
    }
    const int ended = channel.EndTransaction(1);
    return written != cmd::kResultOk ? written : ended;
}

int CKeyWire::ReadKeyAssignments(CHidCommandChannel& channel, int page,
                                 std::vector<KeyAssignmentEntry>& keys,
                                 const std::filesystem::path& userDataDir, int* macroResult) {
    // This is set first so that every early return leaves the macro read-back marked as not
    // needed.
    if (macroResult) {
        *macroResult = 2;
    }
    if (!channel.IsOpen() || !m_hasLayout) {
        return cmd::kResultNoReply;
    }
    BYTE table[kTableBytes] = {};
    // The table holds kTableBytes, and positions is at most 170, so reading position * 3 + 2 never
    // goes past byte 509.
    const int result = channel.ReadKeyAssignments(table, page);
    if (result != cmd::kResultOk) {
        return result;
    }
    const int positions = Positions(channel);
    // The device's bytes go into a copy, and keys is replaced only at the end. An unanswered macro
    // read therefore leaves the caller's list untouched.
    std::vector<KeyAssignmentEntry> copy = keys;
    // Marks the keys given the device's bytes, so the macro renumbering touches only those and not
    // macro keys that kept the caller's values.
    std::vector<bool> fromDevice(copy.size(), false);
    bool macroKey = false;
    const int limit = VisitLimit(copy.size());
    for (int k = 0; k < limit; ++k) {
        const BYTE position = KeyPosition(k);
        if (position == m_model.none || position >= positions) {
            continue;
        }
        KeyAssignment& a = copy[k].Current;
        a.Type = table[position * 3];
        a.Value1 = table[position * 3 + 1];
        a.Value2 = table[position * 3 + 2];
        fromDevice[k] = true;
        macroKey = macroKey || IsMacroKey(a);
    }
    if (macroKey) {
        int unanswered = cmd::kResultOk;
        const int read = ReadMacrosFromDevice(channel, copy, fromDevice, userDataDir, &unanswered);
        if (macroResult) {
            *macroResult = read;
        }
        // A refused or unreadable block has already reset the affected keys to their defaults and
        // does not stop the read. Only a read the device left unanswered does.
        if (unanswered != cmd::kResultOk) {
            return unanswered;
        }
    }
    keys = std::move(copy);
    return cmd::kResultOk;
}

// Because it is static, it checks the two macro types itself. Unlike UsedMacros it looks at every
// entry, with or without a position, and a count of 0 resets every macro key.
bool CKeyWire::ValidateMacroKeys(std::vector<KeyAssignmentEntry>& keys, int macroCount) {
    if (macroCount < 0) {
        return false;
    }
    bool changed = false;
    for (KeyAssignmentEntry& e : keys) {
        const bool macro = e.Current.Type == kKeyTypeMacro || e.Current.Type == kKeyTypeMacroRepeat;
        if (macro && e.Current.Value1 >= macroCount) {
            e.Current = e.Default;
            changed = true;
        }
    }
    return changed;
}

int CKeyWire::WriteMacros(CHidCommandChannel& channel, const std::vector<int>& usedMacros,
                          const std::filesystem::path& userDataDir, int* failure) {
    int unused = cmd::kResultOk;
    // Results always go through why; without a pointer from the caller they land in a local
    // variable.
    int& why = failure != nullptr ? *failure : unused;
    why = cmd::kResultOk;
    // A macro block write is one operation, as a key table write is.
    CHidCommandChannel::Operation operation;
    // A closed channel skips both the gate and the information refresh and goes on with the
    // information already held.
    if (channel.IsOpen()) {
        if (!Gate()) {
            // Nothing sent: the macros the keys name did not reach the device.
            if (usedMacros.empty()) {
                return kMacrosSent;
            }
            why = cmd::kResultOffline;
            return kMacrosFailed;
        }
        DeviceInfoBlock info;
        if (channel.ReadDeviceInfo(&info) == cmd::kResultOk) {
            m_info = info;
        }
    }
    CMacroFiles files(userDataDir);
    // Having no readable files or no used macro means there is nothing to send, and that counts as
    // sent.
    if (files.Load() != CMacroFiles::State::Ok || usedMacros.empty()) {
        return kMacrosSent;
    }
    // Each file is read once: the sizes and the block come from the same events.
    std::vector<MacroEvents> macros;
    macros.reserve(usedMacros.size());
    for (int index : usedMacros) {
        macros.push_back(files.Events(index));
    }
    const std::uint64_t size = MacroBlockSize(macros);
    const std::uint64_t capacity = m_info.MacroBytes();
    if (size > capacity) {
        // A 1030-byte block against 1024 bytes of capacity gives 6 / 4 + 1 = 2. The cap at INT_MAX
        // keeps the result positive.
        return static_cast<int>(std::min<std::uint64_t>((size - capacity) / 4 + 1, INT_MAX));
    }
    const std::vector<BYTE> block = BuildMacroBlock(macros);
    if (block.empty()) {
        why = cmd::kResultBadArgument;
        return kMacrosFailed;
    }
    if (!Gate()) {
        why = cmd::kResultOffline;
        return kMacrosFailed;
    }
    if (const int begun = channel.BeginTransaction(); begun != cmd::kResultOk) {
        why = begun;
        return kMacrosFailed;
    }
    if (!Gate()) {
        Abandon(channel);
        why = cmd::kResultOffline;
        return kMacrosFailed;
    }
    const int written = channel.WriteMacros(block.data(), static_cast<int>(block.size()));
    if (!Gate()) {
        Abandon(channel);
        why = cmd::kResultOffline;
        return kMacrosFailed;
    }
    const int ended = channel.EndTransaction(1);
    why = written != cmd::kResultOk ? written : ended;
    // Sent only when both the write and EndTransaction succeeded; otherwise why holds the first of
    // them to fail.
    return why == cmd::kResultOk ? kMacrosSent : kMacrosFailed;
}

int CKeyWire::ReadMacrosFromDevice(CHidCommandChannel& channel,
                                   std::vector<KeyAssignmentEntry>& keys,
                                   const std::vector<bool>& fromDevice,
                                   const std::filesystem::path& userDataDir, int* unanswered) {
    std::vector<int> translation;  // block place -> index of "macro.config", -1 when none
    // Macro numbers of the device mean nothing without its block: keys whose macro is not had
    // get their default rather than naming an unrelated macro of the user's.
    auto translate = [&](int result) {
        for (std::size_t k = 0; k < keys.size() && k < fromDevice.size(); ++k) {
            KeyAssignment& a = keys[k].Current;
            if (!fromDevice[k] || !IsMacroKey(a)) {
                continue;
            }
            // Value1 is the block place named by the device's key table. A place beyond the
            // translation, or one whose macro was absent, maps to -1; while translation is still
            // empty, every device macro key goes to its default, as does an index that does not
            // fit a byte.
            const int index = a.Value1 < translation.size() ? translation[a.Value1] : -1;
            if (index >= 0 && index <= 0xFF) {
                a.Value1 = static_cast<BYTE>(index);
            } else {
                a = keys[k].Default;
            }
        }
        return result;
    };
    // A refusal is the device's answer; a read without one leaves the keys to the caller.
    auto failed = [&](int result) {
        const bool noAnswer = result == cmd::kResultNoReply || result == cmd::kResultNotSent ||
                              result == cmd::kResultOffline;
        // An unanswered read is kept apart only when the caller passes the pointer. Without it,
        // the read is treated like a refusal and the keys get their defaults.
        if (noAnswer && unanswered != nullptr) {
            *unanswered = result;
            return -1;
        }
        return translate(-1);
    };
    if (!channel.IsOpen()) {
        return failed(cmd::kResultNoReply);
    }
    BYTE head[kMacroBlockHeaderSize] = {};
    if (const int r = channel.ReadMacros(head, sizeof head); r != cmd::kResultOk) {
        return failed(r);
    }
    MacroBlockHeader header;
    ReadMacroBlockHeader(head, sizeof head, header);
    // The header gives the block's size, checked against the device's macro memory. A size of 0 or
    // less means there is no usable block: the keys are reset and that size is returned.
    const int size = MacroBlockReadSize(header, m_info.MacroBytes());
    if (size <= 0) {
        return translate(size);
    }
    std::vector<BYTE> block(static_cast<std::size_t>(size), 0);
    if (const int r = channel.ReadMacros(block.data(), size); r != cmd::kResultOk) {
        return failed(r);
    }
    // An empty parse resets every device macro key and returns 0.
    const auto macros = ParseMacroBlock(block.data(), block.size());
    if (macros.empty()) {
        return translate(0);
    }
    CMacroFiles files(userDataDir);
    files.Load();
    // Each macro present in the block gets the index of an equal user macro or of a newly added
    // one. Absent entries stay -1, so their keys get defaults.
    translation.assign(macros.size(), -1);
    for (std::size_t m = 0; m < macros.size(); ++m) {
        if (macros[m]) {
            translation[m] = files.FindOrAdd(*macros[m]);
        }
    }
    return translate(1);
}

}  // namespace devices
