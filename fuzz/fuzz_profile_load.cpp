// fuzz-deps: link
// A profile file of arbitrary bytes (an import, a damaged disk) loaded, read through every
// accessor, changed and saved. Nothing may throw or crash, and the user's bytes must survive:
// either the file is unchanged, or a ".bad" copy holds it, or it was a profile whose missing entry
// was filled in while every other member stayed.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/ScratchFolder.h"
#include "link/JsonFileUtil.h"
#include "link/ProfiledataHeadset.h"
#include "link/ProfiledataKeyboard.h"
#include "link/ProfiledataMouse.h"
#include "platform/core/FileIoTesting.h"
#include "platform/core/Paths.h"

namespace fs = std::filesystem;

namespace {

struct Folder : fuzzsupport::ScratchFolder {
    Folder() : ScratchFolder("korvane-fuzz") {
        // Every input is saved: flushing each to disk would bound the run to the disk's speed too.
        core::test_only::SkipDiskSync(true);
        factory = root / "factory.Json";
        std::ofstream(factory)
            << R"({"Device":[{"LightInfo":{"SelectItem":2},"KeyList":[{"Assignment":1}]}]})";
        std::ofstream(root / "orvik_light.config")
            << R"({"LightInfo":[[{"Guid":"s"},{"Guid":"../s"}]]})";
        std::ofstream(root / "s.light") << R"({"LEDEffectList":[{"Time":5}]})";
    }
    fs::path factory;
};

std::string ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

template <typename Data>
void Prepare(Data& d, const Folder& folder, const fs::path& file) {
    d.SetDefaultProfilePath(core::FromPath(folder.factory));
    d.SetProfilePath(core::FromPath(file));
    d.SetConfigPath(core::FromPath(folder.root / "orvik_light.config"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Folder folder;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const fs::path file = folder.root / "profile.Json";
    const fs::path bad = folder.root / "profile.Json.bad";
    std::error_code ec;
    fs::remove(bad, ec);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << input;

    CKeyboardProfiledata kb;
    Prepare(kb, folder, file);
    kb.LoadProfile(kb.GetProfilePath());

    const std::string after = ReadBytes(file);
    if (after != input) {
        bool keptAside = fs::exists(bad) && ReadBytes(bad) == input;
        if (!keptAside) {
            // Only a valid profile whose entry was missing may change, and only that entry.
            Json::Value before, now;
            Check(CJsonFileUtil::ParseText(input, before) && before.isObject());
            Check(CJsonFileUtil::ParseText(after, now) && now.isObject());
            for (const std::string& name : before.getMemberNames()) {
                Check(name == "Device" || now[name] == before[name]);
            }
        }
    }

    kb.GetKeyAssignments();
    LightInfo li = kb.GetLightInfo();
    kb.GetAudioLightInfo();
    kb.GetLightList();
    kb.LoadLightInfoFile(kb.GetConfigPath());
    kb.LoadLightSequence();
    int group = kb.GetCustomLightModeGroupIndex();
    std::vector<LedColor> colors = kb.GetLightColorInfo(group, 8);
    kb.GetDualFunction();
    kb.SetSystemStages(kb.GetSystemStages());
    kb.SetLightColorInfo(colors, group);
    kb.SetLightInfo(li);
    kb.SetKeyAssignments(kb.GetKeyAssignments());
    kb.SaveProfile();

    CMouseProfiledata mouse;
    Prepare(mouse, folder, file);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << input;
    mouse.LoadProfile(mouse.GetProfilePath());
    mouse.SetDPIStages(mouse.GetDPIStages());
    mouse.SetSystemStages(mouse.GetSystemStages());
    mouse.GetCorrectInfo();

    CHs6533Profiledata hs;
    Prepare(hs, folder, file);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << input;
    hs.LoadProfile(hs.GetProfilePath());
    HeadsetSystemSet set = hs.GetSystemSetStages();
    hs.GetEqValues(set.EqType);
    hs.GetCustomEqValues(set.CustomEqSeletIndex);
    hs.SetCustomEqName(hs.GetCustomEqNames());
    hs.SaveProfile();

    // The same bytes as an exported profile and as macro events.
    Json::Value doc;
    if (CJsonFileUtil::ParseText(input, doc)) {
        StoreMacroGuids(doc, std::vector<std::string>{"a", "b"});
        RestoreMacroIndexes(doc, std::vector<std::string>{"b"});
        MacroEvent ev{};
        MacroEventFromJson(doc, ev);
        std::vector<LightInfo> list;
        ParseLedEffectList(doc, list, 4);
    }
    return 0;
}
