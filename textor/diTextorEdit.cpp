/*
 * Builds, does, undoes and merges an edit that replaces a range of a textor element's text with
 * content given as a "LoomContent" knot. The constructor fixes the deleted range, the insertion
 * point and the attributes from the edit kind, and stores them as paragraph index and offset. Each
 * do and undo turns these back into positions and throws when they no longer resolve. DoOnElement
 * saves what it deletes on the first do, reads the content, and rewrites that content as a
 * snapshot; UndoOnElement removes the inserted range and reads the saved content back. MergeWith
 * folds a later typing or backspace step into the earlier operation.
 */
#include "diTextorEdit.h"

#include "cuDesktop.h"
#include "cuKnot.h"
#include "diFiling.h"
#include "diTextorElement.h"
#include "diTextorInteractive.h"

namespace {
const QString kChars = QStringLiteral("Chars");
const QString kBr = QStringLiteral("Br");
const QString kValue = QStringLiteral("Value");
const QString kLoomContent = QStringLiteral("LoomContent");

// Empty when both ends have the same index and offset, e.g. {3,5,3,5}; such a range deletes
// nothing.
bool IsEmptyRange(const TTextCoordinateRange &r) { return r.StartIndex == r.EndIndex && r.StartOffset == r.EndOffset; }

TTextCoordinates StartOf(const TTextCoordinateRange &r) { return {r.StartIndex, r.StartOffset}; }
TTextCoordinates EndOf(const TTextCoordinateRange &r) { return {r.EndIndex, r.EndOffset}; }

std::optional<TTextRange> ToRange(const TTextor &textor, const TTextCoordinateRange &coordinates) {
  return textor.CoordinatesToRange(coordinates);
}

// The text's own update around an edit step, so that the step is laid out and notified once at its end.
class TTextorUpdateScope {
public:
  explicit TTextorUpdateScope(TTextor &textor) : FTextor(textor) { FTextor.BeginUpdate(); }
  // noexcept(false) lets an exception thrown by EndUpdate leave the destructor instead of
  // terminating the program.
  ~TTextorUpdateScope() noexcept(false) { FTextor.EndUpdate(); }
  TTextorUpdateScope(const TTextorUpdateScope &) = delete;
  TTextorUpdateScope &operator=(const TTextorUpdateScope &) = delete;

private:
  TTextor &FTextor;
};

// Reads `content` at `at` with the filer mode and options given; answers the range it took.
TTextRange ReadContent(TTextorElement &element, TKnot &content, const TTextPosition &at, TFilerMode mode,
                       TFilerOptions options, TTextAttributes *attributes) {
  // Finish is called only after LoadContent returns; when LoadContent throws, the loader is
  // destroyed without it.
  TSchemeLoader loader(*element.Scheme(), nullptr, &content, options, mode);
  const TTextRange range = element.LoadContent(loader, content, at, attributes);
  loader.Finish();
  return range;
}

QString CharsText(const TKnot &chars) {
  const TKnotParam *value = chars.FindParam(kValue);
  return value ? value->TextValue() : QString();
}

// Adds the "Value" parameter when the knot has none.
void SetCharsText(TKnot &chars, const QString &text) {
  if (TKnotParam *value = chars.FindParam(kValue))
    value->SetText(text);
  else
    chars.AddParam(kValue)->SetText(text);
}

[[noreturn]] void TextChangedUnderEdit() {
  throw EException(QStringLiteral("The text no longer holds the place of an edit"));
}
}  // namespace

TNodePtr<TKnot> TextContentKnot(const QString &text) {
  TNodePtr<TKnot> knot = MakeNode<TKnot>(kLoomContent);
  knot->SetAddedOptions(koPositionalChildren);
  // Only a text that is exactly one CR becomes a "Br"; "\r\n" or "a\r" stays as "Chars".
  if (text == QStringLiteral("\r"))
    knot->AddChild(kBr);
  else
    knot->AddChild(kChars)->WriteStr(kValue, text);
  return knot;
}

