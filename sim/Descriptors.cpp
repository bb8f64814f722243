/*
 * Builds the HID layouts of the simulated devices: report specs grouped into collections,
 * collections into numbered interfaces, interfaces into a named device spec. The fixed builders
 * reuse one small set of collections; interface 1 of the keyboard, receiver, mouse receiver and
 * mouse pad holds the list from StandardInterface1, with the update collection only on the
 * keyboard and receiver. The headset's interface is given as spliced descriptor bytes instead of
 * collections. SpecFromRows builds a device from a table of interface rows, filling each numbered
 * position from the row that names it or from the standard collection at that position.
 */
#include "sim/Descriptors.h"

#include <algorithm>
#include <map>

namespace sim {

CollectionSpec CommandCollection() {
    return CollectionSpec{
        kCommandUsagePage,
        kCommandUsage,
        CollectionKind::Vendor,
        {ReportSpec{kCommandReportId, kCommandReportLength, kCommandReportLength, 0}}};
}

CollectionSpec NotifyCollection() {
    return CollectionSpec{0x000C,
                          0x0001,
                          CollectionKind::ConsumerArray,
                          {ReportSpec{kNotifyReportId, kNotifyReportLength, 0, 0}}};
}

CollectionSpec UpdateCollection() {
    return CollectionSpec{
        kUpdateUsagePage,
        kUpdateUsage,
        CollectionKind::Vendor,
        {ReportSpec{kUpdateReportId, kUpdateReportLength, kUpdateReportLength, 0}}};
}

namespace {

// col01: the keys beyond the boot report (a bitmap of 120 key usages behind report id 1).
CollectionSpec KeysCollection() {
    return CollectionSpec{0x0001, 0x0006, CollectionKind::Vendor, {ReportSpec{1, 16, 0, 0}}};
}

// col02: system control (sleep, wake) behind report id 2.
CollectionSpec SystemCollection() {
    return CollectionSpec{0x0001, 0x0080, CollectionKind::Vendor, {ReportSpec{2, 2, 0, 0}}};
}

CollectionSpec BootKeyboard() {
    return CollectionSpec{0x0001, 0x0006, CollectionKind::BootKeyboard, {ReportSpec{0, 9, 2, 0}}};
}

CollectionSpec MouseCollection() {
    return CollectionSpec{0x0001, 0x0002, CollectionKind::Mouse, {ReportSpec{0, 5, 0, 0}}};
}

DeviceSpec Device(std::uint16_t vid, std::uint16_t pid, std::uint16_t version, const char* name) {
    DeviceSpec s;
    s.vendorId = vid;
    s.productId = pid;
    s.version = version;
    s.name = name;
    return s;
}

InterfaceSpec Interface(int number, std::vector<CollectionSpec> cols) {
    InterfaceSpec i;
    i.number = number;
    i.collections = std::move(cols);
    return i;
}

// The standard collection that sits at a position of interface 1.
CollectionSpec StandardAt(int position) {
    // Positions 1 to 5 give the collections StandardInterface1 lists in that order, so a table
    // interface missing a position gets what the standard interface has there.
    switch (position) {
        case 1:
            return KeysCollection();
        case 2:
            return SystemCollection();
        case 3:
            return NotifyCollection();
        case 4:
            return CommandCollection();
        case 5:
            return UpdateCollection();
        default: {
            // Further positions: a small vendor collection with a report id of its own.
            std::uint8_t id = static_cast<std::uint8_t>(0x10 + position);
            return CollectionSpec{0xFF00,
                                  static_cast<std::uint16_t>(position),
                                  CollectionKind::Vendor,
                                  {ReportSpec{id, 8, 8, 0}}};
        }
    }
}

}  // namespace

std::vector<CollectionSpec> StandardInterface1(bool withUpdateCollection) {
    std::vector<CollectionSpec> cols = {KeysCollection(), SystemCollection(), NotifyCollection(),
                                        CommandCollection()};
    if (withUpdateCollection) {
        cols.push_back(UpdateCollection());
    }
    return cols;
}

DeviceSpec KeyboardSpec(std::uint16_t vid, std::uint16_t pid, std::uint16_t version) {
    DeviceSpec s = Device(vid, pid, version, "keyboard");
    s.interfaces.push_back(Interface(0, {BootKeyboard()}));
    s.interfaces.push_back(Interface(1, StandardInterface1(true)));
    return s;
}

DeviceSpec ReceiverSpec(std::uint16_t vid, std::uint16_t pid, std::uint16_t version) {
    DeviceSpec s = KeyboardSpec(vid, pid, version);
    s.name = "receiver";
    return s;
}

DeviceSpec MouseReceiverSpec(std::uint16_t vid, std::uint16_t pid, std::uint16_t version) {
    DeviceSpec s = Device(vid, pid, version, "mouse_receiver");
    s.interfaces.push_back(Interface(0, {MouseCollection()}));
    s.interfaces.push_back(Interface(1, StandardInterface1(false)));
    return s;
}

DeviceSpec MousePadSpec(std::uint16_t vid, std::uint16_t pid, std::uint16_t version) {
    DeviceSpec s = Device(vid, pid, version, "mousepad");
    // Interface 1 only: the pad has no interface 0.
    s.interfaces.push_back(Interface(1, StandardInterface1(false)));
    return s;
}

DeviceSpec HeadsetSpec(std::uint16_t vid, std::uint16_t pid, std::uint16_t version) {
    DeviceSpec s = Device(vid, pid, version, "headset");
    // Page and usage 0 give the vendor part the header that the splice below strips.
    CollectionSpec vendor{
        0,
        0,
        CollectionKind::Vendor,
        {ReportSpec{kCommandReportId, kCommandReportLength, kCommandReportLength, 0},
         ReportSpec{kHeadsetLightReportId, 0, kHeadsetLightReportLength, 0}}};
    // One top-level collection on the consumer page holding all three reports: build the
    // consumer part and the vendor reports inside the same collection.
    std::vector<std::uint8_t> consumer = BuildReportDescriptor({NotifyCollection()});
    std::vector<std::uint8_t> inner = BuildReportDescriptor({vendor});
    // inner is "Usage Page 0, Usage 0, Collection, ..., End Collection": keep only its body.
    // Its header is 05 00 09 00 A1 01 (6 bytes) and it ends with C0.
    std::vector<std::uint8_t> d(consumer.begin(), consumer.end() - 1);
    d.insert(d.end(), inner.begin() + 6, inner.end() - 1);
    d.push_back(0xC0);
    InterfaceSpec i;
    i.number = 3;
    i.descriptor = std::move(d);
    s.interfaces.push_back(std::move(i));
    return s;
}

DeviceSpec SpecFromRows(std::uint16_t vid, std::uint16_t pid, std::uint16_t version,
                        const std::vector<InterfaceRow>& rows) {
    DeviceSpec s = Device(vid, pid, version, "table");
    // Grouping in a std::map yields interfaces in ascending number whatever the row order.
    std::map<int, std::vector<const InterfaceRow*>> byInterface;
    for (const auto& r : rows) {
        byInterface[r.interfaceNumber].push_back(&r);
    }
    for (const auto& [number, list] : byInterface) {
        InterfaceSpec is;
        is.number = number;
        // Starting at 0, rows whose collection is 0 or less never raise highest, so an interface
        // with only such rows is a single collection.
        int highest = 0;
        for (const InterfaceRow* r : list) {
            highest = std::max<int>(highest, r->collection);
        }
        auto forRow = [](const InterfaceRow& r, int position) {
            // The usage page picks the template's reports: 0xFF00 and above the command
            // collection's, the consumer page the notify collection's, any other the standard one
            // at the position; the row's page and usage then replace the template's. Example: a
            // row on page 0xFF01 at position 5 gets the command report, not the update one.
            CollectionSpec c = r.usagePage >= 0xFF00   ? CommandCollection()
                               : r.usagePage == 0x000C ? NotifyCollection()
                                                       : StandardAt(position);
            c.usagePage = r.usagePage;
            c.usage = r.usage;
            return c;
        };
        if (highest == 0) {
            // A single collection: the first row names it.
            if (list.front()->usagePage == 0x000C) {
                DeviceSpec h = HeadsetSpec(vid, pid, version);
                is.descriptor = h.interfaces.front().descriptor;
            } else {
                is.collections.push_back(forRow(*list.front(), 1));
            }
        } else {
            // Every position up to highest is filled, gaps from StandardAt: rows at collections 1
            // and 3 give row, SystemCollection, row.
            for (int pos = 1; pos <= highest; ++pos) {
                const InterfaceRow* row = nullptr;
                for (const InterfaceRow* r : list) {
                    // No break: of two rows at one position the later wins; rows at 0 match no
                    // position.
                    if (r->collection == pos) {
                        row = r;
                    }
                }
                is.collections.push_back(row ? forRow(*row, pos) : StandardAt(pos));
            }
        }
        s.interfaces.push_back(std::move(is));
    }
    return s;
}

}  // namespace sim
