// The device bar ("device_select_layout"): one row of device-bar entries in which every shown
// entry can be seen and reached, whatever the bar's width and the number of devices.
//
// While every shown entry fits at the width the skin gives it, the entries stand side by side from
// the left, widened alike into the room there is up to their greatest width ("maxwidth"). When
// they do not, the bar is filled edge to edge with as many whole entries as fit at
// no less than their least width ("minwidth"), each widened alike to take the room there is; the
// other entries lie beyond the bar's edges, where nothing of them is drawn or reached, and the row
// scrolls by whole entries. ShowEntry scrolls as little as brings an entry whole into view, and the
// bar keeps that entry in view when it changes size or entries come and go, so the selected
// device never hides behind an edge. Floating children are placed as a layout places them.
//
// A held bar lays its entries out as ever but neither draws them nor lets the pointer reach them:
// it shows its own background only, until it is let go and shows them all at once.
#pragma once

#include "platform/ui/UIlib.h"

namespace devices {

class CDeviceBarUI : public DuiLib::CHorizontalLayoutUI {
public:
    static DuiLib::CControlUI* CreateControl();
    LPCTSTR GetClass() const override { return L"DeviceBar"; }
    LPVOID GetInterface(LPCTSTR pstrName) override;

    void SetPos(RECT rc, bool bNeedInvalidate = true) override;
    bool Remove(DuiLib::CControlUI* pControl, bool bDoNotDestroy = false) override;
    bool RemoveAt(int iIndex, bool bDoNotDestroy = false) override;
    void RemoveAll() override;
    bool DoPaint(DuiLib::HDC hDC, const RECT& rcPaint, DuiLib::CControlUI* pStopControl) override;
    // A held bar's entries are not painted: no repaint may start at one of them.
    const DuiLib::CContainerUI* ItemsPaintedInOrder() const override {
        return m_held ? nullptr : CHorizontalLayoutUI::ItemsPaintedInOrder();
    }
    DuiLib::CControlUI* FindControl(DuiLib::FINDCONTROLPROC Proc, LPVOID pData,
                                    UINT uFlags) override;

    void SetHeld(bool held);
    bool IsHeld() const { return m_held; }

    // Brings a shown child whole into view at the next layout and keeps it there; null keeps none.
    void ShowEntry(DuiLib::CControlUI* entry);
    DuiLib::CControlUI* GetKeptEntry() const { return m_keep; }
    // After the last layout: the position among the shown children of the first one in view, and
    // how many are in view.
    int GetFirstInView() const { return m_first; }
    int GetCountInView() const { return m_inView; }
    // The child lies whole within the bar (after the last layout).
    bool IsInView(DuiLib::CControlUI* child) const;

private:
    DuiLib::CControlUI* m_keep = nullptr;
    int m_first = 0;
    int m_inView = 0;
    bool m_held = false;
};

}  // namespace devices
