// The colour picker: a modal window with a colour palette, a preview, red, green and blue edits,
// twenty preset colours and twenty slots in which the user collects colours of their own. The
// chosen preset and the collected colours persist in "color_option_info.config" in the user
// data folder, first copied from the program's DefaultData folder. The window ends with 1 for
// OK (GetColor then gives the preview's colour), 2 for OK without a palette in the skin, and 0
// for every other way out.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/ui/UIlib.h"

namespace pages {

// The eight upper-case hexadecimal digits of an 0xAARRGGBB colour, alpha first, no prefix.
std::string JsonHex8(std::uint32_t value);
// A colour text read back: its leading hexadecimal digits (0 when there are none); a number
// that does not fit in 32 bits gives 0xFFFFFFFF.
std::uint32_t ParseJsonHex(const std::string& text);

class CColorSelectWnd : public DuiLib::WindowImplBase {
public:
    static constexpr int kSlotCount = 20;
    static constexpr const char* kColorFileName = "color_option_info.config";
    static constexpr const wchar_t* kSevenColorImage = L"common/base1.png";

    CColorSelectWnd() = default;

    // The user's colour list and its default copy.
    static std::filesystem::path UserColorFile();
    static std::filesystem::path DefaultColorFile();

    // One of 48, 72, 96, 120, 144, 168, 192; anything else is 96 (with a line in the debug
    // output).
    void SetDPI(int dpi);
    int GetDPI() const { return m_dpi; }
    // Shows the colour in the preview, the palette and the edits, and stores it.
    void SetColor(DWORD color);
    DWORD GetColor() const { return m_color; }
    // Offers the seven-colour option or not (off also clears it).
    void Show7Color(int flag);
    void Set7Color(int flag);
    int Get7Color() const { return m_sevenColor; }
    int GetPresetSelection() const { return m_presetSel; }
    int GetCollectedSelection() const { return m_collectSel; }

    DUI_DECLARE_MESSAGE_MAP()
    void OnWindowInit(DuiLib::TNotifyUI& msg);
    void OnClick(DuiLib::TNotifyUI& msg) override;
    void OnSelectChanged(DuiLib::TNotifyUI& msg);
    // The window's own focus handler stays reachable beside the notification of the same name.
    using DuiLib::WindowImplBase::OnKillFocus;
    void OnKillFocus(DuiLib::TNotifyUI& msg);
    void OnCheckClick(DuiLib::TNotifyUI& msg);
    void OnItemSelect(DuiLib::TNotifyUI&) {}
    void Notify(DuiLib::TNotifyUI& msg) override;

protected:
    LPCTSTR GetWindowClassName() const override { return L"ColorSelectWnd"; }
    CDuiString GetSkinFile() override { return L"PalletDialog.xml"; }
    void OnFinalMessage(HWND) override {}
    void InitWindow() override;
    // The system close (Alt+F4) closes the picker with 0; other commands take the default
    // handling and swap the maximise and restore buttons.
    LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

private:
    DuiLib::CControlUI* Preview();
    DuiLib::COptionUI* Option(const wchar_t* prefix, int index);
    void ShowColorInEdits(DWORD color);
    void StoreCollectedColor();
    void SavePresets();
    void SaveCollected();
    void LoadCollected();

    DuiLib::CControlUI* m_closeBtn = nullptr;
    DuiLib::CControlUI* m_maxBtn = nullptr;
    DuiLib::CControlUI* m_restoreBtn = nullptr;
    DuiLib::CControlUI* m_minBtn = nullptr;
    DuiLib::CControlUI* m_menuBtn = nullptr;
    DuiLib::CControlUI* m_laterBtn = nullptr;
    DuiLib::CColorPaletteUI* m_palette = nullptr;
    int m_dpi = 96;
    DWORD m_color = 0xFFFFFFFF;
    int m_presetSel = 4;
    int m_collectSel = 0;
    int m_sevenColor = 0;
};

}  // namespace pages
