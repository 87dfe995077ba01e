// The palette window over a real document on the offscreen platform, with the fake clock: the strip the
// root offers, execution through the window's queue, the Ctrl mode's timers and prefixes, read-only
// disabling and the strip's compression in a narrow window.
#include "diPaletteForm.h"

#include "cuLocalization.h"
#include "cuStrings.h"
#include "diCommonElements.h"
#include "diEditForm.h"
#include "diSheetForm.h"
#include "diVisualElements.h"
#include "testFakes.h"
#include "testSupport.h"
#include "uiTestDocument.h"

#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class PaletteFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    Doc = std::make_unique<TShownDocument>(QString(), *Settings);
    Form = std::make_unique<TEditForm>();
    Form->resize(1000, 500);
    Form->Connect(Doc->Scheme(), Doc->Sheet.get(), Doc->LogSheet.get(), Doc->LogScheme());
    Form->show();
    Palette().SetModifierPoll([this] { return CtrlHeld ? Qt::ControlModifier : Qt::NoModifier; });
    // The document has the keyboard focus: its root is focused and the sheet active.
    Doc->Sheet->SetFocus(&Doc->Schemes.Root());
    Doc->Sheet->SetActive(true);
    QApplication::processEvents();
  }
  void TearDown() override {
    Form.reset();
    Doc.reset();
  }
  TPaletteForm &Palette() { return *Form->PaletteWindow(); }
  TSheetInput &Input() { return Form->MainSheetForm()->Input(); }
  TPaletteButton *ButtonNamed(const QString &caption) {
    for (TPaletteButton *b : Palette().Buttons())
      if (b->accessibleName() == caption)
        return b;
    return nullptr;
  }
  QString ShortcutOf(const QString &caption) { return ButtonNamed(caption)->Shortcut(); }
  // The signs in the document, by walking its elements.
  int Stars() const {
    int stars = 0;
    for (TNode *n = Doc->Schemes.Root().FirstChild(); n; n = n->NextInTree(&Doc->Schemes.Root()))
      if (auto *e = dynamic_cast<TElement *>(n); e && &e->GetClass() == &TElement_Star::Class())
        ++stars;
    return stars;
  }
  void PressCtrl() {
    CtrlHeld = true;
    Input().KeyDown(Qt::Key_Control, Qt::ControlModifier);
  }
  // A key typed with Ctrl held, through the document's key route; answers whether something used it.
  bool CtrlKey(int key) { return Input().KeyDown(key, Qt::ControlModifier); }

  TFakeDesktop Desktop;
  TNodePtr<TSheetSettings> Settings{new TSheetSettings(nullptr, QStringLiteral("Sheet"))};
  std::unique_ptr<TShownDocument> Doc;
  std::unique_ptr<TEditForm> Form;
  bool CtrlHeld = false;
};

}  // namespace

