// The background of the main window: a process-wide observer that hands a skin change to every
// registered receiver (the main window), and the small picker under the title bar's skin button
// that makes the change: a picture of the skin's set, a plain colour, a picture file of the
// user's, or the default picture. The choice is recorded in the user's "main.ini" (section
// "SKINIMAGE", keys "FLAGS" and "IMAGE") and shown again at the next start.
#pragma once

#include <filesystem>
#include <map>
#include <optional>

#include "platform/ui/UIlib.h"

namespace mainwnd {

struct SkinChangedParam {
    bool bColor = false;
    DWORD bkcolor = 0;   // 0xAARRGGBB, used when bColor is set
    CDuiString bgimage;  // a skin image name or a full path, used when bColor is clear
};

template <typename ReturnT, typename ParamT>
class ReceiverImpl;

template <typename ReturnT, typename ParamT>
class ObserverImpl {
public:
    virtual ~ObserverImpl() = default;
    // Null is ignored. The receiver is kept under the next key and told about this observer.
    virtual void AddReceiver(ReceiverImpl<ReturnT, ParamT>* receiver) {
        if (receiver == nullptr) {
            return;
        }
        m_receivers[m_count] = receiver;
        receiver->AddObserver(this);
        ++m_count;
    }
    // Removes the first entry, in key order, that holds the receiver; null is ignored.
    virtual void RemoveReceiver(ReceiverImpl<ReturnT, ParamT>* receiver) {
        for (auto it = m_receivers.begin(); it != m_receivers.end(); ++it) {
            if (it->second == receiver) {
                m_receivers.erase(it);
                return;
            }
        }
    }
    // Every receiver's Receive, in key order, with its own copy of the parameter.
    virtual ReturnT Broadcast(ParamT param) {
        const auto receivers = m_receivers;  // a receiver may leave while it is told
        for (auto& [key, receiver] : receivers) {
            ParamT copy = param;
            receiver->Receive(copy);
        }
        return ReturnT();
    }
    virtual ReturnT Notify(ParamT param) {
        const auto receivers = m_receivers;
        for (auto& [key, receiver] : receivers) {
            ParamT copy = param;
            receiver->Respond(copy, this);
        }
        return ReturnT();
    }
    std::size_t ReceiverCount() const { return m_receivers.size(); }

private:
    std::map<int, ReceiverImpl<ReturnT, ParamT>*> m_receivers;
    int m_count = 0;
};

template <typename ReturnT, typename ParamT>
class ReceiverImpl {
public:
    virtual ~ReceiverImpl() = default;
    virtual int AddObserver(ObserverImpl<ReturnT, ParamT>* observer) {
        m_observers[m_count] = observer;
        return ++m_count;
    }
    // Leaves every observer it joined.
    virtual void RemoveObserver() {
        for (auto& [key, observer] : m_observers) {
            observer->RemoveReceiver(this);
        }
        m_observers.clear();
    }
    virtual ReturnT Receive(ParamT) { return ReturnT(); }
    virtual ReturnT Respond(ParamT, ObserverImpl<ReturnT, ParamT>*) { return ReturnT(); }

private:
    std::map<int, ObserverImpl<ReturnT, ParamT>*> m_observers;
    int m_count = 0;
};

using SkinChangedObserver = ObserverImpl<int, SkinChangedParam>;
using SkinChangedReceiver = ReceiverImpl<int, SkinChangedParam>;

// The process-wide observer, made on first use and never destroyed.
SkinChangedObserver& GetSkinChangedObserver();

// "main.ini" in the user data folder.
std::filesystem::path SkinIniPath();
// Records a chosen background there ("FLAGS" "1", "IMAGE" the picture's name or path, or the
// colour as "#AARRGGBB"); the default picture is recorded with "FLAGS" "0". The file's other
// entries stay; a file that cannot be read is kept aside as "main.ini.bad" before the new one
// replaces it, and left as it is when no copy can be made. False when the file was not written
// (the user is told, see core::WriteIniValues).
bool KeepBackground(const SkinChangedParam& param);
// The background recorded there, to be shown again at start; none when nothing usable is
// recorded (no file, the default picture, a picture that is gone, a damaged entry).
std::optional<SkinChangedParam> KeptBackground();

// The picker: a popup without caption built from "skin.xml", its top-right corner under the
// anchor's bottom-right corner. It closes when it loses the focus (or on Esc) and deletes itself.
// Every choice is recorded (KeepBackground), so the next start shows it again.
class CSkinFrame : public DuiLib::WindowImplBase {
public:
    // Creates and shows the popup at once.
    CSkinFrame(HWND owner, DuiLib::CControlUI* anchor);
    void OnClick(DuiLib::TNotifyUI& msg) override;

protected:
    LPCTSTR GetWindowClassName() const override { return L"UISkinFrame"; }
    CDuiString GetSkinFile() override { return L"skin.xml"; }
    void InitWindow() override;
    void OnFinalMessage(HWND hWnd) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

private:
    void PlaceUnderButton();
    HWND m_owner;
    DuiLib::CControlUI* m_anchor;
};

}  // namespace mainwnd
