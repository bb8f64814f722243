/*
 * Turns rows of the device tables into simulated devices. RowsOf and SpecFromTable give a
 * vendor/product pair its descriptor set, and CommandRow finds its command collection. MakeModel
 * combines these for a model row into a wired device, a receiver and one shared command memory
 * chosen by MemoryFor. PlugDefaultDevices picks the first model of each kind, optionally ties its
 * memory to a file and plugs its devices into the bus. The other functions map ids to model rows,
 * firmware versions, keyboard layouts and memory owners.
 */
#include "sim/fromtables/SimFromTables.h"

#include <cwchar>

#include "platform/core/Debug.h"
#include "platform/core/Paths.h"
#include "sim/Descriptors.h"
#include "sim/SimCommandHid.h"
#include "sim/SimHeadset.h"
#include "sim/fromtables/SimKeyboardPictures.h"
#include "tables/DeviceTables.h"

namespace simtables {

namespace {

std::vector<sim::InterfaceRow> RowsOf(WORD vid, WORD pid) {
    std::vector<sim::InterfaceRow> rows;
    // Collects every row of the pair in table order; the result is empty when the table has none.
    for (const HidInterfaceRecord& r : g_HidInterfaceTable) {
        if (r.VendorId == vid && r.ProductId == pid) {
            rows.push_back({r.InterfaceNumber, r.Collection, r.UsagePage, r.Usage});
        }
    }
    return rows;
}

// The command row (sub-code 0) of a device, or null.
const HidInterfaceRecord* CommandRow(WORD vid, WORD pid) {
    for (const HidInterfaceRecord& r : g_HidInterfaceTable) {
        // Only the first matching command row is used.
        if (r.VendorId == vid && r.ProductId == pid && r.SubCode == HidSubCodeCommand) {
            return &r;
        }
    }
    return nullptr;
}

sim::SimCommandMemory MemoryFor(int modelRow) {
    // DeviceIndex 1, 2 and 3 select the mouse, mouse pad and headset memories; 0 and any other
    // value get a keyboard memory built from the model's layout.
    switch (g_DeviceModelTable[modelRow].DeviceIndex) {
        case 1:
            return sim::SimCommandMemory::Mouse();
        case 2:
            return sim::SimCommandMemory::MousePad();
        case 3:
            return sim::SimCommandMemory::Headset();
        default:
            return sim::KeyboardModelMemory(KeyboardSpecOf(modelRow));
    }
}

// The layout picture the program shows for a keyboard model: the full-size page holds the US, CZ
// and DE keyboards (and their receivers) side by side; every other page has one picture.
int PictureOf(const DeviceModelRecord& m) {
    // 0xBC and 0xBD map to picture 1, 0xBE and 0xBF to picture 2, and every other product id to 0.
    switch (m.ProductId) {
        case 0xBC:
        case 0xBD:
            return 1;
        case 0xBE:
        case 0xBF:
            return 2;
        default:
            return 0;
    }
}

// A device of the table answering on its command collection through port.
std::shared_ptr<sim::SimDevice> CommandDevice(WORD vid, WORD pid,
                                              std::shared_ptr<sim::SimCommandPort> port) {
    const HidInterfaceRecord* cmd = CommandRow(vid, pid);
    sim::DeviceSpec shape = SpecFromTable(vid, pid, FirmwareVersionOf(vid, pid));
    // A pair with no command row, or whose command row sits at collection 0, gets a plain
    // SimDevice with no command handling.
    if (!cmd || cmd->Collection == 0) {
        // No command collection at a numbered position (the headset): descriptors only.
        return std::make_shared<sim::SimDevice>(std::move(shape));
    }
    auto dev = std::make_shared<sim::SimCommandHidDevice>(std::move(shape), std::move(port),
                                                          cmd->InterfaceNumber);
    // Connect takes the shared pointer, so it can only run after the device exists.
    sim::SimCommandHidDevice::Connect(dev);
    return dev;
}

}  // namespace

int ModelRowOfIds(WORD vendorId, WORD productId) {
    const HidInterfaceRecord* row = CommandRow(vendorId, productId);
    if (row == nullptr) {
        return -1;
    }
    // A receiver is shown as the model of its wired partner.
    if ((row->Kind == HidKindMouseReceiver || row->Kind == HidKindKeyboardReceiver) &&
        row->Paired == 1) {
        row = &g_HidInterfaceTable[row->PairedRow];
    }
    return FindDeviceModel(row->VendorId, row->ProductId, row->Kind, 0);
}

WORD FirmwareVersionOf(WORD vendorId, WORD productId) {
    WORD version = 0;
    for (const UpdatePackageRecord& p : g_UpdatePackageInfo) {
        // Only the low 16 bits of each package version are compared; packages of 0x0105 and
        // 0x0203, for example, give 0x0203. No matching package, or only ones whose low word is 0,
        // gives 0x0100.
        if (p.VendorId == vendorId && p.ProductId == productId && (p.Version & 0xFFFF) > version) {
            version = static_cast<WORD>(p.Version & 0xFFFF);
        }
    }
    return version != 0 ? version : 0x0100;
}

sim::SimKeyboardModelLayout KeyboardSpecOf(int modelRow) {
    sim::SimKeyboardModelLayout layout;
    // Out-of-range rows and rows with any other device index get the default layout.
    if (modelRow < 0 || modelRow >= g_DeviceModelTableCount ||
        g_DeviceModelTable[modelRow].DeviceIndex != 0) {
        return layout;
    }
    const int picture = PictureOf(g_DeviceModelTable[modelRow]);
    for (const SimKeyboardPicture& p : g_SimKeyboardPictures) {
        // A picture matches only on both its number and its page name. The first match wins, and
        // no match leaves the default layout.
        if (p.picture == picture &&
            std::wcscmp(p.pageXml, g_DevicePageTable[modelRow].PageXml) == 0) {
            layout.keys.assign(p.keys.begin(), p.keys.end());
            layout.leds.assign(p.leds.begin(), p.leds.end());
            layout.missingKeys.clear();
            layout.placeholders = 0;
            layout.unknownKey = false;
            break;
        }
    }
    return layout;
}

std::vector<std::pair<WORD, WORD>> TableDeviceIds() {
    std::vector<std::pair<WORD, WORD>> ids;
    for (const HidInterfaceRecord& r : g_HidInterfaceTable) {
        std::pair<WORD, WORD> id{r.VendorId, r.ProductId};
        bool seen = false;
        // A linear search through the pairs seen so far keeps first-seen order, which makes the
        // whole pass quadratic in the table size.
        for (const auto& i : ids) {
            seen = seen || i == id;
        }
        if (!seen) {
            ids.push_back(id);
        }
    }
    return ids;
}

sim::DeviceSpec SpecFromTable(WORD vendorId, WORD productId, WORD version) {
    std::vector<sim::InterfaceRow> rows = RowsOf(vendorId, productId);
    // Without rows, the spec carries only the ids and version, with no interfaces.
    if (rows.empty()) {
        sim::DeviceSpec empty;
        empty.vendorId = vendorId;
        empty.productId = productId;
        empty.version = version;
        return empty;
    }
    return sim::SpecFromRows(vendorId, productId, version, rows);
}

SimModel MakeModel(int modelRow) {
    SimModel model;
    if (modelRow < 0 || modelRow >= g_DeviceModelTableCount) {
        return model;
    }
    const DeviceModelRecord& m = g_DeviceModelTable[modelRow];
    const WORD vid = static_cast<WORD>(m.VendorId);
    const WORD pid = static_cast<WORD>(m.ProductId);
    // Every in-range model gets a memory, and both the wired device and the receiver below answer
    // from it.
    model.memory = std::make_shared<sim::SimCommandDevice>(MemoryFor(modelRow));

    // The model row names the wired interface (or the receiver, for a model without a wired one).
    int wiredRow = FindHidInterface(vid, pid, m.Kind, HidSubCodeCommand);
    // Falls back to the notification row when the model has no command row.
    if (wiredRow < 0) {
        wiredRow = FindHidInterface(vid, pid, m.Kind, HidSubCodeNotification);
    }
    const bool isReceiverKind = m.Kind == HidKindMouseReceiver || m.Kind == HidKindKeyboardReceiver;
    // The headset returns here and never gets a receiver.
    if (m.DeviceIndex == 3) {
        // The headset: commands, notifications and light reports on its one collection.
        auto headset = std::make_shared<sim::SimHeadset>(
            SpecFromTable(vid, pid, FirmwareVersionOf(vid, pid)), model.memory);
        sim::SimCommandHidDevice::Connect(headset);
        model.wired = headset;
        return model;
    }
    // A model of receiver kind has no wired device of its own.
    if (wiredRow >= 0 && !isReceiverKind) {
        model.wired = CommandDevice(vid, pid, model.memory);
    }
    // The receiver: the partner of the wired command row, or the model's own row when the model
    // is reached through its receiver only.
    const HidInterfaceRecord* receiverRow = nullptr;
    if (isReceiverKind && wiredRow >= 0) {
        receiverRow = &g_HidInterfaceTable[wiredRow];
    } else if (wiredRow >= 0 && g_HidInterfaceTable[wiredRow].Paired == 1) {
        receiverRow = &g_HidInterfaceTable[g_HidInterfaceTable[wiredRow].PairedRow];
    }
    if (receiverRow) {
        model.receiver =
            CommandDevice(receiverRow->VendorId, receiverRow->ProductId,
                          std::make_shared<sim::SimCommandReceiver>(model.memory, true));
    }
    return model;
}

sim::SimMemoryOwner MemoryOwnerOf(int modelRow) {
    if (modelRow < 0 || modelRow >= g_DeviceModelTableCount) {
        return {};
    }
    static const char* const kKinds[] = {"keyboard", "mouse", "mousepad", "headset"};
    const DeviceModelRecord& m = g_DeviceModelTable[modelRow];
    // A DeviceIndex outside 0..3 is treated as a keyboard.
    const int kind = m.DeviceIndex >= 0 && m.DeviceIndex < 4 ? m.DeviceIndex : 0;
    // A model reached only through its receiver (the mouse) has no ids of its own (0, which no
    // real interface carries): its receiver's are those the user sees.
    int vid = m.VendorId;
    int pid = m.ProductId;
    const int row = FindHidInterface(vid, pid, m.Kind, HidSubCodeCommand);
    // The receiver's ids replace the model's only when the vendor id is zero and the command row
    // is paired.
    if (vid == 0 && row >= 0 && g_HidInterfaceTable[row].Paired == 1) {
        const HidInterfaceRecord& receiver =
            g_HidInterfaceTable[g_HidInterfaceTable[row].PairedRow];
        vid = receiver.VendorId;
        pid = receiver.ProductId;
    }
    return {kKinds[kind], static_cast<std::uint16_t>(vid), static_cast<std::uint16_t>(pid)};
}

std::vector<SimModel> PlugDefaultDevices(sim::SimBus& bus, std::string* error,
                                         const std::filesystem::path& memoryFolder) {
    std::vector<SimModel> plugged;
    int wanted[4] = {-1, -1, -1, -1};  // keyboard, mouse, pad, headset: the first row of each
    for (int i = 0; i < g_DeviceModelTableCount; ++i) {
        int idx = g_DeviceModelTable[i].DeviceIndex;
        // The first row of each index wins; later rows of the same kind are skipped.
        if (idx >= 0 && idx < 4 && wanted[idx] < 0) {
            wanted[idx] = i;
        }
    }
    // Memory files are kept only when a folder is given and EnsureDir succeeds; otherwise each
    // model starts from its factory memory.
    const bool keep = !memoryFolder.empty() && core::EnsureDir(memoryFolder);
    if (!memoryFolder.empty() && !keep) {
        core::OutputDebugString("simulated devices: the folder " + memoryFolder.string() +
                                " cannot be made; they keep nothing between runs\n");
    }
    for (int row : wanted) {
        if (row < 0) {
            continue;
        }
        SimModel m = MakeModel(row);
        if (m.memory && keep) {
            const sim::SimMemoryOwner owner = MemoryOwnerOf(row);
            sim::KeepMemoryInFile(m.memory, memoryFolder / sim::MemoryFileName(owner), owner);
        }
        // The wired device is plugged before the receiver, each with port -1, and null slots are
        // skipped.
        for (auto* dev : {&m.wired, &m.receiver}) {
            // On the first failed plug, the function returns the models completed so far, without
            // the current one; error is passed through to Plug.
            if (*dev && !bus.Plug(*dev, -1, error)) {
                return plugged;
            }
        }
        plugged.push_back(std::move(m));
    }
    return plugged;
}

}  // namespace simtables
