// Small building blocks of composite elements: the described element (an element that may carry a
// description part), the clickable button element, and the expand button that collapses and expands the
// elements it controls through an undoable operation.
#pragma once

#include "diElementOperations.h"
#include "diThemes.h"
#include "diVisualElements.h"

#include <vector>

// The cursor id of an expand button; the window layer loads it from the cursor resource
// "diExpandButtonCursor".
constexpr int crExpandButton = 2;

// Notification codes between the parts of a composite element and its owner.
constexpr int cnExpandButtonChanged = 8;  // an expand button changed its state

// A visual element that may carry a description part filed under "Description". No kind of this program
// creates one, so the palette command "Description" is registered but never offered.
class TCustomDescribedElement : public TVisualElement {
  QN_ELEMENT_CLASS(TCustomDescribedElement)
};

// A clickable element: pressable; a click, Enter or Space runs its Action.
class TCustomButtonElement : public TVisualElement {
  QN_ELEMENT_CLASS(TCustomButtonElement)
public:
  TCustomButtonElement();

  virtual void Action() = 0;

  // Enter or Space runs Action and is consumed.
  void KeyDown(int &key, Qt::KeyboardModifiers shift) override;
  // The characters of Enter and Space are consumed, so that they reach no text.
  void KeyPress(char16_t &ch) override;
  void Click() override;
};

// The button that collapses and expands the elements it controls (not owned; they are parts of the same
// owner and live as long as it). It files its state only when it differs from the default: inline as the
// attribute named by its knot name ("Expanded" on the owner's knot), in a snapshot as "Value" of its own
// knot. Its picture tells the state and whether the controlled content holds anything.
class TExpandButton : public TCustomButtonElement {
  QN_ELEMENT_CLASS(TExpandButton)
public:
  TExpandButton();

  bool Expanded() const { return FExpanded; }
  bool DefaultState() const { return FDefaultState; }
  // For the owner's constructor: the state a new button has and the one that is not filed.
  void InitExpanded(bool expanded) { FExpanded = FDefaultState = expanded; }
  const std::vector<TVisualElement *> &Controlled() const { return FControlled; }
  bool Controls(const TVisualElement *element) const;
  // Appends the element and re-evaluates the emptiness.
  void AddControlled(TVisualElement *element);

  // Plays the sound of the new state and changes it by SetExpandedByOperation.
  void Action() override;
  // Executes and records the operation that sets the state (expanding and collapsing are undoable but do
  // not mark the document modified).
  void SetExpandedByOperation(bool expanded);
  // When the state differs: stores it, dispatches cnExpandButtonChanged and repaints.
  void SetExpanded(bool expanded);
  // Recomputes whether the controlled content is empty and repaints when that changed.
  void UpdateContentEmpty();
  bool ContentEmpty() const { return FContentEmpty; }
  // The skin drawn: expanded or collapsed, each with or without data.
  TSheetThemeElement StateSkin() const;

  bool IsEmpty() override { return FContentEmpty; }
  void FocusChanged() override;
  void GetCaret(TCaretKind &kind, QRect &rect) override;
  // The margins of the "Collapsed" skin.
  void GetMargins(QMargins &margins) override;
  void VisibleChanged() override;
  // Takes the size of the "Collapsed" skin's image when attached or when the settings changed.
  void Realign(const TRealignOptions &options) override;
  void Paint(TCustomSheetCanvas &canvas, TPaintFlags flags) override;
  int GetCursor(const QPoint &point) override { return crExpandButton; }
  void GetHint(QString &text) override;
  // The "Collapsed" command and its state belong to the owner: the button hands them on.
  bool ExecutePaletteItem(TVisualElement &target, TSchemePaletteItem &item, TPaletteCheck state) override;
  void GetPaletteItemState(TPaletteItem &item, TPaletteItemState &state) override;
  void Load(TSchemeLoader &filer, TKnot &knot) override;
  void Save(TSchemeSaver &filer, TKnot &knot) override;

private:
  void TakeSkinSize();
  // The attribute the state is filed under.
  QString StateName(TSchemeFiler &filer);

  std::vector<TVisualElement *> FControlled;
  bool FDefaultState = true;
  bool FExpanded = true;
  bool FContentEmpty = true;
};

// Sets an expand button's state; undo restores the old one. Neither changes the document's data nor is
// left out of the history.
class TExpandButtonOperation : public TElementOperation {
public:
  TExpandButtonOperation(TExpandButton *button, bool expanded)
      : TElementOperation(button, TMessageRefresh::None), FNewState(expanded) {}

  TOperationFlags GetFlags() const override { return {}; }

protected:
  void DoOnElement(TElement *element) override;
  void UndoOnElement(TElement *element) override;

private:
  bool FNewState;
  bool FOldState = true;
};
