/*
 * Builds the General settings page and the hotkey field it uses. THotKeyEdit records one
 * combination at a time and emits ChordPressed. TGeneralSubForm passes that text, or the default
 * from Reset, to OfferHotKey, where the bindings accept or refuse it. ShowHotKey then redraws the
 * field, the show-by-hotkey caption and the desktop's binding from the bindings, so the field
 * shows what was stored rather than what was typed.
 */
#include "sfGeneralSubForm.h"

#include "cuLocalization.h"
#include "cuStrings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

THotKeyEdit::THotKeyEdit(QWidget *parent) : QKeySequenceEdit(parent) {}

void THotKeyEdit::SetText(const QString &text) {
  FText = text;
  setKeySequence(QKeySequence::fromString(text, QKeySequence::PortableText));
}

bool THotKeyEdit::event(QEvent *event) {
  if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
    const auto *key = static_cast<QKeyEvent *>(event);
    // Shift and keypad are left out of the test, so Shift+Tab (Backtab) and the keypad Enter count
    // as dialog keys.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    const bool dialogKey = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab ||
                           key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter ||
                           key->key() == Qt::Key_Escape;
    // Calling QWidget::event skips QKeySequenceEdit's handling, which would record these keys
    // instead of letting them act.
    if (dialogKey && modifiers == Qt::NoModifier)
      return QWidget::event(event);  // focus moves on, the dialog takes Return and Esc
  }
  return QKeySequenceEdit::event(event);
}

void THotKeyEdit::keyPressEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
    if ((event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) == Qt::NoModifier) {
      // Ignored, the key goes on to the dialog, where Return presses the default button and Esc
      // closes it.
      event->ignore();
      return;
    }
  }
  const QKeySequence before = keySequence();
  QKeySequenceEdit::keyPressEvent(event);
  const QKeySequence now = keySequence();
  // A modifier alone changes nothing; a full combination ends the recording at once, so that the next
  // one starts afresh instead of becoming a second chord.
  if (now.isEmpty() || now == before)
    return;
  // Only the last combination of the recorded sequence is kept; for example, Ctrl+K, Ctrl+L
  // becomes Ctrl+L.
  const QKeySequence chord(now[now.count() - 1]);
  setKeySequence(chord);
  // Emitted as portable text, the form that SetText and the bindings read.
  emit ChordPressed(chord.toString(QKeySequence::PortableText));
}

void THotKeyEdit::keyReleaseEvent(QKeyEvent *event) {
  QKeySequenceEdit::keyReleaseEvent(event);
  ShowTextAgainWhenEmpty();
}

void THotKeyEdit::ShowTextAgainWhenEmpty() {
  // The field empties itself at the first key of a new combination; a modifier alone ends none.
  if (keySequence().isEmpty() && !FText.isEmpty())
    SetText(FText);
}

void THotKeyEdit::focusInEvent(QFocusEvent *event) {
  QKeySequenceEdit::focusInEvent(event);
  // While the field has the focus, it holds the keyboard, so a combination grabbed globally
  // elsewhere still arrives. The keyboard is released on focus out.
  grabKeyboard();
}

void THotKeyEdit::focusOutEvent(QFocusEvent *event) {
  releaseKeyboard();
  QKeySequenceEdit::focusOutEvent(event);
  ShowTextAgainWhenEmpty();
}