// Empty content gives an empty string; the first knot that is neither "Br" nor "Chars" gives none.
std::optional<QString> PlainTextOfContent(const TKnot &content) {
  QString text;
  for (TKnot *k = content.FirstKnot(); k; k = k->NextKnot()) {
    if (k->Name() == kBr)
      text += u'\n';
    else if (k->Name() == kChars)
      text += k->ReadStr(kValue);
    else
      return std::nullopt;
  }
  return text;
}

// ---------------------------------------------------------------------------------------------------------
// Filling

TTextorEditOperation::TTextorEditOperation(TTextorElement &element, TEditRange kind, const TTextRange *range)
    : TElementOperation(&element, TMessageRefresh::Held) {
  TTextor &textor = element.Textor();
  TSchemeTextorInteractive *interactive = element.Interactive();
  TTextRange deleted;
  TTextPosition insertAt;
  switch (kind) {
  case TEditRange::Selection:
    if (interactive) {
      deleted = interactive->Selection();
      // With a selection, the text goes in at its start; without one, it goes in at the caret.
      insertAt = interactive->HasSelection() ? deleted.Start : interactive->Caret();
      FAttributes.Assign(interactive->InsertionAttributes());
    } else {
      // Without an interactive part, nothing is deleted and the text is appended at the text end.
      deleted = {textor.TextEnd(), textor.TextEnd()};
      insertAt = textor.TextEnd();
      FAttributes.Assign(element.AttributesBefore(insertAt));
    }
    break;
  case TEditRange::Given:
    deleted = *range;
    insertAt = range->Start;
    // Attributes are taken from the text just before the range's end.
    FAttributes.Assign(element.AttributesBefore(range->End));
    break;
  case TEditRange::WholeText:
    deleted = textor.WholeRange();
    insertAt = textor.TextStart();
    FAttributes.Assign(element.AttributesBefore(textor.TextEnd()));
    break;
  case TEditRange::TextEnd:
    deleted = {textor.TextEnd(), textor.TextEnd()};
    insertAt = textor.TextEnd();
    FAttributes.Assign(element.AttributesBefore(textor.TextEnd()));
    break;
  }
  FDeleted = textor.RangeToCoordinates(deleted);
  FInsertAt = textor.PositionToCoordinates(insertAt);
}

void TTextorEditOperation::SetContent(TNodePtr<TKnot> content, TFilerMode mode, TFilerOptions options) {
  FContent = std::move(content);
  FContentMode = mode;
  FContentOptions = options;
}

// ---------------------------------------------------------------------------------------------------------
// Doing and undoing

