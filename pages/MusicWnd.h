// The music-light style window: four named colour groups, one of them selected, each with a red,
// a green and a blue level from 0 to 9. It edits a copy of the caller's AudioStyleInfo; the caller
// takes the copy back only when the window ends with 1 (OK). Every other way out (the close
// button, Esc, Alt+F4) ends it with 0. The window reads and writes no file; a control missing
// from its skin makes the affected operation do nothing (with a line in the debug output).
#pragma once

#include "platform/ui/UIlib.h"

namespace pages {

// The music-light style record the main window keeps in "AudioFile.json".
struct AudioStyleInfo {
    static constexpr int kGroups = 4;
    static constexpr int kMaxLevel = 9;

    BYTE nAudioStyle = 0;  // the selected group, 0-3
    CDuiString nStyleName1;
    CDuiString nStyleName2;
    CDuiString nStyleName3;
    CDuiString nStyleName4;
    BYTE nStyleR0 = 0, nStyleG0 = 0, nStyleB0 = 0;
    BYTE nStyleR1 = 0, nStyleG1 = 0, nStyleB1 = 0;
    BYTE nStyleR2 = 0, nStyleG2 = 0, nStyleB2 = 0;
    BYTE nStyleR3 = 0, nStyleG3 = 0, nStyleB3 = 0;

    // Group g's name and its level of channel c (0 red, 1 green, 2 blue); g is taken modulo 4.
    CDuiString& Name(int g);
    const CDuiString& Name(int g) const { return const_cast<AudioStyleInfo*>(this)->Name(g); }
    BYTE& Level(int g, int c);
    BYTE Level(int g, int c) const { return const_cast<AudioStyleInfo*>(this)->Level(g, c); }

    bool operator==(const AudioStyleInfo&) const = default;
};

class MusicWnd : public DuiLib::WindowImplBase {
public:
    // The names a group gets back when its name is left empty.
    static const wchar_t* DefaultGroupName(int group);

    MusicWnd() = default;

    void SetAudioStyleInfo(const AudioStyleInfo& info) { m_info = info; }
    AudioStyleInfo GetAudioStyleInfo() const { return m_info; }
    // One of 48, 72, 96, 120, 144, 168, 192; anything else is 96 (with a line in the debug
    // output). Unchanged values do nothing.
    void SetDPI(int dpi);
    int GetDPI() const { return m_dpi; }
    // The first selected group option (0-3); -1 when none is selected or one is missing.
    int GetSelectedStyle();
    // Puts the three levels on the sliders; nothing when a slider is missing.
    void SetSliderColor(int red, int green, int blue);

    DUI_DECLARE_MESSAGE_MAP()
    void OnWindowInit(DuiLib::TNotifyUI& msg);
    void OnClick(DuiLib::TNotifyUI& msg) override;
    void OnItemSelect(DuiLib::TNotifyUI& msg);
    void OnSelectChanged(DuiLib::TNotifyUI& msg);
    void OnValueChanged(DuiLib::TNotifyUI& msg);
    void OnNameKillFocus(DuiLib::TNotifyUI& msg);
    void Notify(DuiLib::TNotifyUI& msg) override;

protected:
    LPCTSTR GetWindowClassName() const override { return L"MusicWnd"; }
    CDuiString GetSkinFile() override { return L"music.xml"; }
    void OnFinalMessage(HWND) override {}
    void InitWindow() override;
    // Alt+F4 closes the window with 0 (the program goes on); other commands take the default
    // handling and swap the maximise and restore buttons.
    LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

private:
    DuiLib::COptionUI* GroupOption(int group);
    DuiLib::CSliderUI* Slider(int channel);
    void OnTimer(UINT_PTR id);

    AudioStyleInfo m_info;
    int m_dpi = 96;
    DuiLib::CControlUI* m_closeBtn = nullptr;
    DuiLib::COptionUI* m_groups[AudioStyleInfo::kGroups] = {};
    DuiLib::CSliderUI* m_sliders[3] = {};
};

}  // namespace pages
