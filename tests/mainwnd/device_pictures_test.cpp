// The device pictures of the main window on its own keyboard and mouse, connected to simulated
// devices: the key or button chosen for editing is framed on its picture until another is chosen
// (and only while the key page shows); after a switch of profiles the key page shows the chosen
// key as that profile has it, or nothing chosen for a profile without assignments; the mouse's
// lights picture shows the colours its effect gives its LEDs.
#include <gtest/gtest.h>

#include "pages/DevicePictureUI.h"
#include "pages/DeviceProfileUI.h"
#include "tests/mainwnd/RoutingFixture.h"
#include "tests/support/LightTicks.h"

namespace {

using namespace mainwndtest;
using Answer = pagetest::BoxAnswerer::Answer;

class DevicePictures : public RoutingTest {
protected:
    // The device's key page shown, as its tab header shows it, and painted.
    void ShowKeyPage(CQuenmarkUSBDevice* d) {
        RoutingTest::ShowKeyPage(d);
        UiDriver::Paint(hwnd());
    }
    // The keys whose picture buttons are framed as chosen.
    static std::vector<int> Framed(CQuenmarkUSBDevice* d) {
        std::vector<int> out;
        for (int k = 0; k < 256; ++k) {
            pages::CDeviceKeyButtonUI* b = d->GetKeyButton(k);
            if (b != nullptr && b->IsChosen()) {
                out.push_back(k);
            }
        }
        return out;
    }
    // Every control of the name below c.
    static void Named(CControlUI* c, const CDuiString& name, std::vector<CControlUI*>& out) {
        if (c->GetName() == name) {
            out.push_back(c);
        }
        if (auto* box = dynamic_cast<CContainerUI*>(c)) {
            for (int i = 0; i < box->GetCount(); ++i) {
                Named(box->GetItemAt(i), name, out);
            }
        }
    }
    // A click on the picture's key as the user gives it: on the key's picture button, or, where
    // the picture has a second place for the key (the mouse's body beside the button's label),
    // there when `onBody` is set.
    void ClickKey(CQuenmarkUSBDevice* d, int key, bool onBody = false) {
        CControlUI* place = d->GetKeyButton(key);
        if (onBody) {
            std::vector<CControlUI*> places;
            Named(d, CDuiString((L"key_" + std::to_wstring(key)).c_str()), places);
            place = nullptr;
            for (CControlUI* c : places) {
                if (c->IsVisible() && c != d->GetKeyButton(key)) {
                    place = c;
                }
            }
        }
        ASSERT_NE(place, nullptr) << key;
        ASSERT_TRUE(place->IsVisible()) << key;
        UiDriver::Click(hwnd(), UiDriver::CenterOf(place));
    }
    pages::CKeySetControlUI* KeyPage(CQuenmarkUSBDevice* d) { return CMainWnd::KeyPageOf(d); }
    bool PageShows(CQuenmarkUSBDevice* d, const wchar_t* layout) {
        CControlUI* c = Child(KeyPage(d), layout);
        return c != nullptr && c->IsVisible();
    }
    int ShownFunction(CQuenmarkUSBDevice* d) {
        pages::CKeySetControlUI* page = KeyPage(d);
        return page->GetFunctionItemData(page->GetFunctionIndex());
    }
    CControlUI* Child(CControlUI* below, const wchar_t* name) {
        return pages::FindInSubtree(below, name);
    }
    // The profile file of a device's profile at a place of its list.
    static std::filesystem::path ProfileFileAt(CQuenmarkUSBDevice* d, int index) {
        const Json::Value list =
            CJsonFileUtil::ReadJsonFile(d->GetUserDataDir() + L"ProfileList.ini");
        const std::string id =
            list["profilelist"][static_cast<Json::ArrayIndex>(index)]["profileUUID"].asString();
        return core::ToPath(d->GetUserDataDir()) / (id + ".Json");
    }
    // Rewrites the device's entry of a profile file.
    template <typename Edit>
    static void EditProfile(CQuenmarkUSBDevice* d, int index, Edit edit) {
        const std::filesystem::path file = ProfileFileAt(d, index);
        CJsonFileUtil::ReadState state{};
        Json::Value root = CJsonFileUtil::ReadJsonFileAt(file, state);
        const int at = d->GetDeviceType() == HidKindKeyboard ? d->GetDeviceIndex() : 0;
        Json::Value& entry = root["Device"][static_cast<Json::ArrayIndex>(at)];
        ASSERT_TRUE(entry.isObject()) << file;
        edit(entry);
        ASSERT_TRUE(CJsonFileUtil::WriteJsonFileAt(file, root));
    }
    // The profile at a place of the list chosen in the profile bar, applied after its delay.
    void ChooseProfile(CQuenmarkUSBDevice* d, int index) {
        auto* combo = dynamic_cast<CComboUI*>(Child(d->GetProfilePage(), L"device_profile_combo"));
        ASSERT_NE(combo, nullptr);
        ASSERT_TRUE(combo->SelectItem(index));
        UiDriver::Advance(CMainWnd::kApplyProfileDelayMs);
        msg::PumpMessages();
        ASSERT_EQ(d->GetProfilePage()->GetSelectedProfileIndex(), index);
    }
};

// Choosing a key frames it and takes the frame from the key chosen before; the lighting page,
// where a click on a key does something else, frames none; back on the key page the chosen key is
// framed again. A click on the mouse's body frames that button's label.
TEST_F(DevicePictures, TheChosenKeyIsFramedOnThePictureUntilAnotherIsChosen) {
    const struct {
        CQuenmarkUSBDevice* device;
        int first;
        int second;
        bool secondOnBody;
    } cases[] = {{kb_, 5, 7, false}, {ms_, 3, 4, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.device->GetModelName().ToUtf8());
        ShowKeyPage(c.device);
        EXPECT_TRUE(Framed(c.device).empty());
        ClickKey(c.device, c.first);
        EXPECT_EQ(c.device->SelectedItem(), c.first);
        EXPECT_EQ(Framed(c.device), std::vector<int>{c.first});
        ClickKey(c.device, c.second, c.secondOnBody);
        EXPECT_EQ(c.device->SelectedItem(), c.second);
        EXPECT_EQ(Framed(c.device), std::vector<int>{c.second});

        Notify(nullptr, L"deng_Op_tab_top", L"selectchanged");
        ASSERT_EQ(c.device->GetFunctionMode(), 1);
        EXPECT_TRUE(Framed(c.device).empty());
        Notify(nullptr, L"key_Op_tab_top", L"selectchanged");
        EXPECT_EQ(Framed(c.device), std::vector<int>{c.second});
        // The frame is drawn in the skin's chosen colour over the key's own border.
        EXPECT_NE(0u, c.device->GetKeyButton(c.second)->GetChosenBorderColor());
    }
}

// A switch of profiles shows the chosen key as the new profile has it; a profile without
// assignments leaves no key chosen (no frame, the page asks for a key) and its keys give nothing
// to edit; back on a profile with assignments a key is chosen as before.
TEST_F(DevicePictures, AfterAProfileSwitchTheKeyPageShowsThatProfilesState) {
    for (CQuenmarkUSBDevice* d :
         {static_cast<CQuenmarkUSBDevice*>(kb_), static_cast<CQuenmarkUSBDevice*>(ms_)}) {
        SCOPED_TRACE(d->GetModelName().ToUtf8());
        ShowKeyPage(d);
        const int key = 3;
        // Profile 1: the key plays and pauses; profile 2: no assignments.
        for (int i = 0; i < 2; ++i) {
            boxes_.AnswerNext(Answer::Confirm);
            wnd_->AddProfile();
        }
        const KeyAssignment media{static_cast<WORD>(key), 0x30, 0xCD, 0x00};
        EditProfile(
            d, 1, [&](Json::Value& entry) { entry["KeyList"][key]["Assignment"] = media.Pack(); });
        EditProfile(d, 2, [](Json::Value& entry) { entry.removeMember("KeyList"); });
        ChooseProfile(d, 0);

        ClickKey(d, key);
        ASSERT_EQ(d->SelectedItem(), key);
        ASSERT_TRUE(PageShows(d, L"keyset_layout"));
        ASSERT_NE(ShownFunction(d), pages::CKeySetControlUI::kFunctionMedia);

        ChooseProfile(d, 1);
        EXPECT_EQ(d->SelectedItem(), key);
        EXPECT_EQ(Framed(d), std::vector<int>{key});
        EXPECT_TRUE(PageShows(d, L"keyset_layout"));
        EXPECT_EQ(ShownFunction(d), pages::CKeySetControlUI::kFunctionMedia);

        ChooseProfile(d, 2);
        EXPECT_EQ(d->SelectedItem(), -1);
        EXPECT_TRUE(Framed(d).empty());
        EXPECT_FALSE(PageShows(d, L"keyset_layout"));
        if (d == kb_) {
            EXPECT_TRUE(PageShows(d, L"keyinput_layout")) << "the page asks for a key";
        }
        ClickKey(d, key);
        EXPECT_EQ(d->SelectedItem(), -1);
        EXPECT_FALSE(PageShows(d, L"keyset_layout"));

        ChooseProfile(d, 0);
        EXPECT_TRUE(Framed(d).empty());
        ClickKey(d, key);
        EXPECT_EQ(d->SelectedItem(), key);
        EXPECT_EQ(Framed(d), std::vector<int>{key});
        EXPECT_TRUE(PageShows(d, L"keyset_layout"));
        EXPECT_NE(ShownFunction(d), pages::CKeySetControlUI::kFunctionMedia);
    }
}

// The mouse's lights picture, once shown, follows the mouse's LEDs frame by frame: each light
// shows its LED's colour, as the keyboard's picture does.
TEST_F(DevicePictures, TheMousesLightsPictureShowsItsLedsColours) {
    MakeCurrent(ms_);
    Notify(nullptr, L"deng_Op_tab_top", L"selectchanged");
    UiDriver::Paint(hwnd());
    CControlUI* lightsOption = Child(ms_, L"mouse_device_seting_option_1");
    ASSERT_NE(lightsOption, nullptr);
    UiDriver::Click(hwnd(), UiDriver::CenterOf(lightsOption));
    UiDriver::Paint(hwnd());
    pages::CDeviceKeyButtonUI* first = ms_->GetSecondLightButton(0);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->IsVisible()) << "the lights picture is not shown";

