// The scroll bar of a container or list: an arrow button at each end, a track, and a thumb whose
// length shows how much of the content is in view. Pressing an arrow scrolls by a line, pressing
// the track beside the thumb by a page (both repeat while held), dragging the thumb follows the
// mouse, and the wheel over the bar scrolls its owner. Every part is drawn from skin attributes:
// state images with the usual names (button1normalimage, thumbhotimage, bkpushedimage, ...) or,
// where no image is given, plain colours (bkcolor for the track, thumbcolor, buttoncolor,
// arrowcolor and their hot and pushed forms).
#pragma once

#include "platform/ui/UIControl.h"

namespace DuiLib {

class CContainerUI;

class CScrollBarUI : public CControlUI {
public:
    CScrollBarUI();
    LPCTSTR GetClass() const override { return L"ScrollBarUI"; }
    LPVOID GetInterface(LPCTSTR pstrName) override;

    // The container the bar scrolls; null for a bar standing alone (it then keeps its own
    // position).
    CContainerUI* GetOwner() const { return m_pOwner; }
    void SetOwner(CContainerUI* pOwner) { m_pOwner = pOwner; }
    bool IsHorizontal() const { return m_bHorizontal; }
    void SetHorizontal(bool bHorizontal = true);
    // Range and position in pixels of the owner's content (what does not fit, and how far it is
    // scrolled).
    int GetScrollRange() const { return m_nRange; }
    void SetScrollRange(int nRange);
    int GetScrollPos() const { return m_nScrollPos; }
    void SetScrollPos(int nPos);
    int GetLineSize() const;
    void SetLineSize(int nSize) { m_nLineSize = nSize; }

    // Whether the owner shows the bar (there is something to scroll), whatever the containers
    // above do; the owner changes it while it lays out, so it asks for no new layout.
    bool IsShown() const { return m_bVisible; }
    void SetShown(bool bShown) { m_bVisible = bShown; }

    // The parts in window pixels (empty when not shown).
    RECT GetButton1Rect() const { return m_rcButton1; }
    RECT GetButton2Rect() const { return m_rcButton2; }
    RECT GetThumbRect() const { return m_rcThumb; }

    // A scroll bar never takes the keyboard focus: clicking it leaves the focus where it was.
    void SetFocus() override {}
    void SetPos(RECT rc, bool bNeedInvalidate = true) override;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(LPCTSTR pstrName, LPCTSTR pstrValue) override;
    void PaintBkImage(HDC hDC) override;
    void PaintStatusImage(HDC hDC) override;

private:
    enum PartState { kNormal, kHot, kPushed, kDisabled, kStates };
    // The grip (rail) is drawn in the middle of the thumb; bk is the track behind everything
    // (its colour is the control's bkcolor).
    enum Part { kButton1, kButton2, kThumb, kRail, kBk, kParts };
    struct PartLook {
        CDuiString image[kStates];
        DWORD color[kStates - 1] = {};  // normal, hot, pushed (disabled draws the normal colour)
    };
    enum class Hold { kNone, kButton1, kButton2, kThumb, kTrackBefore, kTrackAfter };

    void PlaceParts();
    // One step of what the held part does (a line or a page towards the press).
    void Step(Hold hold);
    void ScrollTo(int nPos);
    PartState StateOf(UINT uState) const;
    void PaintPart(HDC hDC, const RECT& rc, const PartLook& look, UINT uState, int arrow);
    template <int P, int S>
    static void SetPartImage(CScrollBarUI& c, LPCTSTR value);
    template <int P, int S>
    static void SetPartColor(CScrollBarUI& c, LPCTSTR value);

    CContainerUI* m_pOwner = nullptr;
    bool m_bHorizontal = false;
    bool m_bShowButton1 = true;
    bool m_bShowButton2 = true;
    int m_nRange = 0;
    int m_nScrollPos = 0;
    int m_nLineSize = 0;
    RECT m_rcButton1{};
    RECT m_rcButton2{};
    RECT m_rcThumb{};
    UINT m_uButton1State = 0;
    UINT m_uButton2State = 0;
    UINT m_uThumbState = 0;
    UINT m_uBarState = 0;
    Hold m_hold = Hold::kNone;
    POINT m_ptDragStart{};
    POINT m_ptLastMouse{};
    int m_nDragStartPos = 0;
    PartLook m_parts[kParts];
    DWORD m_dwArrowColor = 0xFF606060;
};

}  // namespace DuiLib
