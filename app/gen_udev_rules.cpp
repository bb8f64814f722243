// Writes the udev rule that lets the user at the seat open the HID interfaces of the supported
// devices: one line per vendor id of the interface table (rows without one
// are skipped). Run at build time; the rule file is
// installed under lib/udev/rules.d.
#include <cstdio>
#include <fstream>
#include <set>

#include "tables/DeviceTables.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <rules file>\n", argv[0]);
        return 2;
    }
    std::set<unsigned> vendors;
    for (const HidInterfaceRecord& row : g_HidInterfaceTable) {
        if (row.VendorId != 0) {  // 0: a row of a model without a known vendor id
            vendors.insert(row.VendorId);
        }
    }
    std::ofstream out(argv[1], std::ios::trunc);
    out << "# Korvane: the user at the seat may open the HID interfaces of the supported devices.\n"
           "# Generated from the program's interface table; do not edit.\n";
    for (unsigned vid : vendors) {
        char line[160];
        std::snprintf(line, sizeof(line),
                      "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"%04x\", TAG+=\"uaccess\"\n", vid);
        out << line;
    }
    out.close();
    return out ? 0 : 1;
}
