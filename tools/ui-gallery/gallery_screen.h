#pragma once
// The gallery's one screen: the kit's backdrop, a panel of buttons in every kit colour and every
// state inside a scroll area, and a panel with text entries, sliders, a toggle, star ratings and
// the two portrait cards. Built in code from the kit, as every game screen is.

#include <memory>

#include "engine/ui/label.h"
#include "engine/ui/slider.h"
#include "engine/ui/text_entry.h"
#include "engine/ui/widget.h"
#include "ui/ui_kit.h"

namespace gallery {

class GalleryScreen : public eng::Widget {
 public:
  explicit GalleryScreen(const tavro::UiKit& kit);

  eng::TextEntry* focused_entry() const { return _focus_entry; }

 private:
  std::unique_ptr<eng::Widget> _buttons_panel();
  std::unique_ptr<eng::Widget> _controls_panel();

  const tavro::UiKit& _kit;
  eng::TextEntry* _focus_entry = nullptr;
  eng::Label* _volume_value = nullptr;
};

}  // namespace gallery
