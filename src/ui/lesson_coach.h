#pragma once
// The guided first race's coach on screen: a panel at the top of the race, below the HUD's band,
// with the picture of the gesture (GesturePicture), what to do now in one line and how in the
// next, and the way out, "PULAR TREINO". Each cue of the race (`show`) sets its words and picture;
// a step that waits for the player says so, a try that went wrong says to try again. The lesson's
// last card has "VAMOS JOGAR!" instead. Either button comes out as `leave`.

#include <string>

#include "engine/signal.h"
#include "engine/ui/widget.h"
#include "game/lesson_cue.h"
#include "services/services.h"
#include "ui/ui_kit.h"

namespace eng {
class Button;
}

namespace tavro {

class GesturePicture;

class LessonCoach : public eng::Widget {
 public:
  static constexpr const char* SKIP = "PULAR TREINO";
  static constexpr const char* PLAY = "VAMOS JOGAR!";

  // What the card says for a cue: its title and the line under it.
  struct Words {
    std::string title;
    std::string line;
  };
  static Words words(const LessonCue& cue);

  explicit LessonCoach(Services services = {});

  // The race's cue: builds the card again.
  void show(const LessonCue& cue);
  const LessonCue& cue() const { return _cue; }
  const std::string& title() const { return _words.title; }
  const std::string& line() const { return _words.line; }
  eng::Button* button() const { return _button; }
  GesturePicture* picture() const { return _picture; }

  // Where the card is, in view units.
  eng::Rect covered() const;

  eng::Signal<> leave;

  void layout() override;

 private:
  UiKit _kit;
  LessonCue _cue;
  Words _words;
  eng::Widget* _panel = nullptr;
  eng::Button* _button = nullptr;
  GesturePicture* _picture = nullptr;
};

}  // namespace tavro
