#include "devices/DeviceBarUI.h"

#include <algorithm>
#include <vector>

namespace devices {

using namespace DuiLib;

CControlUI* CDeviceBarUI::CreateControl() {
    return new CDeviceBarUI;
}

LPVOID CDeviceBarUI::GetInterface(LPCTSTR pstrName) {
    if (pstrName != nullptr && CDuiString(pstrName) == L"DeviceBar") {
        return this;
    }
    return CHorizontalLayoutUI::GetInterface(pstrName);
}

void CDeviceBarUI::ShowEntry(CControlUI* entry) {
    m_keep = entry;
    NeedUpdate();
}

void CDeviceBarUI::SetHeld(bool held) {
    if (held != m_held) {
        m_held = held;
        Invalidate();
    }
}

bool CDeviceBarUI::DoPaint(HDC hDC, const RECT& rcPaint, CControlUI* pStopControl) {
    if (m_held) {
        return CControlUI::DoPaint(hDC, rcPaint, pStopControl);
    }
    return CHorizontalLayoutUI::DoPaint(hDC, rcPaint, pStopControl);
}

CControlUI* CDeviceBarUI::FindControl(FINDCONTROLPROC Proc, LPVOID pData, UINT uFlags) {
    // The pointer finds the bar itself where a held entry lies.
    if (m_held && (uFlags & UIFIND_HITTEST) != 0) {
        return CControlUI::FindControl(Proc, pData, uFlags);
    }
    return CHorizontalLayoutUI::FindControl(Proc, pData, uFlags);
}

bool CDeviceBarUI::IsInView(CControlUI* child) const {
    if (child == nullptr || !child->IsVisible() || GetItemIndex(child) < 0) {
        return false;
    }
    const RECT inner = GetInnerRect();
    const RECT& r = child->GetPos();
    return r.left >= inner.left && r.right <= inner.right && r.right > r.left;
}

bool CDeviceBarUI::Remove(CControlUI* pControl, bool bDoNotDestroy) {
    if (pControl == m_keep) {
        m_keep = nullptr;
    }
    return CHorizontalLayoutUI::Remove(pControl, bDoNotDestroy);
}

bool CDeviceBarUI::RemoveAt(int iIndex, bool bDoNotDestroy) {
    if (GetItemAt(iIndex) == m_keep) {
        m_keep = nullptr;
    }
    return CHorizontalLayoutUI::RemoveAt(iIndex, bDoNotDestroy);
}

void CDeviceBarUI::RemoveAll() {
    m_keep = nullptr;
    CHorizontalLayoutUI::RemoveAll();
}

void CDeviceBarUI::SetPos(RECT rc, bool bNeedInvalidate) {
    CControlUI::SetPos(rc, bNeedInvalidate);
    const RECT inner = GetInnerRect();
    const int room = std::max(0, inner.right - inner.left);
    const int height = std::max(0, inner.bottom - inner.top);
    const int gap = std::max(0, GetChildPadding());

    std::vector<CControlUI*> shown;
    for (int i = 0; i < GetCount(); ++i) {
        CControlUI* c = GetItemAt(i);
        if (!c->IsVisible()) {
            continue;
        }
        if (c->IsFloat()) {
            SetFloatPos(i);
            continue;
        }
        shown.push_back(c);
    }
    const int count = static_cast<int>(shown.size());
    m_inView = 0;
    if (count == 0) {
        m_first = 0;
        return;
    }

    // The entries are alike: the first one's widths stand for all.
    const int natural = std::max(1, static_cast<int>(shown[0]->EstimateSize({room, height}).cx));
    const int least = std::clamp(shown[0]->GetMinWidth(), 1, natural);
    const long long allNatural = static_cast<long long>(count) * (natural + gap) - gap;
    const bool filled = allNatural > room;
    int inView = count;
    // Room to spare widens the entries alike, up to their greatest width ("maxwidth"), so their
    // names get the room too.
    const int widest = std::max(natural, shown[0]->GetMaxWidth());
    int width = std::clamp((room - (count - 1) * gap) / count, natural, widest);
    if (filled) {
        // As many whole entries as fit at their least width, widened alike to fill the bar.
        inView = std::clamp((room + gap) / (least + gap), 1, count);
        width = std::max(1, (room - (inView - 1) * gap) / inView);
    }
    m_first = std::clamp(m_first, 0, count - inView);
    const auto kept = std::find(shown.begin(), shown.end(), m_keep);
    if (kept != shown.end()) {
        const int k = static_cast<int>(kept - shown.begin());
        if (k < m_first) {
            m_first = k;
        } else if (k >= m_first + inView) {
            m_first = k - inView + 1;
        }
    }
    m_inView = inView;

    // A filled bar ends at its inner edge exactly: the last entry in view takes the pixels the
    // even share leaves, so the entries beyond either edge lie wholly outside the bar.
    const int lastExtra = filled ? std::max(0, room - (inView * (width + gap) - gap)) : 0;
    for (int i = 0; i < count; ++i) {
        CControlUI* c = shown[static_cast<std::size_t>(i)];
        const int slot = i - m_first;
        long long left = inner.left + static_cast<long long>(slot) * (width + gap);
        int w = width;
        if (slot == inView - 1) {
            w += lastExtra;
        } else if (slot >= inView) {
            left += lastExtra;
        }
        const RECT pad = c->GetPadding();
        const int h = std::clamp(static_cast<int>(c->EstimateSize({room, height}).cy), 0,
                                 std::max(0, height - pad.top));
        const int top = inner.top + pad.top;
        const RECT r{static_cast<LONG>(left), top, static_cast<LONG>(left + w),
                     h > 0 ? top + h : inner.bottom - pad.bottom};
        c->SetPos(r, false);
    }
}

}  // namespace devices
