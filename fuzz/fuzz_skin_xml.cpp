// fuzz-deps: plat_ui
// Skin XML from files beside the program is outside input: the builder must turn anything into
// a control tree or null, never crash, hang or leak.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/ui/UIlib.h"

namespace {

class FuzzCallback : public DuiLib::IDialogBuilderCallback {
public:
    DuiLib::CControlUI* CreateControl(LPCTSTR pstrClass) override {
        if (CDuiString(pstrClass).CompareNoCase(L"Custom") == 0) {
            return new DuiLib::CHorizontalLayoutUI;
        }
        return nullptr;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace DuiLib;
    std::string xml(reinterpret_cast<const char*>(data), size);
    CPaintManagerUI pm;
    FuzzCallback cb;
    CDialogBuilder builder;
    CControlUI* root = builder.CreateFromBuffer(xml, &cb, &pm, nullptr);
    if (root != nullptr) {
        pm.AttachDialog(root);
        pm.SetClientSize(320, 240);
        pm.UpdateLayout();
        pm.FindControl(POINT{10, 10});
        pm.FindControl(L"a");
    }
    return 0;
}
