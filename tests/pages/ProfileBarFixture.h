// A profile bar on a temporary folder, built from the product sub-page inside a page host, with
// a keyboard factory profile as its template; helpers to read what the files and the combo hold.
#pragma once

#include <json/json.h>

#include <map>
#include <string>
#include <vector>

#include "link/JsonFileUtil.h"
#include "pages/DeviceProfileUI.h"
#include "platform/core/FileIo.h"
#include "tests/pages/PageTestSupport.h"

namespace pagetest {

using pages::CDeviceProfileUI;

inline std::filesystem::path FactoryProfile(const char* model) {
    return testenv::ResourceDir() / "DefaultData" / "DefaultDataJason" /
           (std::string(model) + ".Json");
}

// Every file of a folder with its bytes.
inline std::map<std::string, std::string> FolderBytes(const std::filesystem::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        std::string bytes;
        core::ReadWholeFile(e.path(), bytes);
        out[e.path().filename().string()] = bytes;
    }
    return out;
}

inline Json::Value ReadJson(const std::filesystem::path& p) {
    return CJsonFileUtil::ReadJsonFile(core::FromPath(p));
}

inline void WriteJson(const std::filesystem::path& p, const Json::Value& v) {
    ASSERT_TRUE(CJsonFileUtil::WriteJsonFileAt(p, v));
}

class ProfileBarTest : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        folder_ = xdg_.Root() / "profiles" / "keyboard_T410_T52_US";
        std::filesystem::create_directories(folder_);
        template_ = FactoryProfile("keyboard_T410_T52_US");
        ASSERT_TRUE(std::filesystem::exists(template_));
        ASSERT_TRUE(host_.Open());
        bar_ = host_.Find<CDeviceProfileUI>(L"DeviceProfileItem");
        ASSERT_NE(bar_, nullptr);
    }
    void TearDown() override {
        host_.DestroyWindow();
        PageTest::TearDown();
    }

    // Another bar in a host of its own, as the program's next start makes it: opened, with the
    // fixture's folder and template, its list not read yet; null (and a failure) when it cannot
    // open.
    CDeviceProfileUI* NextStartBar(PageHost& host) {
        if (!host.Open()) {
            ADD_FAILURE() << "the profile bar's host did not open";
            return nullptr;
        }
        auto* bar = host.Find<CDeviceProfileUI>(L"DeviceProfileItem");
        if (bar != nullptr) {
            bar->SetProfilePaths(core::FromPath(folder_) + L"/", core::FromPath(template_));
        }
        return bar;
    }

    // The calling order of a device page.
    void Start(int kind = 1) {
        bar_->SetDeviceKind(kind);
        bar_->SetProfilePaths(core::FromPath(folder_) + L"/", core::FromPath(template_));
        bar_->LoadProfiles();
        bar_->SelectOpTab(1);
    }
    // Writes a list of the names (with profile files made from the template) before Start.
    std::vector<std::string> Seed(const std::vector<std::string>& names, int select = 0) {
        Json::Value list(Json::objectValue);
        list["profilelist"] = Json::Value(Json::arrayValue);
        std::vector<std::string> ids;
        for (const std::string& name : names) {
            const std::string id = CJsonFileUtil::MakeTimeStamp();
            Json::Value entry;
            entry["profilename"] = name;
            entry["profileUUID"] = id;
            entry["profileislink"] = 0;
            entry["profilelinkmame"] = "";
            list["profilelist"].append(entry);
            Json::Value doc = ReadJson(template_);
            doc["profilename"] = name;
            doc["profileUUID"] = id;
            WriteJson(folder_ / (id + ".Json"), doc);
            ids.push_back(id);
        }
        list["profileselect"] = select;
        WriteJson(ListFile(), list);
        return ids;
    }
    std::filesystem::path ListFile() const { return folder_ / "ProfileList.ini"; }
    Json::Value List() const { return ReadJson(ListFile()); }
    std::vector<std::string> ListNames() const {
        std::vector<std::string> out;
        const Json::Value list = List();
        for (const Json::Value& e : list["profilelist"]) {
            out.push_back(e["profilename"].asString());
        }
        return out;
    }
    CComboUI* Combo() { return host_.Find<CComboUI>(L"device_profile_combo"); }
    std::vector<std::string> ComboNames() {
        std::vector<std::string> out;
        for (int i = 0; i < Combo()->GetCount(); ++i) {
            out.push_back(Combo()->GetItemAt(i)->GetText().ToUtf8());
        }
        return out;
    }
    std::filesystem::path FileOf(int index) const {
        return folder_ / (List()["profilelist"][index]["profileUUID"].asString() + ".Json");
    }

    std::filesystem::path folder_;
    std::filesystem::path template_;
    PageHost host_{"<DeviceProfileUI/>", 1000, 100};
    CDeviceProfileUI* bar_ = nullptr;
    BoxAnswerer answerer_;
};

}  // namespace pagetest
