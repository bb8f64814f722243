// fuzz-deps: macro
// A macro file of arbitrary bytes (an import, a damaged disk) read, checked as an import is, and
// turned into action rows by the editor's loader. Nothing may throw or crash; a file that passes
// the check gives one row per event, each row keeps its event and shows a delay within 0 to 65535,
// and every event reads as a device event.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "fuzz/ScratchFolder.h"
#include "link/JsonFileUtil.h"
#include "link/ProfileRecords.h"
#include "macro/MacroControlUI.h"
#include "macro/MacroFile.h"
#include "platform/core/FileIo.h"
#include "platform/core/Paths.h"

namespace fs = std::filesystem;

namespace {

fs::path Scratch() {
    static const fuzzsupport::ScratchFolder folder("korvane-fuzz-macro");
    return folder.root / "fuzz.mac";
}

void Check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const fs::path file = Scratch();
    Check(core::WriteFileAtomic(file, text));

    Json::Value doc;
    const macro::MacroFileCheck check = macro::CheckMacroFile(file, &doc);

    // The editor's loader, with the one child it needs.
    macro::CMacroControlUI editor;
    auto* list = new DuiLib::CListUI;
    list->SetName(L"macro_action_list");
    editor.Add(list);
    Check(editor.LoadMacroEvents(core::FromPath(file)));
    if (check != macro::MacroFileCheck::Ok) {
        return 0;
    }
    const Json::Value& events = doc["Events"];
    Check(list->GetCount() == static_cast<int>(events.size()));
    for (int i = 0; i < list->GetCount(); ++i) {
        const Json::Value& event = events[static_cast<Json::ArrayIndex>(i)];
        Json::Value kept;
        Check(CJsonFileUtil::ParseText(list->GetItemAt(i)->GetUserData().ToUtf8(), kept));
        Check(kept == event);
        const macro::RowLook look = macro::DescribeEvent(event);
        Check(look.delay >= 0 && look.delay <= macro::kMaxDelay);
        MacroEvent ev{};
        Check(MacroEventFromJson(event, ev));
    }
    return 0;
}
