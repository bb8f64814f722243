/*
 * Connects this folder's controls to skin building. RegisterPageControls enters each control's
 * factory function under its class name. CreatePageControl answers a skin element name, without
 * regard to case: first from the control table, where it creates one control, then from the
 * sub-page table, where it builds the named layout file with the caller's paint manager.
 * LoadSharedSkinResources builds the shared resource file once into a temporary paint manager, so
 * that its resources end up in the tables other windows use.
 */
#include "pages/PageControls.h"

#include "pages/CustomControls.h"
#include "pages/DevicePictureUI.h"
#include "pages/DeviceProfileUI.h"
#include "pages/KeySetControlUI.h"
#include "pages/LightControlUI.h"
#include "pages/ListElements.h"
#include "pages/MagicControlUI.h"
#include "pages/MpDevicePowerUI.h"
#include "pages/ShootControlUI.h"
#include "pages/Voice6533ControlUI.h"

namespace pages {

using namespace DuiLib;

namespace {

// Pairs a placeholder element name with the layout file built in its place.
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
    {L"KeySetControlUI", L"XML\\CustomControlXML\\KeySetControl.xml"},
};

// Pairs a skin element name with the function that creates its control.
struct Element {
    const wchar_t* element;
    CreateClass create;
};
// Skin elements of the device pages that stand for controls of this folder.
constexpr Element kElements[] = {
    {L"DeviceProfile", &CDeviceProfileUI::CreateControl},
    {L"ComboEditContainerElement", &CComboEditContainerElementUI::CreateControl},
    {L"SelectPanel", &CSelectPanelUI::CreateControl},
    {L"DeviceKeyButton", &CDeviceKeyButtonUI::CreateControl},
    {L"CircleProgress", &CCircleProgressUI::CreateControl},
    {L"HandImgButton", &CHandImgButtonUI::CreateControl},
    {L"HandImgSelectButton", &CHandImgSelectButtonUI::CreateControl},
    {L"RedioMacroButton", &CRedioMacroButtonUI::CreateControl},
    {L"AudioRecord", &CAudioRecordUI::CreateControl},
    {L"KeySetControl", &CKeySetControlUI::CreateControl},
    {L"Voice6533Control", &CVoice6533ControlUI::CreateControl},
    {L"MagicControl", &CMagicControlUI::CreateControl},
    {L"LightControl", &CLightControlUI::CreateControl},
    {L"ShootControl", &CShootControlUI::CreateControl},
};

}  // namespace

// The keys here are class names such as "CDeviceProfileUI", separate from the shorter element
// names in kElements; CMpDevicePowerUI is reachable only this way.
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
    factory->RegistControl(L"CSelectPanelUI", &CSelectPanelUI::CreateControl);
    factory->RegistControl(L"CDeviceKeyButtonUI", &CDeviceKeyButtonUI::CreateControl);
    factory->RegistControl(L"CAudioRecordUI", &CAudioRecordUI::CreateControl);
    factory->RegistControl(L"CChartViewUI", &CChartViewUI::CreateControl);
    factory->RegistControl(L"CCircleProgressUI", &CCircleProgressUI::CreateControl);
    factory->RegistControl(L"CHandImgButtonUI", &CHandImgButtonUI::CreateControl);
    factory->RegistControl(L"CHandImgSelectButtonUI", &CHandImgSelectButtonUI::CreateControl);
    factory->RegistControl(L"CRedioMacroButtonUI", &CRedioMacroButtonUI::CreateControl);
    factory->RegistControl(L"CWndUI", &CWndUI::CreateControl);
    factory->RegistControl(L"CKeySetControlUI", &CKeySetControlUI::CreateControl);
}

CControlUI* CreatePageControl(LPCTSTR element, CPaintManagerUI* pm) {
    if (element == nullptr) {
        return nullptr;
    }
    // The two tables share no name, so searching the controls first never hides a sub-page.
    for (const Element& e : kElements) {
        if (CDuiString::CompareNoCase(element, e.element) == 0) {
            return e.create();
        }
    }
    for (const SubPage& page : kSubPages) {
        if (CDuiString::CompareNoCase(element, page.element) == 0) {
            // A fresh builder is used for each placeholder, and its result is returned as it is.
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
    // A null root, from a missing or malformed file, reports failure and attaches nothing.
    if (root == nullptr) {
        return false;
    }
    // Attaching hands the root to scratch, whose destruction at the end of this function takes the
    // root with it; the shared resources remain.
    scratch.AttachDialog(root);
    return true;
}

}  // namespace pages
