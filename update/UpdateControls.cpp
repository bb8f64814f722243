/*
 * Hooks the update list row into skin loading, both by class name in the control factory and by
 * the element name that a window's CreateControl passes on.
 */
#include "update/UpdateControls.h"

#include "update/UpdateInfoListItemUI.h"

namespace update {

using namespace DuiLib;

void RegisterUpdateControls() {
    CControlFactory::GetInstance()->RegistControl(L"CUpdateInfoListItemUI",
                                                  &CUpdateInfoListItemUI::CreateControl);
}

CControlUI* CreateUpdateControl(LPCTSTR element) {
    if (element != nullptr && CDuiString(element).CompareNoCase(L"UpdateInfoListItem") == 0) {
        return new CUpdateInfoListItemUI;
    }
    return nullptr;
}

}  // namespace update
