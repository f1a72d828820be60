// Cost of the widgets' per-frame work on a menu-sized screen: the layout pass that runs every
// frame, a pointer event routed through the tree, and a full recording of every widget.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "engine/scene.h"
#include "engine/ui/grid.h"
#include "engine/ui/gui.h"
#include "engine/ui/scroll_area.h"
#include "engine/ui/slider.h"
#include "engine/ui/text_entry.h"
#include "services/assets.h"
#include "ui/ui_kit.h"

namespace {

using tavro::UiKit;

// The game's own files, so the text is laid out in the fonts it is drawn with.
const tavro::Assets* assets() {
  // Static, so the files are opened once, on the first call, and the pointer handed to each Screen
  // stays good until the program exits.
  static std::unique_ptr<tavro::Assets> a =
      tavro::Assets::open(tavro::Assets::build_tree_dir(), nullptr);
  return a.get();
}

// Members are built in the order written, so the scene exists before the gui that is constructed
// on it, and it is destroyed after it.
struct Screen {
  UiKit kit{tavro::Services{.assets = assets()}};
  eng::Scene scene;
  eng::Gui gui{scene};
  int widgets = 0;

  Screen() {
    gui.set_theme(&kit.theme());
    scene.set_view_size({1280, 720});
    auto* root = scene.root().add<eng::Widget>();
    root->set_full_rect();
    root->add_widget(kit.backdrop(0.7f));
    auto* panel = root->add_widget(UiKit::panel());
    panel->set_anchors(0, 0, 1, 1);
    panel->set_offsets(40, 40, -40, -40);
    auto* col = panel->add_widget(UiKit::vbox(10));
    col->add_widget(kit.label("RANKING", 48, UiKit::YELLOW));
    auto* scroll = col->add<eng::ScrollArea>();
    scroll->set_v_flags(eng::Align::Fill, true);
    auto* grid = scroll->add<eng::Grid>(2, 12, 8);
    // Each turn adds a text and a button, 80 widgets in all: i = 0 gives number 1 with 40000, i =
    // 39 gives number 40 with 1000.
    for (int i = 0; i < 40; ++i) {
      grid->add_widget(kit.text("Equipe número " + std::to_string(i + 1), 20))
          ->set_h_flags(eng::Align::Fill, true);
      grid->add_widget(kit.button(std::to_string(1000 * (40 - i)), UiKit::NAVY2, 22, 48));
    }
    auto* row = col->add_widget(UiKit::hbox(12));
    row->add<eng::TextEntry>()->set_h_flags(eng::Align::Fill, true);
    row->add<eng::Slider>()->set_h_flags(eng::Align::Fill, true);
    row->add_widget(kit.button("VOLTAR", UiKit::NAVY2));
    // Laid out here, outside the timed loops, so that they start from a tree already arranged.
    gui.layout();
    gui.layout();
    count(scene.root());
  }
  // Items that are not widgets add nothing to the total, but their children are still visited.
  void count(eng::Item& it) {
    if (dynamic_cast<eng::Widget*>(&it)) ++widgets;
    for (auto& c : it.children()) count(*c);
  }
  // Asks for the redraw before reading the canvas, parent before children, on every pass.
  void record(eng::Item& it) {
    it.queue_redraw();
    benchmark::DoNotOptimize(it.canvas().vertices().size());
    for (auto& c : it.children()) record(*c);
  }
};

void BM_LayoutPass(benchmark::State& state) {
  Screen s;
  for (auto _ : state) s.gui.layout();
  state.counters["widgets"] = s.widgets;
}
BENCHMARK(BM_LayoutPass);

void BM_PointerMotion(benchmark::State& state) {
  Screen s;
  eng::PointerEvent e;
  e.kind = eng::PointerEvent::Kind::Motion;
  e.touch = -1;
  float x = 100;
  for (auto _ : state) {
    e.pos = {x, 300};
    // Sweeps x from 100 in steps of 7 to 1101, the first value past 1100, then starts over: 144
    // positions at a fixed height.
    x = x > 1100 ? 100 : x + 7;
    benchmark::DoNotOptimize(s.gui.pointer(e));
  }
}
BENCHMARK(BM_PointerMotion);

void BM_RecordEveryWidget(benchmark::State& state) {
  Screen s;
  for (auto _ : state) s.record(s.scene.root());
}
BENCHMARK(BM_RecordEveryWidget);

}  // namespace
