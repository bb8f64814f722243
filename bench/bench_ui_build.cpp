// bench-deps: plat_ui
// Start-up builds two dozen device pages from XML into the main window. This measures building
// one 300-control page into a paint manager and laying it out, the same followed by a full paint,
// and the start-up shape itself: a window whose builder callback builds 24 device pages (each its
// own page root, about 900 controls with 170 key buttons, option groups and bound tab layouts),
// laid out the first time (target under 100 ms), a full paint of that window (target under
// 10 ms), and selecting a grouped option bound to a tab on the last page (scoped to that page).
#include <benchmark/benchmark.h>

#include <memory>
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

// One device page: a row of function options bound to the page's function tab, a key picture
// of 170 key buttons, and four more function pages of forms.
std::wstring DevicePageXml() {
    std::wstring xml = L"<HorizontalLayout name='device_page'><VerticalLayout childpadding='2'>";
    xml += L"<HorizontalLayout name='func_row' height='24' childpadding='2'>";
    for (int i = 0; i < 8; ++i) {
        xml += L"<Option name='func_opt_" + std::to_wstring(i) +
               L"' group='func' width='60' text='f' bindtablayoutname='device_function_switch' "
               L"bindtabindex='" +
               std::to_wstring(i % 5) + L"'" + (i == 0 ? L" selected='true'" : L"") + L"/>";
    }
    xml += L"</HorizontalLayout><TabLayout name='device_function_switch'>";
    // The key picture: 170 floating key buttons in rows of 17.
    xml += L"<Container name='key_picture' bkcolor='#FF202020'>";
    for (int k = 0; k < 170; ++k) {
        const int x = 10 + (k % 17) * 52;
        const int y = 10 + (k / 17) * 40;
        xml += L"<Button name='key_" + std::to_wstring(k) + L"' float='true' pos='" +
               std::to_wstring(x) + L"," + std::to_wstring(y) + L"," + std::to_wstring(x + 48) +
               L"," + std::to_wstring(y + 36) +
               L"' text='K' bkcolor='#FF404040' hotbkcolor='#FF606060' bordersize='1' "
               L"bordercolor='#FF808080' textcolor='#FFFFFFFF'/>";
    }
    xml += L"</Container>";
    for (int page = 1; page < 5; ++page) {
        xml += L"<VerticalLayout childpadding='2'>";
        for (int row = 0; row < 18; ++row) {
            xml += L"<HorizontalLayout height='24' childpadding='3'>";
            for (int col = 0; col < 9; ++col) {
                switch (col % 3) {
                    case 0:
                        xml += L"<Label text='label' width='60' textcolor='#FFFFFFFF'/>";
                        break;
                    case 1:
                        xml += L"<Option group='row_" + std::to_wstring(row) + L"' text='o'/>";
                        break;
                    default:
                        xml += L"<Control bkcolor='#FF102030'/>";
                        break;
                }
            }
            xml += L"</HorizontalLayout>";
        }
        xml += L"</VerticalLayout>";
    }
    xml += L"</TabLayout><Label name='text_test' visible='false'/></VerticalLayout>";
    xml += L"</HorizontalLayout>";
    return xml;
}

constexpr int kPages = 24;

std::string MainXml() {
    std::wstring xml =
        L"<Window size='1000,640'><VerticalLayout name='root' bkcolor='#FF101010'>"
        L"<HorizontalLayout name='device_select_layout' height='40'/>"
        L"<TabLayout name='device_switch'>";
    for (int i = 0; i < kPages; ++i) {
        xml += L"<DevicePage name='device_" + std::to_wstring(i) + L"'/>";
    }
    xml += L"</TabLayout></VerticalLayout></Window>";
    return CDuiString(xml).ToUtf8();
}

// The main window's builder callback: each page is built from its own XML by a nested builder.
class PageCallback : public IDialogBuilderCallback {
public:
    explicit PageCallback(CPaintManagerUI* pm)
        : pm_(pm), page_(CDuiString(DevicePageXml()).ToUtf8()) {}
    CControlUI* CreateControl(LPCTSTR pstrClass) override {
        if (CDuiString(pstrClass) != L"DevicePage") {
            return nullptr;
        }
        CDialogBuilder builder;
        return builder.CreateFromBuffer(page_, nullptr, pm_);
    }

private:
    CPaintManagerUI* pm_;
    std::string page_;
};

// Builds the window of 24 pages into pm and lays it out; returns the root.
CControlUI* BuildWindow(CPaintManagerUI& pm, const std::string& mainXml) {
    PageCallback cb(&pm);
    CDialogBuilder builder;
    CControlUI* root = builder.CreateFromBuffer(mainXml, &cb, &pm);
    pm.AttachDialog(root);
    pm.SetClientSize(1000, 640);
    pm.UpdateLayout();
    return root;
}

void BM_Build24PagesAndFirstLayout(benchmark::State& state) {
    const std::string xml = MainXml();
    std::size_t controls = 0;
    std::size_t keys = 0;
    for (auto _ : state) {
        auto pm = std::make_unique<CPaintManagerUI>();
        CControlUI* root = BuildWindow(*pm, xml);
        benchmark::DoNotOptimize(root);
        state.PauseTiming();  // counting and tearing down are not part of the start-up
        controls = 0;
        root->FindControl(
            [](CControlUI*, LPVOID count) -> CControlUI* {
                ++*static_cast<std::size_t*>(count);
                return nullptr;
            },
            &controls, UIFIND_ALL);
        keys = pm->FindSubControlsByClass(root, L"ButtonUI").size();
        pm.reset();
        state.ResumeTiming();
    }
    state.counters["controls"] = static_cast<double>(controls);
    state.counters["key_buttons"] = static_cast<double>(keys);
}
BENCHMARK(BM_Build24PagesAndFirstLayout)->Unit(benchmark::kMillisecond);

void BM_FullPaintOf24PageWindow(benchmark::State& state) {
    CPaintManagerUI pm;
    BuildWindow(pm, MainXml());
    pm.PaintNow();  // the first paint sends windowinit and creates the surface
    for (auto _ : state) {
        pm.Invalidate();
        pm.PaintNow();
        benchmark::DoNotOptimize(pm.GetSurface());
    }
}
BENCHMARK(BM_FullPaintOf24PageWindow)->Unit(benchmark::kMillisecond);

void BM_SelectBoundOptionOnLastPage(benchmark::State& state) {
    CPaintManagerUI pm;
    BuildWindow(pm, MainXml());
    CControlUI* last = pm.FindControl((L"device_" + std::to_wstring(kPages - 1)).c_str());
    auto* a = static_cast<COptionUI*>(pm.FindSubControlByName(last, L"func_opt_1"));
    auto* b = static_cast<COptionUI*>(pm.FindSubControlByName(last, L"func_opt_2"));
    bool flip = false;
    for (auto _ : state) {
        (flip ? a : b)->Selected(true, false);
        flip = !flip;
    }
}
BENCHMARK(BM_SelectBoundOptionOnLastPage)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
