// Edits of a textor element's text: every change a user makes (typing, deleting, pasting, inserting
// elements) replaces a range of the text by content given as a "LoomContent" knot (the content format of
// diTextorElement.h). The operation keeps what it deleted and what it inserted, so that the undo engine can
// undo and redo it; consecutive keystrokes merge into one undo step.
#pragma once

#include "diClasses.h"
#include "diElementOperations.h"
#include "diRichTextor.h"

#include <QString>

#include <cstdint>
#include <optional>

class TTextorElement;

// What an edit deletes and where it inserts.
enum class TEditRange : std::uint8_t {
  Selection = 0,  // the selection (when not empty) is deleted; insertion at the caret
  Given = 1,      // the given range is deleted; insertion at its start
  WholeText = 2,  // everything is deleted; insertion at the text start
  TextEnd = 3,    // nothing is deleted; insertion at the text end
};

// Two edits of the same element merge into one undo step when the later one was done less than this
// many milliseconds after the earlier one (and they continue each other, see MergeWith).
constexpr qint64 kEditMergeMs = 800;

class TTextorEditOperation : public TElementOperation {
public:
  // Created by TTextorElement::CreateEditOperation. `range` is read for TEditRange::Given only.
  TTextorEditOperation(TTextorElement &element, TEditRange kind, const TTextRange *range = nullptr);

  // The content to insert, read in `mode` with filer `options`; the operation keeps `content`. Without
  // content the edit only deletes.
  void SetContent(TNodePtr<TKnot> content, TFilerMode mode, TFilerOptions options);
  // After doing, the inserted content is selected instead of the caret being put after it.
  void SetKeepSelected(bool keep) { FKeepSelected = keep; }

  const TTextCoordinateRange &DeletedRange() const { return FDeleted; }
  const TTextCoordinateRange &InsertedRange() const { return FInserted; }
  TKnot *InsertedContent() const { return FContent.get(); }
  TKnot *DeletedContent() const { return FDeletedContent.get(); }

  // Typing: neither deleted, both inserted, this one inserts where `previous` ended and with the same
  // attributes; the contents are joined. Backspacing: neither inserted, both deleted, this one's range
  // ends where `previous`'s starts; the deleted contents are joined, this one's first. Both only between
  // edits of the same element done less than kEditMergeMs apart. Deleting forward never merges.
  bool MergeWith(TOperation *previous) override;

protected:
  // Either completes or changes nothing: a failure while the content is read takes back what was
  // inserted and puts back what was deleted before it passes on.
  void DoOnElement(TElement *element) override;
  void UndoOnElement(TElement *element) override;

private:
  qint64 FTime = 0;
  TTextCoordinateRange FDeleted;
  TTextCoordinates FInsertAt;
  TAttributesRef<TTextAttributes> FAttributes;
  TNodePtr<TKnot> FContent;
  TFilerMode FContentMode = TFilerMode::Snapshot;
  TFilerOptions FContentOptions;
  bool FKeepSelected = false;
  TNodePtr<TKnot> FDeletedContent;
  TTextCoordinateRange FInserted;
};

// A "LoomContent" knot (koPositionalChildren) holding `text` as one "Chars", or one "Br" for a text that
// is exactly one CR: the content that typing and text replacement insert (in snapshot mode).
TNodePtr<TKnot> TextContentKnot(const QString &text);
// The plain text of a content knot that holds only "Chars" and "Br" (a line feed per "Br"), or none when
// it holds anything else.
std::optional<QString> PlainTextOfContent(const TKnot &content);
