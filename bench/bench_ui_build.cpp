// bench-deps: plat_ui
// Start-up builds about two dozen device pages from XML; each page is a few hundred controls.
// This measures building one 300-control page into a paint manager and laying it out, and the
// same followed by a full paint into the window surface.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/ui/UIlib.h"

namespace {

using namespace DuiLib;

std::wstring PageXml() {
    std::wstring xml = L"<VerticalLayout name='page' inset='4,4,4,4' childpadding='2'>";
    int n = 1;
    for (int row = 0; row < 30; ++row) {
        xml += L"<HorizontalLayout height='24' childpadding='3'>";
        n++;
        for (int col = 0; col < 9; ++col, ++n) {
            std::wstring name = L" name='c" + std::to_wstring(n) + L"'";
            switch (col % 6) {
                case 0:
                    xml += L"<Label" + name + L" text='label' width='60' textcolor='#FFFFFFFF'/>";
                    break;
                case 1:
                    xml += L"<Button" + name +
                           L" text='ok_text_1' resourcetext='true' hotbkcolor='#FF333333'/>";
                    break;
                case 2:
                    xml +=
                        L"<Option" + name + L" group='g" + std::to_wstring(row) + L"' text='o'/>";
                    break;
                case 3:
                    xml += L"<Edit" + name + L" text='12' numberonly='true' maxchar='6'/>";
                    break;
                case 4:
                    xml += L"<Slider" + name + L" min='0' max='4' value='2'/>";
                    break;
                default:
                    xml += L"<Control" + name +
                           L" bkcolor='#FF102030' bordersize='1' bordercolor='#FF00FF00'/>";
                    break;
            }
        }
        xml += L"</HorizontalLayout>";
    }
    xml += L"</VerticalLayout>";
    return xml;
}

void BM_BuildAndLayOutPage(benchmark::State& state) {
    const std::string xml = CDuiString(PageXml()).ToUtf8();
    int controls = 0;
    for (auto _ : state) {
        CPaintManagerUI pm;
        CDialogBuilder builder;
        CControlUI* root = builder.CreateFromBuffer(xml, nullptr, &pm);
        pm.AttachDialog(root);
        pm.SetClientSize(1000, 640);
        pm.UpdateLayout();
        benchmark::DoNotOptimize(root);
        controls = static_cast<int>(pm.FindSubControlsByClass(root, L"ButtonUI").size());
    }
    state.counters["buttons"] = controls;
}
BENCHMARK(BM_BuildAndLayOutPage)->Unit(benchmark::kMillisecond);

void BM_BuildLayOutAndPaintPage(benchmark::State& state) {
    const std::string xml = CDuiString(PageXml()).ToUtf8();
    for (auto _ : state) {
        CPaintManagerUI pm;
        CDialogBuilder builder;
        CControlUI* root = builder.CreateFromBuffer(xml, nullptr, &pm);
        pm.AttachDialog(root);
        pm.SetClientSize(1000, 640);
        pm.PaintNow();
        benchmark::DoNotOptimize(pm.GetSurface());
    }
}
BENCHMARK(BM_BuildLayOutAndPaintPage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
