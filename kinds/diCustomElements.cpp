/*
 * Turns a click, Enter or Space on a button element into its Action. The expand button's Action
 * toggles its state through a TExpandButtonOperation, so every toggle is undoable. SetExpanded is
 * the only place the state is stored: it makes the sheet forget its rooms, dispatches
 * cnExpandButtonChanged to the owner and repaints. The operation calls it for both do and undo and
 * then realigns the button. The button also tracks whether all its controlled elements are empty,
 * which picks one of four skins. It hands palette commands to its owner element and files its
 * state only when it differs from the default.
 */
#include "diCustomElements.h"

#include "cuKnot.h"
#include "cuLocalization.h"
#include "cuStrings.h"
#include "diCanvas.h"
#include "diFiling.h"
#include "diPalette.h"
#include "diSheet.h"

#include <algorithm>

QN_DEFINE_ABSTRACT_ELEMENT_CLASS(TCustomDescribedElement, TVisualElement)

// ---------------------------------------------------------------------------------------------------------
// TCustomButtonElement

QN_DEFINE_ABSTRACT_ELEMENT_CLASS(TCustomButtonElement, TVisualElement)

TCustomButtonElement::TCustomButtonElement() { InitVisualOptions(VisualOptions() | TVisualOption::Pressable); }

// Setting the key to 0 marks it consumed before Action runs, so nothing after this element handles
// Enter or Space again.
void TCustomButtonElement::KeyDown(int &key, Qt::KeyboardModifiers) {
  if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
    key = 0;
    Action();
  }
}

// Only consumes the characters; the action already ran in KeyDown, so Enter or Space neither runs
// it twice nor types into a surrounding text.
void TCustomButtonElement::KeyPress(char16_t &ch) {
  if (ch == u'\r' || ch == u'\n' || ch == u' ')
    ch = 0;
}

void TCustomButtonElement::Click() { Action(); }

// ---------------------------------------------------------------------------------------------------------
// TExpandButton

QN_DEFINE_ELEMENT_CLASS(TExpandButton, TCustomButtonElement)

TExpandButton::TExpandButton() {
  InitOptions(Options() | TElementOption::InlinePart | TElementOption::Checked);
  InitVisualOptions(VisualOptions() | TVisualOption::Focusable);
}

bool TExpandButton::Controls(const TVisualElement *element) const {
  return std::find(FControlled.begin(), FControlled.end(), element) != FControlled.end();
}

void TExpandButton::AddControlled(TVisualElement *element) {
  FControlled.push_back(element);
  UpdateContentEmpty();
}

// The sound is picked from the state before the toggle: an expanded button plays the collapse
// sound.
void TExpandButton::Action() {
  if (TSheet *sheet = Sheet())
    sheet->PlaySound(FExpanded ? QStringLiteral("diExpandButtonCollapseSound")
                               : QStringLiteral("diExpandButtonExpandSound"));
  SetExpandedByOperation(!FExpanded);
}

void TExpandButton::SetExpandedByOperation(bool expanded) {
  TSchemeOperation::Execute(MakeNode<TExpandButtonOperation>(this, expanded));
}

void TExpandButton::SetExpanded(bool expanded) {
  if (expanded == FExpanded)
    return;
  FExpanded = expanded;
  if (Sheet())
    Sheet()->ForgetRooms();  // a frame's padding follows its button
  Dispatch(cnExpandButtonChanged);
  Invalidate();
}

void TExpandButton::UpdateContentEmpty() {
  // Every controlled element counts, checked or not: a content container is no checked element, and the
  // picture must still tell whether the hidden content holds anything.
  const bool empty = std::all_of(FControlled.begin(), FControlled.end(),
                                 [](TVisualElement *element) { return element->IsEmpty(); });
  if (empty == FContentEmpty)
    return;
  FContentEmpty = empty;
  UpdateEmpty();
  Invalidate();
}

// Example: expanded with all controlled elements empty gives Expanded; collapsed while some
// controlled element holds something gives CollapsedData.
TSheetThemeElement TExpandButton::StateSkin() const {
  if (FExpanded)
    return FContentEmpty ? TSheetThemeElement::Expanded : TSheetThemeElement::ExpandedData;
  return FContentEmpty ? TSheetThemeElement::Collapsed : TSheetThemeElement::CollapsedData;
}

