// The end of a rubber-band selection on a device picture's light panel. On the keyboard it
// changes nothing; on the mouse, every LED selected (hidden ones count) reloads the device's
// profile data from the ".json" file of the user data folder when one is there.
#include "link/JsonFileUtil.h"
#include "mainwnd/MainWnd.h"
#include "pages/DevicePictureUI.h"

namespace mainwnd {

using namespace DuiLib;

void CMainWnd::OnKeyLightSelectionEnd(CControlUI*) {}

void CMainWnd::OnMouseKeyLightSelectionEnd(CControlUI* panel) {
    devices::CQuenmarkUSBDevice* device = GetCurrentDevice();
    auto* box =
        panel != nullptr ? static_cast<CContainerUI*>(panel->GetInterface(L"Container")) : nullptr;
    if (device == nullptr || box == nullptr) {
        return;
    }
    const int leds = device->GetLedCount();
    std::vector<int> flags(static_cast<std::size_t>(leds > 0 ? leds : 0), 0);
    bool any = false;
    for (int i = 0; i < box->GetCount(); ++i) {
        auto* button = dynamic_cast<pages::CDeviceKeyButtonUI*>(box->GetItemAt(i));
        if (button == nullptr) {
            continue;
        }
        for (const CDuiString& text : {button->GetName(), button->GetUserData()}) {
            CDuiString prefix;
            int k = 0;
            if (!SplitIndexedName(text, prefix, k) || prefix.CompareNoCase(L"light_") != 0) {
                continue;
            }
            const bool selected = button->IsSelected();
            any = any || selected;
            if (k >= 0 && k < leds) {
                flags[static_cast<std::size_t>(k)] = selected || !button->IsVisible() ? 1 : 0;
            }
        }
    }
    if (!any || flags.empty()) {
        return;
    }
    for (int f : flags) {
        if (f == 0) {
            return;
        }
    }
    CJsonFileUtil::ReadState state{};
    const Json::Value reload = CJsonFileUtil::ReadJsonFileAt(GetUserDataDir() / ".json", state);
    if (reload.isNull()) {
        return;
    }
    device->ApplyProfileData();
    device->RefreshDeviceUI();
    device->WriteDeviceSettings(0, 0, 1, ScreenWidth(), ScreenHeight());
    device->ApplyLightProfile();
    // The profile reloaded took the place of any key edit that waited.
    FollowPendingKeyEdits(device);
}

}  // namespace mainwnd
