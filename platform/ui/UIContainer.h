// Containers and layouts: the plain container (children share its inner rectangle), horizontal
// and vertical layouts (fixed sizes, shared remainder, padding, inset, child padding, floating
// children at a position), and the tab layout (one visible child). A layout whose content does
// not fit may scroll it, with a visible scroll bar on each scrolled axis. The plain container and
// the scrolling are in UIContainer.cpp, the layouts in UILayout.cpp.
#pragma once

#include <vector>

#include "platform/ui/UIControl.h"

namespace DuiLib {

class CScrollBarUI;

class IContainerUI {
public:
    virtual ~IContainerUI() = default;
    virtual CControlUI* GetItemAt(int iIndex) const = 0;
    virtual int GetItemIndex(CControlUI* pControl) const = 0;
    virtual bool SetItemIndex(CControlUI* pControl, int iIndex) = 0;
    virtual int GetCount() const = 0;
    virtual bool Add(CControlUI* pControl) = 0;
    virtual bool AddAt(CControlUI* pControl, int iIndex) = 0;
    virtual bool Remove(CControlUI* pControl, bool bDoNotDestroy = false) = 0;
    virtual bool RemoveAt(int iIndex, bool bDoNotDestroy = false) = 0;
    virtual void RemoveAll() = 0;
};

class CContainerUI : public CControlUI, public IContainerUI {
public:
    CContainerUI();
    ~CContainerUI() override;

    LPCTSTR GetClass() const override { return L"ContainerUI"; }
    LPVOID GetInterface(LPCTSTR pstrName) override;

    CControlUI* GetItemAt(int iIndex) const override;
    int GetItemIndex(CControlUI* pControl) const override;
    bool SetItemIndex(CControlUI* pControl, int iIndex) override;
    int GetCount() const override { return static_cast<int>(m_items.size()); }
    bool Add(CControlUI* pControl) override;
    bool AddAt(CControlUI* pControl, int iIndex) override;
    // Removes and (unless bDoNotDestroy or auto-destroy is off) deletes the child; a child that
    // belongs to a window is deleted from the message loop, so it may remove itself.
    bool Remove(CControlUI* pControl, bool bDoNotDestroy = false) override;
    bool RemoveAt(int iIndex, bool bDoNotDestroy = false) override;
    void RemoveAll() override;

    void SetAutoDestroy(bool bAuto) { m_bAutoDestroy = bAuto; }
    bool IsAutoDestroy() const { return m_bAutoDestroy; }
    void SetDelayedDestroy(bool bDelayed) { m_bDelayedDestroy = bDelayed; }
    bool IsDelayedDestroy() const { return m_bDelayedDestroy; }

    virtual RECT GetInset() const;
    virtual void SetInset(RECT rcInset);
    virtual int GetChildPadding() const;
    virtual void SetChildPadding(int iPadding);
    virtual UINT GetChildAlign() const { return m_iChildAlign; }
    virtual void SetChildAlign(UINT iAlign) {
        m_iChildAlign = iAlign;
        NeedUpdate();
    }
    virtual UINT GetChildVAlign() const { return m_iChildVAlign; }
    virtual void SetChildVAlign(UINT iVAlign) {
        m_iChildVAlign = iVAlign;
        NeedUpdate();
    }
    virtual bool IsMouseChildEnabled() const { return m_bMouseChildEnabled; }
    virtual void SetMouseChildEnabled(bool bEnable = true) { m_bMouseChildEnabled = bEnable; }

    void SetVisible(bool bVisible = true) override;
    void SetInternVisible(bool bVisible = true) override;
    void SetEnabled(bool bEnable = true) override;
    void SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit = true) override;
    CControlUI* FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) override;
    void DoEvent(TEventUI& event) override;
    void SetPos(RECT rc, bool bNeedInvalidate = true) override;
    bool DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl) override;
    const CContainerUI* ItemsPaintedInOrder() const override { return this; }
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;

    // Scrolling of the content ("vscrollbar", "hscrollbar"); the range on each axis is what does
    // not fit. A scrolled axis shows its scroll bar while there is something to scroll; the bar
    // takes its room from the children. Its look comes from the window's default attributes for
    // "VScrollBar" / "HScrollBar", then from "vscrollbarstyle" / "hscrollbarstyle" (the name of a
    // style, or an attribute list).
    void EnableScrollBar(bool bEnableVertical = true, bool bEnableHorizontal = false);
    bool IsVScrollEnabled() const { return m_bVScroll; }
    bool IsHScrollEnabled() const { return m_bHScroll; }
    CScrollBarUI* GetVerticalScrollBar() const { return m_pVerticalScrollBar; }
    CScrollBarUI* GetHorizontalScrollBar() const { return m_pHorizontalScrollBar; }
    SIZE GetScrollPos() const { return m_szScrollPos; }
    SIZE GetScrollRange() const { return m_szScrollRange; }
    virtual void SetScrollPos(SIZE szPos);
    // Pixels of one line step ("scrollstepsize"; 20 logical pixels when not set).
    int GetScrollLineSize() const;
    void SetScrollStepSize(int nSize) { m_nScrollStepSize = nSize; }
    virtual void LineUp();
    virtual void LineDown();
    virtual void PageUp();
    virtual void PageDown();
    virtual void HomeUp();
    virtual void EndDown();
    virtual void LineLeft();
    virtual void LineRight();
    virtual void PageLeft();
    virtual void PageRight();
    virtual void HomeLeft();
    virtual void EndRight();

    // The rectangle inside the inset, without the scroll bars that show.
    RECT GetInnerRect() const;

    int FindSelectable(int iIndex, bool bForward = true) const;

    using CControlUI::SetFloatPos;  // this container's own floating position stays reachable