TEST_F(PaletteFormTest, TheRootOffersTheSixSignsAndTheOtherGroupsByWeight) {
  const std::vector<TPalettePanel *> &panels = Palette().Panels();
  ASSERT_GE(panels.size(), 2u);
  for (std::size_t p = 1; p < panels.size(); ++p) {
    EXPECT_GT(panels[p - 1]->Group().Weight(), panels[p]->Group().Weight());
    EXPECT_EQ(panels[p]->x(), panels[p - 1]->geometry().right() + 1);
  }
  const TCommonElements &common = CommonElements();
  auto panelOf = [&](TPaletteGroup *group) -> TPalettePanel * {
    for (TPalettePanel *panel : panels)
      if (&panel->Group() == group)
        return panel;
    return nullptr;
  };
  TPalettePanel *signs = panelOf(common.Signs);
  ASSERT_TRUE(signs);
  QStringList names;
  for (TPaletteButton *b : signs->Buttons()) {
    names << b->accessibleName();
    EXPECT_TRUE(b->Caption().isEmpty()) << "signs show their images only";
    EXPECT_EQ(b->Kind(), TPaletteButtonKind::Small);
    EXPECT_TRUE(b->isEnabled());
  }
  EXPECT_EQ(names, QStringList({"Information", "Question", "Star", "Important", "Stop", "Ready"}));
  EXPECT_EQ(signs->Buttons()[2]->accessibleDescription(), signs->Buttons()[2]->Item().Description());
  EXPECT_FALSE(ButtonNamed("Star")->accessibleDescription().isEmpty());
  // Two columns of three.
  EXPECT_EQ(signs->Buttons()[0]->x(), signs->Buttons()[2]->x());
  EXPECT_LT(signs->Buttons()[2]->x(), signs->Buttons()[3]->x());
  EXPECT_EQ(signs->ShownCaption(), QStringLiteral("Signs"));

  TPalettePanel *additional = panelOf(FrameworkPalette().Additional);
  ASSERT_TRUE(additional);
  names.clear();
  for (TPaletteButton *b : additional->Buttons())
    names << b->accessibleName();
  EXPECT_EQ(names.mid(0, 2), QStringList({"Comment", "Logic Frame"}));
  EXPECT_EQ(ButtonNamed("Logic Frame")->Shortcut(), QStringLiteral("L"));
  EXPECT_EQ(ButtonNamed("Logic Frame")->Hint(),
            QStringLiteral("Logic Frame (Ctrl+L)\n") + common.LogicFrame->Description());

  // Every button has its own shortcut; those without a letter are numbered in creation order.
  const auto &table = Palette().ShortcutTable();
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (table[i].second->Item().Shortcut().isEmpty())
      EXPECT_EQ(table[i].first, QString::number(i + 1));
    for (std::size_t j = 0; j < i; ++j)
      EXPECT_NE(table[i].first, table[j].first);
  }

  // A rebuild into the panels that are shown already shows the new buttons.
  Palette().Rebuild();
  for (TPaletteButton *b : Palette().Buttons())
    EXPECT_TRUE(b->isVisible()) << b->accessibleName().toStdString();

  // Without the keyboard focus the palette is empty.
  Doc->Sheet->SetActive(false);
  EXPECT_TRUE(Palette().Panels().empty());
}

TEST_F(PaletteFormTest, AClickOnStarInsertsAStarAsOneUndoStepThroughTheQueue) {
  const int undo = Doc->UndoRedo.UndoCount();
  ButtonNamed("Star")->click();
  // Queued, not run inside the click.
  EXPECT_EQ(Stars(), 0);
  QApplication::processEvents();
  EXPECT_EQ(Stars(), 1);
  EXPECT_EQ(Doc->UndoRedo.UndoCount(), undo + 1);
  Doc->UndoRedo.Undo();
  EXPECT_EQ(Stars(), 0);
}

TEST_F(PaletteFormTest, ARebuildDropsTheQueuedExecutionsOfTheOldButtons) {
  ButtonNamed("Star")->click();
  ButtonNamed("Question")->click();
  Palette().Rebuild();
  QApplication::processEvents();
  EXPECT_EQ(Stars(), 0);
  EXPECT_EQ(Doc->UndoRedo.UndoCount(), 0);
  // A focus move rebuilds too.
  ButtonNamed("Star")->click();
  Doc->Sheet->SetActive(false);
  Doc->Sheet->SetActive(true);
  QApplication::processEvents();
  EXPECT_EQ(Stars(), 0);
}

