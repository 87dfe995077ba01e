#include "diFind.h"

#include "cuLocalization.h"
#include "cuStrings.h"
#include "cuUtils.h"
#include "diElementOperations.h"
#include "diSheet.h"
#include "diVisualElements.h"

// ---------------------------------------------------------------------------------------------------------
// TFindData

bool TFindData::Matches(QStringView text) const {
  return text.compare(FindText, MatchCase ? Qt::CaseSensitive : Qt::CaseInsensitive) == 0;
}

void TFindData::NotFound() const {
  ShowMessageBox(FormatString(sidCouldNotFind, {FindText}), QString(), {.Icon = TMessageIcon::Information});
}

// ---------------------------------------------------------------------------------------------------------
// The base search step

namespace {
bool IsInScope(const TVisualElement *element, const TVisualElement *scope) {
  if (!scope)
    return true;
  for (; element; element = element->VisualParent())
    if (element == scope)
      return true;
  return false;
}
}  // namespace

bool TVisualElement::FindFocusTarget(TFindMode, const TFindData &findData, TVisualElement *&fromChild,
                                     TVisualElement *&next, TFindDirection direction) {
  const bool forward = direction == TFindDirection::Forward;
  next = FindNextFocusable({.Horizontal = true,
                            .Forward = forward,
                            .SkipDisabled = findData.SkipDisabled,
                            .VisibleOnly = findData.VisibleOnly},
                           fromChild);
  if (next && !IsInScope(next, findData.Scope)) {
    next = nullptr;
    fromChild = nullptr;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------------------
// The walks

namespace {
// Switches RevealOnFocus off for a walk: an element that only passes the walk on must not be revealed
// (a collapsed frame would open for every element inside it). The end puts the setting back and, when it
// was on, reveals where the walk stopped and asks the window to show it; a failure leaving the walk only
// puts the setting back.
class TWalkReveal {
public:
  explicit TWalkReveal(TSheet &sheet) : FSheet(sheet), FReveal(sheet.RevealOnFocus()) {
    FSheet.SetRevealOnFocus(false);
  }
  ~TWalkReveal() {
    if (!FFinished)
      FSheet.SetRevealOnFocus(FReveal);
  }
  TWalkReveal(const TWalkReveal &) = delete;
  TWalkReveal &operator=(const TWalkReveal &) = delete;

  void Finish() {
    FFinished = true;
    FSheet.SetRevealOnFocus(FReveal);
    if (FReveal && FSheet.Focused())
      FSheet.Focused()->Reveal();
    FSheet.BringIntoView();
  }

private:
  TSheet &FSheet;
  bool FReveal;
  bool FFinished = false;
};
}  // namespace

bool TSheet::Walk(TFindMode mode, const TFindData &findData, bool forward) {
  TVisualElement *current = FFocused;
  while (current) {
    TVisualElement *fromChild = nullptr;
    TVisualElement *next = nullptr;
    if (current->FindFocusTarget(mode, findData, fromChild, next,
                                 forward ? TFindDirection::Forward : TFindDirection::Backward))
      return true;
    if (next)
      next->SetFocus({.Horizontal = true, .Forward = forward}, QString(), fromChild, nullptr);
    current = next;
  }
  return false;
}

bool TSheet::FocusScopeEdge(const TFindData &findData, bool forward) {
  TVisualElement *scope = findData.Scope ? findData.Scope : DocumentRoot();
  TVisualElement *target = nullptr;
  if (!scope || !scope->FindFocusable({.Horizontal = true,
                                       .Forward = forward,
                                       .SkipDisabled = findData.SkipDisabled,
                                       .VisibleOnly = findData.VisibleOnly},
                                      target) ||
      !target)
    return false;
  // Without focus data or a child to come from, an element puts its caret at its edge in the direction.
  target->SetFocus({.Horizontal = true, .Forward = forward}, QString(), nullptr, nullptr);
  return FFocused == target;
}

TFindOutcome TSheet::WalkAround(TFindMode mode, const TFindData &findData, bool forward) {
  TVisualElement *origin = FFocused;
  QString originData;
  origin->GetFocusData(originData);
  if (Walk(mode, findData, forward))
    return TFindOutcome::Found;
  // From the edge the selection is an empty caret, which no mode passes over.
  if (FocusScopeEdge(findData, forward) && Walk(mode, findData, forward))
    return TFindOutcome::FoundAfterWrap;
  origin->SetFocus({.Horizontal = true, .Forward = forward}, originData, nullptr, nullptr);
  return TFindOutcome::NotFound;
}

bool TSheet::Find(TFindMode mode, const TFindData &findData, TFindDirection direction) {
  TVisualElement *current = FFocused;
  if (!current)
    return false;
  TWaitCursor wait;
  TSchemeGroup group(current->Scheme(), QString());
  TSheetUpdate update(this);
  TWalkReveal reveal(*this);
  const bool found = Walk(mode, findData, direction == TFindDirection::Forward);
  reveal.Finish();
  return found;
}

TFindOutcome TSheet::FindAround(TFindMode mode, const TFindData &findData, TFindDirection direction) {
  TVisualElement *current = FFocused;
  if (!current)
    return TFindOutcome::NotFound;
  TWaitCursor wait;
  TSchemeGroup group(current->Scheme(), QString());
  TSheetUpdate update(this);
  TWalkReveal reveal(*this);
  const TFindOutcome outcome = WalkAround(mode, findData, direction == TFindDirection::Forward);
  reveal.Finish();
  return outcome;
}

TFindOutcome TSheet::Replace(const TFindData &findData, const QString &replaceText, TReplaceOptions options) {
  const bool forward = options.Forward;
  if (FReadOnly) {
    ::Beep();
    return TFindOutcome::NotFound;
  }
  int count = 0;
  TFindOutcome outcome = TFindOutcome::NotFound;
  if (FFocused || options.All) {
    TWaitCursor wait;
    TSchemeGroup group(FFocused ? FFocused->Scheme() : DocumentRoot() ? DocumentRoot()->Scheme() : nullptr,
                       QString());
    TSheetUpdate update(this);
    TWalkReveal reveal(*this);
    // The element that found the match holds it selected and has the focus.
    auto replaceSelection = [&] {
      if (auto *text = dynamic_cast<ITextElement *>(FFocused)) {
        text->ReplaceSelection(replaceText);
        ++count;
      }
    };
    if (options.All) {
      // Every match of the scope, wherever the caret stood: the walk starts at the scope's edge.
      if (FocusScopeEdge(findData, forward) && Walk(TFindMode::Replace, findData, forward)) {
        replaceSelection();
        while (Walk(TFindMode::AfterReplace, findData, forward))
          replaceSelection();
      }
      outcome = count > 0 ? TFindOutcome::Found : TFindOutcome::NotFound;
    } else if (WalkAround(TFindMode::Replace, findData, forward) != TFindOutcome::NotFound) {
      replaceSelection();
      outcome = WalkAround(TFindMode::AfterReplace, findData, forward);
    }
    reveal.Finish();
  }
  if (outcome == TFindOutcome::NotFound)
    findData.NotFound();
  else if (options.All)
    ShowMessageBox(FormatString(sidReplacementsMade, {QString::number(count)}), QString(),
                   {.Icon = TMessageIcon::Information});
  return outcome;
}
