// The mouse's recoil data: the four gun files of the recoil page packed into one block and
// written with command 0x17.
//
// Block (16-bit values little-endian; E = all events of the four guns; 40 + 4E bytes):
//   0 0x55AA; 2 the block's size; 4 the number of guns, 4; 6-15 zero; 16-23 where each gun's
//   record starts; 24 the records, gun 0 first. A record: its event count (16-bit), two zero
//   bytes, then each event as delay (16-bit), type with the press bit in bit 7, code.
//
// Each gun file ("ShootData_<gun>.Shoot" in the mouse's user folder, the layout of ShootFile) is
// read once. A missing or unreadable file, or one that is no JSON, is a gun without events; a
// JSON file that is not a gun file refuses the whole write (the block would not be what the page
// shows), and so does one larger than a gun file can be or holding more events than a gun has
// (too large). A block that does not fit its 16-bit size field is refused as too large.
//
// The write: in receiver mode nothing is sent while the mouse is not linked; otherwise the device
// information is read again (0x03), then 0x01, 0x17 with the whole block and 0x02 (a framed write,
// ReceiverGate.h). The result may be ignored; it tells the page whether the mouse has the data.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <vector>

#include "link/CommandReport.h"
#include "link/HidCommandChannel.h"
#include "link/ProfileRecords.h"

namespace devices {

inline constexpr int kRecoilGuns = 4;
inline constexpr WORD kRecoilMagic = 0x55AA;
inline constexpr std::size_t kRecoilHeaderSize = 24;
inline constexpr std::size_t kRecoilMaxBlock = 0xFFFF;

// Results besides those of ReceiverGate.h.
inline constexpr int kRecoilTooLarge = -301;
inline constexpr int kRecoilNotAGunFile = -302;

using RecoilGuns = std::array<std::vector<MacroEvent>, kRecoilGuns>;

// Reads the four gun files. 1, or kRecoilNotAGunFile or kRecoilTooLarge (guns then partly
// filled).
int ReadRecoilGuns(const std::filesystem::path& userDir, RecoilGuns& guns);
// The block of the four guns; nothing when it would be larger than 0xFFFF bytes.
std::optional<std::vector<BYTE>> BuildRecoilBlock(const RecoilGuns& guns);

// Reads the files and writes the block (see above). info, when given, takes the device
// information read on the way (copied only whole). 1 when the mouse has the data; 0 when the
// channel is closed or the mouse not linked (nothing sent); kRecoilNotAGunFile or kRecoilTooLarge
// (nothing sent); else the result of the first failed command.
int WriteRecoilData(CHidCommandChannel& channel, const std::filesystem::path& userDir,
                    DeviceInfoBlock* info = nullptr);

}  // namespace devices
