// bench-deps: plat_ui
// A device page window (800 x 572) of typical controls: image buttons, labels, a list of twenty
// rows, options, a slider and a progress bar. Measures a full repaint (everything invalidated),
// a repaint of one button (the hover case: the paint manager repaints the whole surface, so this
// shows what a small change costs) and a paint request when nothing was invalidated, which must
// not touch the surface at all. The target for a full repaint is at most 4 ms.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdlib>
#include <filesystem>
#include <string>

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
