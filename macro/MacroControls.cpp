#include "macro/MacroControls.h"

#include "macro/MacroControlLeftUI.h"
#include "macro/MacroControlUI.h"

namespace macro {

using namespace DuiLib;

namespace {

struct SubPage {
    const wchar_t* element;
    const wchar_t* file;
};
// Sub-page placeholders: the element stands for the layout file, built without a callback.
constexpr SubPage kSubPages[] = {
    {L"MacroSetControlUI", L"XML\\CustomControlXML\\MacroControl.xml"},
    {L"MacroSetControlLeftUI", L"XML\\CustomControlXML\\MacroControlLeft.xml"},
};

}  // namespace

void RegisterMacroControls() {
    CControlFactory* factory = CControlFactory::GetInstance();
    factory->RegistControl(L"CMacroControlUI", &CMacroControlUI::CreateControl);
    factory->RegistControl(L"CMacroControlLeftUI", &CMacroControlLeftUI::CreateControl);
}

CControlUI* CreateMacroControl(LPCTSTR element, CPaintManagerUI* pm) {
    if (element == nullptr) {
        return nullptr;
    }
    const CDuiString name(element);
    if (name.CompareNoCase(L"MacroControlLeft") == 0) {
        return new CMacroControlLeftUI;
    }
    for (const SubPage& page : kSubPages) {
        if (name.CompareNoCase(page.element) == 0) {
            CDialogBuilder builder;
            return builder.Create(page.file, nullptr, nullptr, pm, nullptr);
        }
    }
    return nullptr;
}

}  // namespace macro
