/*
 * Builds the About box and the window menu that opens it. OpenDialogMenu writes the menu's XML
 * from the item texts, escaping them and marking Close enabled or not from closeEnabled, then
 * hands it to a CMenuWnd anchored by its top-right corner; the caller keeps the returned menu
 * alive. CAboutDlg takes its layout from the inline skin, makes CMyButton for the skin's MyButton
 * tag, fills the title, version and description by control name in InitWindow, and closes with
 * IDOK from its OK button.
 */
#include "fwtool/AboutDlg.h"

#include "fwtool/FentrixControls.h"

#ifndef FENTRIX_VERSION
// Used when the build defines no version, so AboutVersionText gives "Fentrix, Version 1.0".
#define FENTRIX_VERSION "1.0"
#endif

namespace fentrix {

using namespace DuiLib;

namespace {

// The box in the dialog's colours: a title line, the version, a line on what the tool does, OK.
constexpr const wchar_t* kAboutSkin =
    LR"(<?xml version="1.0" encoding="UTF-8"?>
<Window size="400,180">
  <Font id="0" name="Arial" size="13"/>
  <Font id="1" name="Arial" size="13" bold="true"/>
  <VerticalLayout bkcolor="#FF0F0F0F" bordercolor="#FF3C3C3C" bordersize="1">
    <Label name="about_title" float="true" pos="12,10,388,30" font="1" textcolor="#FFFFFFFF"
           align="left"/>
    <Label name="about_version" float="true" pos="20,48,380,68" font="0" textcolor="#FFFFFFFF"
           align="left"/>
    <Text name="about_text" float="true" pos="20,74,380,122" font="0" textcolor="#FFC0C0C0"
          align="left"/>
    <MyButton name="about_ok_btn" float="true" pos="156,138,244,164" font="0" text="OK"/>
  </VerticalLayout>
</Window>
)";

CDuiString Wide(const std::string& utf8) {
    return CDuiString::FromUtf8(utf8);
}

// Text in XML: the few characters that cannot stand as they are.
std::string XmlText(const std::string& text) {
    // Escapes &, < and " because the text lands inside a double-quoted attribute; for example
    // "A&B" becomes "A&amp;B".
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

}  // namespace

std::string AboutVersionText() {
    return std::string("Fentrix, Version ") + FENTRIX_VERSION;
}

std::unique_ptr<CMenuWnd> OpenDialogMenu(CPaintManagerUI* pm, POINT topRight, bool closeEnabled) {
    // closeEnabled goes in as the literal attribute value "true" or "false"; the text of both
    // items passes through XmlText first.
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<Window><Font id=\"0\" name=\"Arial\" size=\"13\"/>"
        "<Menu name=\"fentrix_menu\" width=\"170\" bkcolor=\"#FF1E1E1E\" bordercolor=\"#FF3C3C3C\" "
        "bordersize=\"1\" inset=\"1,4,1,4\" itemfont=\"0\" itemtextcolor=\"#FFFFFFFF\" "
        "itemhottextcolor=\"#FFFFFFFF\" itemhotbkcolor=\"#FF3C3C3C\" "
        "itemdisabledtextcolor=\"#FF6E6E6E\">"
        "<MenuElement name=\"about_item\" text=\"" +
        XmlText(kAboutItemText) +
        "\" height=\"28\"/>"
        "<MenuElement name=\"close_item\" text=\"" +
        XmlText(kCloseItemText) + "\" height=\"28\" enabled=\"" +
        (closeEnabled ? "true" : "false") +
        "\"/>"
        "</Menu></Window>";
    auto menu = std::make_unique<CMenuWnd>();
    // Right and top alignment put the menu's top-right corner at topRight, so the menu opens to
    // the left and below that point.
    menu->Init(nullptr, Wide(xml), topRight, pm, nullptr,
               eMenuAlignment_Right | eMenuAlignment_Top);
    return menu;
}

DUI_BEGIN_MESSAGE_MAP(CAboutDlg, WindowImplBase)
DUI_ON_CLICK_CTRNAME(kAboutOk, OnOk)
DUI_END_MESSAGE_MAP()

UINT CAboutDlg::DoModal(HWND owner) {
    // Returns 0 when the window cannot be made, a result that is neither IDOK nor any other
    // button's.
    if (Create(owner, Wide(kAboutTitleText), WS_POPUP, WS_EX_TOOLWINDOW) == nullptr) {
        return 0;
    }
    CenterWindow();
    return ShowModal();
}

void CAboutDlg::OnOk(TNotifyUI&) {
    Close(IDOK);
}

CDuiString CAboutDlg::GetSkinFile() {
    return kAboutSkin;
}

CControlUI* CAboutDlg::CreateControl(LPCTSTR pstrClass) {
    // The case-insensitive match on the class name turns the skin's MyButton tag into a CMyButton;
    // any other class gets nullptr.
    if (CDuiString(pstrClass).CompareNoCase(CMyButton::kClassName) == 0) {
        return new CMyButton;
    }
    return nullptr;
}

void CAboutDlg::InitWindow() {
    // Each control is looked up by name, and a missing one is skipped, not treated as an error.
    if (CControlUI* title = m_pm.FindControl(kAboutTitle)) {
        title->SetText(Wide(kAboutTitleText));
    }
    if (CControlUI* version = m_pm.FindControl(kAboutVersion)) {
        version->SetText(Wide(AboutVersionText()));
    }
    if (CControlUI* text = m_pm.FindControl(L"about_text")) {
        text->SetText(Wide(kAboutDescriptionText));
    }
}

}  // namespace fentrix
