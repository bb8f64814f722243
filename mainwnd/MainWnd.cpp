#include "mainwnd/MainWnd.h"

#include "devices/QuenmarkKeyboardDevice.h"
#include "link/JsonFileUtil.h"
#include "mainwnd/MainMessages.h"
#include "platform/core/Debug.h"
#include "platform/core/FileIo.h"
#include "platform/core/Paths.h"
#include "platform/core/SaveRefusals.h"

namespace mainwnd {

using namespace DuiLib;

namespace {
HWND g_hMainWnd = nullptr;
}  // namespace

DUI_BEGIN_MESSAGE_MAP(CMainPage, CNotifyPump)
DUI_ON_MSGTYPE(DUI_MSGTYPE_CLICK, OnClick)
DUI_ON_MSGTYPE(DUI_MSGTYPE_SELECTCHANGED, OnSelectChanged)
DUI_ON_MSGTYPE(DUI_MSGTYPE_ITEMCLICK, OnItemClick)
DUI_END_MESSAGE_MAP()

DUI_BEGIN_MESSAGE_MAP(CMainWnd, WindowImplBase)
DUI_ON_MSGTYPE(DUI_MSGTYPE_ITEMACTIVATE, OnItemActivate)
DUI_ON_MSGTYPE(DUI_MSGTYPE_SETFOCUS, OnControlSetFocus)
DUI_END_MESSAGE_MAP()

HWND CMainWnd::GetMainWindowHandle() {
    return g_hMainWnd;
}

CMainWnd::CMainWnd() {
    m_mainPage.SetPaintManager(&m_pm);
    AddVirtualWnd(L"mainpage", &m_mainPage);
}

CMainWnd::~CMainWnd() {
    // A late skin change must not reach a window that is gone.
    GetSkinChangedObserver().RemoveReceiver(this);
    CMenuWnd::DestroyMenu();
    delete m_trayMenu;
    m_trayMenu = nullptr;
    m_mainMenu.reset();
    RemoveVirtualWnd(L"mainpage");
    // Threads that a destroy never stopped (a window that was never shown) stop here, then the
    // devices' own threads with their pages.
    StopWorkerThreads();
    DestroyAllDevicePages();
    m_hook.Uninstall();
    if (g_hMainWnd == m_hWnd) {
        g_hMainWnd = nullptr;
    }
    if (GetHWND() != nullptr) {
        DestroyWindow();
    }
}

void CMainWnd::OnFinalMessage(HWND hWnd) {
    // The object belongs to the start-up code, which deletes it after the loop.
    WindowImplBase::OnFinalMessage(hWnd);
}

std::filesystem::path CMainWnd::GetDefaultDataDir() {
    return core::InstallDir() / "DefaultData";
}

std::filesystem::path CMainWnd::GetUserDataDir() {
    return core::UserDataDir();
}

void CMainWnd::InitWindow() {
    core::DebugPrintf("InitWindow\n");
    CResourceManager::GetInstance()->SetTextQueryInterface(this);
    CResourceManager::GetInstance()->LoadLanguage(L"lan_cn.xml");
    GetSkinChangedObserver().AddReceiver(this);
    // The background the user chose last time.
    if (const std::optional<SkinChangedParam> kept = KeptBackground()) {
        Receive(*kept);
    }
    m_closeBtn = m_pm.FindControl(L"closebtn");
    m_maxBtn = m_pm.FindControl(L"maxbtn");
    m_restoreBtn = m_pm.FindControl(L"restorebtn");
    m_minBtn = m_pm.FindControl(L"minbtn");
    m_skinBtn = m_pm.FindControl(L"skinbtn");
    m_gameModeBtn = m_pm.FindControl(L"gamemodebtn");
    m_cloudBtn = m_pm.FindControl(L"cloudbtn");
    m_smartEyesBtn = m_pm.FindControl(L"smarteyesbtn");
    m_setBtn = m_pm.FindControl(L"setbtn");
    m_menuBtn = m_pm.FindControl(L"menubtn");
    g_hMainWnd = m_hWnd;
    SetIcon(kProgramIcon);
    SetProgramIcon(m_hWnd);
    if (!m_tray.CreateTrayIcon(m_hWnd, kProgramIcon, L"VANTREL Keyboards RQ", WM_TRAY_ICON_MSG,
                               kProgramIconFile)) {
        core::DebugPrintf("no tray on this desktop: the close button minimises the window\n");
    }
    CreateUpdateLauncher();
    ShowOptionTabs(1);
}

void CMainWnd::OnWindowInit() {
    if (m_windowInitDone) {
        return;
    }
    m_windowInitDone = true;
    // The message filter of the original platform has no counterpart: other programs reach the
    // window through the program's socket only. Taking the lighting is announced there too, once
    // that message is carried.
    const int language = GetSavedLanguageIndex();
    ApplyLanguage(language);
    // The keyboards label their keys in that language.
    devices::CQuenmarkKeyboardDevice::SetLanguageIndex(language);
    {
        std::lock_guard<std::mutex> lock(m_interfaceLock);
        m_interfaceList.assign(std::begin(g_HidInterfaceTable), std::end(g_HidInterfaceTable));
    }
    // The pages are built after the start: a device's own on its arrival, the rest in idle turns.
    CreateDevicePagesWhenIdle();
    SetUpdateVersionSource(DeviceBarVersions());
    const DisplayBounds display = DisplayBoundsAt(WindowCorner(m_hWnd));
    int width = display.bounds.right - display.bounds.left;
    int height = display.bounds.bottom - display.bounds.top;
    if (width <= 0 || height <= 0) {
        // Some desktops tell no screen size; the devices are given a common one.
        width = 1920;
        height = 1080;
    }
    SetScreenSize(width, height);
    // The window stays hidden until the device watch's first pass brings it forward.
    DuiLib::ShowWindow(m_hWnd, SW_HIDE);
    StartDeviceWatch();
    SetTimer(m_hWnd, TIMER_DPI_REFIT, 100);
    LoadAudioFile();
    // The light sync runs from here to the end of the workers; the other programs learn that
    // the lighting is taken and the audio companion gets the music style's colour.
    std::shared_ptr<LightSync> sync = m_lightSync;
    StartWorker(8, [sync](core::Event& stop) { sync->Run(stop); });
    BroadcastLightControlTaken(1);
    SendAudioLightData(ReadAudioLightInfo());
}

bool CMainWnd::StartWorker(int slot, core::Worker::Body body) {
    if (slot < 0 || slot >= kWorkerSlots) {
        return false;
    }
    if (!m_workers[slot]) {
        m_workers[slot] = std::make_unique<core::Worker>("main-" + std::to_string(slot));
    }
    return m_workers[slot]->Start(std::move(body));
}

bool CMainWnd::IsWorkerRunning(int slot) const {
    return slot >= 0 && slot < kWorkerSlots && m_workers[slot] && m_workers[slot]->IsRunning();
}

void CMainWnd::StopWorkerThreads() {
    if (m_hWnd != nullptr) {
        DuiLib::ShowWindow(m_hWnd, SW_HIDE);
    }
    // Every thread is told first, so they wind down together; a thread waiting in a send to this
    // window gives up its send as soon as its event is set.
    for (auto& worker : m_workers) {
        if (worker) {
            worker->StopEvent()->Set();
        }
    }
    for (int slot = 0; slot < kWorkerSlots; ++slot) {
        if (!m_workers[slot]) {
            continue;
        }
        if (m_workers[slot]->Stop(1000)) {
            core::DebugPrintf("所有对象处于激发状态\n");
        } else {
            core::DebugPrintf(L"所有对象处于非激发状态，超时 %d\n", slot);
            if (slot == 8) {
                // A light sync that outlives its join walks empty lists, never devices that
                // are about to go.
                if (std::unique_lock<std::mutex> lock(m_deviceListLock, std::try_to_lock);
                    lock.owns_lock()) {
                    for (auto& list : m_deviceLists) {
                        list.clear();
                    }
                }
            }
        }
        m_workers[slot].reset();
    }
    WaitForShortThreads();
    NotifyAudioRecordPeer();
    // The audio companion hears the end before the program goes; a peer that does not take it
    // holds the end for one send's time-out at most.
    m_peerSender.Flush(kPeerTimeoutMs);
}

void CMainWnd::SetHookActive(int mode, bool on, int lowLevel, int library) {
    if (on) {
        m_hookActive = m_hook.Install(mode, m_hWnd, lowLevel, library) != 0;
    } else {
        m_hook.Uninstall();
        m_hookActive = false;
    }
    EnableDeviceSelection(true, !on);
}

void CMainWnd::LoadAudioFile() {
    const std::filesystem::path user = GetUserDataDir() / "AudioFile.json";
    const std::filesystem::path fallback = GetDefaultDataDir() / "AudioFile.json";
    CJsonFileUtil::ReadState state{};
    const Json::Value userRoot = CJsonFileUtil::ReadJsonFileAt(user, state);
    m_audioFilePath = user;
    if (userRoot.isObject() && userRoot["Device"].isObject()) {
        m_audioDevice = userRoot["Device"];
        return;
    }
    CJsonFileUtil::ReadState defaultState{};
    const Json::Value defaultRoot = CJsonFileUtil::ReadJsonFileAt(fallback, defaultState);
    if (!defaultRoot.isObject() || !defaultRoot["Device"].isObject()) {
        // Nothing usable to put in its place: the user's file stays as it is.
        core::DebugPrintf("AudioFile.json: no default to use\n");
        m_audioDevice = Json::Value();
        return;
    }
    // Whatever the user's file held (no JSON, or JSON of another shape) is kept aside before
    // the default replaces it.
    // Without a copy the default is used but not written over it.
    if (state == CJsonFileUtil::ReadState::Missing || core::KeepAsideForSave(user)) {
        CJsonFileUtil::WriteJsonFileAt(user, defaultRoot);
    }
    m_audioDevice = defaultRoot["Device"];
}

void CMainWnd::SetLightingOnAllDevices(bool on) {
    m_devicesLighting = on ? 1 : 0;
    // Headsets keep their light: the program's lighting control is about the others.
    for (DeviceClass cls : {kMice, kMousePads, kKeyboards}) {
        for (devices::CQuenmarkUSBDevice* device : DevicesOf(cls)) {
            device->SetLightingEnabled(on ? 1 : 0);
        }
    }
}

void CMainWnd::SetActiveOnAllDevices(bool active) {
    m_devicesActive = active ? 1 : 0;
    for (DeviceClass cls : {kMice, kMousePads, kKeyboards}) {
        for (devices::CQuenmarkUSBDevice* device : DevicesOf(cls)) {
            device->SetWindowActive(active ? 1 : 0);
        }
    }
}

int CMainWnd::Receive(SkinChangedParam param) {
    CControlUI* root = m_pm.FindControl(L"root");
    if (root == nullptr) {
        return 1;
    }
    if (param.bColor) {
        root->SetBkColor(param.bkcolor);
        root->SetBkImage(L"");
    } else {
        root->SetBkColor(0);
        root->SetBkImage(param.bgimage);
    }
    return 1;
}

}  // namespace mainwnd
