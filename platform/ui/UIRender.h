// CRenderEngine: the one place that draws. Everything goes through cairo (shapes, PNG images)
// and pango (text).
#pragma once

#include <string>
#include <vector>

#include "platform/ui/UIDefs.h"

namespace DuiLib {

struct TFontInfo;
struct TImageInfo;

// An image string taken apart: file='a.png' res='' restype='' dest='l,t,r,b' source='l,t,r,b'
// corner='l,t,r,b' mask='#FFFFFFFF' fade='255' hole='false' xtiled='false' ytiled='false'
// hsl='false'. A string without '=' is a file name alone.
//  - file / res: the image name, looked up through the paint manager's image cache; restype is
//    kept but images are PNG files either way.
//  - dest: where inside the item (logical units, scaled by the DPI); empty means the whole item.
//  - source: the part of the image; all zeros means the whole image.
//  - corner: nine-slice borders in image pixels. Corners keep their size (times the DPI scale),
//    edges stretch along their length, the centre stretches both ways; hole leaves the centre out.
//  - mask: opaque pixels of exactly this RGB become transparent (a colour key).
//  - fade: overall opacity 0-255.
//  - xtiled / ytiled: the centre (and the edges along that direction) repeat instead of stretch.
//  - hsl: accepted and ignored; there is no global hue/saturation adjustment, images draw as
//    they are.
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

// The shaped text of one control, kept between paints: the text is shaped again only when its
// text, font, style or size changed. Owned by the control that draws the text.
class CTextLayoutCache {
public:
    CTextLayoutCache() = default;
    ~CTextLayoutCache();
    CTextLayoutCache(const CTextLayoutCache&) = delete;
    CTextLayoutCache& operator=(const CTextLayoutCache&) = delete;
    void Clear();
    // How many times the text was shaped so far.
    int ShapeCount() const { return m_shapes; }

    // The font a text is drawn with, as the renderer takes it from the font table.
    struct Font {
        std::wstring name;
        int px = 0;
        bool bold = false;
        bool italic = false;
        bool underline = false;
        bool operator==(const Font&) const = default;
    };

private:
    friend class CRenderEngine;
    // Draws the layout's coverage into m_mask at the fractions of a pixel (fx, fy).
    void MakeMask(void* layout, double fx, double fy);
    void* m_layout = nullptr;  // PangoLayout
    std::wstring m_text;
    Font m_font;
    UINT m_style = 0;
    int m_width = 0;
    int m_height = 0;
    int m_shapes = 0;
    // The shaped text's coverage (A8) at the fractions of a pixel it was last drawn at; its top
    // left corner lies m_maskOffset pixels from the whole pixel the text is drawn at.
    void* m_mask = nullptr;  // cairo_surface_t
    double m_maskFx = -1;
    double m_maskFy = -1;
    int m_maskX = 0;
    int m_maskY = 0;
};

// How a text is laid out in its box: its lines as they read (each line's own characters), its
// size, its ink's extent from the layout's origin, whether it ends with an ellipsis where it was
// cut, and whether a line was broken inside a word (where the text offers no break).
struct TTextLines {
    std::vector<CDuiString> lines;
    SIZE size{};
    RECT ink{};
    bool ellipsized = false;
    bool brokenInWord = false;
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
    // The font a text of font id iFont (-1: the default font) is drawn with, and whether that is
    // still have: something that keeps a drawn text learns from it that the font table changed.
    static CTextLayoutCache::Font FontOf(CPaintManagerUI* pManager, int iFont);
    static bool SameFont(CPaintManagerUI* pManager, int iFont, const CTextLayoutCache::Font& have);
    // With a cache, the shaped text is taken from it while text, font, style and width are
    // those it was shaped with.
    static void DrawText(HDC hDC, CPaintManagerUI* pManager, RECT& rc, LPCTSTR pstrText,
                         DWORD dwTextColor, int iFont, UINT uStyle,
                         CTextLayoutCache* cache = nullptr);
    // The size the text takes with the font (single line unless width > 0 and word break).
    static SIZE GetTextSize(CPaintManagerUI* pManager, LPCTSTR pstrText, int iFont, UINT uStyle,
                            int width = 0);
    // The text as DrawText lays it out in a box of width x height (height counts only for
    // wrapped text cut with an ellipsis).
    static TTextLines GetTextLines(CPaintManagerUI* pManager, LPCTSTR pstrText, int iFont,
                                   UINT uStyle, int width = 0, int height = 0);

