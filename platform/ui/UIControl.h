// The base of every control: name, text, colours, images, position, visibility, state, events,
// attributes and painting. Containers and the concrete controls derive from it.
#pragma once

#include <functional>

#include "platform/ui/UIDefs.h"

namespace DuiLib {

class CControlUI;
class CContainerUI;
using FINDCONTROLPROC = CControlUI* (*)(CControlUI*, LPVOID);

class CControlUI {
public:
    CControlUI();
    virtual ~CControlUI();
    CControlUI(const CControlUI&) = delete;
    CControlUI& operator=(const CControlUI&) = delete;

    virtual const CDuiString& GetName() const { return m_sName; }
    virtual void SetName(LPCTSTR pstrName) { m_sName = pstrName; }
    virtual LPCTSTR GetClass() const { return L"ControlUI"; }
    virtual LPVOID GetInterface(LPCTSTR pstrName);
    virtual UINT GetControlFlags() const { return 0; }

    // Checks that the control may act (visible and enabled); derived controls then notify.
    virtual bool Activate();
    virtual CPaintManagerUI* GetManager() const { return m_pManager; }
    virtual void SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit = true);
    virtual CControlUI* GetParent() const { return m_pParent; }

    // Text. With the resource-text flag the stored text is a language key and GetText returns the
    // key's text in the current language (the key itself when the language has no such key).
    virtual CDuiString GetText() const;
    virtual void SetText(LPCTSTR pstrText);
    const CDuiString& GetRawText() const { return m_sText; }
    bool IsResourceText() const { return m_bResourceText; }
    void SetResourceText(bool bResource);

    DWORD GetBkColor() const { return m_dwBackColor; }
    void SetBkColor(DWORD dwBackColor);
    DWORD GetBkColor2() const { return m_dwBackColor2; }
    void SetBkColor2(DWORD dwBackColor);
    const CDuiString& GetBkImage() const { return m_sBkImage; }
    void SetBkImage(LPCTSTR pStrImage);
    const CDuiString& GetForeImage() const { return m_sForeImage; }
    void SetForeImage(LPCTSTR pStrImage);
    DWORD GetForeColor() const { return m_dwForeColor; }
    void SetForeColor(DWORD dwForeColor);
    DWORD GetBorderColor() const { return m_dwBorderColor; }
    void SetBorderColor(DWORD dwBorderColor);
    DWORD GetFocusBorderColor() const { return m_dwFocusBorderColor; }
    void SetFocusBorderColor(DWORD dwBorderColor);
    int GetBorderSize() const;
    void SetBorderSize(int nSize);
    SIZE GetBorderRound() const { return m_cxyBorderRound; }
    void SetBorderRound(SIZE cxyRound);
    bool DrawImage(HDC hDC, LPCTSTR pStrImage, LPCTSTR pStrModify = nullptr);

    // Position. Sizes given to the setters are logical; the getters answer in pixels of the
    // manager's DPI.
    virtual const RECT& GetPos() const { return m_rcItem; }
    virtual RECT GetRelativePos() const;
    virtual void SetPos(RECT rc, bool bNeedInvalidate = true);
    virtual int GetWidth() const { return m_rcItem.right - m_rcItem.left; }
    virtual int GetHeight() const { return m_rcItem.bottom - m_rcItem.top; }
    virtual int GetX() const { return m_rcItem.left; }
    virtual int GetY() const { return m_rcItem.top; }
    virtual RECT GetPadding() const;
    virtual void SetPadding(RECT rcPadding);
    virtual SIZE GetFixedXY() const;
    virtual void SetFixedXY(SIZE szXY);
    virtual RECT GetFloatPos() const { return m_rcFloat; }
    virtual void SetFloatPos(RECT rc);
    virtual int GetFixedWidth() const;
    virtual void SetFixedWidth(int cx);
    virtual int GetFixedHeight() const;
    virtual void SetFixedHeight(int cy);
    virtual int GetMinWidth() const;
    virtual void SetMinWidth(int cx);
    virtual int GetMaxWidth() const;
    virtual void SetMaxWidth(int cx);
    virtual int GetMinHeight() const;
    virtual void SetMinHeight(int cy);
    virtual int GetMaxHeight() const;
    virtual void SetMaxHeight(int cy);
    virtual SIZE EstimateSize(SIZE szAvailable);
    virtual bool IsFloat() const { return m_bFloat; }
    virtual void SetFloat(bool bFloat = true);
    int Scale(int logical) const;