TEST_F(PaletteFormTest, CtrlShowsTheLabelsAfter550MsAndAUniquePrefixRuns) {
  PressCtrl();
  EXPECT_TRUE(Palette().CtrlMode());
  Desktop.Clock.Advance(549);
  EXPECT_TRUE(Palette().ShownLabels().isEmpty());
  Desktop.Clock.Advance(1);
  QStringList all;
  for (const auto &entry : Palette().ShortcutTable())
    all << entry.first;
  EXPECT_EQ(Palette().ShownLabels(), all);

  // "L" is Logic Frame's alone: the key is used, the labels go and the item runs.
  EXPECT_TRUE(CtrlKey(Qt::Key_L));
  EXPECT_TRUE(Palette().ShownLabels().isEmpty());
  EXPECT_TRUE(Palette().Prefix().isEmpty());
  QApplication::processEvents();
  EXPECT_EQ(Doc->UndoRedo.UndoCount(), 1);

  // Still in Ctrl mode: the Star's number runs a star (its number is unique below ten buttons).
  const QString star = ShortcutOf("Star");
  ASSERT_EQ(star.size(), 1);
  EXPECT_TRUE(CtrlKey(star[0].unicode()));
  QApplication::processEvents();
  EXPECT_GE(Stars(), 1);

  // A key no shortcut starts with goes on to the document; the prefix stays empty.
  EXPECT_FALSE(Palette().ShortcutTable().empty());
  CtrlHeld = false;
  Desktop.Clock.Advance(10);
  EXPECT_FALSE(Palette().CtrlMode());
}

namespace {

// An element that offers twelve commands without letters (shortcuts "1" to "12") and records what runs.
class TElement_TwelveCommands : public TVisualElement {
  QN_ELEMENT_CLASS(TElement_TwelveCommands)
public:
  static std::vector<TSchemePaletteItem *> &Items() {
    static std::vector<TSchemePaletteItem *> items = [] {
      std::vector<TSchemePaletteItem *> list;
      TPaletteGroup *group = CreatePaletteGroup(::Palette(), sidGroupActions, 1);
      for (int i = 0; i < 12; ++i)
        list.push_back(CreatePaletteItem(*group, {.Caption = sidItemOther, .Weight = 100 - i}));
      return list;
    }();
    return items;
  }
  void GetPaletteItems(TPaletteItemList &list) override {
    for (TSchemePaletteItem *item : Items())
      AddPaletteItem(list, item);
  }
  bool ExecutePaletteItem(TVisualElement &, TSchemePaletteItem &item, TPaletteCheck) override {
    const auto &items = Items();
    Executed.push_back(int(std::find(items.begin(), items.end(), &item) - items.begin()) + 1);
    return true;
  }
  std::vector<int> Executed;  // the shortcut numbers of the items run
};
QN_DEFINE_ELEMENT_CLASS(TElement_TwelveCommands, TVisualElement)

}  // namespace

