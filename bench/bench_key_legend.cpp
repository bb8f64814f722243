// bench-deps: pages
// A key of the keyboard picture given a name to show in place of its legend (a macro's name from
// a hand-edited macro list may be of any length): fitting the name into the key (FitKeyLegend),
// and the key's whole repaint with a new name (fit and draw), for names of 10, 1,000, 10,000 and
// 100,000 characters beside the floor of a short name ("Esc"). Only what can show on the key is
// laid out, so every length costs about what a short name costs.
// The names are words of two to nine letters between spaces; the "OneWord" lines take names with
// no space at all, which the line breaker can only cut inside the word.
// The "EllipsizedLine" lines draw the same names as a list row or a combo box's item shows them,
// on one line of 200 pixels cut with an ellipsis: only the start that can show is laid out there
// too.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <string>

#include "bench/BenchSkin.h"
#include "pages/DevicePictureUI.h"
#include "pages/KeyLegendFit.h"
#include "pages/PageControls.h"
#include "platform/msg/Message.h"
#include "platform/ui/UIDriver.h"
#include "platform/ui/UIlib.h"

namespace {

using namespace DuiLib;

// One keyboard key of the product skin's one-unit size, face and padding.
class KeyWindow : public WindowImplBase {
public:
    CDuiString GetSkinFile() override {
        return L"<Window size=\"120,80\"><VerticalLayout><SelectPanel name=\"picture\" "
               L"bkcolor=\"#FF202329\"><DeviceKeyButton name=\"key_0\" float=\"true\" "
               L"pos=\"20,20,53,53\" text=\"Esc\" font=\"9\" textpadding=\"3,3,3,3\" "
               L"textcolor=\"#FFD0D4DB\" bkcolor=\"#FF262A31\" bordercolor=\"#FF4A5160\" "
               L"bordersize=\"1\" functionfont=\"10\" functiontextcolor=\"#FFFFC36B\"/>"
               L"</SelectPanel></VerticalLayout></Window>";
    }
    LPCTSTR GetWindowClassName() const override { return L"KeyLegendBench"; }
    CControlUI* CreateControl(LPCTSTR pstrClass) override {
        return pages::CreatePageControl(pstrClass, &m_pm);
    }
    CPaintManagerUI& pm() { return m_pm; }
};

// A name of n characters: words of two to nine letters between spaces, or one word. The first
// letter is the variant, so that two variants differ where a key would show them.
CDuiString Name(int n, bool oneWord, wchar_t variant) {
    std::wstring s;
    s.reserve(static_cast<std::size_t>(n));
    int word = 0;
    for (int i = 0; static_cast<int>(s.size()) < n; ++i) {
        if (!oneWord && word >= 2 + i % 8) {
            s += L' ';
            word = 0;
            continue;
        }
        s += s.empty() ? variant : static_cast<wchar_t>(L'a' + i % 26);
        ++word;
    }
    return CDuiString(s);
}

// The short-name floor is the argument 0: a key's own legend, "Esc".
CDuiString NameOf(const benchmark::State& state, bool oneWord, wchar_t variant) {
    const int n = static_cast<int>(state.range(0));
    return n == 0 ? CDuiString(variant == L'A' ? L"Esc" : L"Tab") : Name(n, oneWord, variant);
}

void Fit(benchmark::State& state, bool oneWord) {
    if (!benchskin::SkinReady(state)) {
        return;
    }
    KeyWindow wnd;
    wnd.Create(nullptr, L"key", WS_POPUP, 0);
    const CDuiString name = NameOf(state, oneWord, L'A');
    const RECT box{24, 24, 49, 49};  // the one-unit key's text box
    int font = 0;
    for (auto _ : state) {
        const pages::KeyLegendFit fit = pages::FitKeyLegend(&wnd.pm(), name, 10, box);
        font += fit.font;
    }
    benchmark::DoNotOptimize(font);
    state.SetLabel(std::to_string(name.GetLength()) + " characters");
    wnd.DestroyWindow();
    msg::PumpMessages();
}

// A new name each time (two names in turn), so the key fits and draws it again.
void Repaint(benchmark::State& state, bool oneWord) {
    if (!benchskin::SkinReady(state)) {
        return;
    }
    KeyWindow wnd;
    wnd.Create(nullptr, L"key", WS_POPUP, 0);
    UiDriver::Paint(wnd.GetHWND());
    auto* key = dynamic_cast<pages::CDeviceKeyButtonUI*>(wnd.pm().FindControl(L"key_0"));
    if (key == nullptr) {
        state.SkipWithError("the key was not built");
        return;
    }
    const CDuiString names[] = {NameOf(state, oneWord, L'A'), NameOf(state, oneWord, L'B')};
    int turn = 0;
    for (auto _ : state) {
        key->SetFunctionText(names[turn]);
        turn ^= 1;
        benchmark::DoNotOptimize(wnd.pm().PaintIfNeeded());
    }
    state.SetLabel(std::to_string(names[0].GetLength()) + " characters");
    wnd.DestroyWindow();
    msg::PumpMessages();
}

// One line of a list or combo box: the name drawn into 200 by 20 pixels, cut with an ellipsis.
void BM_DrawEllipsizedLine(benchmark::State& state) {
    if (!benchskin::SkinReady(state)) {
        return;
    }
    CPaintManagerUI pm;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 220, 40);
    cairo_t* cr = cairo_create(surface);
    const CDuiString name = NameOf(state, false, L'A');
    for (auto _ : state) {
        RECT rc{10, 10, 210, 30};
        CRenderEngine::DrawText(cr, &pm, rc, name.GetData(), 0xFF000000, -1,
                                DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS);
    }
    state.SetLabel(std::to_string(name.GetLength()) + " characters");
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

void BM_FitKeyLegend(benchmark::State& state) {
    Fit(state, false);
}
void BM_FitKeyLegendOneWord(benchmark::State& state) {
    Fit(state, true);
}
void BM_RepaintKeyWithName(benchmark::State& state) {
    Repaint(state, false);
}
void BM_RepaintKeyWithNameOneWord(benchmark::State& state) {
    Repaint(state, true);
}

// 0 is the short-name floor.
void Lengths(benchmark::internal::Benchmark* b) {
    for (int n : {0, 10, 1000, 10000, 100000}) {
        b->Arg(n);
    }
    b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_FitKeyLegend)->Apply(Lengths);
BENCHMARK(BM_FitKeyLegendOneWord)->Apply(Lengths);
BENCHMARK(BM_RepaintKeyWithName)->Apply(Lengths);
BENCHMARK(BM_RepaintKeyWithNameOneWord)->Apply(Lengths);
BENCHMARK(BM_DrawEllipsizedLine)->Apply(Lengths);

}  // namespace

BENCHMARK_MAIN();