void TTextorEditOperation::DoOnElement(TElement *element) {
  TElementOperation::DoOnElement(element);
  auto *textorElement = dynamic_cast<TTextorElement *>(element);
  if (!textorElement)
    return;
  FTime = Clock().NowMs();
  TTextor &textor = textorElement->Textor();
  TTextorUpdateScope update(textor);
  TTextCoordinates insertAt = FInsertAt;
  TNodePtr<TKnot> savedNow;
  const bool deletes = !IsEmptyRange(FDeleted);
  if (deletes) {
    std::optional<TTextRange> range = ToRange(textor, FDeleted);
    if (!range)
      TextChangedUnderEdit();
    // The deleted content is saved only on the first do; a redo reuses FDeletedContent. savedNow
    // is kept only once the whole step succeeds, so a failed first do stores nothing.
    if (!FDeletedContent) {
      savedNow = MakeNode<TKnot>();
      textorElement->SaveContentKnot(*savedNow, TFilerMode::Snapshot, {}, &*range);
    }
    textor.DeleteRange(*range);
    // The insertion point moves with the text behind the deleted range.
    if (insertAt.Index == FDeleted.EndIndex && insertAt.Offset >= FDeleted.EndOffset)
      insertAt = {FDeleted.StartIndex, insertAt.Offset + FDeleted.StartOffset - FDeleted.EndOffset};
    else if (insertAt.Index > FDeleted.EndIndex)
      insertAt.Index -= FDeleted.EndIndex - FDeleted.StartIndex;
  }
  TKnot *const deletedContent = savedNow ? savedNow.get() : FDeletedContent.get();
  TTextRange inserted;
  if (FContent) {
    std::optional<TTextPosition> at = textor.CoordinatesToPosition(insertAt);
    if (!at)
      TextChangedUnderEdit();
    // The distance from the insertion point to the text end, which the reading does not change: what a
    // failed reading left in the text lies between the two.
    const int tailParagraphs = textor.ParagraphCount() - 1 - insertAt.Index;
    const std::int32_t tailOffset = at->Paragraph->TotalLength() - insertAt.Offset;
    try {
      inserted = ReadContent(*textorElement, *FContent, *at, FContentMode, FContentOptions, FAttributes.Get());
    } catch (...) {
      // After a failed read, the text after the insertion point still ends tailParagraphs from the
      // end, at tailOffset before that paragraph's end. Everything between insertAt and there is
      // what the read left, so it is deleted and the deleted content is read back before
      // rethrowing.
      TParagraph *last = textor.ParagraphAt(textor.ParagraphCount() - 1 - tailParagraphs);
      const std::optional<TTextPosition> from = textor.CoordinatesToPosition(insertAt);
      const std::optional<TTextPosition> to =
          last ? textor.CoordinatesToPosition({textor.ParagraphCount() - 1 - tailParagraphs,
                                               last->TotalLength() - tailOffset})
               : std::nullopt;
      if (from && to)
        textor.DeleteRange({*from, *to});
      if (deletes)
        if (std::optional<TTextPosition> back = textor.CoordinatesToPosition(StartOf(FDeleted)))
          ReadContent(*textorElement, *deletedContent, *back, TFilerMode::Snapshot, {}, nullptr);
      throw;
    }
    // Content read in another mode is saved again as a snapshot of the range just inserted, so a
    // redo reads the snapshot rather than the original knot.
    if (FContentMode != TFilerMode::Snapshot) {
      // Saved again with identities, so that a redo re-creates the same elements.
      TNodePtr<TKnot> snapshot = MakeNode<TKnot>();
      textorElement->SaveContentKnot(*snapshot, TFilerMode::Snapshot, {}, &inserted);
      FContent = std::move(snapshot);
      FContentMode = TFilerMode::Snapshot;
      FContentOptions = {};
    }
    FInserted = textor.RangeToCoordinates(inserted);
  } else {
    // A delete-only edit leaves an empty inserted range at the shifted insertion point.
    FInserted = {insertAt.Index, insertAt.Offset, insertAt.Index, insertAt.Offset};
  }
  if (savedNow)
    FDeletedContent = std::move(savedNow);
  if (TSchemeTextorInteractive *interactive = textorElement->Interactive()) {
    // The selection or caret is only set as pending here; the interactive part applies it later.
    if (FKeepSelected)
      interactive->SetPendingSelection(FInserted);
    else
      interactive->SetPendingCaret(EndOf(FInserted));
  }
}

