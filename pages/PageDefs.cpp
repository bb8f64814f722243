/*
 * Holds helpers shared by the page windows: checking and applying a window DPI with a resize to
 * the scaled layout, picking the DPI for dialogs, finding a control by name within a subtree, and
 * enabling or disabling a subtree.
 */
#include "pages/PageDefs.h"

#include <cwchar>
#include <vector>

#include "platform/core/Debug.h"

namespace pages {

using namespace DuiLib;

bool IsAcceptedDpi(int dpi) {
    for (int accepted : kAcceptedDpis) {
        if (accepted == dpi) {
            return true;
        }
    }
    return false;
}

void ApplyWindowDpi(int dpi, int& current, CPaintManagerUI& pm, const char* errorLine) {
    // An equal value returns at once. An unaccepted one such as 110 becomes 96 and logs the line,
    // and a second call with 110 logs again, since current is now 96.
    if (dpi == current) {
        return;
    }
    if (IsAcceptedDpi(dpi)) {
        current = dpi;
    } else {
        core::OutputDebugString(errorLine);
        current = 96;
    }
    pm.SetDPI(current);
    // The window takes its layout's size at the new scale, so nothing ends up outside it.
    if (CWindowWnd* wnd = CWindowWnd::FromHandle(pm.GetPaintWindow())) {
        const SIZE size = pm.GetInitSize();
        if (size.cx > 0 && size.cy > 0) {
            wnd->ResizeClient(size.cx, size.cy);
        }
    }
}

int DialogDpiFor(const CPaintManagerUI* pm) {
    // Only a scale of exactly 150 maps to 144; any other scale, 125 included, gives 96.
    if (pm != nullptr && pm->GetDPIObj()->GetScale() == 150) {
        return 144;
    }
    return 96;
}

namespace {

CControlUI* FindByName(CControlUI* control, LPVOID data) {
    const wchar_t* name = static_cast<const wchar_t*>(data);
    // The name must match exactly, case included; UIFIND_ME_FIRST tests the root before its
    // children.
    return control->GetName() == name ? control : nullptr;
}

}  // namespace

CControlUI* FindInSubtree(CControlUI* root, const wchar_t* name) {
    if (root == nullptr || name == nullptr) {
        return nullptr;
    }
    return root->FindControl(FindByName, const_cast<wchar_t*>(name), UIFIND_ALL | UIFIND_ME_FIRST);
}

void EnableSubtree(CControlUI* root, bool enable) {
    if (root == nullptr) {
        return;
    }
    root->SetEnabled(enable);
    // A list owner is switched itself, but its items are not walked.
    if (dynamic_cast<IListOwnerUI*>(root) != nullptr) {
        return;
    }
    if (auto* box = dynamic_cast<IContainerUI*>(root)) {
        for (int i = 0; i < box->GetCount(); ++i) {
            EnableSubtree(box->GetItemAt(i), enable);
        }
    }
}

}  // namespace pages
