// Text widgets: label wrapping and alignment, and the single-line entry fed the way the platform
// feeds it (text events, key events, pointer presses).
#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "engine/text/text_layout.h"
#include "engine/ui/button.h"
#include "engine/ui/label.h"
#include "engine/ui/text_block.h"
#include "engine/ui/text_entry.h"
#include "engine/ui/utf8.h"
#include "ui_fixture.h"

namespace {

using eng::Vec2;

// These helpers take apart and measure what the text widgets show. The entry tests send their
// input through gui, so focus decides which widget receives it.
class UiText : public ui_test::UiFixture {
 protected:
  // A line break at the very end adds no empty line, and an empty string gives no lines at all.
  std::vector<std::string> split_lines(const std::string& s) {
    std::vector<std::string> out;
    std::stringstream in(s);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }
  // Measures at size 22 and weight 800, so it fits only text shown in that style. It dereferences
  // the theme's font, which is why the tests that call it first assert that the font is there.
  float width(const std::string& s) {
    eng::TextStyle st;
    st.size = 22;
    st.weight = 800;
    return eng::measure_text(*theme.default_font.font, s, st).width;
  }
  // Sets the keycode alone; modifiers and scancode keep their defaults, which is enough for the
  // entry's editing keys.
  eng::KeyEvent key(SDL_Keycode k) {
    eng::KeyEvent e;
    e.key = k;
    return e;
  }
};

TEST_F(UiText, WrapBreaksBetweenWordsAndSplitsAWordWiderThanTheLine) {
  ASSERT_TRUE(theme.default_font);
  auto* l = add<eng::Label>("Entregue os presentes nas chaminés sem fumaça antes do fim");
  l->set_wrap(true);
  // The width decides where lines break; the height of 0 does not limit how many there are.
  l->set_size({200, 0});
  auto lines = split_lines(l->shown_lines());
  ASSERT_GT(lines.size(), 2u);
  std::string joined;
  for (const auto& line : lines) {
    EXPECT_LE(width(line), 200.0f) << line;
    EXPECT_NE(line.front(), ' ');
    EXPECT_NE(line.back(), ' ');
    // Putting one space back at every break must restore the original text, which shows both that
    // the break used up the space and that no word was split.
    joined += (joined.empty() ? "" : " ") + line;
  }
  EXPECT_EQ(joined, l->text()) << "only spaces turned into breaks; no word was cut";
  EXPECT_EQ(l->line_count(), int(lines.size()));

  // The first word has no spaces and is wider than 200, so it has to break inside.
  l->set_text("Paralelepipedoparalelepipedoparalelepipedo fim");
  lines = split_lines(l->shown_lines());
  ASSERT_GE(lines.size(), 3u);
  std::string glued;
  for (const auto& line : lines) {
    EXPECT_LE(width(line), 200.0f) << line;
    glued += line;
  }
  // Spaces are dropped before comparing because the one before the last word may fall inside a
  // line or at a break, and either is fine here.
  std::erase(glued, ' ');
  EXPECT_EQ(glued, "Paralelepipedoparalelepipedoparalelepipedofim") << "split, nothing lost";

  // Wrapping asks for no width; its height follows the lines.
  EXPECT_EQ(l->min_size().x, 0);
  // Without wrapping the label asks for its whole line, so the minimum width goes from 0 to more
  // than the 200 it was given.
  l->set_wrap(false);
  EXPECT_EQ(l->line_count(), 1);
  EXPECT_GT(l->min_size().x, 200);
}

TEST_F(UiText, WrapSplitsInsideAccentedWordsOnlyBetweenCharacters) {
  ASSERT_TRUE(theme.default_font);
  eng::TextStyle st;
  st.size = 22;
  st.weight = 800;
  // Each letter here takes two bytes in UTF-8 and there is no space, so every break falls inside
  // the word and could cut a letter if bytes were counted.
  std::string out = eng::TextBlock::wrap(*theme.default_font.font, "ããããããããããããççççççççç", st, 40);
  for (const auto& line : split_lines(out)) {
    // Cleaning leaves well-formed text as it is, so a line that comes back different holds half a
    // character.
    EXPECT_EQ(eng::utf8::clean(line), line) << "no character was cut in half";
    EXPECT_LE(width(line), 40.0f);
  }
}

TEST(Utf8, UpperKeepsPortugueseLettersAndLeavesTheRestAlone) {
  // In UTF-8, ã is C3 A3 and Ã is C3 83, 0x20 lower. The same shift would turn ÷ into × and ÿ into
  // ß, so those two need an exception. The middle dot starts with C2 and must not be touched, and
  // the lone C3 checks that a missing second byte is tolerated.
  const std::pair<const char*, const char*> cases[] = {
      {"Vila do Pinheiro", "VILA DO PINHEIRO"},
      {"João é três", "JOÃO É TRÊS"},
      {"ação à vó çà", "AÇÃO À VÓ ÇÀ"},
      {"abc7 ÷ ÿ", "ABC7 ÷ ÿ"},  // the division sign and ÿ have no capital here
      {"já · ok", "JÁ · OK"},    // other two-byte letters pass through
      {"\xc3", "\xc3"},          // a lead byte cut off at the end
      {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(eng::utf8::upper(in), want) << in;
}

// Ink of width w leaves 400 - w to spare, and kx says how much of that lies to its left. For ink
// 20 wide the centre should be at 10, 200 and 390.
TEST_F(UiText, LabelAlignsItsTextInItsRect) {
  auto* l = add<eng::Label>("Oi");
  l->set_size({400, 200});
  struct Case {
    eng::Align h, v;
    float kx, ky;  // where the ink's centre should sit, as fractions of the rect
  };
  const Case cases[] = {{eng::Align::Begin, eng::Align::Begin, 0, 0},
                        {eng::Align::Center, eng::Align::Center, 0.5f, 0.5f},
                        {eng::Align::End, eng::Align::End, 1, 1}};
  for (const Case& c : cases) {
    l->set_text_align(c.h, c.v);
    eng::Rect ink = l->canvas().bounds();
    ASSERT_FALSE(ink.empty());
    Vec2 centre = ink.center();
    // The ink is smaller than the line box that gets aligned, more so in height than in width,
    // hence the tolerances of 6 and 12.
    EXPECT_NEAR(centre.x, ink.w * 0.5f + (400 - ink.w) * c.kx, 6.0f);
    EXPECT_NEAR(centre.y, ink.h * 0.5f + (200 - ink.h) * c.ky, 12.0f);
  }
}

TEST_F(UiText, LabelWithoutSettingsTakesTheThemesColour) {
  theme.label_color = eng::Color{1, 0, 0, 1};
  auto* plain = add<eng::Label>("Oi");
  // Passing settings, even default ones, is different from passing none: this label no longer
  // looks to the theme for its colour.
  auto* own = add<eng::Label>("Oi", eng::LabelSettings{});
  // Counts vertices of full red without green. White has green as well and pure green has no red,
  // so neither is counted.
  auto reds = [](eng::Label* l) {
    int n = 0;
    for (const auto& v : l->canvas().vertices()) n += v.color.r == 255 && v.color.g == 0;
    return n;
  };
  EXPECT_GT(reds(plain), 0);
  EXPECT_EQ(reds(own), 0) << "settings of its own keep their white";
  // A colour set on the label itself wins over the theme's, even when the label was made without
  // settings.
  plain->set_font_color(eng::Color{0, 1, 0, 1});
  EXPECT_EQ(reds(plain), 0);
}

TEST_F(UiText, ClippedLabelAsksForNoWidthAndClipsToItsRect) {
  auto* l = add<eng::Label>("um texto comprido demais para a caixa");
  l->set_clip_text(true);
  l->set_size({50, 30});
  EXPECT_EQ(l->min_size().x, 0);
  // clip() may hold no value, so this must stop the test before the next line dereferences it. The
  // rect is in the label's own coordinates and starts at 0, 0.
  ASSERT_TRUE(l->clip());
  EXPECT_EQ(*l->clip(), (eng::Rect{0, 0, 50, 30}));
}

// A name too long for its row ends in an ellipsis after whole characters; one that fits, or a
// wrapped paragraph, is left as it is.
TEST_F(UiText, ClippedLabelEndsALineTooWideInAnEllipsis) {
  ASSERT_TRUE(theme.default_font);
  eng::LabelSettings s;
  s.size = 22;
  const std::string name = "Um nome de dupla comprido demais & Outro";
  auto* l = add<eng::Label>(name, s);
  l->set_clip_text(true);
  l->set_size({180, 30});
  const std::string shown = l->shown_lines();
  // The ellipsis is one character but three bytes in UTF-8, hence the 3 in the size check and in
  // both cuts.
  ASSERT_GE(shown.size(), 3u);
  EXPECT_EQ(shown.substr(shown.size() - 3), "\u2026");
  const std::string kept = shown.substr(0, shown.size() - 3);
  // Searching backwards from position 0 can match only at the start, so this checks that what was
  // kept is a prefix of the name.
  EXPECT_EQ(name.rfind(kept, 0), 0u) << shown;
  EXPECT_NE(kept.back(), ' ');
  EXPECT_LE(width(shown), 180.0f);
  // Two more characters are tried, not one, because a space before the ellipsis is dropped. If "Um
  // nome" was kept, one more would add just that space, while two give "Um nome d", which must be
  // too wide. Counting bytes works since the name is plain ASCII.
  EXPECT_GT(width(name.substr(0, kept.size() + 2) + "\u2026"), 180.0f) << "as much as fits";

  // The full name returns when there is room or when clipping is off, so shortening affects what
  // is shown and not the stored text.
  l->set_size({2000, 30});
  EXPECT_EQ(l->shown_lines(), name);
  l->set_size({180, 30});
  l->set_clip_text(false);
  EXPECT_EQ(l->shown_lines(), name);
}

TEST_F(UiText, EntryRefusesWhatGoesPastItsMaximumAndKeepsTheCaretRight) {
  auto* e = add<eng::TextEntry>();
  e->set_rect({0, 0, 400, 60});
  e->set_max_length(14);
  std::vector<std::string> changes;
  e->text_changed.connect([&](const std::string& t) { changes.push_back(t); });
  tap({10, 30});
  ASSERT_TRUE(e->has_focus());
  // One event per character, as typing would send, so fourteen letters must give fourteen change
  // notices.
  for (char c : std::string("abcdefghijklmn")) gui.text(std::string(1, c));
  EXPECT_EQ(e->text(), "abcdefghijklmn");
  EXPECT_EQ(e->caret(), 14);
  EXPECT_EQ(changes.size(), 14u);
  gui.text("o");
  EXPECT_EQ(e->text(), "abcdefghijklmn") << "the 15th character is refused";
  EXPECT_EQ(e->caret(), 14);
  EXPECT_EQ(changes.size(), 14u) << "a refused character is no change";

  // Backspace frees a place; a paste too long for it is cut to fit.
  gui.key(key(SDLK_BACKSPACE));
  EXPECT_EQ(e->text(), "abcdefghijklm");
  EXPECT_EQ(e->caret(), 13);
  gui.key(key(SDLK_HOME));
  // Thirteen characters leave one place, so only the X goes in, at the caret that Home moved to 0.
  // The caret ends up after it, at 1, not at the end of the text.
  gui.text("XYZ");
  EXPECT_EQ(e->text(), "Xabcdefghijklm");
  EXPECT_EQ(e->caret(), 1);
  EXPECT_EQ(changes.back(), "Xabcdefghijklm");
}

TEST_F(UiText, EntryMayRewriteItsTextFromItsOwnChangeNotice) {
  // The lobby's code entry: whatever is typed shows in upper case, caret at the end.
  auto* e = add<eng::TextEntry>();
  e->set_max_length(4);
  e->set_text_align(eng::Align::Center);
  int notices = 0;
  // The handler runs again from inside its own set_text call, so the entry must be in a consistent
  // state before it sends a notice.
  e->text_changed.connect([&](const std::string& t) {
    ++notices;
    std::string up = t;
    // The cast matters because toupper is undefined for negative values, which a plain char can
    // hold for bytes above 127.
    for (char& ch : up) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    // The comparison ends the nesting: the second notice already carries upper case, so nothing
    // more is set.
    if (up != t) e->set_text(up);
  });
  e->grab_focus();
  gui.text("ab");
  EXPECT_EQ(e->text(), "AB");
  EXPECT_EQ(e->caret(), 2);
  gui.text("c");
  gui.text("d");
  gui.text("e");
  EXPECT_EQ(e->text(), "ABCD") << "a fifth character cannot be typed";
  EXPECT_EQ(e->caret(), 4);
  // The notices are ab, AB, ABc, ABC, ABCd and ABCD. The refused "e" brings none.
  EXPECT_EQ(notices, 6) << "three typed changes, each with its upper-casing";
}

TEST_F(UiText, EntryCountsCharactersNotBytesAndDropsControlCharacters) {
  auto* e = add<eng::TextEntry>();
  e->set_max_length(4);
  e->grab_focus();
  ASSERT_TRUE(e->has_focus());
  // Four characters in six bytes, so a limit of 4 counted in bytes would have cut this text.
  gui.text("Ação");
  EXPECT_EQ(e->text(), "Ação");
  EXPECT_EQ(e->length(), 4);
  EXPECT_EQ(e->caret(), 4);
  gui.key(key(SDLK_BACKSPACE));
  EXPECT_EQ(e->text(), "Açã") << "backspace takes a whole accented letter";
  // From the end of "Açã", Left puts the caret before the ã and Delete removes what follows it,
  // both by whole characters.
  gui.key(key(SDLK_LEFT));
  gui.key(key(SDLK_DELETE));
  EXPECT_EQ(e->text(), "Aç");
  // The literal is in two pieces because a hex escape takes as many hex digits as follow, and c
  // would be read as part of it. The tab, the line break, the control byte and the invalid FF byte
  // are dropped, leaving "abc".
  e->set_text(
      "a\tb\n\x01\xff"
      "c");
  EXPECT_EQ(e->text(), "abc");
  // Text that is too long is cut at the end, and the caret goes behind the last character kept.
  e->set_text("abcdefgh");
  EXPECT_EQ(e->text(), "abcd") << "text set by hand obeys the limit too";
  EXPECT_EQ(e->caret(), 4);
}

TEST_F(UiText, EntryFocusComesWithAPressAndGoesWithAPressElsewhere) {
  auto* e = add<eng::TextEntry>();
  e->set_rect({0, 0, 400, 60});
  e->set_placeholder("Seu nome");
  auto* b = add<eng::Button>("OK");
  b->set_rect({0, 100, 100, 60});
  int presses = 0;
  b->pressed.connect([&] { ++presses; });
  std::string submitted;
  e->submitted.connect([&](const std::string& t) { submitted = t; });
  tap({200, 30});
  EXPECT_TRUE(e->has_focus());
  gui.text("Rê");
  gui.key(key(SDLK_RETURN));
  EXPECT_EQ(submitted, "Rê");
  // A single press does both jobs: it takes focus from the entry and presses the button.
  tap({50, 130});
  EXPECT_EQ(presses, 1);
  EXPECT_FALSE(e->has_focus());
  gui.text("x");
  EXPECT_EQ(e->text(), "Rê") << "typing reaches only a focused entry";
  // After this, the same tap that gave the entry focus at the start has no effect.
  e->set_disabled(true);
  tap({200, 30});
  EXPECT_FALSE(e->has_focus());
}

TEST_F(UiText, EntryPlacesTheCaretAtTheNearestGapAndCentresItsText) {
  auto* e = add<eng::TextEntry>();
  e->set_rect({0, 0, 400, 60});
  e->set_text("ABCD");
  e->set_text_align(eng::Align::Center);
  // Four characters have five gaps, numbered 0 to 4. The outer two are equally far from the middle
  // at 200 when the text is centred, so their positions add up to 400.
  float left = e->caret_x(0), right = e->caret_x(4);
  EXPECT_NEAR(left + right, 400.0f, 1.0f) << "centred text sits around the middle";
  for (int i = 0; i <= 4; ++i) {
    // One unit to the right of a gap is still nearer to it than to the next, so the caret must
    // come back to gap i.
    tap({e->caret_x(i) + 1, 30});
    EXPECT_EQ(e->caret(), i);
  }
  // Taps inside the entry but beside the text go to the end nearest to them: 2 lies left of "ABCD"
  // and 398 right of it.
  tap({2, 30});
  EXPECT_EQ(e->caret(), 0);
  tap({398, 30});
  EXPECT_EQ(e->caret(), 4);
}

TEST_F(UiText, ButtonAsksForItsTextAndMargins) {
  auto* b = add<eng::Button>("JOGAR");
  Vec2 m = b->min_size();
  // Measures the same word on its own with the theme's font at size 22, so the difference from the
  // button's minimum is its margins: 24 for both sides together and 12 for top and bottom.
  Vec2 text = [&] {
    eng::TextBlock t;
    t.set_text("JOGAR");
    t.set_font(theme.default_font);
    eng::TextStyle st;
    st.size = 22;
    t.set_style(st);
    return t.size();
  }();
  EXPECT_FLOAT_EQ(m.x, text.x + 24);
  EXPECT_FLOAT_EQ(m.y, text.y + 12);
  // An explicit minimum raises the height above what the text needs. The 0 for the width leaves
  // that to the text.
  b->set_min_size({0, 90});
  EXPECT_FLOAT_EQ(b->min_size().y, 90);
}

}  // namespace