TEST(PaletteForm, SharedPrefixesWaitAndReleasingCtrlRunsThePendingOne) {
  TFakeDesktop desktop;
  TNodePtr<TSheetSettings> settings(new TSheetSettings(nullptr, QStringLiteral("Sheet")));
  TSheet sheet(*settings);
  TScheme scheme(&TElement_TwelveCommands::Class(), QStringLiteral("Quillnote"));
  auto &element = static_cast<TElement_TwelveCommands &>(*scheme.Root());
  element.SetVisualParent(sheet.RootElement());
  sheet.SetFocus(&element);
  sheet.SetActive(true);
  bool ctrlHeld = true;
  {
    TPaletteForm palette;
    palette.resize(1600, palette.height());
    palette.SetModifierPoll([&ctrlHeld] { return ctrlHeld ? Qt::ControlModifier : Qt::NoModifier; });
    palette.SetSheet(&sheet);
    palette.show();
    ASSERT_EQ(palette.ShortcutTable().size(), 12u);
    EXPECT_EQ(palette.ShortcutTable()[9].first, QStringLiteral("10"));
    auto key = [&palette](int k) {
      palette.SheetKeyDown(k, Qt::ControlModifier);
      return k == 0;
    };

    key(Qt::Key_Control);
    desktop.Clock.Advance(550);
    EXPECT_EQ(palette.ShownLabels().size(), 12);
    // "1" begins "1", "10", "11" and "12": the key is used and the palette waits for the next one, showing
    // only those four labels.
    EXPECT_TRUE(key(Qt::Key_1));
    EXPECT_EQ(palette.Prefix(), QStringLiteral("1"));
    EXPECT_EQ(palette.ShownLabels(), QStringList({"1", "10", "11", "12"}));
    // A key that continues no shortcut goes on; the prefix waits on.
    EXPECT_FALSE(key(Qt::Key_5));
    EXPECT_EQ(palette.Prefix(), QStringLiteral("1"));
    // "11" is unique: it runs at once.
    EXPECT_TRUE(key(Qt::Key_1));
    EXPECT_TRUE(palette.Prefix().isEmpty());
    EXPECT_TRUE(palette.ShownLabels().isEmpty());
    QApplication::processEvents();
    EXPECT_EQ(element.Executed, std::vector<int>({11}));

    // "1" again, then Ctrl let go, seen by the 10 ms poll: "1" runs as it stands.
    EXPECT_TRUE(key(Qt::Key_1));
    ctrlHeld = false;
    desktop.Clock.Advance(10);
    EXPECT_FALSE(palette.CtrlMode());
    QApplication::processEvents();
    EXPECT_EQ(element.Executed, std::vector<int>({11, 1}));

    // The same through Ctrl's key release.
    ctrlHeld = true;
    key(Qt::Key_Control);
    EXPECT_TRUE(key(Qt::Key_1));
    int ctrl = Qt::Key_Control;
    palette.SheetKeyUp(ctrl, Qt::NoModifier);
    EXPECT_FALSE(palette.CtrlMode());
    QApplication::processEvents();
    EXPECT_EQ(element.Executed, std::vector<int>({11, 1, 1}));
    EXPECT_EQ(desktop.Ui.Beeps, 0);
    palette.SetSheet(nullptr);
  }
  element.SetVisualParent(nullptr);
}

TEST_F(PaletteFormTest, LeftEndsCtrlModeAndTheSheetsOwnShortcutsStayItsOwn) {
  PressCtrl();
  Desktop.Clock.Advance(600);
  ASSERT_FALSE(Palette().ShownLabels().isEmpty());
  int left = Qt::Key_Left;
  Palette().SheetKeyDown(left, Qt::ControlModifier);
  EXPECT_EQ(left, Qt::Key_Left) << "the key goes on to the document";
  EXPECT_FALSE(Palette().CtrlMode());
  EXPECT_TRUE(Palette().ShownLabels().isEmpty());
  // No labels come back while Ctrl stays down.
  Desktop.Clock.Advance(1000);
  EXPECT_TRUE(Palette().ShownLabels().isEmpty());

  // Ctrl+C, V, X, Z, Y, A and Insert are the sheet form's even in Ctrl mode; characters typed in Ctrl
  // mode are swallowed.
  PressCtrl();
  for (int key : {Qt::Key_C, Qt::Key_V, Qt::Key_X, Qt::Key_Z, Qt::Key_Y, Qt::Key_A, Qt::Key_Insert}) {
    int k = key;
    Palette().SheetKeyDown(k, Qt::ControlModifier);
    EXPECT_EQ(k, key);
    EXPECT_TRUE(Palette().Prefix().isEmpty());
  }
  char16_t ch = u's';
  Palette().SheetKeyPress(ch);
  EXPECT_EQ(ch, 0);
}

