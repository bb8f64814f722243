// Two list rows for skins. CCloudShareListItemUI draws a frame while the mouse is over it (when
// the owning list's hot image is set, in the list's line colour). CComboEditContainerElementUI
// builds its children from "XML\CustomControlXML\ComboEditElementItem.xml" and routes its events
// as below; skins use it through the element "ComboEditContainerElement".
#pragma once

#include "platform/ui/UIlib.h"

namespace pages {

class CCloudShareListItemUI : public DuiLib::CListContainerElementUI {
public:
    static DuiLib::CControlUI* CreateControl() { return new CCloudShareListItemUI; }
    LPCTSTR GetClass() const override { return L"CloudShareListItemUI"; }
    LPVOID GetInterface(LPCTSTR pstrName) override {
        return CListContainerElementUI::GetInterface(pstrName);
    }
    // "itemactivate" when the control may act.
    bool Activate() override;
    // Enter and leave track the hot state; the context menu sends "menu" when enabled and is
    // dropped otherwise; everything else is the list row's.
    void DoEvent(DuiLib::TEventUI& event) override;
    void DrawItemBk(DuiLib::HDC hDC, const RECT& rcItem) override;
};

class CComboEditContainerElementUI : public DuiLib::CListContainerElementUI {
public:
    static constexpr const wchar_t* kLayoutFile =
        L"XML\\CustomControlXML\\ComboEditElementItem.xml";

    ~CComboEditContainerElementUI() override;
    static DuiLib::CControlUI* CreateControl() { return new CComboEditContainerElementUI; }
    LPCTSTR GetClass() const override { return L"ComboEditContainerElement"; }
    LPVOID GetInterface(LPCTSTR pstrName) override;
    // The children come from the layout file (built with this control's paint manager).
    void DoInit() override;
    // Double click and Return activate ("return" follows Return); a press selects, Ctrl+press
    // toggles the selection; a release sends "itemclick"; timers become "timer"; the context
    // menu "menu" when enabled. Other events go to the owning list. A row that takes no mouse
    // input hands every mouse event to the list.
    void DoEvent(DuiLib::TEventUI& event) override;
    // "normalimage", "hotimage" and "selectedimage" (exactly so) are ignored; other attributes
    // are the plain container's.
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;

private:
    void PassOn(DuiLib::TEventUI& event);
};

}  // namespace pages
