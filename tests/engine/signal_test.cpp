/*
 * Checks when a handler stops being called: its tracker ends, its link is cut or the signal is
 * freed. Handlers add to plain counters, so each total shows which calls got through, including
 * when a handler changes things mid-emit.
 */
#include "engine/signal.h"

#include <gtest/gtest.h>

#include <memory>

using eng::Signal;
using eng::Tracker;

namespace {
struct Listener {
  Tracker tracker;
  int heard = 0;
};
}  // namespace

TEST(Signal, LinkEndsWhenReceiverIsFreed) {
  Signal<int> s;
  auto a = std::make_unique<Listener>();
  Listener b;
  s.connect(a->tracker, [l = a.get()](int v) { l->heard += v; });
  s.connect(b.tracker, [&b](int v) { b.heard += v; });
  s.emit(2);
  EXPECT_EQ(a->heard, 2);
  a.reset();  // freeing the receiver must not leave a dangling handler behind
  s.emit(3);
  EXPECT_EQ(b.heard, 5);
  EXPECT_EQ(s.connection_count(), 1u);
}

TEST(Signal, LinkEndsWhenSignalIsFreed) {
  Listener l;
  // Declared outside the block so that it outlives the signal.
  eng::Connection c;
  {
    Signal<> s;
    c = s.connect(l.tracker, [&l] { ++l.heard; });
    EXPECT_TRUE(c.connected());
  }
  EXPECT_FALSE(c.connected());
}

TEST(Signal, HandlerMayCutLinksAndFreeTheSignalWhileEmitting) {
  auto s = std::make_unique<Signal<>>();
  int first = 0, second = 0;
  eng::Connection c2;
  s->connect([&] {
    ++first;
    c2.disconnect();
  });
  c2 = s->connect([&] { ++second; });
  s->emit();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);  // cut during the walk: not called

  // The first handler is still linked and runs before this one, so disconnecting c2 twice must be
  // harmless.
  s->connect([&] { s.reset(); });
  s->connect([&] { ++second; });
  s->emit();  // the signal is gone after the first handler; the walk stops safely
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(second, 0);
}

TEST(Signal, CopiedTrackerDoesNotShareLife) {
  Signal<> s;
  int n = 0;
  auto a = std::make_unique<Tracker>();
  Tracker copy = *a;
  // Linked to the copy alone, so freeing the original leaves this handler running.
  s.connect(copy, [&] { ++n; });
  a.reset();
  s.emit();
  EXPECT_EQ(n, 1);
  copy.untrack();
  s.emit();
  EXPECT_EQ(n, 1);
}
