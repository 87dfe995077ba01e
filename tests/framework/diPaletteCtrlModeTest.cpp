// The palette's Ctrl mode on the fake clock, without a window: the labels' delay, prefixes that wait or
// run, Ctrl let go (its key release or the poll), Left and Right, the sheet's own shortcuts, the beep.
#include "diPaletteCtrlMode.h"

#include "testFakes.h"

#include <gtest/gtest.h>

#include <set>

namespace {

class PaletteCtrlMode : public ::testing::Test {
protected:
  TFakeClock Clock;
  bool CtrlHeld = true;
  std::set<std::size_t> Disabled;
  int LabelChanges = 0;
  std::vector<TCtrlKeyAnswer> Released;
  TPaletteCtrlMode Mode{Clock,
                        {.CtrlHeld = [this] { return CtrlHeld; },
                         .Enabled = [this](std::size_t entry) { return !Disabled.count(entry); },
                         .SheetShortcut = [](int key, Qt::KeyboardModifiers) { return key == Qt::Key_C; },
                         .LabelsChanged = [this] { ++LabelChanges; },
                         .Released = [this](const TCtrlKeyAnswer &answer) { Released.push_back(answer); }}};

  // The shortcuts "1" to "12", and "L" as the thirteenth.
  void SetUp() override {
    QStringList table;
    for (int i = 1; i <= 12; ++i)
      table << QString::number(i);
    table << QStringLiteral("L");
    Mode.SetShortcuts(table);
  }
  TCtrlKeyAnswer Key(int key) { return Mode.KeyDown(key, Qt::ControlModifier); }
  QStringList Labels() const {
    QStringList shown;
    for (std::size_t i = 0; i < std::size_t(Mode.Shortcuts().size()); ++i)
      if (Mode.LabelShown(i))
        shown << Mode.Shortcuts()[qsizetype(i)];
    return shown;
  }
  static TCtrlKeyAnswer Run(std::size_t entry) { return {.Verdict = TCtrlKeyVerdict::Run, .Entry = entry}; }
  static constexpr TCtrlKeyAnswer kPass{}, kConsumed{.Verdict = TCtrlKeyVerdict::Consumed},
      kBeep{.Verdict = TCtrlKeyVerdict::Beep};
};

}  // namespace

TEST_F(PaletteCtrlMode, CtrlShowsTheLabelsAfter550MsAndAUniqueShortcutRuns) {
  EXPECT_EQ(Key(Qt::Key_L), kPass) << "no mode before Ctrl";
  EXPECT_EQ(Key(Qt::Key_Control), kPass);
  EXPECT_TRUE(Mode.Active());
  Clock.Advance(549);
  EXPECT_FALSE(Mode.LabelsShown());
  Clock.Advance(1);
  EXPECT_TRUE(Mode.LabelsShown());
  EXPECT_EQ(Labels(), Mode.Shortcuts());
  EXPECT_EQ(LabelChanges, 1);
  // "L" is unique: it runs, the labels go for the rest of the mode, and the mode goes on.
  EXPECT_EQ(Key(Qt::Key_L), Run(12));
  EXPECT_FALSE(Mode.LabelsShown());
  EXPECT_TRUE(Mode.Prefix().isEmpty());
  EXPECT_TRUE(Mode.Active());
  Clock.Advance(1000);
  EXPECT_FALSE(Mode.LabelsShown());
  // The poll ends the mode when Ctrl is let go, with nothing waiting.
  CtrlHeld = false;
  Clock.Advance(10);
  EXPECT_FALSE(Mode.Active());
  EXPECT_TRUE(Released.empty());
}

TEST_F(PaletteCtrlMode, SharedPrefixesWaitAndLettingCtrlGoRunsThePendingOne) {
  Key(Qt::Key_Control);
  Clock.Advance(550);
  // "1" begins "1", "10", "11" and "12": used, and only those four labels stay.
  EXPECT_EQ(Key(Qt::Key_1), kConsumed);
  EXPECT_EQ(Mode.Prefix(), QStringLiteral("1"));
  EXPECT_EQ(Labels(), QStringList({"1", "10", "11", "12"}));
  // A key that continues no shortcut goes on to the document; the prefix waits on.
  EXPECT_EQ(Key(Qt::Key_5), kPass);
  EXPECT_EQ(Mode.Prefix(), QStringLiteral("1"));
  EXPECT_EQ(Key(Qt::Key_1), Run(10));
  EXPECT_TRUE(Mode.Prefix().isEmpty());

  // "1" again, then Ctrl let go as the poll sees it: "1" runs as it stands.
  EXPECT_EQ(Key(Qt::Key_1), kConsumed);
  CtrlHeld = false;
  Clock.Advance(10);
  EXPECT_FALSE(Mode.Active());
  EXPECT_EQ(Released, std::vector<TCtrlKeyAnswer>({Run(0)}));

  // The same through Ctrl's key release, which answers at once.
  CtrlHeld = true;
  Key(Qt::Key_Control);
  Key(Qt::Key_1);
  EXPECT_EQ(Mode.KeyUp(Qt::Key_Control), Run(0));
  EXPECT_FALSE(Mode.Active());
  EXPECT_EQ(Mode.KeyUp(Qt::Key_Control), kPass);
  EXPECT_EQ(Released.size(), 1u);
}

TEST_F(PaletteCtrlMode, DisabledOrIncompleteShortcutsBeep) {
  Disabled = {12};
  Key(Qt::Key_Control);
  EXPECT_EQ(Key(Qt::Key_L), kBeep);
  // Only "12" is left: "1" is unique but no whole shortcut, so it beeps.
  Mode.SetShortcuts({QStringLiteral("12")});
  EXPECT_EQ(Key(Qt::Key_1), kBeep);
  EXPECT_TRUE(Mode.Prefix().isEmpty());
}

TEST_F(PaletteCtrlMode, LeftAndRightEndTheModeAndTheSheetsShortcutsAndOtherKeysPass) {
  for (int end : {Qt::Key_Left, Qt::Key_Right}) {
    Key(Qt::Key_Control);
    Clock.Advance(600);
    ASSERT_TRUE(Mode.LabelsShown());
    EXPECT_EQ(Key(end), kPass);
    EXPECT_FALSE(Mode.Active());
    EXPECT_FALSE(Mode.LabelsShown());
    // No labels come back while Ctrl stays down.
    Clock.Advance(1000);
    EXPECT_FALSE(Mode.LabelsShown());
    EXPECT_EQ(Key(Qt::Key_1), kPass);
  }
  Key(Qt::Key_Control);
  EXPECT_EQ(Key(Qt::Key_C), kPass);  // the sheet's own
  EXPECT_EQ(Key(Qt::Key_Insert), kPass);  // spells nothing
  EXPECT_TRUE(Mode.Prefix().isEmpty());
  // In the mode every character that could spell a shortcut is swallowed; others are not.
  EXPECT_TRUE(Mode.SwallowsCharacter(u's'));
  EXPECT_TRUE(Mode.SwallowsCharacter(u' '));
  EXPECT_FALSE(Mode.SwallowsCharacter(u'.'));
  Mode.End();
  EXPECT_FALSE(Mode.SwallowsCharacter(u's'));
}
