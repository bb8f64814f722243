// bench-deps: plat_ui pages
// A device page window (800 x 572) of typical controls: image buttons, labels, a list of twenty
// rows, options, a slider and a progress bar. Measures a full repaint (everything invalidated),
// a repaint of one button (the hover case: only the button is painted) and a paint request when
// nothing was invalidated, which must not touch the surface at all. The target for a full
// repaint is at most 4 ms.
//
// Then a 1500 x 960 window with a keyboard picture of 126 key buttons (key cap, light overlay,
// key name) over the device image, beside labels and buttons, as a keyboard page shows it. A
// light frame sets every key's colour; the keys whose colour changed repaint themselves and only
// they are painted and shown (the showing is the copy of those rectangles into a window-sized
// buffer, as the SDL window's own pixels take them). Measured: every colour changed (target at
// most 1.5 ms), one key changed (at most 0.2 ms), no colour changed (nothing to do), and the
// whole window repainted, which is what every frame cost before. The every-key frame is measured
// again on keys drawn as the product skin draws them (opaque key colour, border, legend, a
// nine-piece overlay, over a page colour and the window's stretched background).
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "pages/DevicePictureUI.h"
#include "pages/PageControls.h"
#include "platform/ui/UIlib.h"

namespace {

using namespace DuiLib;

// Writes the images the page uses into a temporary folder (removed at exit).
class Images {
public:
    Images() {
        char tmpl[] = "/tmp/bench_ui_repaint.XXXXXX";
        if (mkdtemp(tmpl) != nullptr) {
            dir_ = tmpl;
        }
        Write("button.png", 60, 24, 0xFF3A4A6A, 0xFF8090C0);
        Write("button_hot.png", 60, 24, 0xFF4A5A8A, 0xFFA0B0E0);
        Write("option.png", 16, 16, 0xFF202020, 0xFF909090);
        Write("option_sel.png", 16, 16, 0xFF2060C0, 0xFFFFFFFF);
        Write("thumb.png", 10, 16, 0xFFE0E0E0, 0xFF606060);
        Write("bar.png", 8, 8, 0xFF30C030, 0xFF208020);
        Write("row.png", 8, 8, 0xFF2A2A38, 0xFF3A3A50);
        Write("picture.png", 1200, 420, 0xFF202228, 0xFF40444C);
        Write("keycap.png", 40, 40, 0xFF30343C, 0xFF50545C);
        Ring("light.png", 40, 40);
    }
    ~Images() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::wstring Path(const char* name) const {
        return CDuiString::FromUtf8((dir_ / name).string()).GetData();
    }

private:
    // A two-pixel border around a fill, fit for corner='2,2,2,2'.
    void Write(const char* name, int w, int h, DWORD fill, DWORD border) {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cairo_t* cr = cairo_create(s);
        auto set = [cr](DWORD c) {
            cairo_set_source_rgba(cr, ((c >> 16) & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0,
                                  (c & 0xFF) / 255.0, ((c >> 24) & 0xFF) / 255.0);
        };
        set(border);
        cairo_paint(cr);
        set(fill);
        cairo_rectangle(cr, 2, 2, w - 4, h - 4);
        cairo_fill(cr);
        cairo_destroy(cr);
        cairo_surface_write_to_png(s, (dir_ / name).c_str());
        cairo_surface_destroy(s);
    }
    // A light overlay: a white ring, transparent inside and out, as the key picture's is.
    void Ring(const char* name, int w, int h) {
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cairo_t* cr = cairo_create(s);
        cairo_set_source_rgba(cr, 1, 1, 1, 0.9);
        cairo_set_line_width(cr, 3);
        cairo_rectangle(cr, 3, 3, w - 6, h - 6);
        cairo_stroke(cr);
        cairo_destroy(cr);
        cairo_surface_write_to_png(s, (dir_ / name).c_str());
        cairo_surface_destroy(s);
    }
    std::filesystem::path dir_;
};

std::wstring PageXml(const Images& img) {
    auto image = [&img](const char* name, const wchar_t* extra = L"") {
        return L"\"file='" + img.Path(name) + L"' " + extra + L"\"";
    };
    std::wstring xml =
        L"<VerticalLayout bkcolor='#FF1E1E28' inset='10,10,10,10' childpadding='8'>"
        L"<HorizontalLayout height='32' childpadding='8'>";
    for (int i = 0; i < 7; ++i) {
        xml += L"<Button name='b" + std::to_wstring(i) + L"' width='96' text='Profile " +
               std::to_wstring(i + 1) + L"' textcolor='#FFFFFFFF' normalimage=" +
               image("button.png", L"corner='2,2,2,2'") + L" hotimage=" +
               image("button_hot.png", L"corner='2,2,2,2'") + L"/>";
    }
    xml += L"</HorizontalLayout><HorizontalLayout height='24' childpadding='8'>";
    for (int i = 0; i < 5; ++i) {
        xml += L"<Label width='140' text='Setting label " + std::to_wstring(i) +
               L"' textcolor='#FFC0C0C0' align='left'/>";
    }
    xml +=
        L"</HorizontalLayout><HorizontalLayout childpadding='12'>"
        L"<List name='list' width='420' bkcolor='#FF24242E' itemtextcolor='#FFE0E0E0' "
        L"itemselectedbkcolor='#FF445566' itembkimage=" +
        image("row.png", L"corner='2,2,2,2'") + L">";
    for (int i = 0; i < 20; ++i) {
        xml += L"<ListLabelElement name='row" + std::to_wstring(i) + L"' text='Macro " +
               std::to_wstring(i + 1) + L": press, wait 20 ms, release' height='22'/>";
    }
    xml += L"</List><VerticalLayout childpadding='8'>";
    for (int i = 0; i < 6; ++i) {
        xml += L"<Option name='o" + std::to_wstring(i) + L"' group='mode' height='22' text='Mode " +
               std::to_wstring(i) + L"' textcolor='#FFFFFFFF' normalimage=" +
               image("option.png", L"dest='0,3,16,19'") + L" selectedimage=" +
               image("option_sel.png", L"dest='0,3,16,19'") + (i == 0 ? L" selected='true'" : L"") +
               L"/>";
    }
    xml +=
        L"<Slider name='speed' height='16' min='0' max='4' value='2' thumbsize='10,16' "
        L"bkcolor='#FF404050' thumbimage=" +
        image("thumb.png") +
        L"/>"
        L"<Progress name='power' height='12' min='0' max='100' value='64' "
        L"bkcolor='#FF303040' foreimage=" +
        image("bar.png", L"corner='2,2,2,2'") +
        L"/>"
        L"<Label height='60' text='Long description text that wraps over more than one line "
        L"inside its label' textcolor='#FFA0A0A0' wordbreak='true'/>"
        L"</VerticalLayout></HorizontalLayout></VerticalLayout>";
    return xml;
}

class Page {
public:
    Page() {
        CDialogBuilder builder;
        root_ = builder.CreateFromBuffer(CDuiString(PageXml(images_)).ToUtf8(), nullptr, &pm_);
        pm_.AttachDialog(root_);
        pm_.SetClientSize(800, 572);
        pm_.PaintNow();
    }
    CPaintManagerUI& pm() { return pm_; }

private:
    Images images_;
    CPaintManagerUI pm_;
    CControlUI* root_ = nullptr;
};

void BM_FullRepaint(benchmark::State& state) {
    Page page;
    for (auto _ : state) {
        page.pm().Invalidate();
        page.pm().PaintIfNeeded();
        benchmark::DoNotOptimize(page.pm().GetSurface());
    }
    state.counters["paints"] = page.pm().GetPaintCount();
}
BENCHMARK(BM_FullRepaint)->Unit(benchmark::kMillisecond);

void BM_OneButtonInvalidated(benchmark::State& state) {
    Page page;
    CControlUI* button = page.pm().FindControl(L"b3");
    for (auto _ : state) {
        button->Invalidate();
        page.pm().PaintIfNeeded();
        benchmark::DoNotOptimize(page.pm().GetSurface());
    }
}
BENCHMARK(BM_OneButtonInvalidated)->Unit(benchmark::kMillisecond);

// ---- the keyboard picture ----

constexpr int kKeys = 126;

// The start of key i's button: its names and its place in a grid of 21 keys a row.
std::wstring KeyButton(int i) {
    const int x = 20 + (i % 21) * 55;
    const int y = 30 + (i / 21) * 62;
    return L"<DeviceKeyButton name='key_" + std::to_wstring(i) + L"' userdata='light_" +
           std::to_wstring(i) + L"' float='true' pos='" + std::to_wstring(x) + L"," +
           std::to_wstring(y) + L"," + std::to_wstring(x + 40) + L"," + std::to_wstring(y + 40) +
           L"'";
}

// The keys as the product skin draws them: an opaque key colour with a border, the legend in
// the key's font, the light overlay in nine pieces, over a page of its own colour on the window's
// stretched background picture.
std::wstring SkinPictureXml(const Images& img) {
    auto file = [&img](const char* name) { return L"file='" + img.Path(name) + L"'"; };
    std::wstring xml = L"<VerticalLayout bkimage=\"" + file("picture.png") +
                       L"\"><VerticalLayout bkcolor='#FF101216' inset='150,120,150,40'>"
                       L"<SelectPanel name='picture' width='1200' height='420'>";
    for (int i = 0; i < kKeys; ++i) {
        xml += KeyButton(i) + L" text='F" + std::to_wstring(i) +
               L"' textcolor='#FFD0D4DB' bkcolor='#FF262A31' hotbkcolor='#FF343A46'"
               L" bordercolor='#FF4A5160' bordersize='1' lightimage=\"" +
               file("light.png") + L" corner='8,8,8,8'\"/>";
    }
    xml += L"</SelectPanel></VerticalLayout></VerticalLayout>";
    return xml;
}

std::wstring PictureXml(const Images& img) {
    auto file = [&img](const char* name) { return L"file='" + img.Path(name) + L"'"; };
    std::wstring xml =
        L"<VerticalLayout bkcolor='#FF1E1E28'>"
        L"<HorizontalLayout height='80' childpadding='8' inset='20,20,20,20'>";
    for (int i = 0; i < 8; ++i) {
        xml += L"<Button width='140' text='Device " + std::to_wstring(i) +
               L"' textcolor='#FFFFFFFF' normalimage=\"" + file("button.png") +
               L" corner='2,2,2,2'\"/>";
    }
    xml += L"</HorizontalLayout><HorizontalLayout height='40' inset='20,0,20,0'>";
    for (int i = 0; i < 6; ++i) {
        xml += L"<Label width='200' text='Lighting setting " + std::to_wstring(i) +
               L"' textcolor='#FFC0C0C0'/>";
    }
    xml +=
        L"</HorizontalLayout><HorizontalLayout inset='150,40,150,40'>"
        L"<SelectPanel name='picture' width='1200' height='420' bkimage=\"" +
        file("picture.png") + L"\">";
    for (int i = 0; i < kKeys; ++i) {
        xml += KeyButton(i) + L" text='K" + std::to_wstring(i) +
               L"' textcolor='#FFE0E0E0' normalimage=\"" + file("keycap.png") +
               L"\" lightimage=\"" + file("light.png") + L"\"/>";
    }
    xml += L"</SelectPanel></HorizontalLayout></VerticalLayout>";
    return xml;
}

class Picture {
public:
    explicit Picture(bool skin = false) {
        pages::RegisterPageControls();
        CDialogBuilder builder;
        root_ = builder.CreateFromBuffer(
            CDuiString(skin ? SkinPictureXml(images_) : PictureXml(images_)).ToUtf8(), nullptr,
            &pm_);
        pm_.AttachDialog(root_);
        pm_.SetClientSize(1500, 960);
        for (int i = 0; i < kKeys; ++i) {
            keys_.push_back(static_cast<pages::CDeviceKeyButtonUI*>(
                pm_.FindControl((L"key_" + std::to_wstring(i)).c_str())));
        }
        Frame(0);
        pm_.PaintNow();
        window_.assign(static_cast<std::size_t>(1500) * 960, 0);
    }
    // A light frame: key i takes a colour of the wheel moved on by phase, at a level that moves
    // as a wave's does.
    void Frame(int phase) {
        for (int i = 0; i < kKeys; ++i) {
            const int h = (i * 7 + phase * 3) % 256;
            keys_[static_cast<std::size_t>(i)]->SetLightColor(
                pages::CDeviceKeyButtonUI::PackLedColor(static_cast<BYTE>(h),
                                                        static_cast<BYTE>(255 - h), 128),
                128 + (i * 5 + phase * 11) % 128, true);
        }
    }
    pages::CDeviceKeyButtonUI* Key(int i) { return keys_[static_cast<std::size_t>(i)]; }
    // Paints what changed and shows those rectangles (copies them into the window's pixels).
    bool PaintAndShow() {
        if (!pm_.PaintIfNeeded()) {
            return false;
        }
        cairo_surface_t* s = pm_.GetSurface();
        const int stride = cairo_image_surface_get_stride(s);
        const unsigned char* data = cairo_image_surface_get_data(s);
        for (const RECT& r : pm_.GetLastPaintRects()) {
            for (LONG y = r.top; y < r.bottom; ++y) {
                std::memcpy(&window_[static_cast<std::size_t>(y) * 1500 + r.left],
                            data + static_cast<std::size_t>(y) * stride + r.left * 4,
                            static_cast<std::size_t>(r.right - r.left) * 4);
            }
        }
        return true;
    }
    CPaintManagerUI& pm() { return pm_; }

private:
    Images images_;
    CPaintManagerUI pm_;
    CControlUI* root_ = nullptr;
    std::vector<pages::CDeviceKeyButtonUI*> keys_;
    std::vector<std::uint32_t> window_;
};

void BM_PictureEveryKeyChanged(benchmark::State& state) {
    Picture picture;
    int phase = 1;
    for (auto _ : state) {
        picture.Frame(phase++);
        benchmark::DoNotOptimize(picture.PaintAndShow());
    }
}
BENCHMARK(BM_PictureEveryKeyChanged)->Unit(benchmark::kMillisecond);

// The same frame on keys drawn as the product skin draws them.
void BM_SkinPictureEveryKeyChanged(benchmark::State& state) {
    Picture picture(true);
    int phase = 1;
    for (auto _ : state) {
        picture.Frame(phase++);
        benchmark::DoNotOptimize(picture.PaintAndShow());
    }
}
BENCHMARK(BM_SkinPictureEveryKeyChanged)->Unit(benchmark::kMillisecond);

void BM_PictureOneKeyChanged(benchmark::State& state) {
    Picture picture;
    int phase = 0;
    for (auto _ : state) {
        ++phase;
        picture.Key(60)->SetLightColor(
            pages::CDeviceKeyButtonUI::PackLedColor(static_cast<BYTE>(phase), 40, 200), 255, true);
        benchmark::DoNotOptimize(picture.PaintAndShow());
    }
}
BENCHMARK(BM_PictureOneKeyChanged)->Unit(benchmark::kMillisecond);

void BM_PictureNothingChanged(benchmark::State& state) {
    Picture picture;
    for (auto _ : state) {
        picture.Frame(0);
        benchmark::DoNotOptimize(picture.PaintAndShow());
    }
}
BENCHMARK(BM_PictureNothingChanged)->Unit(benchmark::kMillisecond);

// What every light frame cost before: the whole window repainted and shown.
void BM_PictureWholeWindow(benchmark::State& state) {
    Picture picture;
    int phase = 1;
    for (auto _ : state) {
        picture.Frame(phase++);
        picture.pm().Invalidate();
        benchmark::DoNotOptimize(picture.PaintAndShow());
    }
}
BENCHMARK(BM_PictureWholeWindow)->Unit(benchmark::kMillisecond);

void BM_IdlePaint(benchmark::State& state) {
    Page page;
    const int before = page.pm().GetPaintCount();
    for (auto _ : state) {
        benchmark::DoNotOptimize(page.pm().PaintIfNeeded());
    }
    state.counters["paints"] = page.pm().GetPaintCount() - before;
}
BENCHMARK(BM_IdlePaint)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