    virtual CDuiString GetToolTip() const;
    virtual void SetToolTip(LPCTSTR pstrText) { m_sToolTip = pstrText; }
    virtual void SetUserToolTitle(LPCTSTR pstrText) { m_sUserToolTitle = pstrText; }
    virtual CDuiString GetUserToolTitle() const { return m_sUserToolTitle; }
    virtual void SetUserToolText(LPCTSTR pstrText) { m_sUserToolText = pstrText; }
    virtual CDuiString GetUserToolText() const { return m_sUserToolText; }
    // The mouse pointer over the control (the "cursor" attribute); the arrow unless set.
    virtual UICursor GetCursor() const { return m_cursor; }
    void SetCursor(UICursor cursor) { m_cursor = cursor; }
    virtual const CDuiString& GetUserData() const { return m_sUserData; }
    virtual void SetUserData(LPCTSTR pstrText) { m_sUserData = pstrText; }
    virtual UINT_PTR GetTag() const { return m_pTag; }
    virtual void SetTag(UINT_PTR pTag) { m_pTag = pTag; }
    const CDuiString& GetStyleName() const { return m_sStyle; }

    // Visibility: a control is visible when it and every container above it are.
    virtual bool IsVisible() const { return m_bVisible && m_bInternVisible; }
    virtual void SetVisible(bool bVisible = true);
    virtual void SetInternVisible(bool bVisible = true);
    virtual bool IsEnabled() const { return m_bEnabled; }
    virtual void SetEnabled(bool bEnable = true);
    virtual bool IsMouseEnabled() const { return m_bMouseEnabled; }
    virtual void SetMouseEnabled(bool bEnable = true) { m_bMouseEnabled = bEnable; }
    virtual bool IsKeyboardEnabled() const { return m_bKeyboardEnabled; }
    virtual void SetKeyboardEnabled(bool bEnable = true) { m_bKeyboardEnabled = bEnable; }
    virtual bool IsFocused() const { return m_bFocused; }
    virtual void SetFocus();
    virtual bool IsContextMenuUsed() const { return m_bMenuUsed; }
    virtual void SetContextMenuUsed(bool bMenuUsed) { m_bMenuUsed = bMenuUsed; }
    virtual CDuiString GetVirtualWnd() const;
    virtual void SetVirtualWnd(LPCTSTR pstrValue) { m_sVirtualWnd = pstrValue; }

