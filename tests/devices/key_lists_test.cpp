// The written and the shown key lists against the simulated model keyboard: a write of macros and
// keys makes its keys the written ones (the only ones the profile document holds) only when the
// keyboard took both, and every other outcome of it (a later chunk of the table refused, the macro
// block refused, macros too large, a closed channel) leaves the written keys, the document and the
// pending edits as they were, with what the keyboard holds unknown exactly when something may
// have reached it. A write of the written keys, or a read of the table, makes it known again. The
// profile file says the keys are unknown from before the first command of a write until then, so
// a program ended at any point leaves a file that a new start believes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "devices/KeyLists.h"
#include "platform/core/Paths.h"
#include "tests/devices/KeyboardRig.h"
#include "tests/support/MacroFiles.h"

namespace {

using devices::CKeyWire;
using devices::DeviceKeyLists;
using devices::KeyTableWrite;
using devices::KeyWireModel;
using rig::KeyboardRig;
using Keys = std::vector<KeyAssignmentEntry>;

constexpr KeyAssignment kPlay{0, 0x30, 0xCD, 0x00};
constexpr KeyAssignment kStop{0, 0x30, 0xB7, 0x00};
constexpr KeyAssignment kMute{0, 0x30, 0xE2, 0x00};

std::vector<int> Bytes(const KeyAssignment& a) {
    return {a.Type, a.Value1, a.Value2};
}

int DocumentKey(const CBasicProfiledata& profile, int key) {
    return profile.GetProfileDocument()["KeyList"][key]["Assignment"].asInt();
}

class KeyLists : public ::testing::Test {
public:  // the case table acts through these
    void SetUp() override {
        info_ = r_.Mem().info;
        ASSERT_NO_FATAL_FAILURE(Start());
    }
    // From a keyboard that answers everything: the written and the shown keys below.
    void Start() {
        r_.kb.device->ClearFaults();
        r_.ch.m_bOpened = 1;
        r_.Edit([this](sim::SimCommandMemory& m) { m.info = info_; });
        ASSERT_EQ(wire_.ReadDeviceLayout(r_.ch), 1);
        r_.WriteMacros({"M0", "M1"}, {rig::Events(4), rig::Events(4, 8)});
        // The keyboard and the profile hold Play on key 1; the user has Stop on an early key
        // and Mute on a late one pending, in different chunks of the table.
        written_ = rig::FactoryKeys(KeyboardDefaultKeyTable, KeyboardDefaultKeyCount);
        written_[1].Current = kPlay;
        ASSERT_TRUE(lists_.Write(wire_, r_.ch, 0, written_, r_.folder, profile_).Whole());
        early_ = 2;
        late_ = EarliestKeyInChunk(ChunkOf(early_) + 1);
        ASSERT_GT(late_, 0) << "the table has one chunk";
        shown_ = written_;
        shown_[early_].Current = kStop;
        shown_[late_].Current = kMute;
        lists_.Edit(shown_);
        ASSERT_TRUE(lists_.Pending());
        r_.Forget();
    }
    // Key 5 names macro M1 in the shown keys.
    void UseMacroOnKey5() {
        shown_[5].Current = KeyAssignment{5, 0x70, 1, 0};
        lists_.Edit(shown_);
    }
    int Position(int key) const { return r_.map.positionOfKey[static_cast<std::size_t>(key)]; }
    int ChunkOf(int key) const { return Position(key) * 3 / r_.ch.ChunkSize(); }
    // The keyboard refuses the chunk of the key table that holds the late key.
    void RefuseTheLateKeysChunk() {
        sim::SimCommandPort::FaultSpec f;
        f.fault = sim::SimCommandFault::StatusError;
        f.opcode = 0x09;
        f.skip = ChunkOf(late_);
        r_.kb.device->InjectFault(f);
    }
    int EarliestKeyInChunk(int chunk) const {
        for (int k = 0; k < CKeyWire::kMaxPositions && k < KeyboardDefaultKeyCount; ++k) {
            if (Position(k) >= 0 && ChunkOf(k) == chunk &&
                !IsPlaceholderKeyRow(KeyboardDefaultKeyTable[k])) {
                return k;
            }
        }
        return -1;
    }
    std::vector<int> InMemory(int key) const {
        const auto keys = r_.Mem().keys;
        const int p = Position(key);
        return {keys[p * 3], keys[p * 3 + 1], keys[p * 3 + 2]};
    }
    std::vector<int> Factory(int key) const {
        const KeyCodeRecord& c = KeyboardDefaultKeyTable[key];
        return {c.Kind, c.Value1, c.Value2};
    }
    // The written keys are as they were, in the document too, and the edits still pending.
    void ExpectWrittenAsBefore() {
        EXPECT_EQ(lists_.Written(), written_);
        EXPECT_EQ(lists_.Shown(), shown_);
        EXPECT_TRUE(lists_.Pending());
        EXPECT_EQ(DocumentKey(profile_, early_), written_[early_].Current.Pack());
        EXPECT_EQ(DocumentKey(profile_, late_), written_[late_].Current.Pack());
    }