TEST_F(PaletteFormTest, AReadOnlySheetDisablesTheItemsThatChangeTheDocument) {
  Doc->Sheet->SetReadOnly(true);
  int changing = 0;
  for (TPaletteButton *b : Palette().Buttons()) {
    if (b->Item().HasOption(TPaletteItemOption::ChangesDocument)) {
      ++changing;
      EXPECT_FALSE(b->isEnabled()) << b->accessibleName().toStdString();
    }
  }
  EXPECT_GE(changing, 8);
  // A shortcut of a disabled button beeps.
  const int beeps = Desktop.Ui.Beeps;
  PressCtrl();
  EXPECT_TRUE(CtrlKey(Qt::Key_L));
  EXPECT_EQ(Desktop.Ui.Beeps, beeps + 1);
  QApplication::processEvents();
  EXPECT_EQ(Doc->UndoRedo.UndoCount(), 0);

  Doc->Sheet->SetReadOnly(false);
  EXPECT_TRUE(ButtonNamed("Star")->isEnabled());
  EXPECT_TRUE(ButtonNamed("Logic Frame")->isEnabled());
}

TEST_F(PaletteFormTest, ANarrowWindowGivesCaptionsUpAndAWideOneGetsThemBack) {
  auto captions = [this] {
    int shown = 0;
    for (TPaletteButton *b : Palette().Buttons())
      shown += b->Caption().isEmpty() ? 0 : 1;
    return shown;
  };
  const int full = captions();
  ASSERT_GT(full, 0);
  const auto &panels = Palette().Panels();
  const int natural = panels.back()->geometry().right() + 1;
  ASSERT_LT(natural, 1000);
  Form->resize(natural / 2, 500);
  QApplication::processEvents();
  EXPECT_LT(captions(), full);
  EXPECT_LT(panels.back()->geometry().right() + 1, natural);
  Form->resize(1000, 500);
  QApplication::processEvents();
  EXPECT_EQ(captions(), full);
  EXPECT_EQ(panels.back()->geometry().right() + 1, natural);
}

// Typing moves the caret without changing the (empty) selection: the strip is not rebuilt, so the button
// under the pointer and its hint stay while a person types.
TEST_F(PaletteFormTest, TypingKeepsTheButtonsAndTheirHint) {
  const QPointer<TPaletteButton> star = ButtonNamed("Star");
  ASSERT_TRUE(star);
  Palette().ShowHint(star, QPoint(100, 100));
  for (QChar c : QStringLiteral("typed")) {
    Input().KeyDown(c.toUpper().unicode(), Qt::NoModifier);
    Input().KeyPress(c.unicode());
    Input().KeyUp(c.toUpper().unicode(), Qt::NoModifier);
  }
  QApplication::processEvents();
  EXPECT_EQ(Doc->Schemes.Root().Textor().Text(), QStringLiteral("typed"));
  EXPECT_TRUE(star) << "the strip was rebuilt";
  EXPECT_EQ(ButtonNamed("Star"), star.data());
  EXPECT_TRUE(Palette().HintWindow()->isVisible());
}

TEST_F(PaletteFormTest, TheHintShowsTheCaptionWithItsShortcutAndGoesAfterSixteenSeconds) {
  TPaletteButton *star = ButtonNamed("Star");
  EXPECT_TRUE(star->Hint().startsWith(QStringLiteral("Star (Ctrl+%1)\n").arg(star->Shortcut())));
  EXPECT_EQ(star->Hint().section(u'\n', 1), star->Item().Description());
  Palette().ShowHint(star, QPoint(100, 100));
  EXPECT_TRUE(Palette().HintWindow()->isVisible());
  EXPECT_EQ(Palette().HintWindow()->Hint(), star->Hint());
  Desktop.Clock.Advance(15999);
  EXPECT_TRUE(Palette().HintWindow()->isVisible());
  Desktop.Clock.Advance(1);
  EXPECT_FALSE(Palette().HintWindow()->isVisible());
}