protected:
    // Places a floating child at its position relative to this container.
    void SetFloatPos(int iIndex);

    // One child of a box layout and its length along the layout's axis.
    struct BoxSlot {
        CControlUI* pControl;
        RECT rcPadding;
        int iLength;
    };
    // The lengths along one axis of the visible children inside rcInner (the floating ones are
    // placed here instead): a child that estimates a length keeps it within its min and max, the
    // others share out what is left, the last of them taking the rounding remainder. iContent gets
    // the length they all take with their padding and the spacing between them.
    std::vector<BoxSlot> LayOutAxis(const RECT& rcInner, bool bVertical, int& iContent);
    void DestroyChild(CControlUI* pControl);
    // A layout calls this once it knows the size its children need (0 for an axis it does not
    // measure): sets the scroll ranges, keeps the position within them, shows or hides the bars
    // and places them. True when a bar came or went: the layout has then already been run again
    // for the new room, and the caller stops.
    bool ProcessScrollBar(int cxRequired, int cyRequired);
    // The length across a box layout's axis that its largest child takes with its padding:
    // heights when bHeights, else widths. 0 when the content does not scroll that way.
    int RequiredAcross(const std::vector<BoxSlot>& slots, SIZE szAvailable, bool bHeights);

private:
    void ApplyScrollBarLook(CScrollBarUI* pBar);
    CScrollBarUI* m_pVerticalScrollBar = nullptr;
    CScrollBarUI* m_pHorizontalScrollBar = nullptr;
    CDuiString m_sVScrollBarStyle;
    CDuiString m_sHScrollBarStyle;
    int m_nScrollStepSize = 0;
    int m_nScrollRelayout = 0;

protected:
    std::vector<CControlUI*> m_items;
    RECT m_rcInset{};
    int m_iChildPadding = 0;
    UINT m_iChildAlign = DT_LEFT;
    UINT m_iChildVAlign = DT_TOP;
    bool m_bAutoDestroy = true;
    bool m_bDelayedDestroy = true;
    bool m_bMouseChildEnabled = true;
    bool m_bVScroll = false;
    bool m_bHScroll = false;
    SIZE m_szScrollPos{};
    SIZE m_szScrollRange{};
};

class CVerticalLayoutUI : public CContainerUI {
public:
    LPCTSTR GetClass() const override { return L"VerticalLayoutUI"; }
    LPVOID GetInterface(LPCTSTR pstrName) override;
    UINT GetControlFlags() const override { return 0; }
    void SetPos(RECT rc, bool bNeedInvalidate = true) override;
};

class CHorizontalLayoutUI : public CContainerUI {
public:
    LPCTSTR GetClass() const override { return L"HorizontalLayoutUI"; }
    LPVOID GetInterface(LPCTSTR pstrName) override;
    void SetPos(RECT rc, bool bNeedInvalidate = true) override;
};

class CTabLayoutUI : public CContainerUI {
public:
    LPCTSTR GetClass() const override { return L"TabLayoutUI"; }
    LPVOID GetInterface(LPCTSTR pstrName) override;

    bool Add(CControlUI* pControl) override;
    bool AddAt(CControlUI* pControl, int iIndex) override;
    bool Remove(CControlUI* pControl, bool bDoNotDestroy = false) override;
    void RemoveAll() override;
    int GetCurSel() const { return m_iCurSel; }
    // Shows child iIndex and hides the others; "tabselect" (wParam new, lParam old) when
    // bTriggerEvent. False for an index out of range.
    virtual bool SelectItem(int iIndex, bool bTriggerEvent = true);
    virtual bool SelectItem(CControlUI* pControl, bool bTriggerEvent = true);
    void SetPos(RECT rc, bool bNeedInvalidate = true) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;

protected:
    int m_iCurSel = -1;
};

}  // namespace DuiLib
