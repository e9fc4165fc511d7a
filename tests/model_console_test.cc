// ModelConsole: the key queue and the front-end hooks behind PollKey and
// WaitKey.
#include "platform/model_console.h"

#include <gtest/gtest.h>

#include <vector>

namespace orikan {
namespace {

// A front end whose input is a script of keys, delivered one per Pump.
class ScriptedConsole : public ModelConsole {
 public:
  std::vector<int> script;
  int pumps = 0;
  int waits = 0;
  bool input_open = true;

 protected:
  void Pump() override {
    ++pumps;
    if (!script.empty()) {
      PushKey(script.front());
      script.erase(script.begin());
    }
  }
  bool WaitForInput() override {
    ++waits;
    return input_open && !script.empty();
  }
};

TEST(ModelConsoleTest, PollKeyTakesKeysOldestFirstAndZeroWhenNone) {
  ScriptedConsole c;
  EXPECT_EQ(c.PollKey(), 0);
  c.PushKey('x');
  c.PushKey(0);  // never a key
  c.PushKey(kKeyEsc);
  EXPECT_EQ(c.PollKey(), 'x');
  EXPECT_EQ(c.PollKey(), kKeyEsc);
  EXPECT_EQ(c.PollKey(), 0);
  EXPECT_FALSE(c.HasKey());
}

TEST(ModelConsoleTest, FirstPollLetsTheFrontEndRun) {
  ScriptedConsole c;
  c.script = {kKeyCtrlC};
  EXPECT_EQ(c.PollKey(), kKeyCtrlC);
  EXPECT_EQ(c.pumps, 1);
}

// The polls taken as quiet are the ones that would not have pumped: the
// front end gets its turn at the same polls either way.
TEST(ModelConsoleTest, QuietPollsEndWhereTheFrontEndGetsItsTurn) {
  class EveryClockRead : public ScriptedConsole {
   public:
    EveryClockRead() { pump_interval_ns_ = 0; }
  };
  EveryClockRead each, skipping;
  std::vector<int> each_pumps_at, skipping_pumps_at;
  for (int poll = 1; poll <= 200; ++poll) {
    const int before = each.pumps;
    each.PollKey();
    if (each.pumps != before) each_pumps_at.push_back(poll);
  }
  for (int poll = 1; poll <= 200;) {
    const int before = skipping.pumps;
    skipping.PollKey();
    if (skipping.pumps != before) skipping_pumps_at.push_back(poll);
    const int quiet = skipping.TakeQuietPolls();
    ASSERT_GE(quiet, 0);
    poll += 1 + quiet;
  }
  EXPECT_GE(each_pumps_at.size(), 3u);
  EXPECT_EQ(skipping_pumps_at, each_pumps_at);

  ScriptedConsole queued;
  queued.PollKey();
  queued.PushKey('q');
  EXPECT_EQ(queued.TakeQuietPolls(), 0);  // the next poll takes the key
  EXPECT_EQ(queued.PollKey(), 'q');
}

TEST(ModelConsoleTest, WaitKeyLeavesTheKeyQueued) {
  ScriptedConsole c;
  c.PushKey('k');
  c.WaitKey();
  EXPECT_EQ(c.waits, 0);  // a key was already waiting
  EXPECT_EQ(c.PollKey(), 'k');
}

TEST(ModelConsoleTest, WaitKeyPumpsUntilAKeyArrives) {
  ScriptedConsole c;
  c.script = {0, 0, 'a'};  // two rounds bring nothing
  c.WaitKey();
  EXPECT_EQ(c.pumps, 3);
  EXPECT_TRUE(c.HasKey());
  EXPECT_EQ(c.PollKey(), 'a');
}

TEST(ModelConsoleTest, WaitKeyEndsWhenNoKeyCanCome) {
  ScriptedConsole c;
  c.input_open = false;
  c.WaitKey();
  EXPECT_FALSE(c.HasKey());
  EXPECT_EQ(c.waits, 1);
}

TEST(ModelConsoleTest, WritesGoToTheScreenModel) {
  ScriptedConsole c;
  c.Write("ab\rc");
  EXPECT_EQ(c.Column(), 1);
  EXPECT_EQ(c.Row(), 1);
  c.SetCursor(200, -3);
  EXPECT_EQ(c.Column(), 79);
  EXPECT_EQ(c.Row(), 0);
  EXPECT_EQ(c.screen().RowBytes(0).substr(0, 2), "ab");
  c.Open("title");
  EXPECT_EQ(c.title(), "title");
}

}  // namespace
}  // namespace orikan
