// Row makers of the main window's routing tables (internal to the routing files): a name
// compared without regard to case, one compared exactly, and the prefix of an indexed name.
#pragma once

#include "mainwnd/MainWnd.h"

namespace mainwnd::routes {

using Device = CMainWnd::RouteDevice;
using Args = CMainWnd::RouteArgs;
using Action = void (*)(CMainWnd&, const Args&);

inline CMainWnd::Route Exact(const wchar_t* name, Device d, const wchar_t* member, Action a) {
    return {name, false, false, d, member, a};
}
inline CMainWnd::Route ExactCase(const wchar_t* name, Device d, const wchar_t* member, Action a) {
    return {name, false, true, d, member, a};
}
inline CMainWnd::Route Prefix(const wchar_t* name, Device d, const wchar_t* member, Action a) {
    return {name, true, false, d, member, a};
}

}  // namespace mainwnd::routes
