/*
 * Tests TSettingsForm, the dialog built over TSettingsBindings. It checks the page tree and the
 * page shown first, the scale field's range, the links to more themes, and the hidden drop-down
 * checkbox that follows FocusNew. It also checks that the controls change only the bindings until
 * Ok writes them to the settings. The fixture attaches the process-wide form nodes as the bindings
 * tests do and detaches them again. The fake desktop must outlive the forms, because OK and Apply
 * use it.
 */
#include "sfSettingsForm.h"

#include "cuLocalization.h"
#include "cuStrings.h"
#include "diPaletteFormSettings.h"
#include "diSheetFormSettings.h"
#include "testFakes.h"
#include "testSupport.h"
#include "unSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

class SettingsForm : public ::testing::Test {
protected:
  SettingsForm() {
    PaletteFormSettings().SetOwner(Settings.get());
    SheetFormSettings().SetOwner(Settings.get());
  }
  ~SettingsForm() override {
    SheetFormSettings().SetOwner(nullptr);
    PaletteFormSettings().SetOwner(nullptr);
  }
  TFakeDesktop Desktop;  // the wait cursor of OK and Apply
  TNodePtr<TSettings> Settings{new TSettings()};
};

}  // namespace

TEST_F(SettingsForm, ThePageTreeListsTheFivePagesInOrderAndShowsTheOneAskedFor) {
  // The last argument picks the page shown first; here it is Print, which the test reads back
  // through CurrentPage.
  TSettingsForm form(nullptr, *Settings, {}, nullptr, TSettingsForm::TPage::Print);
  EXPECT_EQ(form.windowTitle(), LoadString(sidSettingsCaption));
  auto *tree = form.findChild<QTreeWidget *>(u"Pages"_qs);
  ASSERT_TRUE(tree);
  QStringList pages;
  for (int i = 0; i < tree->topLevelItemCount(); ++i)
    pages.append(tree->topLevelItem(i)->text(0));
  EXPECT_EQ(pages, QStringList({LoadString(sidPageGeneral), LoadString(sidPagePalette), LoadString(sidPageEditor),
                                LoadString(sidPageSounds), LoadString(sidPagePrint)}));
  EXPECT_EQ(form.CurrentPage(), TSettingsForm::TPage::Print);
  // The tree's items are in TPage order, so the enum value serves as the item index.
  tree->setCurrentItem(tree->topLevelItem(int(TSettingsForm::TPage::Sounds)));
  EXPECT_EQ(form.CurrentPage(), TSettingsForm::TPage::Sounds);
  // The scale field keeps to the property's range.
  auto *scale = form.findChild<QSpinBox *>(u"Scale"_qs);
  ASSERT_TRUE(scale);
  EXPECT_EQ(scale->minimum(), 1);
  EXPECT_EQ(scale->maximum(), 500);
  // A fresh TSettings is not edited, so the spin box shows the scale's initial value within the
  // property's bounds.
  EXPECT_EQ(scale->value(), 50);
}

TEST_F(SettingsForm, TheEditorAndPrintPagesLinkToMoreThemesWhenThereIsAPageToOpen) {
  int opened = 0;
  TSettingsSources sources;
  sources.OpenThemesPage = [&opened] { ++opened; };
  TSettingsForm form(nullptr, *Settings, sources, nullptr, TSettingsForm::TPage::Editor);
  // The Editor and Print pages carry one link each. Activating both calls OpenThemesPage twice.
  const QList<QLabel *> links = form.findChildren<QLabel *>(u"GetMoreThemes"_qs);
  ASSERT_EQ(links.size(), 2);
  for (QLabel *link : links) {
    EXPECT_TRUE(link->text().contains(LoadString(sidGetMoreThemes)));
    emit link->linkActivated(u"#"_qs);
  }
  EXPECT_EQ(opened, 2);
  // Without a page to open (no web commands in this build) there is no link that would do nothing.
  TSettingsForm bare(nullptr, *Settings, {}, nullptr, TSettingsForm::TPage::Editor);
  EXPECT_TRUE(bare.findChildren<QLabel *>(u"GetMoreThemes"_qs).isEmpty());
}

TEST_F(SettingsForm, OpeningListsAtOnceStaysHiddenAndIsEnabledOnlyWhileNewElementsTakeTheFocus) {
  TSettingsForm form(nullptr, *Settings, {}, nullptr, TSettingsForm::TPage::Editor);
  auto *focusNew = form.findChild<QCheckBox *>(u"FocusNew"_qs);
  auto *dropDown = form.findChild<QCheckBox *>(u"DropDownOnFocusNew"_qs);
  ASSERT_TRUE(focusNew && dropDown);
  // The checkbox is hidden but still follows FocusNew, so the binding rule holds even while the
  // control is not shown.
  EXPECT_TRUE(dropDown->isHidden());
  EXPECT_FALSE(dropDown->isEnabled());
  focusNew->setChecked(true);
  EXPECT_TRUE(dropDown->isEnabled());
  focusNew->setChecked(false);
  EXPECT_FALSE(dropDown->isEnabled());
  // The controls edit the bindings only: the settings are as they were.
  EXPECT_FALSE(Settings->Sheet().FocusNew().Value());
  // Searching only inside the Editor page picks that page's FontSize combo.
  QWidget *editor = form.findChild<QStackedWidget *>()->widget(int(TSettingsForm::TPage::Editor));
  editor->findChild<QComboBox *>(u"FontSize"_qs)->setCurrentIndex(1);
  EXPECT_EQ(form.Bindings().SheetFontSize().Index(), 1);
  EXPECT_EQ(Settings->Sheet().FontSize().Value(), 0);
  // Ok writes the bindings to the tree; index 1 is the second size, whose text is Large.
  form.Ok();
  EXPECT_EQ(Settings->Sheet().FontSize().Text(), u"Large"_qs);
}
