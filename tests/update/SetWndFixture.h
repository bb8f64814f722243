// Shared set-up of the settings window tests: the product skin with the update folder's controls,
// a loopback update service answering each application key as the test says, an owner window
// that plays the main window (records what the settings window tells it and applies a chosen
// language the way the main window does), and a settings window opened over it.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "pages/PageDefs.h"
#include "platform/core/Settings.h"
#include "tests/pages/PageTestSupport.h"
#include "tests/support/HttpTestServer.h"
#include "update/SetWnd.h"
#include "update/UpdateControls.h"
#include "update/UpdateInfoListItemUI.h"

namespace updatetest {

using namespace DuiLib;
using update::CSetWnd;
using update::CUpdateInfoListItemUI;

// The update service: answers each "app_key" with the wire text the test gave, else a 500 page.
class Service {
public:
    Service() {
        server.SetHandler([this](testhttp::Connection& c, const testhttp::Request& r) {
            const std::string key = KeyOf(r.body);
            std::string wire;
            {
                std::lock_guard<std::mutex> lock(mutex);
                auto it = answers.find(key);
                wire = it != answers.end() ? it->second
                                           : testhttp::Answer(500, "<html>no</html>", "text/html");
            }
            if (wire == "hold") {
                server.WaitForStop(60000);
                return;
            }
            c.Write(wire);
        });
        core::SettingsSetString(L"UpdateService", CDuiString::FromUtf8(server.Url()));
    }
    void Answer(const std::string& key, const std::string& json, int status = 200) {
        std::lock_guard<std::mutex> lock(mutex);
        answers[key] = testhttp::Answer(status, json);
    }
    // The key's query never gets an answer (until the server stops).
    void Hold(const std::string& key) {
        std::lock_guard<std::mutex> lock(mutex);
        answers[key] = "hold";
    }
    static std::string KeyOf(const std::string& body) {
        const auto start = body.find("app_key=");
        const auto end = body.find('&');
        return start == std::string::npos ? std::string() : body.substr(start + 8, end - start - 8);
    }

    std::mutex mutex;
    std::map<std::string, std::string> answers;
    testhttp::HttpTestServer server;
};

// Catalogue rows as the main window hands them over (with versions).
inline UpdateItem DeviceRow(int row, int version) {
    UpdateItem item = g_UpdateItemTable[row];
    item.Version = version;
    return item;
}
inline UpdateItem ProgramRow(int version) {
    UpdateItem item = g_UpdateItemTable[g_UpdateItemTableCount - 1];
    item.Version = version;
    return item;
}
inline std::string Key(const UpdateItem& item) {
    return update::MakeAppKey(item).ToUtf8();
}

// Plays the main window: records the settings window's messages; a chosen language is applied
// (language file loaded, texts reloaded) and passed back to the settings window.
class OwnerWnd : public pagetest::PageHost {
public:
    OwnerWnd()
        : PageHost("<Label name=\"owner_text\" text=\"setwnd_title_text\" resourcetext=\"true\"/>",
                   900, 640) {}
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM, BOOL& bHandled) override {
        bHandled = FALSE;
        if (uMsg == update::kUpdateIsLatestMsg) {
            ++latest;
        } else if (uMsg == pages::WM_LANGUAGE_CHANGED_MSG) {
            languages.push_back(static_cast<int>(wParam));
            const wchar_t* file = wParam == 0 ? L"lan_cn.xml" : L"lan_en.xml";
            CResourceManager::GetInstance()->LoadLanguage(file);
            CResourceManager::GetInstance()->ReloadText();
            if (settings != nullptr && settings->GetHWND() != nullptr) {
                msg::SendMessage(settings->GetHWND(), pages::WM_LANGUAGE_CHANGED_MSG, 0, 0);
            }
        }
        return 0;
    }
    int latest = 0;
    std::vector<int> languages;
    CSetWnd* settings = nullptr;
};

class SetWndTest : public pagetest::PageTest {
protected:
    void SetUp() override {
        for (const char* v : {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy",
                              "no_proxy", "NO_PROXY"}) {
            unsetenv(v);
        }
        pagetest::PageTest::SetUp();
        update::RegisterUpdateControls();
        service_ = std::make_unique<Service>();
        ASSERT_TRUE(owner_.Open());
    }
    void TearDown() override {
        if (wnd_ && wnd_->GetHWND() != nullptr) {
            wnd_->DestroyWindow();
        }
        wnd_.reset();
        service_->server.Stop();
        service_.reset();
        owner_.DestroyWindow();
        pagetest::PageTest::TearDown();
    }
    // Opens the settings window (not modally) over the owner and lets its check start.
    CSetWnd* Open(const std::vector<UpdateItem>& rows, int languageIndex = 1) {
        wnd_ = std::make_unique<CSetWnd>();
        EXPECT_NE(wnd_->Create(owner_.GetHWND(), L"SetWnd", WS_POPUP | WS_VISIBLE, WS_EX_TOOLWINDOW,
                               0, 0, update::kSetWndWidth, update::kSetWndHeight),
                  nullptr);
        wnd_->SetOwner(owner_.GetHWND(), languageIndex);
        wnd_->SetUpdateItems(rows);
        owner_.settings = wnd_.get();
        UiDriver::Paint(wnd_->GetHWND());  // "windowinit" starts the check
        return wnd_.get();
    }
    // Pumps until the check has shown its outcome.
    bool WaitForOutcome() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (wnd_->GetUpdateStatus() == update::kStatusChecking &&
               std::chrono::steady_clock::now() < until) {
            msg::PumpMessagesFor(10);
        }
        UiDriver::Paint(wnd_->GetHWND());
        return wnd_->GetUpdateStatus() != update::kStatusChecking;
    }
    CControlUI* Find(const wchar_t* name) { return UiDriver::Find(wnd_->GetHWND(), name); }
    std::wstring Text(const wchar_t* name) {
        CControlUI* c = Find(name);
        return c != nullptr ? c->GetText().str() : L"<missing>";
    }
    std::wstring RowText(int row, const wchar_t* child) {
        CControlUI* c = pages::FindInSubtree(wnd_->ListRow(row), child);
        return c != nullptr ? c->GetText().str() : L"<missing>";
    }
    bool RowShows(int row, const wchar_t* child) {
        CControlUI* c = pages::FindInSubtree(wnd_->ListRow(row), child);
        return c != nullptr && c->IsVisible();
    }
    bool RowCheckEnabled(int row) {
        CControlUI* c = pages::FindInSubtree(wnd_->ListRow(row), L"check_name_select");
        return c != nullptr && c->IsEnabled();
    }

    OwnerWnd owner_;
    std::unique_ptr<Service> service_;
    std::unique_ptr<CSetWnd> wnd_;
};

}  // namespace updatetest
