// The lighting page inside the main window, on every device page the window builds (keyboards,
// mouse, mouse pad, headset) and in every light mode the page offers: each control the mode shows
// lies whole inside the page and inside every container above it up to the window's client area,
// and no control with a fixed size is given less than it asks for. Nothing the user needs is cut
// off or pushed below the window's edge.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "devices/QuenmarkUSBDevice.h"
#include "pages/LightControlUI.h"
#include "pages/PageDefs.h"
#include "platform/ui/UIlib.h"
#include "tests/mainwnd/MainWndFixture.h"

namespace {

using namespace mainwndtest;
using devices::CQuenmarkUSBDevice;

bool Inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

std::string Describe(CControlUI* c) {
    const RECT& r = c->GetPos();
    std::ostringstream out;
    out << c->GetName().ToUtf8() << " (" << CDuiString(c->GetClass()).ToUtf8() << ") at " << r.left
        << "," << r.top << "-" << r.right << "," << r.bottom;
    return out.str();
}

// What a container lets the user see of its content: its rectangle, stretched over what its
// scroll bars reach.
RECT Reach(CContainerUI* box) {
    RECT r = box->GetPos();
    const SIZE pos = box->GetScrollPos();
    const SIZE range = box->GetScrollRange();
    r.left -= pos.cx;
    r.top -= pos.cy;
    r.right += range.cx - pos.cx;
    r.bottom += range.cy - pos.cy;
    return r;
}

// Every shown control below root (root included) whose rectangle escapes an ancestor's rectangle
// up to the window's client area, or that is smaller than the size it fixes.
void CollectFaults(CControlUI* c, std::vector<RECT> frames, std::vector<std::string>* faults) {
    if (!c->IsVisible()) {
        return;
    }
    const RECT& r = c->GetPos();
    // A control squeezed to nothing by a flexible neighbour is not a control the user sees.
    const bool empty = r.right <= r.left || r.bottom <= r.top;
    if (!empty) {
        for (const RECT& f : frames) {
            if (!Inside(r, f)) {
                faults->push_back(Describe(c) + " escapes " + std::to_string(f.left) + "," +
                                  std::to_string(f.top) + "-" + std::to_string(f.right) + "," +
                                  std::to_string(f.bottom));
                break;
            }
        }
    }
    if (!c->IsFloat() && ((c->GetFixedHeight() > 0 && r.bottom - r.top < c->GetFixedHeight()) ||
                          (c->GetFixedWidth() > 0 && r.right - r.left < c->GetFixedWidth()))) {
        faults->push_back(Describe(c) + " is smaller than it asks for");
    }
    auto* box = static_cast<CContainerUI*>(c->GetInterface(L"Container"));
    // A combo's items live in its drop-down list, not in the page.
    if (box == nullptr || c->GetInterface(L"Combo") != nullptr) {
        return;
    }
    frames.push_back(Reach(box));
    for (int i = 0; i < box->GetCount(); ++i) {
        CollectFaults(box->GetItemAt(i), frames, faults);
    }
}

class LightingPageFit : public MainWndTest {};

TEST_F(LightingPageFit, EveryModeOfEveryDevicePageShowsItsControlsWhole) {
    Open();
    const std::vector<CQuenmarkUSBDevice*> all = wnd_->AllDevices();
    ASSERT_FALSE(all.empty());
    auto* tabs =
        static_cast<CTabLayoutUI*>(pm()->FindControl(L"device_switch")->GetInterface(L"TabLayout"));
    ASSERT_NE(tabs, nullptr);
    int pagesSeen = 0;
    for (CQuenmarkUSBDevice* device : all) {
        pages::CLightControlUI* light = device->GetLightPage();
        ASSERT_NE(light, nullptr) << device->GetModelName().ToUtf8();
        ASSERT_TRUE(tabs->SelectItem(device));
        device->SetFunctionMode(1);
        auto* modes = static_cast<CComboUI*>(
            pages::FindInSubtree(light, L"light_combo_modeSelect")->GetInterface(L"Combo"));
        ASSERT_NE(modes, nullptr);
        // As during a light sync: the modes that offer the same-mode switch show it.
        light->SetSameModeFlag(1);
        for (int mode = 0; mode < modes->GetCount(); ++mode) {
            if (!modes->GetItemAt(mode)->IsVisible()) {
                continue;  // a mode this device does not offer
            }
            light->SetMode(mode);
            UiDriver::Paint(hwnd());
            std::vector<std::string> faults;
            CollectFaults(light, {}, &faults);
            // The page itself sits whole inside what the device page and the window let the user
            // reach.
            // reach: each control on the way up lies inside what its parent shows of it.
            for (CControlUI* c = light; c->GetParent() != nullptr; c = c->GetParent()) {
                auto* box = static_cast<CContainerUI*>(c->GetParent()->GetInterface(L"Container"));
                if (box != nullptr && !Inside(c->GetPos(), Reach(box))) {
                    faults.push_back(Describe(c) + " escapes " + Describe(box));
                }
            }
            for (const std::string& f : faults) {
                ADD_FAILURE() << device->GetModelName().ToUtf8() << " mode " << mode << ": " << f;
            }
            if (!faults.empty()) {
                break;  // one mode's report is enough for a page
            }
        }
        ++pagesSeen;
    }
    EXPECT_EQ(pagesSeen, static_cast<int>(all.size()));
}

// On every keyboard page the key picture and the page under it (lighting, or keys) are seen
// together at the window's size: nothing scrolls, and both lie whole inside the page area.
TEST_F(LightingPageFit, AKeyboardsPictureAndTheSettingsUnderItAreSeenTogether) {
    Open();
    pm()->SetClientSize(1000, 640);  // the window's design size (1500 x 960 at 144 DPI)
    auto* tabs =
        static_cast<CTabLayoutUI*>(pm()->FindControl(L"device_switch")->GetInterface(L"TabLayout"));
    int keyboards = 0;
    for (CQuenmarkUSBDevice* device : wnd_->AllDevices()) {
        if (device->GetInterface(L"QuenmarkKeyboardDevice") == nullptr) {
            continue;
        }
        ++keyboards;
        ASSERT_TRUE(tabs->SelectItem(device));
        CControlUI* picture = pages::FindInSubtree(device, L"keyboard_device_key_layout");
        ASSERT_NE(picture, nullptr);
        auto* column = static_cast<CContainerUI*>(picture->GetParent()->GetInterface(L"Container"));
        for (int mode : {1, 2}) {
            SCOPED_TRACE(testing::Message() << device->GetModelName().ToUtf8() << " mode " << mode);
            device->SetFunctionMode(mode);
            UiDriver::Paint(hwnd());
            const RECT area = tabs->GetPos();
            CControlUI* below = pages::FindInSubtree(
                device, mode == 1 ? L"LightControlItem" : L"KeySetControlItem");
            ASSERT_NE(below, nullptr);
            EXPECT_EQ(column->GetScrollRange().cy, 0) << "the page scrolls";
            EXPECT_TRUE(Inside(picture->GetPos(), area)) << Describe(picture);
            EXPECT_TRUE(Inside(below->GetPos(), area)) << Describe(below);
            EXPECT_GE(below->GetPos().bottom - below->GetPos().top, 180) << Describe(below);
        }
    }
    EXPECT_GT(keyboards, 0);
}

}  // namespace
