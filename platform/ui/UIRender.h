// CRenderEngine: the one place that draws. Everything goes through cairo (shapes, PNG images)
// and pango (text).
#pragma once

#include "platform/ui/UIDefs.h"

namespace DuiLib {

struct TFontInfo;
struct TImageInfo;

// An image string taken apart: file='a.png' res='' restype='' dest='l,t,r,b' source='l,t,r,b'
// corner='l,t,r,b' mask='#FFFFFFFF' fade='255' hole='false' xtiled='false' ytiled='false'
// hsl='false'. A string without '=' is a file name alone.
struct TDrawInfo {
    CDuiString sDrawString;
    CDuiString sDrawModify;
    CDuiString sImageName;
    CDuiString sResType;
    RECT rcDest{};    // empty: the whole item
    RECT rcSource{};  // all zeros: the whole image
    RECT rcCorner{};
    DWORD dwMask = 0;
    BYTE uFade = 255;
    bool bHole = false;
    bool bTiledX = false;
    bool bTiledY = false;
    bool bHSL = false;
};

class CRenderEngine {
public:
    // Colours are ARGB; an alpha of 0 counts as opaque, as in the skins' six-digit colours.
    static void DrawColor(HDC hDC, const RECT& rc, DWORD color);
    static void DrawGradient(HDC hDC, const RECT& rc, DWORD dwFirst, DWORD dwSecond,
                             bool bVertical);
    static void DrawLine(HDC hDC, const RECT& rc, int nSize, DWORD dwPenColor, int nStyle = 0);
    // A frame of nSize pixels along the inside of rc.
    static void DrawRect(HDC hDC, const RECT& rc, int nSize, DWORD dwPenColor, int nStyle = 0);
    static void DrawRoundRect(HDC hDC, const RECT& rc, int width, int height, int nSize,
                              DWORD dwPenColor);
    static void DrawText(HDC hDC, CPaintManagerUI* pManager, RECT& rc, LPCTSTR pstrText,
                         DWORD dwTextColor, int iFont, UINT uStyle);
    // The size the text takes with the font (single line unless width > 0 and word break).
    static SIZE GetTextSize(CPaintManagerUI* pManager, LPCTSTR pstrText, int iFont, UINT uStyle,
                            int width = 0);

    // Draws an image string: a file name, or key='value' pairs of which file, dest and source are
    // honoured here. A source of all zeros means the whole image.
    static bool DrawImageString(HDC hDC, CPaintManagerUI* pManager, const RECT& rcItem,
                                const RECT& rcPaint, LPCTSTR pStrImage,
                                LPCTSTR pStrModify = nullptr, void* instance = nullptr);
    // The same with a colour overlay: when bOn, the image is drawn and then covered with the
    // colour at level/255 through the image's own alpha.
    static bool DrawImageString(HDC hDC, CPaintManagerUI* pManager, const RECT& rcItem,
                                const RECT& rcPaint, LPCTSTR pStrImage, LPCTSTR pStrModify,
                                void* instance, DWORD dwColor, int nLevel, bool bOn);
    // Reads an image string and an optional modifier (whose keys override) into info.
    static void ParseDrawInfo(LPCTSTR pStrImage, LPCTSTR pStrModify, TDrawInfo& info);
    // Draws parsed image information over rcItem (dest is relative to it, in logical units).
    static bool DrawImage(HDC hDC, CPaintManagerUI* pManager, const RECT& rcItem,
                          const RECT& rcPaint, const TDrawInfo* pDrawInfo);
    static void DrawImage(HDC hDC, const TImageInfo* image, const RECT& rcDest,
                          const RECT& rcSource);

    // Makes a font file (TrueType/OpenType) usable by this process. False when it cannot be added.
    static bool AddFontFile(const CDuiString& path);

    // Loads a PNG; null when the file is missing or not a PNG.
    static cairo_surface_t* LoadPng(const CDuiString& path);
    static bool SavePng(cairo_surface_t* surface, const CDuiString& path);
    // Reads one pixel (ARGB, unpremultiplied) of an image surface.
    static DWORD GetPixel(cairo_surface_t* surface, int x, int y);
};

}  // namespace DuiLib
