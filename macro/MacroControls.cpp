/*
 * Registers the macro editor's two control classes with the DuiLib control factory, answers the
 * skin element names the builder does not know, and renames a macro. A rename changes both the
 * list's row and the matching entry of the folder's list file.
 */
#include "macro/MacroControls.h"

#include "link/JsonFileUtil.h"
#include "macro/MacroControlLeftUI.h"
#include "macro/MacroControlUI.h"
#include "macro/MacroFile.h"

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
    if (CDuiString::CompareNoCase(element, L"MacroControlLeft") == 0) {
        return new CMacroControlLeftUI;
    }
    for (const SubPage& page : kSubPages) {
        if (CDuiString::CompareNoCase(element, page.element) == 0) {
            CDialogBuilder builder;
            return builder.Create(page.file, nullptr, nullptr, pm, nullptr);
        }
    }
    return nullptr;
}

bool RenameMacroRow(const CDuiString& folder, CListUI* list, int row, const CDuiString& text,
                    int& index, CDuiString& answer) {
    // The checks run in this order, so a blank name answers "IsEmpty" before any '&' test; only
    // the duplicate answer carries the row.
    if (IsBlankString(text)) {
        index = -2;
        answer = L"IsEmpty";
        return false;
    }
    if (text.Find(L'&') >= 0) {
        index = -2;
        answer = L"message_text_5_3";
        return false;
    }
    // Every row is compared, the renamed one too, so giving a row the name it already has is
    // answered as a duplicate.
    for (int i = 0; i < list->GetCount(); ++i) {
        if (list->GetItemAt(i)->GetText().CompareNoCase(text) == 0) {
            index = row;
            answer = L"message_text_5";
            return false;
        }
    }
    // The list file is read again here; list row and "MacroInfo" entry are taken to share one
    // index, which the caller keeps in step.
    MacroConfig config = ReadMacroConfig(folder);
    config.doc["MacroInfo"][row]["MacroName"] = JsonFromWide(text);
    if (!WriteMacroConfig(folder, config)) {
        index = -1;
        answer = CDuiString();
        return false;
    }
    // The list shows the new name only after the file took it, so a failed write leaves both
    // unchanged.
    list->GetItemAt(row)->SetText(text);
    index = row;
    answer = text;
    return true;
}

}  // namespace macro