TGeneralSubForm::TGeneralSubForm(QWidget *parent, TSettingsBindings &bindings)
    : TSubForm(parent), FBindings(bindings) {
  auto *layout = new QVBoxLayout(this);
  auto *languageRow = new QFormLayout();
  QComboBox *languages = BoundComboBox(bindings.Language());
  languages->setObjectName(QStringLiteral("Language"));
  languageRow->addRow(LoadString(sidLanguageLabel), languages);
  layout->addLayout(languageRow);

  layout->addWidget(BoundCheckBox(LoadString(sidAutoStart), bindings.AutoStart()));
  layout->addWidget(BoundCheckBox(LoadString(sidShowInTray), bindings.ShowInTray()));
  // Starts without a caption; ShowHotKey names the current hotkey in it.
  FShowByHotKey = BoundCheckBox(QString(), bindings.ShowByHotKey());  // captioned by ShowHotKey
  layout->addWidget(FShowByHotKey);

  auto *hotKeyRow = new QHBoxLayout();
  hotKeyRow->setContentsMargins(20, 0, 0, 0);  // under the check box it belongs to
  hotKeyRow->addWidget(new QLabel(LoadString(sidHotKeyLabel), this));
  FHotKeyEdit = new THotKeyEdit(this);
  FHotKeyEdit->setObjectName(QStringLiteral("HotKey"));
  // Wide enough for the longest combination text, with every modifier.
  FHotKeyEdit->setMinimumWidth(FHotKeyEdit->fontMetrics().horizontalAdvance(QStringLiteral("Ctrl+Shift+Alt+Meta+F12")));
  hotKeyRow->addWidget(FHotKeyEdit, 1);
  auto *reset = new QPushButton(LoadString(sidHotKeyReset), this);
  reset->setObjectName(QStringLiteral("HotKeyReset"));
  hotKeyRow->addWidget(reset);
  layout->addLayout(hotKeyRow);
  FHotKeyMessage = new QLabel(this);
  FHotKeyMessage->setObjectName(QStringLiteral("HotKeyMessage"));
  FHotKeyMessage->setWordWrap(true);
  FHotKeyMessage->setContentsMargins(20, 0, 0, 0);
  QPalette warning = FHotKeyMessage->palette();
  warning.setColor(QPalette::WindowText, QColor(0xB0, 0x00, 0x20));
  FHotKeyMessage->setPalette(warning);
  FHotKeyMessage->hide();
  layout->addWidget(FHotKeyMessage);
  FDesktopHotKey = new QLabel(this);
  FDesktopHotKey->setObjectName(QStringLiteral("HotKeyBound"));
  FDesktopHotKey->setWordWrap(true);
  FDesktopHotKey->setContentsMargins(20, 0, 0, 0);
  FDesktopHotKey->setTextFormat(Qt::PlainText);
  layout->addWidget(FDesktopHotKey);
  connect(FHotKeyEdit, &THotKeyEdit::ChordPressed, this, &TGeneralSubForm::OfferHotKey);
  // Reset goes through the same checks as a typed combination.
  connect(reset, &QPushButton::clicked, this, [this] { OfferHotKey(TSettingsBindings::DefaultHotKey()); });
  ShowHotKey();

  layout->addWidget(BoundCheckBox(FormatString(sidHideByEsc, {QStringLiteral("Esc")}), bindings.HideByEsc()));
  layout->addWidget(BoundCheckBox(LoadString(sidHideToTrayByMinimizeButton), bindings.HideToTrayByMinimizeButton()));
  layout->addStretch(1);
}

void TGeneralSubForm::OfferHotKey(const QString &text) {
  // The bindings check and store the text. ShowHotKey then shows what they hold, which is the old
  // hotkey when the text was refused.
  const THotKeyCheck check = FBindings.SetHotKey(text);
  ShowHotKey();
  // The offered combination is named in the messages in the platform's native form.
  const QString shown = QKeySequence::fromString(text, QKeySequence::PortableText).toString(QKeySequence::NativeText);
  switch (check) {
  // Only acceptance hides the message; each refusal sets its reason and breaks out to show it.
  case THotKeyCheck::Accepted:
    FHotKeyMessage->hide();
    return;
  case THotKeyCheck::NotOneChord:
    FHotKeyMessage->setText(LoadString(sidHotKeyNotOneChord));
    break;
  case THotKeyCheck::NeedsModifier:
    FHotKeyMessage->setText(LoadString(sidHotKeyNeedsModifier));
    break;
  case THotKeyCheck::InUse:
    FHotKeyMessage->setText(FormatString(sidHotKeyInUse, {shown}));
    break;
  case THotKeyCheck::Unsupported:
    FHotKeyMessage->setText(FormatString(sidHotKeyUnsupported, {shown}));
    break;
  case THotKeyCheck::NotBound:
    FHotKeyMessage->setText(FormatString(sidHotKeyNotBound, {shown}));
    break;
  }
  FHotKeyMessage->show();
}

void TGeneralSubForm::ShowHotKey() {
  const QString &text = FBindings.HotKey().Text();
  FHotKeyEdit->SetText(text);
  FShowByHotKey->setText(FormatString(
      sidShowByHotKey, {QKeySequence::fromString(text, QKeySequence::PortableText).toString(QKeySequence::NativeText)}));
  const QString &bound = FBindings.DesktopHotKey();
  // The desktop label appears only when the desktop reports a binding.
  FDesktopHotKey->setText(bound.isEmpty() ? QString() : FormatString(sidHotKeyBoundByDesktop, {bound}));
  FDesktopHotKey->setVisible(!bound.isEmpty());
}