    // The lights show what the LEDs show; the effect (the spectrum the mouse starts with) moves
    // on, and so do they.
    auto matches = [&] {
        const std::vector<LedColor> leds = ms_->LedColours();
        int lit = 0;
        for (std::size_t i = 0; i < leds.size(); ++i) {
            pages::CDeviceKeyButtonUI* b = ms_->GetSecondLightButton(static_cast<int>(i));
            if (b == nullptr) {
                continue;
            }
            const LedColor& c = leds[i];
            if (b->GetLightColor() !=
                    pages::CDeviceKeyButtonUI::PackLedColor(c.Red, c.Green, c.Blue) ||
                b->GetLightLevel() != c.Alpha) {
                return false;
            }
            lit += c.Alpha > 0 && (c.Red | c.Green | c.Blue) != 0 ? 1 : 0;
        }
        return lit > 0;
    };
    std::vector<DWORD> seen;
    for (int i = 0; i < 2000 && seen.size() < 3; ++i) {
        UiDriver::Advance(10);
        ASSERT_TRUE(lightticks::WaitForLightThreads());
        msg::PumpMessages();
        // Between the light thread's step and the next frame the two may differ: a frame is
        // compared right after it is shown.
        if (matches() && (seen.empty() || seen.back() != first->GetLightColor())) {
            seen.push_back(first->GetLightColor());
        }
    }
    EXPECT_GE(seen.size(), 3u) << "the lights picture does not follow the mouse's effect";
    for (DWORD c : seen) {
        EXPECT_NE(c, 0xFFFFFFu) << "a light still shows the white it starts with";
    }
}

}  // namespace
