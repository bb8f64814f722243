#include "mainwnd/SkinSetup.h"

#include "devices/DeviceControls.h"
#include "macro/MacroControls.h"
#include "pages/PageControls.h"
#include "platform/core/Debug.h"
#include "platform/core/Paths.h"
#include "update/UpdateControls.h"

namespace mainwnd {

using namespace DuiLib;

bool SetupSkinResources() {
    CPaintManagerUI::SetResourceType(1);
    CPaintManagerUI::SetResourcePath(core::FromPath(core::InstallDir() / "skin"));
    CResourceManager* res = CResourceManager::GetInstance();
    if (!res->LoadResource(L"res.xml") || res->GetXmlPath(L"XML_MAIN") == nullptr) {
        return false;
    }
    if (!pages::LoadSharedSkinResources()) {
        core::DebugPrintf("the shared skin resources could not be loaded\n");
    }
    pages::RegisterPageControls();
    macro::RegisterMacroControls();
    devices::RegisterDeviceControls();
    // The settings window's update rows; its own builder makes them, the main skin has none.
    update::RegisterUpdateControls();
    // The device classes register theirs here.
    return true;
}

CControlUI* CreateDeviceControl(LPCTSTR element) {
    // The device folder answers "DeviceOption" and the four device elements
    // ("QuenmarkKeyboardDevice", "QuenmarkMouseDevice", "QuenmarkMousePadDevice",
    // "QuenmarkHS6533Device").
    return devices::CreateDeviceControl(element);
}

}  // namespace mainwnd