    KeyboardRig r_;
    std::array<std::uint8_t, 34> info_{};
    CKeyWire wire_{KeyWireModel::Keyboard()};
    CBasicProfiledata profile_;
    DeviceKeyLists lists_;
    Keys written_, shown_;
    int early_ = -1, late_ = -1;
};

// Each outcome of a write of the shown keys; after those that leave the keyboard's keys unknown,
// a write of the written keys puts them back and makes them known.
TEST_F(KeyLists, OnlyAWholeWriteMakesItsKeysTheWrittenOnes) {
    struct Case {
        const char* what;
        std::function<void(KeyLists&)> arrange;
        bool whole;
        bool unknown;        // what the keyboard holds after it
        bool earlyOnDevice;  // the keyboard holds the early key's edit after it
        bool lateOnDevice;   // and the late key's
    };
    const Case cases[] = {
        {"taken whole", [](KeyLists&) {}, true, false, true, true},
        {"a later chunk of the table refused", [](KeyLists& t) { t.RefuseTheLateKeysChunk(); },
         false, true, true, false},
        {"the macro block refused (the table still goes)",
         [](KeyLists& t) {
             t.UseMacroOnKey5();
             t.r_.kb.device->InjectFault(sim::SimCommandFault::StatusError, 1, 0x15);
         },
         false, true, true, true},
        {"macros too large: nothing sent",
         [](KeyLists& t) {
             t.UseMacroOnKey5();
             t.r_.Edit([](sim::SimCommandMemory& m) { m.info[6] = 0; });
         },
         false, false, false, false},
        {"a closed channel: nothing sent", [](KeyLists& t) { t.r_.ch.m_bOpened = 0; }, false, false,
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(Start());
        ASSERT_NO_FATAL_FAILURE(c.arrange(*this));

        const KeyTableWrite w = lists_.Write(wire_, r_.ch, 0, shown_, r_.folder, profile_);
        EXPECT_EQ(w.Whole(), c.whole);
        EXPECT_EQ(lists_.DeviceUnknown(), c.unknown);
        EXPECT_EQ(InMemory(early_), c.earlyOnDevice ? Bytes(kStop) : Factory(early_));
        EXPECT_EQ(InMemory(late_), c.lateOnDevice ? Bytes(kMute) : Factory(late_));
        EXPECT_EQ(InMemory(1), Bytes(kPlay)) << "a key written before stays";
        if (c.whole) {
            EXPECT_EQ(lists_.Written(), shown_);
            EXPECT_FALSE(lists_.Pending());
            EXPECT_EQ(DocumentKey(profile_, early_), kStop.Pack());
            EXPECT_EQ(DocumentKey(profile_, late_), kMute.Pack());
            continue;
        }
        ExpectWrittenAsBefore();
        if (!c.unknown) {
            EXPECT_TRUE(r_.Opcodes().size() <= 1u) << "at most the information was read";
            continue;
        }
        // The written keys back: the keyboard holds them, whatever the failed write left.
        r_.kb.device->ClearFaults();
        ASSERT_TRUE(
            lists_.Write(wire_, r_.ch, 0, Keys(lists_.Written()), r_.folder, profile_).Whole());
        EXPECT_FALSE(lists_.DeviceUnknown());
        EXPECT_EQ(InMemory(early_), Factory(early_));
        EXPECT_EQ(InMemory(late_), Factory(late_));
        ExpectWrittenAsBefore();
    }
}

// A write of one key's edit alone (a keyboard key put back to its default): that key is written,
// the other edit stays pending; the key table alone follows the same rule.
TEST_F(KeyLists, AWriteOfOneEditLeavesTheOthersPending) {
    const Keys one = lists_.WrittenWith(early_);
    ASSERT_TRUE(lists_.Write(wire_, r_.ch, 0, one, r_.folder, profile_).Whole());
    EXPECT_EQ(lists_.Written(), one);
    EXPECT_EQ(lists_.Shown(), shown_);
    EXPECT_TRUE(lists_.Pending());
    EXPECT_EQ(InMemory(early_), Bytes(kStop));
    EXPECT_EQ(InMemory(late_), Factory(late_));
    EXPECT_EQ(DocumentKey(profile_, early_), kStop.Pack());
    EXPECT_EQ(DocumentKey(profile_, late_), written_[late_].Current.Pack());
    EXPECT_EQ(lists_.WrittenWith(-1), one);
    EXPECT_EQ(lists_.WrittenWith(KeyboardDefaultKeyCount), one);

    r_.kb.device->InjectFault(sim::SimCommandFault::StatusError, 1, 0x09);
    EXPECT_NE(lists_.WriteTable(wire_, r_.ch, 0, shown_, r_.folder, profile_), cmd::kResultOk);
    EXPECT_TRUE(lists_.DeviceUnknown());
    EXPECT_EQ(lists_.Written(), one);
    EXPECT_EQ(lists_.WriteTable(wire_, r_.ch, 0, shown_, r_.folder, profile_), cmd::kResultOk);
    EXPECT_FALSE(lists_.DeviceUnknown());
    EXPECT_FALSE(lists_.Pending());
    EXPECT_EQ(DocumentKey(profile_, late_), kMute.Pack());
}

// Keys loaded from a profile are taken as what the keyboard holds, but do not make an unknown
// keyboard known; keys read from it do. Either drops the pending edits.
TEST_F(KeyLists, ALoadDropsTheEditsAndOnlyAReadMakesTheKeyboardKnown) {
    r_.kb.device->InjectFault(sim::SimCommandFault::StatusError, 1, 0x09);
    ASSERT_FALSE(lists_.Write(wire_, r_.ch, 0, shown_, r_.folder, profile_).Whole());
    ASSERT_TRUE(lists_.DeviceUnknown());
    lists_.Load(written_, profile_, r_.folder);
    EXPECT_FALSE(lists_.Pending());
    EXPECT_TRUE(lists_.DeviceUnknown());
    lists_.Edit(shown_);
    Keys read = written_;
    ASSERT_EQ(wire_.ReadKeyAssignments(r_.ch, 0, read, r_.folder), 1);
    lists_.LoadRead(read, profile_, r_.folder);
    EXPECT_FALSE(lists_.DeviceUnknown());
    EXPECT_FALSE(lists_.Pending());
    EXPECT_EQ(lists_.Shown(), read);
    EXPECT_EQ(DocumentKey(profile_, 1), kPlay.Pack());
}

// The profile file's mark at every write the keyboard takes of a write of the shown keys, and
// after it: it is there from the first command until the keyboard took the keys whole. A new
// start on a file that has it takes the keyboard's keys as unknown; a whole write of the written
// keys, or a read of the table, takes the mark off the file.
TEST_F(KeyLists, TheProfileFileSaysTheKeysAreUnknownWhileAWriteMayHaveReachedTheKeyboard) {
    const std::filesystem::path file = r_.folder / "profile.Json";
    profile_.SetProfilePath(core::FromPath(file));
    auto marked = [&file] {
        CJsonFileUtil::ReadState state{};
        Json::Value root = CJsonFileUtil::ReadJsonFileAt(file, state);
        return root["Device"][0u]["KeysUnknown"].asBool();
    };
    std::mutex lock;
    std::vector<bool> seen;  // the file's mark as each write reached the keyboard's memory
    r_.kb.device->SetWriteListener(
        [&](const sim::SimCommandMemory&, sim::SimCommandDevice::MemoryEvent event) {
            if (event == sim::SimCommandDevice::MemoryEvent::Written) {
                std::lock_guard<std::mutex> hold(lock);
                seen.push_back(marked());
            }
        });
    struct Case {
        const char* what;
        std::function<void(KeyLists&)> arrange;
        bool sends;    // something reaches the keyboard
        bool unknown;  // after the write, in the file too
    };
    const Case cases[] = {
        {"taken whole", [](KeyLists&) {}, true, false},
        {"a later chunk of the table refused", [](KeyLists& t) { t.RefuseTheLateKeysChunk(); },
         true, true},
        {"the macro block refused",
         [](KeyLists& t) {
             t.UseMacroOnKey5();
             t.r_.kb.device->InjectFault(sim::SimCommandFault::StatusError, 1, 0x15);
         },
         true, true},
        {"macros too large: nothing sent",
         [](KeyLists& t) {
             t.UseMacroOnKey5();
             t.r_.Edit([](sim::SimCommandMemory& m) { m.info[6] = 0; });
         },
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(Start());
        ASSERT_FALSE(marked());
        ASSERT_NO_FATAL_FAILURE(c.arrange(*this));
        {
            std::lock_guard<std::mutex> hold(lock);
            seen.clear();
        }
        lists_.Write(wire_, r_.ch, 0, shown_, r_.folder, profile_);
        r_.kb.device->ClearFaults();
        {
            std::lock_guard<std::mutex> hold(lock);
            EXPECT_EQ(!seen.empty(), c.sends);
            EXPECT_EQ(std::count(seen.begin(), seen.end(), false), 0)
                << "a write reached the keyboard while the file said its keys were known";
        }
        EXPECT_EQ(lists_.DeviceUnknown(), c.unknown);
        EXPECT_EQ(marked(), c.unknown);
        if (!c.unknown) {
            continue;
        }
        // A new start on the file: the keyboard's keys are unknown, and the profile's keys are
        // those written before.
        CBasicProfiledata again;
        again.SetProfilePath(core::FromPath(file));
        again.LoadProfile(again.GetProfilePath());
        DeviceKeyLists lists;
        lists.Load(again.GetKeyAssignments(), again, r_.folder);
        EXPECT_TRUE(lists.DeviceUnknown());
        for (int key : {1, early_, late_}) {
            EXPECT_EQ(lists.Written()[static_cast<std::size_t>(key)].Current.Pack(),
                      written_[static_cast<std::size_t>(key)].Current.Pack())
                << "key " << key;
        }
        // Its table read back makes them known, in the file too.
        Keys read = written_;
        ASSERT_EQ(wire_.ReadKeyAssignments(r_.ch, 0, read, r_.folder), 1);
        lists.LoadRead(read, again, r_.folder);
        EXPECT_FALSE(lists.DeviceUnknown());
        EXPECT_FALSE(marked());
        // Unknown again (the mark back in the file), then the written keys written whole.
        r_.kb.device->InjectFault(sim::SimCommandFault::StatusError, 1, 0x09);
        ASSERT_FALSE(lists.Write(wire_, r_.ch, 0, shown_, r_.folder, again).Whole());
        ASSERT_TRUE(marked());
        ASSERT_TRUE(lists.Write(wire_, r_.ch, 0, Keys(written_), r_.folder, again).Whole());
        EXPECT_FALSE(lists.DeviceUnknown());
        EXPECT_FALSE(marked());
    }
    r_.kb.device->SetWriteListener(nullptr);
}

// A repair reaches both lists; the document takes the written one, and the answer says which
// changed. Dropping the edits afterwards shows the repaired written keys.
TEST_F(KeyLists, ARepairReachesBothListsAndTheDocument) {
    auto toMacro = [](int key) {
        return [key](Keys& keys) {
            if (keys[static_cast<std::size_t>(key)].Current.Type == 0x70) {
                return false;
            }
            keys[static_cast<std::size_t>(key)].Current = KeyAssignment{0, 0x70, 0, 0};
            return true;
        };
    };
    bool shownChanged = false;
    EXPECT_TRUE(lists_.Repair(toMacro(1), profile_, &shownChanged));
    EXPECT_TRUE(shownChanged);
    EXPECT_EQ(DocumentKey(profile_, 1), 0x700000);
    EXPECT_EQ(lists_.Shown()[1].Current.Type, 0x70);
    EXPECT_TRUE(lists_.Pending()) << "the edits stay";
    // Only the shown list is on the key: the written one and the document stay.
    Keys edited = lists_.Shown();
    edited[6].Current = KeyAssignment{6, 0x70, 0, 0};
    lists_.Edit(edited);
    EXPECT_FALSE(lists_.Repair(
        [](Keys& keys) {
            const bool on = keys[6].Current.Type == 0x70;
            keys[6].Current = keys[6].Default;
            return on;
        },
        profile_, &shownChanged));
    EXPECT_TRUE(shownChanged);
    EXPECT_TRUE(lists_.Drop());
    EXPECT_EQ(lists_.Shown(), lists_.Written());
    EXPECT_FALSE(lists_.Drop());
}

// A macro waits for a write exactly while the shown keys name it and the keyboard holds other
// events for it: from its edit until a whole write, a read of the table (which takes the
// keyboard's own events back into the files) or a profile load, or until the user declines it;
// an edit back to what the keyboard holds, or a macro no key names, leaves nothing waiting. The
// steps run in order, each from the state the one before left.
TEST_F(KeyLists, AMacroWaitsWhileTheShownKeysNameItAndTheKeyboardHoldsItOtherwise) {
    const devices::MacroEvents m0 = rig::Events(4), m1 = rig::Events(4, 8);
    const devices::MacroEvents other = rig::Events(3, 20), again = rig::Events(5, 30);
    auto edit = [this](int macro, const devices::MacroEvents& events) {
        ASSERT_TRUE(
            testmacros::WriteMacroEvents(r_.folder, static_cast<std::size_t>(macro), events));
    };
    auto shownKey = [this](int key, const KeyAssignment& a) {
        Keys keys = lists_.Shown();
        keys[static_cast<std::size_t>(key)].Current = a;
        lists_.Edit(keys);
    };
    // The keyboard holds key 5 on M0; M1 is named by no key.
    Keys keys = written_;
    keys[5].Current = KeyAssignment{5, 0x70, 0, 0};
    lists_.Edit(keys);
    ASSERT_TRUE(lists_.Write(wire_, r_.ch, 0, keys, r_.folder, profile_).Whole());
    ASSERT_FALSE(lists_.Pending());
    ASSERT_FALSE(lists_.MacrosWaiting(r_.folder));

    using T = KeyLists;
    struct Step {
        const char* what;
        std::function<void(T&)> act;
        bool waiting;
    };
    const Step steps[] = {
        {"M1, named by no key, edited", [&](T&) { edit(1, other); }, false},
        {"M0, named by key 5, edited", [&](T&) { edit(0, other); }, true},
        {"M0 edited back to what the keyboard holds", [&](T&) { edit(0, m0); }, false},
        {"M0 edited again", [&](T&) { edit(0, other); }, true},
        {"its write declined", [](T& t) { t.lists_.DeclineMacros(t.r_.folder); }, false},
        {"M0 edited once more after the decline", [&](T&) { edit(0, again); }, true},
        {"a write whose macro block the keyboard refuses",
         [](T& t) {
             t.r_.kb.device->InjectFault(sim::SimCommandFault::StatusError, 1, 0x15);
             EXPECT_FALSE(
                 t.lists_.Write(t.wire_, t.r_.ch, 0, t.lists_.Shown(), t.r_.folder, t.profile_)
                     .Whole());
             t.r_.kb.device->ClearFaults();
             EXPECT_TRUE(t.lists_.DeviceUnknown());
         },
         true},
        {"a whole write",
         [](T& t) {
             EXPECT_TRUE(
                 t.lists_.Write(t.wire_, t.r_.ch, 0, t.lists_.Shown(), t.r_.folder, t.profile_)
                     .Whole());
         },
         false},
        {"M0 edited to the events declined before that write", [&](T&) { edit(0, other); }, true},
        {"M0 edited back to what was written", [&](T&) { edit(0, again); }, false},
        {"key 6 made M1 in the shown keys: the keyboard lacks M1",
         [&](T&) {
             shownKey(6, KeyAssignment{6, 0x70, 1, 0});
         },
         true},
        {"that edit dropped", [](T& t) { t.lists_.Drop(); }, false},
        {"key 6 made a macro past the list",
         [&](T&) {
             shownKey(6, KeyAssignment{6, 0x70, 9, 0});
         },
         false},
        {"that edit dropped, M0 edited",
         [&](T& t) {
             t.lists_.Drop();
             edit(0, m1);
         },
         true},
        {"the keyboard's table read back: its own M0 taken as a macro of the files",
         [](T& t) {
             Keys read = t.lists_.Written();
             ASSERT_EQ(t.wire_.ReadKeyAssignments(t.r_.ch, 0, read, t.r_.folder), 1);
             t.lists_.LoadRead(read, t.profile_, t.r_.folder);
             EXPECT_NE(read[5].Current.Value1, 0) << "key 5 names the macro read back";
         },
         false},
        {"M0, which no key names any more, edited", [&](T&) { edit(0, other); }, false},
        {"key 5 made M0 again and written",
         [&](T& t) {
             shownKey(5, KeyAssignment{5, 0x70, 0, 0});
             EXPECT_TRUE(
                 t.lists_.Write(t.wire_, t.r_.ch, 0, t.lists_.Shown(), t.r_.folder, t.profile_)
                     .Whole());
         },
         false},
        {"M0 edited", [&](T&) { edit(0, again); }, true},
        {"the profile's keys loaded: taken as what the keyboard holds",
         [](T& t) { t.lists_.Load(t.lists_.Written(), t.profile_, t.r_.folder); }, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        ASSERT_NO_FATAL_FAILURE(s.act(*this));
        EXPECT_EQ(lists_.MacrosWaiting(r_.folder), s.waiting);
    }
    // The last whole write put M0 as it was then into the keyboard's memory.
    const auto block = r_.Mem().macros;
    devices::MacroBlockHeader header;
    ASSERT_TRUE(devices::ReadMacroBlockHeader(block.data(), block.size(), header));
    const auto macros = devices::ParseMacroBlock(block.data(), header.size);
    ASSERT_EQ(macros.size(), 1u);
    EXPECT_EQ(macros[0], std::optional<devices::MacroEvents>(other));
}

}  // namespace
