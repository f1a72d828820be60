/*
 * Turns a cue of the guided race into a card on screen. `words` chooses the title and the line
 * from the step and from whether the cue is a first announcement, a wait or another try; `show`
 * then drops the previous panel and builds a new one around those words, the gesture's picture and
 * a button. The constructor shows the default cue, so a panel exists from the start, and `layout`
 * and `covered` work on the panel built last. The button's press goes out as `leave`, whichever
 * text it carries.
 */
#include "ui/lesson_coach.h"

#include <algorithm>
#include <memory>

#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "ui/gesture_picture.h"

namespace tavro {

namespace {

// How the player makes the step's gesture here, in a line.
std::string how(LessonStep step, Gesture g) {
  // A step asks either for a throw or for steering, so this one flag picks between the two
  // sentences of a device.
  const bool throwing = throws_in(step);
  switch (g) {
    case Gesture::Touch:
      return throwing ? "Na metade direita da tela, arraste o dedo até o anel e solte."
                      : "Ponha o dedo na metade esquerda e arraste para cima ou para baixo.";
    case Gesture::Pad:
      return throwing ? "Mire com o analógico direito no anel e aperte o gatilho direito."
                      : "Incline o analógico esquerdo para cima ou para baixo.";
    case Gesture::Keys:
      return throwing ? "Na metade direita, arraste com o mouse até o anel e solte."
                      : "Segure a seta para cima ou para baixo (ou W e S).";
  }
  return {};
}

}  // namespace

// `again` is tested before `waiting`, so a cue with both set reads as another try: for Steer that
// gives "OPA, BATEU! DE NOVO:" over the gesture. With neither set the step is only announced,
// without the gesture in words. Start, Finish and Done ignore both flags.
LessonCoach::Words LessonCoach::words(const LessonCue& cue) {
  const std::string gesture = how(cue.step, cue.gesture);
  switch (cue.step) {
    case LessonStep::Start:
      return {"TREINO RÁPIDO", "Aqui vocês pilotam e lançam juntos. Cada dica espera por vocês."};
    case LessonStep::Steer:
      if (cue.again) return {"OPA, BATEU! DE NOVO:", gesture};
      if (cue.waiting) return {"DESVIE DA PEDRA!", gesture};
      return {"PILOTO: UMA PEDRA VEM AÍ", "Ela está bem no meio da estrada."};
    case LessonStep::Deliver:
      if (cue.again) return {"QUASE! TENTE DE NOVO", gesture};
      if (cue.waiting) return {"LANCE NA CHAMINÉ!", gesture};
      return {"ENTREGADOR: UMA CASA ESPERA", "A chaminé com o anel amarelo quer um presente."};
    case LessonStep::Smoke:
      if (cue.again) return {"NA CHAMINÉ COM FUMAÇA!", gesture};
      // While waiting, this step and Goblin use the line for the reason to throw; the gesture is
      // then left to the picture, which `show` builds from the same cue.
      if (cue.waiting)
        return {"LANCE NELA PARA VER",
                "Fumaça queima o presente. Só desta vez, lance mesmo assim!"};
      return {"PRESENTE ENTREGUE!", "Agora, cuidado: a próxima chaminé solta fumaça."};
    case LessonStep::Goblin:
      if (cue.again) return {"ERROU O RANZINZA!", gesture};
      if (cue.waiting)
        return {"ACERTE O RANZINZA!", "Um presente nele e ele para de atirar bolas de neve."};
      return {"VIU? QUEIMOU!", "Esperem a fumaça sumir antes de lançar. E lá vem um ranzinza..."};
    case LessonStep::Finish:
      return {"AGORA É SÓ CHEGAR!", "Leve o trenó até a linha de chegada."};
    case LessonStep::Done:
      return {"TREINO COMPLETO!", "Vocês já sabem tudo. Quanto mais chaminés, mais estrelas!"};
  }
  return {};
}

LessonCoach::LessonCoach(Services services) : _kit(services) {
  set_full_rect();
  set_mouse_filter(eng::MouseFilter::Ignore);
  set_theme(&_kit.theme());
  // Passes `_cue` to a method that assigns to `_cue`: the assignment is from itself and changes
  // nothing.
  show(_cue);
}

void LessonCoach::show(const LessonCue& cue) {
  _cue = cue;
  _words = words(cue);
  // A pointer taken earlier from `button()` or `picture()` belongs to the card dropped here.
  // `_picture`, `_button` and `_panel` are all set again below, so the accessors follow the new
  // card.
  if (_panel) _panel->queue_free();
  auto panel = UiKit::panel(eng::Color{0.07f, 0.125f, 0.29f, 0.9f}, 24);
  auto* row = panel->add_widget(UiKit::hbox(20));
  row->set_mouse_filter(eng::MouseFilter::Ignore);
  _picture =
      row->add_widget(std::make_unique<GesturePicture>(cue.step, cue.gesture, _kit.title_font()));
  _picture->set_v_flags(eng::Align::Center);
  auto* words = row->add_widget(UiKit::vbox(6));
  words->set_mouse_filter(eng::MouseFilter::Ignore);
  words->set_h_flags(eng::Align::Fill, true);
  words->set_v_flags(eng::Align::Center);
  const eng::Color title_col = cue.again ? eng::Color::hex("fca5a5") : UiKit::YELLOW;
  auto* title = words->add_widget(_kit.label(_words.title, 34, title_col, 8));
  title->set_mouse_filter(eng::MouseFilter::Ignore);
  auto* line = words->add_widget(_kit.text(_words.line, 26, eng::Color{1, 1, 1, 0.92f}));
  line->set_wrap(true);
  line->set_mouse_filter(eng::MouseFilter::Ignore);
  const bool done = cue.step == LessonStep::Done;
  _button = row->add_widget(
      _kit.button(done ? PLAY : SKIP, done ? UiKit::GREEN : UiKit::NAVY2, done ? 30 : 24, 96));
  _button->set_v_flags(eng::Align::Center);
  _button->set_min_size({done ? 260.0f : 220.0f, 96});
  _button->pressed.connect(tracker(), [this] { leave.emit(); });
  // Moving the owning pointer does not move the widgets, so the raw pointers kept above stay
  // valid. The fresh panel has no place yet, hence the `layout` call right after.
  _panel = add_widget(std::move(panel));
  layout();
}

eng::Rect LessonCoach::covered() const {
  if (!_panel) return {};
  return _panel->global_transform().apply(eng::Rect{{0, 0}, _panel->size()});
}

void LessonCoach::layout() {
  if (!_panel) return;
  const UiKit::Margins m = UiKit::safe_margins(*this);
  const eng::Vec2 sz = size();
  // Below the HUD's band (its timer, bar and gift count), as wide as it may be up to 1040.
  const float w = std::min(1040.0f, sz.x - m.l - m.r - 48);
  // A wrapped line's height follows the width it was given last: it settles in a frame.
  const eng::Vec2 need = _panel->min_size();
  // The 48 taken from the width leaves 24 on either side. Without insets, a width of 1280 gives w
  // = 1040 and x = 120; a width of 900 gives w = 852 and x = 24.
  _panel->set_rect({m.l + (sz.x - m.l - m.r - w) * 0.5f, m.t + 116, w, need.y});
}

}  // namespace tavro
