/*
 * Builds the settings dialog from one TSettingsBindings: a page tree whose rows are the TPage
 * values, a stack of the five pages, and OK, Cancel and Apply, in a layout of fixed size. An Apply
 * that changes the language closes the dialog with RecreateResult, and ShowSettings then builds it
 * again. TFormPlace keeps the position through TGeometry, for which setting bounds only moves the
 * dialog.
 */
#include "sfSettingsForm.h"

#include "baAppCmpns.h"
#include "cuLocalization.h"
#include "cuStrings.h"
#include "cuUtils.h"
#include "sfEditorSubForm.h"
#include "sfGeneralSubForm.h"
#include "sfPaletteSubForm.h"
#include "sfPrintSubForm.h"
#include "sfSoundsSubForm.h"

#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

// The dialog as the placement in the session file sees it: a position only (its size follows its pages).
class TSettingsForm::TGeometry : public TFormGeometry {
public:
  explicit TGeometry(QWidget &dialog) : FDialog(dialog) {}
  TFormBorderStyle BorderStyle() const override { return TFormBorderStyle::Dialog; }
  bool HasMaximizeButton() const override { return false; }
  bool IsMaximized() const override { return false; }
  void Maximize() override {}
  QRect Bounds() const override { return {FDialog.pos(), FDialog.size()}; }
  // The layout fixes the size, so only the position of stored bounds is taken.
  void SetBounds(const QRect &bounds) override { FDialog.move(bounds.topLeft()); }
  QRect VirtualDesktop() const override {
    const QScreen *screen = QGuiApplication::primaryScreen();
    // With no primary screen the desktop is an empty rectangle.
    return screen ? screen->virtualGeometry() : QRect();
  }

private:
  QWidget &FDialog;
};

TSettingsForm::TSettingsForm(QWidget *parent, TSettings &settings, TSettingsSources sources,
                             TSessionFile *sessionFile, TPage page)
    : QDialog(parent), FBindings(settings, std::move(sources)) {
  setObjectName(QStringLiteral("SettingsForm"));
  setWindowTitle(LoadString(sidSettingsCaption));
  // A dialog border: a title and a close button, no resizing.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

  FTree = new QTreeWidget(this);
  FTree->setObjectName(QStringLiteral("Pages"));
  FTree->setHeaderHidden(true);
  FTree->setRootIsDecorated(false);
  FTree->setItemsExpandable(false);  // the tree cannot be collapsed
  FTree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FPages = new QStackedWidget(this);
  // This order must match TPage: a page's row in the tree and its index in the stack are both its
  // TPage value, which CurrentPage and the initial selection rely on.
  const std::pair<int, QWidget *> pages[] = {
      {sidPageGeneral, new TGeneralSubForm(FPages, FBindings)},
      {sidPagePalette, new TPaletteSubForm(FPages, FBindings)},
      {sidPageEditor, new TEditorSubForm(FPages, FBindings)},
      {sidPageSounds, new TSoundsSubForm(FPages, FBindings)},
      {sidPagePrint, new TPrintSubForm(FPages, FBindings)},
  };
  for (const auto &[textId, widget] : pages) {
    FTree->addTopLevelItem(new QTreeWidgetItem(QStringList{LoadString(textId)}));
    FPages->addWidget(widget);
  }
  int widest = 0;
  for (int i = 0; i < FTree->topLevelItemCount(); ++i)
    widest = std::max(widest, FTree->fontMetrics().horizontalAdvance(FTree->topLevelItem(i)->text(0)));
  // The tree is fixed at its widest row text plus both frame borders and 24 pixels more.
  FTree->setFixedWidth(widest + 2 * FTree->frameWidth() + 24);
  connect(FTree, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem *item) { FPages->setCurrentIndex(FTree->indexOfTopLevelItem(item)); });
  // The page is selected after the connection so that the stack switches to it too; selected
  // before, the stack would stay on General.
  FTree->setCurrentItem(FTree->topLevelItem(int(page)));

  auto *buttons = new QDialogButtonBox(this);
  QPushButton *ok = buttons->addButton(LoadString(sidOk), QDialogButtonBox::AcceptRole);
  ok->setObjectName(QStringLiteral("OK"));
  ok->setDefault(true);
  QPushButton *cancel = buttons->addButton(LoadString(sidCancel), QDialogButtonBox::RejectRole);
  cancel->setObjectName(QStringLiteral("Cancel"));
  QPushButton *apply = buttons->addButton(LoadString(sidApply), QDialogButtonBox::ApplyRole);
  apply->setObjectName(QStringLiteral("Apply"));
  connect(ok, &QPushButton::clicked, this, &TSettingsForm::Ok);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(apply, &QPushButton::clicked, this, &TSettingsForm::Apply);

  auto *layout = new QVBoxLayout(this);
  auto *body = new QHBoxLayout();
  body->addWidget(FTree);
  body->addWidget(FPages, 1);
  layout->addLayout(body, 1);
  layout->addWidget(buttons);
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // A stored position moves the dialog there; without one the dialog centres itself on its parent.
  FGeometry = std::make_unique<TGeometry>(*this);
  FPlace = std::make_unique<TFormPlace>(FGeometry.get(), objectName());
  FPlace->SetSessionFile(sessionFile);
  // The size is settled before FormCreated, so the bounds TGeometry reports already hold the
  // laid-out size.
  adjustSize();
  FPlace->FormCreated();
}

TSettingsForm::~TSettingsForm() = default;

TSettingsForm::TPage TSettingsForm::CurrentPage() const { return TPage(FPages->currentIndex()); }

void TSettingsForm::Ok() {
  {
    // The wait cursor ends with this block, before accept closes the dialog.
    const TWaitCursor wait;
    FBindings.ApplyAll();
  }
  accept();
}

void TSettingsForm::Apply() {
  TSettingsApplied applied;
  {
    const TWaitCursor wait;
    applied = FBindings.ApplyAll();
  }
  // Not at once: the dialog is made again only after this click has been handled.
  if (applied.LanguageChanged)
    QTimer::singleShot(0, this, [this] { done(RecreateResult); });
}

void TSettingsForm::done(int result) {
  // OK, Cancel, the close button and a recreate all pass through here; only a dialog still on
  // screen hands its placement to FormCloseQuery.
  if (isVisible())
    FPlace->FormCloseQuery();
  QDialog::done(result);
}

void ShowSettings(QWidget *mainWindow, TSettings &settings, const TSettingsSources &sources,
                  TSessionFile *sessionFile) {
  // The page selected when the dialog last closed, for the rest of this run.
  static TSettingsForm::TPage remembered = TSettingsForm::TPage::General;
  // Each round makes a fresh dialog, so a language changed by Apply shows in every text; any
  // result other than RecreateResult ends the loop.
  for (;;) {
    TSettingsForm form(mainWindow, settings, sources, sessionFile, remembered);
    const int result = form.exec();
    // The page is recorded before the result is checked, so a dialog closed by OK or Cancel keeps
    // its page; after a recreate it is General again.
    remembered = form.CurrentPage();
    if (result != TSettingsForm::RecreateResult)
      return;
    remembered = TSettingsForm::TPage::General;
  }
}
