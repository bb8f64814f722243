#include "pages/PageControls.h"

#include "pages/DeviceProfileUI.h"
#include "pages/LightControlUI.h"
#include "pages/ListElements.h"
#include "pages/MagicControlUI.h"
#include "pages/MpDevicePowerUI.h"
#include "pages/ShootControlUI.h"
#include "pages/Voice6533ControlUI.h"

namespace pages {

using namespace DuiLib;

namespace {

struct SubPage {
    const wchar_t* element;
    const wchar_t* file;
};
// Sub-page placeholders: the element stands for the layout file, built without a callback.
constexpr SubPage kSubPages[] = {
    {L"DeviceProfileUI", L"XML\\CustomControlXML\\DeviceProfile.xml"},
    {L"LightSetControlUI", L"XML\\CustomControlXML\\LightControl.xml"},
    {L"ShootKeySetControlUI", L"XML\\CustomControlXML\\ShootControl.xml"},
    {L"Voice6533SetControlUI", L"XML\\CustomControlXML\\Voice6533Control.xml"},
    {L"MagicSetControlUI", L"XML\\CustomControlXML\\MagicControl.xml"},
    {L"VirtualSetControlUI", L"XML\\CustomControlXML\\VirtualSet.xml"},
};

}  // namespace

void RegisterPageControls() {
    CControlFactory* factory = CControlFactory::GetInstance();
    factory->RegistControl(L"CDeviceProfileUI", &CDeviceProfileUI::CreateControl);
    factory->RegistControl(L"CCloudShareListItemUI", &CCloudShareListItemUI::CreateControl);
    factory->RegistControl(L"CComboEditContainerElementUI",
                           &CComboEditContainerElementUI::CreateControl);
    factory->RegistControl(L"CLightControlUI", &CLightControlUI::CreateControl);
    factory->RegistControl(L"CShootControlUI", &CShootControlUI::CreateControl);
    factory->RegistControl(L"CVoice6533ControlUI", &CVoice6533ControlUI::CreateControl);
    factory->RegistControl(L"CMagicControlUI", &CMagicControlUI::CreateControl);
    factory->RegistControl(L"CMpDevicePowerUI", &CMpDevicePowerUI::CreateControl);
}

CControlUI* CreatePageControl(LPCTSTR element, CPaintManagerUI* pm) {
    if (element == nullptr) {
        return nullptr;
    }
    const CDuiString name(element);
    if (name.CompareNoCase(L"DeviceProfile") == 0) {
        return new CDeviceProfileUI;
    }
    if (name.CompareNoCase(L"ComboEditContainerElement") == 0) {
        return new CComboEditContainerElementUI;
    }
    if (name.CompareNoCase(L"Voice6533Control") == 0) {
        return new CVoice6533ControlUI;
    }
    if (name.CompareNoCase(L"MagicControl") == 0) {
        return new CMagicControlUI;
    }
    if (name.CompareNoCase(L"LightControl") == 0) {
        return new CLightControlUI;
    }
    if (name.CompareNoCase(L"ShootControl") == 0) {
        return new CShootControlUI;
    }
    for (const SubPage& page : kSubPages) {
        if (name.CompareNoCase(page.element) == 0) {
            CDialogBuilder builder;
            return builder.Create(page.file, nullptr, nullptr, pm, nullptr);
        }
    }
    return nullptr;
}

bool LoadSharedSkinResources() {
    // The file is a window skin whose resources are all marked shared; building it into a
    // scratch manager puts them in the tables every window falls back on. Its one control is
    // only there to make it a complete skin.
    CPaintManagerUI scratch;
    CDialogBuilder builder;
    CControlUI* root = builder.Create(kSharedResourcesFile, nullptr, nullptr, &scratch, nullptr);
    if (root == nullptr) {
        return false;
    }
    scratch.AttachDialog(root);
    return true;
}

}  // namespace pages