void TExpandButton::FocusChanged() {
  TCustomButtonElement::FocusChanged();
  Invalidate();
}

void TExpandButton::GetCaret(TCaretKind &kind, QRect &rect) {
  kind = TCaretKind::Frame;
  rect = ClientRect();
}

void TExpandButton::GetMargins(QMargins &margins) {
  margins = Sheet() ? Sheet()->Canvas().SkinMargins(TSheetThemeElement::Collapsed) : QMargins();
}

// The size always comes from the "Collapsed" skin, whatever the state, and the position is kept.
// Without a sheet there is no canvas to ask, so nothing changes.
void TExpandButton::TakeSkinSize() {
  if (!Sheet())
    return;
  const QSize size = Sheet()->Canvas().SkinSize(TSheetThemeElement::Collapsed);
  SetBounds(Box().Sized(size.width(), size.height()));
}

void TExpandButton::VisibleChanged() {
  TCustomButtonElement::VisibleChanged();
  TakeSkinSize();
}

void TExpandButton::Realign(const TRealignOptions &options) {
  TCustomButtonElement::Realign(options);
  if ((options.SheetChanged && Sheet()) || options.SettingsChanged)
    TakeSkinSize();
}

void TExpandButton::Paint(TCustomSheetCanvas &canvas, TPaintFlags) { canvas.DrawSkinImage(StateSkin(), QPoint(0, 0)); }

void TExpandButton::GetHint(QString &text) { text = LoadString(sidExpandButtonHint); }

// The owner is asked first. The button's own base handling runs only when there is no visual owner
// or the owner did not handle the item.
bool TExpandButton::ExecutePaletteItem(TVisualElement &target, TSchemePaletteItem &item, TPaletteCheck state) {
  if (auto *owner = dynamic_cast<TVisualElement *>(OwnerElement()); owner && owner->ExecutePaletteItem(target, item, state))
    return true;
  return TCustomButtonElement::ExecutePaletteItem(target, item, state);
}

// With a visual owner, the owner alone fills the state; the base class is asked only for a button
// with no visual owner.
void TExpandButton::GetPaletteItemState(TPaletteItem &item, TPaletteItemState &state) {
  if (auto *owner = dynamic_cast<TVisualElement *>(OwnerElement()))
    owner->GetPaletteItemState(item, state);
  else
    TCustomButtonElement::GetPaletteItemState(item, state);
}

QString TExpandButton::StateName(TSchemeFiler &filer) {
  if (!IsFiledInline(filer))
    return QStringLiteral("Value");
  QString name;
  GetKnotName(filer.Mode(), name);
  return name;
}

// A missing attribute reads as the default state, which matches Save leaving the default out. With
// NoPositions the current state is kept untouched.
void TExpandButton::Load(TSchemeLoader &filer, TKnot &knot) {
  TCustomButtonElement::Load(filer, knot);
  if (!filer.HasOption(TFilerOption::NoPositions))
    SetExpanded(knot.ReadBool(StateName(filer), FDefaultState));
}

void TExpandButton::Save(TSchemeSaver &filer, TKnot &knot) {
  TCustomButtonElement::Save(filer, knot);
  if (!filer.HasOption(TFilerOption::NoPositions) && FExpanded != FDefaultState)
    knot.WriteBool(StateName(filer), FExpanded);
}

// ---------------------------------------------------------------------------------------------------------
// TExpandButtonOperation

void TExpandButtonOperation::DoOnElement(TElement *element) {
  TElementOperation::DoOnElement(element);
  // On an element that is not an expand button, the operation does nothing beyond the base step,
  // and FOldState keeps its initial value.
  auto *button = dynamic_cast<TExpandButton *>(element);
  if (!button)
    return;
  // The old state is captured on every run, redo included, so undo always returns to the state
  // found just before.
  FOldState = button->Expanded();
  button->SetExpanded(FNewState);
  button->Realign({});
}

void TExpandButtonOperation::UndoOnElement(TElement *element) {
  TElementOperation::UndoOnElement(element);
  auto *button = dynamic_cast<TExpandButton *>(element);
  if (!button)
    return;
  button->SetExpanded(FOldState);
  button->Realign({});
}