void TTextorEditOperation::UndoOnElement(TElement *element) {
  TElementOperation::UndoOnElement(element);
  auto *textorElement = dynamic_cast<TTextorElement *>(element);
  if (!textorElement)
    return;
  TTextor &textor = textorElement->Textor();
  TTextorUpdateScope update(textor);
  // Undo first deletes the inserted range, then reads the deleted content back at the deleted
  // range's start.
  if (!IsEmptyRange(FInserted)) {
    std::optional<TTextRange> range = ToRange(textor, FInserted);
    if (!range)
      TextChangedUnderEdit();
    textor.DeleteRange(*range);
  }
  // When nothing was deleted, the pending selection is the empty position at the deleted range's
  // start.
  TTextCoordinateRange restored{FDeleted.StartIndex, FDeleted.StartOffset, FDeleted.StartIndex,
                                FDeleted.StartOffset};
  if (FDeletedContent) {
    std::optional<TTextPosition> at = textor.CoordinatesToPosition(StartOf(FDeleted));
    if (!at)
      TextChangedUnderEdit();
    restored = textor.RangeToCoordinates(
        ReadContent(*textorElement, *FDeletedContent, *at, TFilerMode::Snapshot, {}, nullptr));
  }
  if (TSchemeTextorInteractive *interactive = textorElement->Interactive())
    interactive->SetPendingSelection(restored);
}

// ---------------------------------------------------------------------------------------------------------
// Merging

bool TTextorEditOperation::MergeWith(TOperation *previous) {
  auto *prev = dynamic_cast<TTextorEditOperation *>(previous);
  // Merges only with an edit operation on the same element and scheme, made less than kEditMergeMs
  // earlier.
  if (!prev || prev->ElementId() != ElementId() || prev->Scheme() != Scheme() || FTime - prev->FTime >= kEditMergeMs)
    return false;
  const bool deletes = !IsEmptyRange(FDeleted), prevDeletes = !IsEmptyRange(prev->FDeleted);
  const auto isChars = [](TKnot *k) { return k && k->Name() == kChars; };
  if (!deletes && !prevDeletes && FContent && prev->FContent) {
    const TTextAttributes *mine = FAttributes.Get(), *theirs = prev->FAttributes.Get();
    // Attributes count as the same when they are the same pointer, or both are set and Equals
    // holds.
    const bool sameAttributes = mine == theirs || (mine && theirs && mine->Equals(*theirs));
    if (!(EndOf(prev->FInserted) == FInsertAt) || !sameAttributes)
      return false;
    TKnot *first = FContent->FirstKnot();
    // Adjacent "Chars" are joined: the previous content's last "ab" and this content's first "c"
    // become "abc", and this first knot is freed.
    if (TKnot *last = prev->FContent->LastChild(); isChars(last) && isChars(first)) {
      SetCharsText(*last, CharsText(*last) + CharsText(*first));
      first->Free();
    }
    // Moves the remaining knots, one at a time, to the end of the previous content, until this
    // content is empty.
    while (TKnot *k = FContent->FirstKnot())
      k->SetOwner(prev->FContent.get());
    prev->FInserted.EndIndex = FInserted.EndIndex;
    prev->FInserted.EndOffset = FInserted.EndOffset;
  } else if (!FContent && !prev->FContent && deletes && prevDeletes && FDeletedContent && prev->FDeletedContent) {
    if (!(EndOf(FDeleted) == StartOf(prev->FDeleted)))
      return false;
    TKnot *into = prev->FDeletedContent.get();
    // This step's last "Chars" text is put in front of the previous step's first "Chars" text.
    if (TKnot *last = FDeletedContent->LastChild(), *front = into->FirstKnot(); isChars(last) && isChars(front)) {
      SetCharsText(*front, CharsText(*last) + CharsText(*front));
      last->Free();
    }
    // Taking the last knot each time and placing it at the front keeps this content's order ahead
    // of the previous content.
    while (TKnot *k = FDeletedContent->LastChild())
      k->MoveTo(into, into->FirstKnot());
    prev->FDeleted.StartIndex = FDeleted.StartIndex;
    prev->FDeleted.StartOffset = FDeleted.StartOffset;
    prev->FInsertAt = FInsertAt;
    prev->FInserted = FInserted;
  } else {
    return false;
  }
  // The merged step takes this step's time, so a run of keystrokes keeps merging while each
  // follows the one before within kEditMergeMs.
  prev->FTime = FTime;
  MergeDependentsInto(*prev);
  return true;
}