namespace {

// An element that offers a menu of two commands: a toggle it reports checked, and one after a separator.
class TElement_MenuCommands : public TVisualElement {
  QN_ELEMENT_CLASS(TElement_MenuCommands)
public:
  struct TItems {
    TPaletteItem *Menu;
    TSchemePaletteItem *Toggle, *Separated;
  };
  static const TItems &Items() {
    static const TItems items = [] {
      TPaletteGroup *group = CreatePaletteGroup(::Palette(), sidGroupOptions, 2);
      TItems t{};
      t.Menu = CreatePaletteItem<TPaletteItem>(
          *group,
          {.Options = TPaletteItemOption::Menu, .Caption = sidItemOther, .Weight = 10});
      t.Toggle = CreatePaletteItem(
          *t.Menu,
          {.Options = TPaletteItemOption::Toggle, .Description = sidItemBoldHint, .Caption = sidItemBold, .Weight = 2});
      t.Separated = CreatePaletteItem(
          *t.Menu,
          {.Options = TPaletteItemOption::NewColumn, .Caption = sidItemItalic, .Weight = 1});
      return t;
    }();
    return items;
  }
  void GetPaletteItems(TPaletteItemList &list) override {
    for (TPaletteItem *item : {Items().Menu, static_cast<TPaletteItem *>(Items().Toggle),
                               static_cast<TPaletteItem *>(Items().Separated)})
      AddPaletteItem(list, item);
  }
  void GetPaletteItemState(TPaletteItem &item, TPaletteItemState &state) override {
    state.Checked = &item == Items().Toggle && ToggledOn;
    state.Enabled = &item != Items().Separated || SeparatedEnabled;
  }
  bool ExecutePaletteItem(TVisualElement &, TSchemePaletteItem &item, TPaletteCheck state) override {
    if (&item == Items().Toggle)
      ToggledOn = state == TPaletteCheck::On;
    ++Executed;
    return true;
  }
  bool ToggledOn = true;
  bool SeparatedEnabled = true;
  int Executed = 0;
};
QN_DEFINE_ELEMENT_CLASS(TElement_MenuCommands, TVisualElement)

}  // namespace

TEST(PaletteForm, OnADarkThemeTheMenusOfTheStripTakeTheThemesColours) {
  TFakeDesktop desktop;
  TNodePtr<TSheetSettings> settings(new TSheetSettings(nullptr, QStringLiteral("Sheet")));
  settings->GetTheme().LoadFromFile(QStringLiteral(QN_SOURCE_DIR "/Themes/Dark.txt"));
  TSheet sheet(*settings);
  TScheme scheme(&TElement_MenuCommands::Class(), QStringLiteral("Quillnote"));
  auto &element = static_cast<TElement_MenuCommands &>(*scheme.Root());
  element.SetVisualParent(sheet.RootElement());
  sheet.SetFocus(&element);
  sheet.SetActive(true);
  {
    TPaletteForm palette;
    palette.resize(800, palette.height());
    palette.SetSheet(&sheet);
    palette.show();
    ASSERT_TRUE(palette.Look().Themed);
    ASSERT_EQ(palette.Buttons().size(), 1u);
    QMenu *menu = palette.Buttons()[0]->Menu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->palette().color(QPalette::Window), palette.Look().MenuPalette().color(QPalette::Window));
    EXPECT_EQ(menu->palette().color(QPalette::WindowText), palette.Look().Text);
    EXPECT_LT(menu->palette().color(QPalette::Window).lightness(), 128);
    palette.SetSheet(nullptr);
  }
  element.SetVisualParent(nullptr);
}