    // Draws an image string (see TDrawInfo) over rcItem, clipped to rcPaint. False when the
    // string names no image or the image cannot be loaded.
    static bool DrawImageString(HDC hDC, CPaintManagerUI* pManager, const RECT& rcItem,
                                const RECT& rcPaint, LPCTSTR pStrImage,
                                LPCTSTR pStrModify = nullptr, void* instance = nullptr);
    // The same with a colour overlay: when bOn, the image is drawn and then covered with the
    // colour at level/255 through the image's own alpha (transparent pixels stay transparent;
    // level 255 turns every opaque pixel into the colour).
    static bool DrawImageString(HDC hDC, CPaintManagerUI* pManager, const RECT& rcItem,
                                const RECT& rcPaint, LPCTSTR pStrImage, LPCTSTR pStrModify,
                                void* instance, DWORD dwColor, int nLevel, bool bOn);
    // Reads an image string and an optional modifier (whose keys override) into info.
    static void ParseDrawInfo(LPCTSTR pStrImage, LPCTSTR pStrModify, TDrawInfo& info);
    // Draws parsed image information over rcItem (dest is relative to it, in logical units).
    static bool DrawImage(HDC hDC, CPaintManagerUI* pManager, const RECT& rcItem,
                          const RECT& rcPaint, const TDrawInfo* pDrawInfo);
    // Stretches rcSource of the image over rcDest.
    static void DrawImage(HDC hDC, const TImageInfo* image, const RECT& rcDest,
                          const RECT& rcSource);

    // Filled shapes in the ellipse inscribed in rc. Angles are in degrees, clockwise from three
    // o'clock (0 = right, 90 = bottom); a sweep of 360 or more is the whole ellipse, a negative
    // sweep runs anticlockwise. Without anti-aliasing the edges are hard: every pixel is either
    // the colour or left as it was.
    static void FillPie(HDC hDC, const RECT& rc, double startAngle, double sweepAngle, DWORD color,
                        bool bAntiAlias = true);
    static void FillEllipse(HDC hDC, const RECT& rc, DWORD color, bool bAntiAlias = true);
    // An ellipse outline of nSize pixels along the inside of rc.
    static void DrawEllipse(HDC hDC, const RECT& rc, int nSize, DWORD color,
                            bool bAntiAlias = true);

    // How many characters of the text the font (and the faces fontconfig falls back to) cannot
    // show; they would be drawn as boxes.
    static int CountMissingGlyphs(CPaintManagerUI* pManager, LPCTSTR pstrText, int iFont = -1);

    // Makes a font file (TrueType/OpenType) usable by this process. False when it cannot be added.
    static bool AddFontFile(const CDuiString& path);
    // Adds every font file (.ttf, .otf, .ttc in any letter case) directly in a folder. A missing
    // folder or a file that is not a font is skipped; returns how many files were added.
    static int AddFontFolder(const CDuiString& folder);
    // Forgets every font file added for this process (the shut-down step after the last window).
    static void RemoveAddedFonts();

    // Loads a PNG; null when the file is missing or not a PNG.
    static cairo_surface_t* LoadPng(const CDuiString& path);
    // Loads a PNG named as skins name images (below the resource folder, in any letter case, or
    // an absolute path) as an ARGB32 surface, whatever the file's own format; null when the file
    // cannot be read.
    static cairo_surface_t* LoadSkinImage(const CDuiString& file);
    static bool SavePng(cairo_surface_t* surface, const CDuiString& path);
    // Reads one pixel (ARGB, unpremultiplied) of an image surface.
    static DWORD GetPixel(cairo_surface_t* surface, int x, int y);
};

}  // namespace DuiLib