    // Tree search: Proc decides; the flags limit the search to visible, enabled or hit-testable
    // controls, top-most first.
    virtual CControlUI* FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags);

    // Pages. A page root starts a scope of its own: option groups, bound tab layouts and
    // CPaintManagerUI::FindPageControl resolve among the controls of one page, so a window may
    // hold many copies of one page and each copy keeps to itself. The builder marks the root of
    // every file it builds as a control tree (every file whose top element is not "Window": device
    // pages, sub-pages a builder callback builds, rows built from a file); the root element's
    // attribute pageroot="false" or SetPageRoot(false) takes the mark away (a file whose root must
    // share a group with its siblings, e.g. one entry of a bar of options), and code or the
    // attribute pageroot="true" marks any other control. A page root's children belong to it; the
    // root itself belongs to the page around it (found by name from there, grouped there).
    bool IsPageRoot() const { return m_bPageRoot; }
    void SetPageRoot(bool bPageRoot = true) { m_bPageRoot = bPageRoot; }
    // The page this control belongs to: the nearest page root above it (never the control
    // itself); null for the window's own controls.
    CControlUI* GetOwnerPage() const;

    // Repaint and re-layout requests. Controls of a window belong to the window's thread: a call
    // from any other thread ends the program with a message in builds with assertions (debug and
    // test builds); other threads post their work to the window's thread instead.
    void Invalidate();
    bool IsUpdateNeeded() const { return m_bUpdateNeeded; }
    void NeedUpdate();
    void NeedParentUpdate();

    // Called once, when the control first joins a paint manager; runs DoInit.
    virtual void Init();
    virtual void DoInit() {}

    // Entry point of events; forwards to DoEvent.
    virtual void Event(TEventUI& event);
    virtual void DoEvent(TEventUI& event);

    // Sets one skin attribute. Each class takes the names of its table and hands the others to
    // its base class; a name that reaches CControlUI's table unknown is ignored (and reported to
    // the strict builder). An override that takes a name must not pass it on to its base.
    virtual void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue);
    CControlUI* ApplyAttributeList(LPCTSTR pstrList);

    // Whether the control's own background covers rc (inside its rectangle) with opaque pixels,
    // so nothing behind it shows there: a repaint of rc may then start at the control. False
    // unless a class knows it paints so.
    virtual bool PaintsOpaquely(const RECT& rc) const;
    // The container whose items are painted in order over its own look and under nothing but
    // its scroll bars (CContainerUI::DoPaint), so one of them may paint a rectangle alone; null
    // for a control without items and for a container that paints otherwise.
    virtual const CContainerUI* ItemsPaintedInOrder() const { return nullptr; }

    virtual bool Paint(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl = nullptr);
    virtual bool DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl);
    virtual void PaintBkColor(HDC hDC);
    virtual void PaintBkImage(HDC hDC);
    virtual void PaintStatusImage(HDC hDC);
    virtual void PaintForeColor(HDC hDC);
    virtual void PaintForeImage(HDC hDC);
    virtual void PaintText(HDC hDC);
    virtual void PaintBorder(HDC hDC);

    // Changes each time the control asks to be repainted (Invalidate, NeedUpdate): a control that
    // keeps a picture of itself learns from it that what it shows may have changed.
    unsigned GetPaintSerial() const { return m_uPaintSerial; }

    // The rectangle painting is clipped to during the current DoPaint.
    const RECT& GetPaintRect() const { return m_rcPaint; }

protected:
    CPaintManagerUI* m_pManager = nullptr;
    CControlUI* m_pParent = nullptr;
    CDuiString m_sName;
    CDuiString m_sText;
    CDuiString m_sToolTip;
    CDuiString m_sUserToolTitle;
    CDuiString m_sUserToolText;
    CDuiString m_sUserData;
    CDuiString m_sVirtualWnd;
    CDuiString m_sBkImage;
    CDuiString m_sForeImage;
    CDuiString m_sStyle;
    UINT_PTR m_pTag = 0;
    UICursor m_cursor = UICursor::kArrow;
    bool m_bResourceText = false;
    bool m_bUpdateNeeded = true;
    bool m_bVisible = true;
    bool m_bInternVisible = true;
    bool m_bEnabled = true;
    bool m_bMouseEnabled = true;
    bool m_bKeyboardEnabled = true;
    bool m_bFocused = false;
    bool m_bFloat = false;
    bool m_bMenuUsed = false;
    bool m_bInited = false;
    bool m_bPageRoot = false;
    RECT m_rcItem{};
    RECT m_rcPaint{};
    RECT m_rcPadding{};
    RECT m_rcFloat{};
    SIZE m_cXY{};
    SIZE m_cxyFixed{};
    SIZE m_cxyMin{};
    SIZE m_cxyMax{9999, 9999};
    DWORD m_dwBackColor = 0;
    DWORD m_dwBackColor2 = 0;
    DWORD m_dwForeColor = 0;
    DWORD m_dwBorderColor = 0;
    DWORD m_dwFocusBorderColor = 0;
    int m_nBorderSize = 0;
    SIZE m_cxyBorderRound{};
    unsigned m_uPaintSerial = 0;
};

}  // namespace DuiLib