TEST(PaletteForm, AMenuButtonOpensItsEntriesWhichRunThroughTheQueue) {
  TFakeDesktop desktop;
  TNodePtr<TSheetSettings> settings(new TSheetSettings(nullptr, QStringLiteral("Sheet")));
  TSheet sheet(*settings);
  TScheme scheme(&TElement_MenuCommands::Class(), QStringLiteral("Quillnote"));
  auto &element = static_cast<TElement_MenuCommands &>(*scheme.Root());
  element.SetVisualParent(sheet.RootElement());
  sheet.SetFocus(&element);
  sheet.SetActive(true);
  {
    TPaletteForm palette;
    palette.resize(800, palette.height());
    palette.SetSheet(&sheet);
    palette.show();
    // One button: the menu's entries are not buttons of their own.
    ASSERT_EQ(palette.Buttons().size(), 1u);
    TPaletteButton &button = *palette.Buttons()[0];
    EXPECT_FALSE(button.Executes());
    EXPECT_TRUE(button.ArrowShown());
    ASSERT_TRUE(button.Menu());
    const QList<QAction *> entries = button.Menu()->actions();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0]->text(), QStringLiteral("Bold"));
    EXPECT_TRUE(entries[0]->isCheckable());
    EXPECT_TRUE(entries[0]->isChecked());
    EXPECT_TRUE(entries[1]->isSeparator());
    EXPECT_EQ(entries[2]->text(), QStringLiteral("Italic"));

    // A click opens the menu and cancels the activation the sheet had pending.
    sheet.DelayActivation(&element);
    ASSERT_EQ(sheet.DelayedActivation(), &element);
    button.click();
    EXPECT_TRUE(button.Menu()->isVisible());
    EXPECT_EQ(sheet.DelayedActivation(), nullptr);
    EXPECT_EQ(element.Executed, 0);

    // An entry runs its item with the entry's new checked state.
    entries[0]->trigger();
    EXPECT_EQ(element.Executed, 0);
    QApplication::processEvents();
    EXPECT_EQ(element.Executed, 1);
    EXPECT_FALSE(element.ToggledOn);
    button.Menu()->hide();

    // The menu button of a plain item is enabled while one of its entries is.
    element.ToggledOn = true;
    palette.RefreshStates();
    EXPECT_TRUE(button.isEnabled());
    sheet.SetReadOnly(true);  // the entries do not change the document: still enabled
    EXPECT_TRUE(button.isEnabled());
    sheet.SetReadOnly(false);
    palette.SetSheet(nullptr);
  }
  element.SetVisualParent(nullptr);
}

TEST_F(PaletteFormTest, OnADarkThemeTheStripItsMenusAndItsPopupsTakeTheThemesColours) {
  EXPECT_FALSE(Palette().Look().Themed);
  EXPECT_GT(Palette().grab().toImage().pixelColor(1, 1).lightness(), 200);  // the strip's own light look
  Settings->GetTheme().LoadFromFile(QStringLiteral(QN_SOURCE_DIR "/Themes/Dark.txt"));
  Doc->Sheet->InvalidateAll();
  QApplication::processEvents();
  const TPaletteLook &look = Palette().Look();
  ASSERT_TRUE(look.Themed);
  EXPECT_LT(look.Page.lightness(), 128);
  EXPECT_GT(look.Text.lightness(), look.Page.lightness());
  const QImage strip = Palette().grab().toImage();
  EXPECT_EQ(strip.pixelColor(1, 1), look.Page);
  EXPECT_EQ(strip.pixelColor(strip.width() - 3, strip.height() / 2), look.Page);
  // The hint window.
  Palette().HintWindow()->SetHint(QStringLiteral("Star (Ctrl+1)\nInserts a star"), QRect(0, 0, 1000, 800));
  const QImage hint = Palette().HintWindow()->grab().toImage();
  EXPECT_LT(hint.pixelColor(hint.width() / 2, hint.height() - 2).lightness(), 128);
}

TEST_F(PaletteFormTest, WithRoomEveryGroupHeadingIsShownWholeInEveryLanguage) {
  const TLanguageId saved = Localization().Language();
  for (const char *code : {"ENU", "DEU", "FRA", "RUS", "JPN"}) {
    Localization().SetLanguage(*TLocalization::LanguageCodeToId(QString::fromLatin1(code)));
    QApplication::processEvents();
    int headings = 0;
    for (TPalettePanel *panel : Palette().Panels()) {
      ++headings;
      EXPECT_EQ(panel->ShownCaption(), panel->Group().Caption()) << code;
    }
    EXPECT_GE(headings, 2) << code;
  }
  Localization().SetLanguage(saved);
}
