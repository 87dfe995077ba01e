/*
 * Keeps a text as a linked list of paragraphs, each holding portions of text, tab stops or visual
 * elements, and edits it through positions made of a paragraph, a portion (null for the paragraph
 * end) and an offset. An index vector numbers the paragraphs; it is patched for a few insertions
 * and removals and otherwise rebuilt on the next Paragraphs() call. Edits run under update and
 * layout lock counts, so a batch ends in one layout and one change notice. Layout either walks
 * every paragraph or only the listed dirty ones, estimating far paragraphs and laying them out
 * exactly later. Height changes reach the paragraphs below lazily through TPendingShifts, a
 * Fenwick tree over per-index shifts. The same positions and row bottoms drive coordinate
 * conversion, hit testing, caret placement and drawing.
 */
#include "diTextor.h"

#include "cuClasses.h"
#include "diCanvas.h"
#include "diSheet.h"

#include <QChar>

#include <algorithm>

// Accessor policy that lets TBidirectionalList link paragraphs through their own FNext and
// FPrevious fields.
struct TParagraphLinks {
  static TParagraph *Next(const TParagraph *p) { return p->FNext; }
  static TParagraph *Previous(const TParagraph *p) { return p->FPrevious; }
  static void SetNext(TParagraph *p, TParagraph *v) { p->FNext = v; }
  static void SetPrevious(TParagraph *p, TParagraph *v) { p->FPrevious = v; }
};
using TParagraphList = TBidirectionalList<TParagraph, TParagraphLinks>;

// A locked textor starts with one layout lock, so layouts it requests stay pending until that lock
// is released; the one paragraph created here is kept by Clear, which frees only the later ones.
TTextor::TTextor(TTextorLayoutLock lock) {
  if (lock == TTextorLayoutLock::Locked)
    FLayoutLockCount = 1;
  CreateParagraph(nullptr);
}

// Setting FDestroying and raising both counts makes RequestLayout and ContentChanged return at
// once, so freeing the paragraphs triggers no layout and no change notice.
TTextor::~TTextor() {
  FDestroying = true;
  ++FUpdateCount;
  ++FLayoutLockCount;
  TParagraphList::RemoveAndFreeAll(FFirstParagraph, FLastParagraph, [](TParagraph *p) { delete p; });
}

// The paragraphs in list order, with each FIndex refreshed; a rebuild keeps every pending shift,
// e.g. a paragraph at old index 3 with a tree value of 12 and FShiftApplied 5 (7 pending) gets
// FShiftApplied -7 and a tree value of 0, so 0 - (-7) is still 7.
const std::vector<TParagraph *> &TTextor::Paragraphs() const {
  if (!FParagraphIndexValid) {
    // The pending shifts are kept by the old indexes (a paragraph created since has none): each paragraph
    // takes its own along, and the shifts by the new indexes start at 0.
    const std::vector<int> shifts = FShiftsPending ? FShifts.Values() : std::vector<int>();
    FParagraphIndex.clear();
    std::int32_t i = 0;
    for (TParagraph *q = FFirstParagraph; q; q = q->Next()) {
      // A paragraph whose index lies outside the old shift vector has no entry there and starts
      // from 0.
      const bool kept = q->FIndex >= 0 && std::size_t(q->FIndex) < shifts.size();
      q->FShiftApplied = kept ? q->FShiftApplied - shifts[std::size_t(q->FIndex)] : 0;
      q->FIndex = i++;
      FParagraphIndex.push_back(q);
    }
    // The tree starts empty, which At reads as 0 for every new index, matching the rebased
    // FShiftApplied values above.
    FShifts.Reset(FParagraphIndex.size());
    FParagraphIndexValid = true;
    // A fresh index allows kListEdits incremental patches again.
    FListEdits = 0;
  }
  return FParagraphIndex;
}

// Beyond this many paragraphs coming or going between two layouts, the list is rebuilt instead.
constexpr int kListEdits = 2;

// Patches the index for a paragraph already linked into the list; once kListEdits patches have
// been made since the last rebuild or layout, the index is only marked invalid, because each patch
// copies the shift vector and renumbers the tail.
void TTextor::ListParagraph(TParagraph *paragraph) {
  if (!FParagraphIndexValid || FListEdits >= kListEdits) {
    FParagraphIndexValid = false;
    return;
  }
  ++FListEdits;
  // The new paragraph takes its successor's index, or the end when it is last, so the successor's
  // FIndex must still be current.
  const std::size_t at = paragraph->Next() ? std::size_t(paragraph->Next()->FIndex) : FParagraphIndex.size();
  FParagraphIndex.insert(FParagraphIndex.begin() + std::ptrdiff_t(at), paragraph);
  // The new paragraph has nothing pending; the others keep their shifts at their new indexes.
  std::vector<int> shifts = FShifts.Values();
  shifts.insert(shifts.begin() + std::ptrdiff_t(at), 0);
  paragraph->FShiftApplied = 0;
  FShifts.Assign(shifts);
  for (std::size_t i = at; i < FParagraphIndex.size(); ++i)
    FParagraphIndex[i]->FIndex = std::int32_t(i);
}

// Counterpart of ListParagraph; it reads the paragraph's FIndex, so it must run before the
// paragraph is unlinked or deleted.
void TTextor::UnlistParagraph(TParagraph *paragraph) {
  if (!FParagraphIndexValid || FListEdits >= kListEdits) {
    FParagraphIndexValid = false;
    return;
  }
  ++FListEdits;
  const std::size_t at = std::size_t(paragraph->FIndex);
  FParagraphIndex.erase(FParagraphIndex.begin() + std::ptrdiff_t(at));
  std::vector<int> shifts = FShifts.Values();
  shifts.erase(shifts.begin() + std::ptrdiff_t(at));
  FShifts.Assign(shifts);
  for (std::size_t i = at; i < FParagraphIndex.size(); ++i)
    FParagraphIndex[i]->FIndex = std::int32_t(i);
}

int TTextor::ParagraphCount() const { return int(Paragraphs().size()); }

// Counts the new paragraph's initial right edge in FRightEdges, links it into the list and only
// then patches the index, because ListParagraph finds the slot through Next().
TParagraph *TTextor::CreateParagraph(TParagraph *before) {
  auto *p = new TParagraph(*this, before);
  ++FRightEdges[p->FRightEdge];
  TParagraphList::InsertBefore(FFirstParagraph, FLastParagraph, p, before);
  ListParagraph(p);
  p->InvalidateLayout();
  return p;
}

// Order matters: the dirty list must lose the pointer before deletion, `next` must be taken before
// unlinking, and UnlistParagraph needs the still valid FIndex; the follower's position is
// invalidated because it moves up into the freed space.
void TTextor::FreeParagraph(TParagraph *paragraph) {
  if (paragraph->FDirty)
    FDirty.erase(std::find(FDirty.begin(), FDirty.end(), paragraph));
  ForgetRightEdge(paragraph->FRightEdge);
  TParagraph *next = paragraph->Next();
  UnlistParagraph(paragraph);
  TParagraphList::Remove(FFirstParagraph, FLastParagraph, paragraph);
  delete paragraph;
  if (next)
    next->InvalidatePosition();
  ContentChanged();
}

// ---------------------------------------------------------------------------------------------------------
// Locks

const TInteractionStyle &TTextor::Style() const {
  // One shared default style serves every textor.
  static const TInteractionStyle defaults;
  return defaults;
}

// The layout that was requested while locked runs once when the last lock goes; it is a content
// layout if a change notice is also pending, otherwise a placement layout.
void TTextor::EndLayoutLock() {
  if (--FLayoutLockCount == 0 && FLayoutPending) {
    FLayoutPending = false;
    RequestLayout(FChangePending ? TLayoutChange::Content : TLayoutChange::Placement);
  }
}

// An update also holds a layout lock, and EndUpdate releases that lock first, so the pending
// layout runs before Changed() is called.
void TTextor::BeginUpdate() {
  ++FUpdateCount;
  ++FLayoutLockCount;
}

void TTextor::EndUpdate() {
  EndLayoutLock();
  if (--FUpdateCount == 0 && FChangePending) {
    FChangePending = false;
    Changed();
  }
}

// FLayingOut drops requests made from inside DoLayout rather than recursing; while any lock is
// held, the request is only recorded.
void TTextor::RequestLayout(TLayoutChange change) {
  if (FLayingOut || FDestroying)
    return;
  if (FLayoutLockCount <= 0) {
    FLayingOut = true;
    DoLayout(change);
    FLayingOut = false;
  } else {
    FLayoutPending = true;
  }
}

// Layout comes first, then the change notice; inside a layout or during destruction there is no
// notice at all, and inside an update it is deferred to EndUpdate.
void TTextor::ContentChanged() {
  RequestLayout(TLayoutChange::Content);
  if (FLayingOut || FDestroying)
    return;
  if (FUpdateCount == 0)
    Changed();
  else
    FChangePending = true;
}

// ---------------------------------------------------------------------------------------------------------
// Content

void TTextor::Clear() {
  // Frees from the end so the first paragraph survives and is then emptied; the update lock turns
  // every FreeParagraph into one layout and one notice.
  const TUpdateLock update(*this);
  while (FLastParagraph != FFirstParagraph)
    FreeParagraph(FLastParagraph);
  FFirstParagraph->Clear();
}

// The nested update lock lets Clear and the insertion share one layout and one notice.
void TTextor::SetText(const QString &text) {
  const TUpdateLock update(*this);
  Clear();
  InsertText(TextEnd(), text, nullptr);
}

QString TTextor::Text() const { return RangeText(WholeRange()); }

// Inserts into an existing portion when it is of the same kind with the same attributes: the
// portion at the position, else (at offset 0) the one before it, which is extended at its end;
// otherwise the portion is split at the offset and a new one is created before the tail. The
// returned range covers exactly the inserted content.
TTextRange TTextor::InsertContent(const TTextPosition &position, TPortionKind kind, const TPortionContent &content,
                                  TTextAttributes *attributes) {
  const TUpdateLock update(*this);
  TParagraph *paragraph = position.Paragraph;
  TPortion *p = position.Portion;
  TTextRange result{position, position};
  auto accepts = [&](TPortion *q) { return q && q->Kind() == kind && q->SameAttributes(attributes); };
  TPortion *target;
  std::int32_t at;
  if (accepts(p)) {
    target = p;
    at = position.Offset;
  } else if (TPortion *previous = p ? p->Previous() : paragraph->LastPortion();
             position.Offset == 0 && accepts(previous)) {
    target = previous;
    at = previous->Length();
    result.Start = {paragraph, previous, at};
  } else {
    // At the paragraph end there is nothing to split, and the new portion is created there.
    TPortion *before = p ? paragraph->Split(p, position.Offset) : nullptr;
    target = paragraph->CreatePortion(kind, before, attributes);
    at = 0;
    result.Start = {paragraph, target, 0};
  }
  const std::int32_t n = paragraph->InsertInto(target, at, content);
  result.End = {paragraph, target, at + n};
  result.End.Normalize();
  return result;
}

// Without break or tab handling the whole string, line breaks and tabs included, becomes text of
// one portion. Otherwise it is cut into pieces, e.g. "a\t\tb\r\nc" gives text "a", one TabStops
// portion of count 2, text "b", a paragraph split and text "c", each inserted at the end of the
// previous piece.
TTextRange TTextor::InsertText(const TTextPosition &position, QStringView text, TTextAttributes *attributes) {
  if (text.isEmpty())
    return {position, position};
  const TUpdateLock update(*this);
  const bool breaks = ParagraphBreaksAllowed(), tabs = TabsAllowed();
  if (!breaks && !tabs)
    return InsertContent(position, TPortionKind::Text, {text, 0, nullptr}, attributes);
  // Filled by the first piece; since the text is not empty, at least one piece is noted before the
  // result is built from it.
  std::optional<TTextPosition> start;
  TTextPosition end = position;
  auto note = [&](const TTextRange &r) {
    if (!start)
      start = r.Start;
    end = r.End;
  };
  const qsizetype n = text.size();
  qsizetype i = 0;
  while (i < n) {
    const QChar c = text[i];
    if (breaks && (c == u'\r' || c == u'\n')) {
      // CR LF and LF CR are one break; two equal line-break characters are two.
      const QChar other = c == u'\r' ? u'\n' : u'\r';
      // E.g. "\r\n\r\n" gives two breaks and "\r\r" also two.
      i += (i + 1 < n && text[i + 1] == other) ? 2 : 1;
      note(SplitParagraph(end, attributes));
      continue;
    }
    qsizetype j = i;
    // A run of consecutive tabs becomes one TabStops portion whose count is the run length.
    if (tabs && c == u'\t') {
      while (j < n && text[j] == u'\t')
        ++j;
      note(InsertContent(end, TPortionKind::TabStops, {{}, std::int32_t(j - i), nullptr}, attributes));
    } else {
      // A text run stops only at characters that are handled specially under the current
      // allowances.
      while (j < n && !(tabs && text[j] == u'\t') && !(breaks && (text[j] == u'\r' || text[j] == u'\n')))
        ++j;
      note(InsertContent(end, TPortionKind::Text, {text.mid(i, j - i), 0, nullptr}, attributes));
    }
    i = j;
  }
  return {*start, end};
}

// A non-positive count inserts nothing and returns the empty range at the position.
TTextRange TTextor::InsertTabs(const TTextPosition &position, std::int32_t count, TTextAttributes *attributes) {
  if (count <= 0)
    return {position, position};
  return InsertContent(position, TPortionKind::TabStops, {{}, count, nullptr}, attributes);
}

TTextRange TTextor::InsertElement(const TTextPosition &position, TVisualElement *element,
                                  TTextAttributes *attributes) {
  return InsertContent(position, TPortionKind::Element, {{}, 0, element}, attributes);
}

// The new paragraph goes after `p`; when the position lies inside a portion, everything from the
// split point on moves into it, otherwise it starts empty. It copies p's paragraph attributes, and
// its text attributes come from `p` when portions moved and from `attributes` otherwise. The
// returned range spans the break itself, from p's end to the new paragraph's start.
TTextRange TTextor::SplitParagraph(const TTextPosition &position, TTextAttributes *attributes) {
  const TUpdateLock update(*this);
  TParagraph *p = position.Paragraph;
  TParagraph *n = CreateParagraph(p->Next());
  bool moved = false;
  if (position.Portion) {
    TPortion *from = p->Split(position.Portion, position.Offset);
    while (from) {
      TPortion *next = from->Next();
      n->AdoptPortion(from, nullptr);
      from = next;
    }
    moved = true;
  }
  n->SetParagraphAttributes(p->OwnParagraphAttributes());
  n->SetTextAttributes(moved ? p->OwnTextAttributes() : attributes);
  // The paragraph after the new one is pushed down by it.
  if (TParagraph *after = n->Next())
    after->InvalidatePosition();
  return {p->End(), n->Start()};
}

// Middle paragraphs are freed when their end is visited, whole portions are freed and partly
// covered ones lose characters, while `result` is kept pointing at a portion that still exists.
// When the range spans paragraphs, the last paragraph's remaining portions are then moved into the
// first and the last paragraph is freed.
TTextPosition TTextor::DeleteRange(const TTextRange &range) {
  const TUpdateLock update(*this);
  TParagraph *p1 = range.Start.Paragraph, *p2 = range.End.Paragraph;
  TTextPosition result = range.Start;
  ForEachInRange(range, TLastParagraphEnd::Excluded, [&](TParagraph *paragraph, TPortion *portion, TSpan span, bool &) {
    if (!portion) {
      // ForEachInRange takes the next paragraph before visiting one, and the end is the last thing
      // visited in a paragraph, so freeing it here does not break the walk.
      if (paragraph != p1 && paragraph != p2)
        FreeParagraph(paragraph);
      return;
    }
    if (span.Index == 0 && span.Count == portion->Length()) {
      // When the portion holding the start goes, the start moves to the next portion's start, or
      // to the paragraph end if there is none.
      if (result.Portion == portion)
        result = {result.Paragraph, portion->Next(), 0};
      paragraph->FreePortion(portion);
    } else {
      paragraph->DeleteChars(portion, span);
      if (result.Portion == portion)
        result.Normalize();
    }
  });
  if (p1 != p2) {
    // A start at p1's end would otherwise sit after the adopted portions; pointing it at p2's
    // first portion, which moves into p1, keeps it at the join (or at p1's end when p2 is empty).
    if (result.AtParagraphEnd())
      result = {p1, p2->FirstPortion(), 0};
    while (TPortion *q = p2->FirstPortion())
      p1->AdoptPortion(q, nullptr);
    FreeParagraph(p2);
  }
  return result;
}

// Splits portions so that only the characters in the range get the attributes, and applies them to
// paragraph ends as text attributes; lastEnd decides whether the last paragraph's end counts. The
// returned range is moved onto the new portions where a split created them.
TTextRange TTextor::ApplyAttributes(const TTextRange &range, TLastParagraphEnd lastEnd, TTextAttributes *attributes) {
  const TUpdateLock update(*this);
  TTextRange result = range;
  ForEachInRange(range, lastEnd, [&](TParagraph *paragraph, TPortion *portion, TSpan span, bool &) {
    if (!portion) {
      paragraph->SetTextAttributes(attributes);
      return;
    }
    TPortion *chunk = portion;
    // The tail is split off first so span.Index stays valid for the second split; e.g. for
    // "abcdef" with span {2, 3} the split at 5 leaves "f" apart and the split at 2 makes "cde" the
    // chunk.
    if (span.End() < portion->Length()) {
      TPortion *tail = paragraph->Split(portion, span.End());
      if (result.End.Portion == portion && result.End.Offset == span.End())
        result.End = {paragraph, tail, 0};
    }
    if (span.Index > 0) {
      chunk = paragraph->Split(portion, span.Index);
      if (result.Start.Portion == portion && result.Start.Offset == span.Index)
        result.Start = {paragraph, chunk, 0};
    }
    paragraph->SetPortionAttributes(chunk, attributes);
  });
  return result;
}

// Finds the longest run of non-element content around the position that is bounded by elements,
// the paragraph edges unless crossing is allowed, or the text edges. Forward, elements starting at
// the position are skipped before the end is extended to the next element start; backward,
// elements ending at the position are skipped before the start is extended back.
TTextRange TTextor::TextStretch(const TTextPosition &position, TStretchOptions options) const {
  const bool forward = options.Forward;
  const TParagraphCrossing crossing = options.CrossParagraphs ? TParagraphCrossing::Cross : TParagraphCrossing::Stop;
  auto isElement = [](TPortion *p) { return p && p->Kind() == TPortionKind::Element; };
  TTextRange r{position, position};
  if (forward) {
    while (isElement(r.Start.Portion) && r.Start.Offset == 0)
      r.Start = {r.Start.Paragraph, r.Start.Portion->Next(), 0};
    r.End = r.Start;
    while (!(isElement(r.End.Portion) && r.End.Offset == 0)) {
      std::optional<TTextPosition> next = NextPortionStart(r.End, crossing);
      if (!next)
        break;
      r.End = *next;
    }
  } else {
    auto before = [](const TTextPosition &p) -> TPortion * {
      // The portion whose content lies just before p: none inside a portion, the previous portion
      // at a portion start, the last portion at the paragraph end.
      return p.Offset > 0 ? nullptr : p.Portion ? p.Portion->Previous() : p.Paragraph->LastPortion();
    };
    while (isElement(before(r.End)))
      r.End = {r.End.Paragraph, before(r.End), 0};
    r.Start = r.End;
    for (;;) {
      // Inside a portion the start first moves to that portion's start.
      if (r.Start.Offset > 0) {
        r.Start.Offset = 0;
        continue;
      }
      TPortion *previous = before(r.Start);
      if (isElement(previous))
        break;
      if (previous) {
        r.Start = {r.Start.Paragraph, previous, 0};
        continue;
      }
      if (!options.CrossParagraphs || !r.Start.Paragraph->Previous())
        break;
      r.Start = r.Start.Paragraph->Previous()->End();
    }
  }
  return r;
}

// Deletes and re-inserts the text of every stretch between elements, so InsertText cuts it again
// under the current break and tab allowances; elements stay where they are.
void TTextor::ReinterpretText() {
  const TUpdateLock update(*this);
  TTextPosition at = TextStart();
  for (;;) {
    TTextRange stretch = TextStretch(at, {.CrossParagraphs = true});
    if (!stretch.IsEmpty()) {
      const QString text = RangeText(stretch);
      at = DeleteRange(stretch);
      at = InsertText(at, text, nullptr).End;
    } else {
      at = stretch.End;
    }
    // The next stretch skips the element that ended this one.
    if (AtTextEdge(at, TTextDirection::Forward))
      break;
  }
}

// ---------------------------------------------------------------------------------------------------------
// Iteration

bool TTextor::ForEachInRange(const TTextRange &range, TLastParagraphEnd lastEnd,
                             const TChunkCallback &callback) const {
  // Calls the chunk callback for every portion span and paragraph end in the range; the end of
  // every paragraph but the last is always visited, and the last one's only when asked. Returns
  // false as soon as a paragraph walk reports a stop.
  const bool includeLastEnd = lastEnd == TLastParagraphEnd::Included;
  TParagraph *last = range.End.Paragraph;
  for (TParagraph *p = range.Start.Paragraph; p;) {
    TParagraph *next = p->Next();
    const bool isFirst = p == range.Start.Paragraph, isLast = p == last;
    TPortion *startPortion = isFirst ? range.Start.Portion : p->FirstPortion();
    const std::int32_t startOffset = isFirst ? range.Start.Offset : 0;
    TPortion *endPortion = isLast ? range.End.Portion : nullptr;
    const std::int32_t endOffset = isLast ? range.End.Offset : 0;
    if (!p->ForEachChunk(startPortion, startOffset, endPortion, endOffset, !isLast || includeLastEnd, callback))
      return false;
    if (isLast)
      break;
    p = next;
  }
  return true;
}

// Two passes, one to size the string and one to fill it; CopyChars with a null buffer only reports
// the count. A paragraph end counts as two characters written as CR LF, e.g. "ab" then "cd" in the
// next paragraph give "ab\r\ncd", which InsertText reads back as one break.
QString TTextor::RangeText(const TTextRange &range) const {
  qsizetype size = 0;
  ForEachInRange(range, TLastParagraphEnd::Excluded, [&](TParagraph *, TPortion *portion, TSpan span, bool &) {
    size += portion ? portion->CopyChars(span, nullptr) : 2;
  });
  QString text(size, Qt::Uninitialized);
  QChar *out = text.data();
  ForEachInRange(range, TLastParagraphEnd::Excluded, [&](TParagraph *, TPortion *portion, TSpan span, bool &) {
    if (portion) {
      out += portion->CopyChars(span, out);
    } else {
      *out++ = u'\r';
      *out++ = u'\n';
    }
  });
  return text;
}

// ---------------------------------------------------------------------------------------------------------
// Coordinates

int TTextor::ParagraphIndex(const TParagraph *paragraph) const {
  // Called only so a stale index is rebuilt and FIndex is current.
  Paragraphs();
  return paragraph->FIndex;
}

TParagraph *TTextor::ParagraphAt(int index) const {
  const std::vector<TParagraph *> &paragraphs = Paragraphs();
  return index >= 0 && index < int(paragraphs.size()) ? paragraphs[size_t(index)] : nullptr;
}

// The lengths of the portions before the position's portion plus its offset; a paragraph-end
// position, whose portion is null, sums every portion. E.g. portion lengths 3 and 4 with offset 1
// in the second give 4.
static std::int32_t OffsetInParagraph(const TTextPosition &position) {
  std::int32_t n = position.Offset;
  for (TPortion *p = position.Paragraph->FirstPortion(); p && p != position.Portion; p = p->Next())
    n += p->Length();
  return n;
}

TTextCoordinates TTextor::PositionToCoordinates(const TTextPosition &position) const {
  return {ParagraphIndex(position.Paragraph), OffsetInParagraph(position)};
}

TTextCoordinateRange TTextor::RangeToCoordinates(const TTextRange &range) const {
  const int startIndex = ParagraphIndex(range.Start.Paragraph);
  const int endIndex = ParagraphIndex(range.End.Paragraph);
  return {startIndex, OffsetInParagraph(range.Start), endIndex, OffsetInParagraph(range.End)};
}

// An offset equal to a portion's length lands at the start of the next portion, e.g. with lengths
// 3 and 4, offset 3 gives the second portion at 0, 7 gives the paragraph end and 8 gives nothing.
std::optional<TTextPosition> TTextor::CoordinatesToPosition(const TTextCoordinates &coordinates) const {
  TParagraph *paragraph = ParagraphAt(coordinates.Index);
  if (!paragraph || coordinates.Offset < 0)
    return std::nullopt;
  std::int32_t offset = coordinates.Offset;
  TPortion *p = paragraph->FirstPortion();
  while (p && offset >= p->Length()) {
    offset -= p->Length();
    p = p->Next();
  }
  if (!p && offset > 0)
    return std::nullopt;
  return TTextPosition{paragraph, p, offset};
}

std::optional<TTextRange> TTextor::CoordinatesToRange(const TTextCoordinateRange &c) const {
  std::optional<TTextPosition> start = CoordinatesToPosition({c.StartIndex, c.StartOffset});
  std::optional<TTextPosition> end = CoordinatesToPosition({c.EndIndex, c.EndOffset});
  if (!start || !end)
    return std::nullopt;
  return TTextRange{*start, *end};
}

// ---------------------------------------------------------------------------------------------------------
// Order and steps

bool TTextor::IsBefore(const TTextPosition &a, const TTextPosition &b) const {
  if (a.Paragraph != b.Paragraph) {
    Paragraphs();
    return a.Paragraph->FIndex < b.Paragraph->FIndex;
  }
  if (a.Portion != b.Portion) {
    if (!a.Portion)
      return false;
    if (!b.Portion)
      return true;
    for (TPortion *p = a.Portion->Next(); p; p = p->Next())
      if (p == b.Portion)
        return true;
    return false;
  }
  return a.Offset < b.Offset;
}

// The range is half open: its start is in it, its end is not.
bool TTextor::InRange(const TTextPosition &position, const TTextRange &range) const {
  return !IsBefore(position, range.Start) && IsBefore(position, range.End);
}

bool TTextor::AtParagraphEdge(const TTextPosition &position, TTextDirection direction) const {
  return direction == TTextDirection::Forward ? position.AtParagraphEnd() : position == position.Paragraph->Start();
}

// True only at the end of the last paragraph going forward, or at the start of the first going
// back.
bool TTextor::AtTextEdge(const TTextPosition &position, TTextDirection direction) const {
  return AtParagraphEdge(position, direction) &&
         position.Paragraph == (direction == TTextDirection::Forward ? FLastParagraph : FFirstParagraph);
}

// One character forward, or from a paragraph end to the next paragraph's start; at the text end
// the position comes back unchanged.
TTextPosition TTextor::NextPosition(const TTextPosition &position) const {
  if (position.Portion) {
    TTextPosition r{position.Paragraph, position.Portion, position.Offset + 1};
    r.Normalize();
    return r;
  }
  if (TParagraph *next = position.Paragraph->Next())
    return next->Start();
  return position;
}

// At a portion start it goes to the last character of the previous portion, at a paragraph start
// to the previous paragraph's end; at the text start the position comes back unchanged.
TTextPosition TTextor::PreviousPosition(const TTextPosition &position) const {
  if (position.Offset > 0)
    return {position.Paragraph, position.Portion, position.Offset - 1};
  TPortion *previous = position.Portion ? position.Portion->Previous() : position.Paragraph->LastPortion();
  if (previous)
    return {position.Paragraph, previous, previous->Length() - 1};
  if (TParagraph *p = position.Paragraph->Previous())
    return p->End();
  return position;
}

// The character at the position and the position after it; at a paragraph end there is none, so
// paragraph breaks are never crossed.
std::optional<std::pair<int, TTextPosition>> TTextor::CharAfter(const TTextPosition &position) const {
  if (!position.Portion)
    return std::nullopt;
  TTextPosition after{position.Paragraph, position.Portion, position.Offset + 1};
  after.Normalize();
  return std::pair{position.Portion->CharAt(position.Offset), after};
}

// The character before the position and the position at that character; nothing at a paragraph
// start.
std::optional<std::pair<int, TTextPosition>> TTextor::CharBefore(const TTextPosition &position) const {
  TTextPosition at;
  if (position.Offset > 0) {
    at = {position.Paragraph, position.Portion, position.Offset - 1};
  } else {
    TPortion *previous = position.Portion ? position.Portion->Previous() : position.Paragraph->LastPortion();
    if (!previous)
      return std::nullopt;
    at = {position.Paragraph, previous, previous->Length() - 1};
  }
  return std::pair{at.Portion->CharAt(at.Offset), at};
}

// The start of the next portion, which is the paragraph end after the last portion; from a
// paragraph end, the next paragraph's start only when crossing is allowed.
std::optional<TTextPosition> TTextor::NextPortionStart(const TTextPosition &position,
                                                       TParagraphCrossing crossing) const {
  if (position.Portion)
    return TTextPosition{position.Paragraph, position.Portion->Next(), 0};
  if (crossing == TParagraphCrossing::Cross && position.Paragraph->Next())
    return position.Paragraph->Next()->Start();
  return std::nullopt;
}

// The start of the portion before the position's portion, whatever the offset; from a paragraph
// start, the previous paragraph's end only when crossing is allowed.
std::optional<TTextPosition> TTextor::PreviousPortionStart(const TTextPosition &position,
                                                           TParagraphCrossing crossing) const {
  TPortion *previous = position.Portion ? position.Portion->Previous() : position.Paragraph->LastPortion();
  if (previous)
    return TTextPosition{position.Paragraph, previous, 0};
  if (crossing == TParagraphCrossing::Cross && position.Paragraph->Previous())
    return position.Paragraph->Previous()->End();
  return std::nullopt;
}

// ---------------------------------------------------------------------------------------------------------
// Words

bool IsWordCharacter(int c) {
  const QChar ch{char16_t(c)};
  return ch.isLetter() || ch.category() == QChar::Number_DecimalDigit || c == '_';
}

// The ASCII controls from tab to carriage return, space, no-break space and next line, plus every
// Unicode space, line or paragraph separator.
static bool IsSpaceChar(int c) {
  if (c == 0x20 || (c >= 0x09 && c <= 0x0D) || c == 0xA0 || c == 0x85)
    return true;
  const QChar::Category k = QChar{char16_t(c)}.category();
  return k == QChar::Separator_Space || k == QChar::Separator_Line || k == QChar::Separator_Paragraph;
}

// Whether `b`, coming after `a`, continues a's word: negative values never do, spaces after
// anything do, so trailing spaces join the word before them, and otherwise both must be of one
// class with `a` not a space. E.g. in "foo  bar" the spaces join "foo" and "b" starts a new word.
bool TTextor::SameWord(int a, int b) const {
  if (a < 0 || b < 0)
    return false;
  if (IsSpaceChar(b))
    return true;
  return IsWordCharacter(a) == IsWordCharacter(b) && !IsSpaceChar(a);
}

// Seeds with the character after the position; at a paragraph end that is not the text end it
// returns the position, and at the text end it seeds with the character before it. It then walks
// back while characters join, e.g. from the end of "foo bar" it stops before "b".
TTextPosition TTextor::WordStartBefore(const TTextPosition &position) const {
  TTextPosition at = position;
  std::optional<std::pair<int, TTextPosition>> after = CharAfter(at);
  int c;
  if (after) {
    c = after->first;
  } else {
    if (at.Paragraph != FLastParagraph)
      return at;
    std::optional<std::pair<int, TTextPosition>> before = CharBefore(at);
    if (!before)
      return at;
    c = before->first;
    at = before->second;
  }
  while (std::optional<std::pair<int, TTextPosition>> b = CharBefore(at)) {
    if (!SameWord(b->first, c))
      break;
    at = b->second;
    c = b->first;
  }
  return at;
}

// Walks forward while each next character joins the previous one, stopping at the paragraph end;
// e.g. from before "f" in "foo  bar" it stops before "b", after the spaces.
TTextPosition TTextor::WordEndAfter(const TTextPosition &position) const {
  std::optional<std::pair<int, TTextPosition>> first = CharAfter(position);
  if (!first)
    return position;
  int c = first->first;
  TTextPosition at = first->second;
  while (std::optional<std::pair<int, TTextPosition>> d = CharAfter(at)) {
    if (!SameWord(c, d->first))
      break;
    at = d->second;
    c = d->first;
  }
  return at;
}

// ---------------------------------------------------------------------------------------------------------
// Layout and geometry

void TTextor::InvalidateAllLayouts() {
  // The dirty list is dropped because the next layout walks every paragraph.
  ClearDirty();
  FAllDirty = true;
  // While the lock is held, the request below is recorded as pending and runs when the lock is
  // released.
  const TLayoutLock lock(*this);
  for (TParagraph *p = FFirstParagraph; p; p = p->Next()) {
    p->FLayoutValid = false;
    if (p->FLayout)
      p->FLayout->ChangeKnown = false;
  }
  if (FFirstParagraph)
    RequestLayout(TLayoutChange::Placement);
}

// Paragraphs whose layout or position is invalid are laid out; the valid ones after them are shifted by
// the accumulated change of height.
// A change touches few paragraphs; beyond this many listed, a layout walks the whole text instead.
constexpr std::size_t kMaxDirtyParagraphs = 4096;

// Nothing is listed while a whole walk is due or twice for one paragraph; past kMaxDirtyParagraphs
// the list gives way to a whole walk.
void TTextor::NoteDirty(TParagraph *paragraph) {
  if (FAllDirty || paragraph->FDirty)
    return;
  if (FDirty.size() >= kMaxDirtyParagraphs) {
    ClearDirty();
    FAllDirty = true;
    return;
  }
  paragraph->FDirty = true;
  FDirty.push_back(paragraph);
}

void TTextor::ClearDirty() {
  for (TParagraph *p : FDirty)
    p->FDirty = false;
  FDirty.clear();
}

// In whole-walk mode every paragraph is visited; otherwise the listed ones in the order they were
// listed.
void TTextor::ForEachDirtyParagraph(const std::function<void(TParagraph &)> &f) const {
  if (FAllDirty) {
    for (TParagraph *p = FFirstParagraph; p; p = p->Next())
      f(*p);
    return;
  }
  const std::vector<TParagraph *> dirty = FDirty;  // `f` may list more
  for (TParagraph *p : dirty)
    f(*p);
}

// One step of the whole walk: `sum` carries the change of height not yet passed on, and valid
// paragraphs are only shifted by it. A placed paragraph is measured against its own old bottom and
// `sum` restarts, since its new bottom already follows the paragraph before it. An unplaced one
// counts its full height from the previous bottom, e.g. a paragraph grown by 10, a new 20 high
// paragraph and a valid one after them shift the latter by 30.
void TTextor::LayOutOrShift(TParagraph *p, int width, const QRect &padding, int &sum, bool estimate) {
  p->Settle();
  if (!p->LayoutValid() || !p->PositionValid()) {
    int old;
    if (p->HasPlace()) {
      old = p->Bottom();
      sum = 0;
    } else {
      old = p->Previous() ? p->Previous()->Bottom() : 0;
    }
    if (estimate && !p->LayoutValid())
      p->Estimate(width, padding);
    else
      p->EnsureLayout(width, padding);
    RightEdgeChanged(p);
    sum += p->Bottom() - old;
  } else if (sum != 0) {
    p->Shift(sum);
  }
}

// Lays out one listed paragraph and returns how far its bottom moved, which is what the paragraphs
// after it must be shifted by.
int TTextor::LayOutDirty(TParagraph *p, int width, const QRect &padding) {
  p->Settle();
  if (p->LayoutValid() && p->PositionValid())
    return 0;
  // A paragraph never laid out stands at the previous one's bottom, where the paragraphs after it start.
  const int old = p->HasPlace() ? p->Bottom() : p->Previous() ? p->Previous()->Bottom() : 0;
  p->EnsureLayout(width, padding);
  RightEdgeChanged(p);
  return p->Bottom() - old;
}

// Adds delta to the pending shift of every paragraph from `from` on; a zero delta or an index past
// the end, as after the last paragraph, changes nothing.
void TTextor::ShiftFrom(std::int32_t from, int delta) {
  if (delta == 0 || from < 0 || std::size_t(from) >= FShifts.Size())
    return;
  FShifts.AddFrom(std::size_t(from), delta);
  FShiftsPending = true;
}

// What the paragraph has yet to apply: the shift accumulated at its index minus what it already
// took.
int TTextor::PendingShift(const TParagraph &paragraph) const {
  if (!FShiftsPending || paragraph.FIndex < 0 || std::size_t(paragraph.FIndex) >= FShifts.Size())
    return 0;
  return FShifts.At(std::size_t(paragraph.FIndex)) - paragraph.FShiftApplied;
}

// Every paragraph applies its pending shift, after which the tree no longer has to be read.
void TTextor::SettleAll() {
  if (!FShiftsPending)
    return;
  for (TParagraph *p = FFirstParagraph; p; p = p->Next())
    p->Settle();
  FShiftsPending = false;
}

// Runs once per layout. Only a whole walk with a focus plans: from the focus paragraph on,
// paragraphs are added until their estimated heights cover the focus height, and these are laid
// out exactly while the rest are estimated. E.g. estimates 30, 40, 50 and a focus height of 60
// from paragraph 5 give paragraphs 5 and 6. Texts below kDeferredLayoutMinimum paragraphs are laid
// out exactly.
void TTextor::PlanLayout() {
  if (FPlanned)
    return;
  FPlanned = true;
  FPlannedExact.reset();
  if (!FAllDirty || !FLayoutFocus)
    return;
  const TLayoutFocus focus = *FLayoutFocus;
  FLayoutFocus.reset();
  const std::vector<TParagraph *> &paragraphs = Paragraphs();
  const auto count = std::int32_t(paragraphs.size());
  if (count < kDeferredLayoutMinimum)
    return;
  const int width = LayoutWidth();
  const std::int32_t first = std::clamp<std::int32_t>(focus.Paragraph, 0, count - 1);
  std::int32_t last = first;
  for (int height = paragraphs[std::size_t(first)]->EstimatedHeight(width); height < focus.Height && last + 1 < count;)
    height += paragraphs[std::size_t(++last)]->EstimatedHeight(width);
  FPlannedExact = std::make_pair(first, last);
  // Exact layout of estimated paragraphs later resumes just below the planned block.
  FEstimateCursor = std::size_t(last) + 1;
}

// Only while a plan exists; the first and last paragraphs and those already laid out are never
// estimated.
bool TTextor::WillEstimate(const TParagraph &p) const {
  return FPlannedExact && !p.LayoutValid() && &p != FFirstParagraph && &p != FLastParagraph &&
         (p.FIndex < FPlannedExact->first || p.FIndex > FPlannedExact->second);
}

// Visits the paragraphs the coming layout will lay out exactly: the dirty ones not to be
// estimated, or during a planned whole walk the first paragraph, the planned block and the last
// paragraph.
void TTextor::ForEachParagraphToLayOut(const std::function<void(TParagraph &)> &f) {
  if (!FAllDirty || !FPlannedExact) {
    ForEachDirtyParagraph([this, &f](TParagraph &p) {
      if (!p.LayoutValid() && !WillEstimate(p))
        f(p);
    });
    return;
  }
  // The first paragraph, the planned ones and the last one (WillEstimate's exceptions), each once.
  const std::vector<TParagraph *> &paragraphs = Paragraphs();
  const auto [first, last] = *FPlannedExact;
  // The first paragraph can also lie in the planned block, so it is skipped there to visit it
  // once.
  std::vector<TParagraph *> visited{FFirstParagraph};
  for (std::int32_t i = first; i <= last; ++i)
    if (paragraphs[std::size_t(i)] != FFirstParagraph)
      visited.push_back(paragraphs[std::size_t(i)]);
  if (visited.back() != FLastParagraph)
    visited.push_back(FLastParagraph);
  for (TParagraph *p : visited)
    if (!p->LayoutValid())
      f(*p);
}

void TTextor::DoLayout(TLayoutChange) {
  // The plan is taken now and cleared for the next layout.
  PlanLayout();
  FPlanned = false;
  FListEdits = 0;
  const int width = LayoutWidth();
  const QRect padding = Padding();
  if (FAllDirty) {
    // Listing starts afresh: what the walk invalidates again from here on is listed for the next layout.
    // The walk visits every paragraph, so it shifts the valid ones at once and leaves nothing pending.
    FAllDirty = false;
    ClearDirty();
    int sum = 0;
    for (TParagraph *p = FFirstParagraph; p; p = p->Next())
      LayOutOrShift(p, width, padding, sum, WillEstimate(*p));
    FPlannedExact.reset();
    FShiftsPending = false;
    return;
  }
  FPlannedExact.reset();
  // The listed paragraphs in text order; each moves the paragraphs after it by the change of its bottom,
  // lazily (ShiftFrom), so that a change costs the paragraphs it touches and not the text after them. A
  // paragraph listed again while this runs is laid out by a second round, or by the next layout.
  for (int round = 0; round < 2 && !FDirty.empty(); ++round) {
    std::vector<TParagraph *> dirty;
    dirty.swap(FDirty);
    for (TParagraph *p : dirty)
      p->FDirty = false;
    Paragraphs();
    std::sort(dirty.begin(), dirty.end(), [](const TParagraph *a, const TParagraph *b) { return a->FIndex < b->FIndex; });
    for (TParagraph *d : dirty)
      ShiftFrom(d->FIndex + 1, LayOutDirty(d, width, padding));
  }
}

// Lays out one estimated paragraph exactly, folds it when it lies wholly outside the rows to keep,
// and shifts the paragraphs below by the change of its bottom.
void TTextor::LayOutEstimatedParagraph(TParagraph *p, const TKeepRows &keep) {
  if (!p->Estimated())
    return;
  Paragraphs();
  p->Settle();
  const int old = p->StoredBottom();
  // As inside a layout: attributes the preparation applies are not a change of the content, and the
  // layout they request is this one.
  const TValueScope layingOut(FLayingOut, true);
  PrepareEstimated(*p);
  p->Layout(LayoutWidth(), Padding());
  RightEdgeChanged(p);
  const int bottom = p->StoredBottom();
  // The first and the last paragraph keep their rows: the owner's size reads them after every layout.
  if (p != FFirstParagraph && p != FLastParagraph && (bottom <= keep.Top || p->Top() >= keep.Bottom))
    p->Fold();
  ShiftFrom(p->FIndex + 1, bottom - old);
}

// Lays out up to `count` estimated paragraphs round-robin from the cursor, wrapping at the end and
// scanning each index at most once per call; returns whether estimated paragraphs remain.
bool TTextor::LayOutEstimated(int count, const TKeepRows &keep) {
  const std::vector<TParagraph *> &paragraphs = Paragraphs();
  const std::size_t n = paragraphs.size();
  std::size_t i = FEstimateCursor;
  for (std::size_t scanned = 0; FEstimatedCount > 0 && count > 0 && scanned < n; ++scanned, ++i) {
    if (i >= n)
      i = 0;
    if (paragraphs[i]->Estimated()) {
      LayOutEstimatedParagraph(paragraphs[i], keep);
      --count;
    }
  }
  FEstimateCursor = i;
  return FEstimatedCount > 0;
}

// Lays out exactly the estimated paragraphs that overlap the band from top to bottom, as drawing
// and hit testing need them.
void TTextor::LayOutEstimatedBetween(int top, int bottom) {
  if (FEstimatedCount == 0)
    return;
  const std::vector<TParagraph *> &paragraphs = Paragraphs();
  for (auto it = FirstEndingBelow(top); it != paragraphs.end() && (*it)->Top() < bottom; ++it)
    LayOutEstimatedParagraph(*it);
}

// Repeats until LayOutEstimated reports that none remain.
void TTextor::LayOutAllEstimated() {
  while (LayOutEstimated(INT32_MAX)) {
  }
}

// Above the text gives the first paragraph, below it the last.
TParagraph *TTextor::ParagraphAtY(int y) const {
  if (y < 0)
    return FFirstParagraph;
  const auto it = FirstEndingBelow(y);
  return it == Paragraphs().end() ? FLastParagraph : *it;
}

// An empty tree stands for all zeros; AddFrom allocates it on first use.
void TPendingShifts::Reset(std::size_t count) {
  FCount = count;
  FTree.clear();
}

// Stores the differences of neighbouring shifts in a Fenwick tree; e.g. shifts [5, 5, 8] give
// differences [5, 0, 3], and node 1 passes its 5 to node 2, giving [5, 5, 3].
void TPendingShifts::Assign(const std::vector<int> &values) {
  // The differences, then each node's sum taken into the node above it, from the bottom up.
  FCount = values.size();
  FTree.resize(values.size());
  for (std::size_t k = 0; k < values.size(); ++k)
    FTree[k] = values[k] - (k > 0 ? values[k - 1] : 0);
  for (std::size_t k = 1; k <= FTree.size(); ++k) {
    // k & (~k + 1) is the lowest set bit of k, so `above` is the next node covering k's interval.
    const std::size_t above = k + (k & (~k + 1));
    if (above <= FTree.size())
      FTree[above - 1] += FTree[k - 1];
  }
}

// Adding delta to the difference at `from` raises every prefix sum from there on, i.e. the shift
// of each index from `from` on.
void TPendingShifts::AddFrom(std::size_t from, int delta) {
  if (from >= FCount)
    return;
  if (FTree.empty())
    FTree.assign(FCount, 0);
  for (std::size_t k = from + 1; k <= FTree.size(); k += k & (~k + 1))
    FTree[k - 1] += delta;
}

// The prefix sum of the differences up to index, i.e. its shift; with [5, 5, 3], index 2 sums
// nodes 3 and 2 to 8.
int TPendingShifts::At(std::size_t index) const {
  if (FTree.empty())
    return 0;
  int sum = 0;
  for (std::size_t k = index + 1; k > 0; k -= k & (~k + 1))
    sum += FTree[k - 1];
  return sum;
}

// Inverse of Assign: the shift of every index, taken in one linear pass rather than by one At call
// per index.
std::vector<int> TPendingShifts::Values() const {
  // Node k received the differences of (k - lowbit(k), k]: taking each node's sum out of the node above
  // it, from the top down, leaves every node with its own difference; the shifts are their running sums.
  if (FTree.empty())
    return std::vector<int>(FCount, 0);
  std::vector<int> values = FTree;
  for (std::size_t k = values.size(); k > 0; --k) {
    const std::size_t above = k + (k & (~k + 1));
    if (above <= values.size())
      values[above - 1] -= values[k - 1];
  }
  for (std::size_t k = 1; k < values.size(); ++k)
    values[k] += values[k - 1];
  return values;
}

// The widest right edge over all paragraphs, read from the largest key of the counted edges;
// negative edges give 0.
int TTextor::ContentWidth() const { return FRightEdges.empty() ? 0 : std::max(0, FRightEdges.rbegin()->first); }

// Edges are counted because several paragraphs can share one; the key goes only when its count
// reaches zero.
void TTextor::ForgetRightEdge(int edge) {
  const auto it = FRightEdges.find(edge);
  if (it != FRightEdges.end() && --it->second == 0)
    FRightEdges.erase(it);
}

// A paragraph's right edge is the farthest row left plus width plus the right indent; the counted
// map is only updated when it changes.
void TTextor::RightEdgeChanged(TParagraph *p) {
  // A folded paragraph keeps the right edge of the rows it let go; an estimated one has its guessed width.
  if (p->Folded())
    return;
  int edge = 0;
  if (p->Estimated()) {
    const int width = p->EstimatedWidth(p->FLayoutWidth);
    edge = p->RowLeftOf(width, TParagraph::TRowPlace::First) + width + p->ParagraphAttributes().RightIndent();
  } else {
    const std::span<const TRow> rows = p->Rows();
    for (std::size_t r = 0; r < rows.size(); ++r)
      edge = std::max(edge, p->RowLeft(r) + rows[r].Width + p->ParagraphAttributes().RightIndent());
  }
  if (edge == p->FRightEdge)
    return;
  ForgetRightEdge(p->FRightEdge);
  p->FRightEdge = edge;
  ++FRightEdges[edge];
}

// A position at the row end is at the row width; otherwise the portions from the row start to the
// position are measured, each advancing x.
int TTextor::XOfPosition(const TRowRef &ref, const TTextPosition &position) const {
  const TRow &row = ref.Row();
  if (position == row.End())
    return row.Width;
  int x = 0;
  ForEachInRange({row.Start(), position}, TLastParagraphEnd::Excluded,
                 [&](TParagraph *, TPortion *portion, TSpan span, bool &) {
                   if (portion)
                     portion->Measure(x, span);
                 });
  return x;
}

// An estimated paragraph is first laid out exactly so its rows are real. A position at a wrap
// point is both the end of one row and the start of the next; TWrapSide::Later picks the next row.
TTextor::TRowRef TTextor::RowOfPosition(const TTextPosition &position, TWrapSide side) const {
  TParagraph *p = position.Paragraph;
  Mutable().LayOutEstimatedParagraph(p);
  const std::span<const TRow> rows = p->Rows();
  if (position.AtParagraphEnd() || rows.size() == 1)
    return {p, rows.size() - 1};
  for (std::size_t r = 0; r < rows.size(); ++r) {
    // The position lies in [start, end] of row r when it is not before its start and not after its end.
    if (IsBefore(rows[r].End(), position))
      continue;
    if (side == TWrapSide::Later && position == rows[r].End() && r + 1 < rows.size())
      return {p, r + 1};
    return {p, r};
  }
  return {p, rows.size() - 1};
}

// A binary search over the bottoms, which grow in list order: the first paragraph whose bottom
// exceeds y, so y on a boundary belongs to the paragraph below, e.g. with bottoms 20 and 50, y 20
// gives the second.
std::vector<TParagraph *>::const_iterator TTextor::FirstEndingBelow(int y) const {
  const std::vector<TParagraph *> &paragraphs = Paragraphs();
  if (FShiftsPending)
    return std::upper_bound(paragraphs.begin(), paragraphs.end(), y,
                            [](int v, const TParagraph *q) { return v < q->Bottom(); });
  return std::upper_bound(paragraphs.begin(), paragraphs.end(), y,
                          [](int v, const TParagraph *q) { return v < q->StoredBottom(); });
}

// Outside the text height, an exact pick finds no row, and a nearest pick gives the first row of
// the first paragraph or the last row of the last.
std::optional<TTextor::TRowRef> TTextor::RowAtY(int y, TRowPick pick) const {
  Mutable().LayOutEstimatedBetween(y, y + 1);
  const int total = TextHeight();
  if (y < 0 || y >= total) {
    if (pick == TRowPick::Exact)
      return std::nullopt;
    TParagraph *edge = y < 0 ? FFirstParagraph : FLastParagraph;
    Mutable().LayOutEstimatedParagraph(edge);
    return y < 0 ? TRowRef{edge, 0} : TRowRef{edge, edge->Rows().size() - 1};
  }
  // The paragraph, then the row, by binary search over the cached bottoms.
  TParagraph *p = *FirstEndingBelow(y);
  const std::span<const TRow> rows = p->Rows();
  // The first row whose bottom exceeds y, the same boundary rule as for paragraphs.
  auto it = std::upper_bound(rows.begin(), rows.end(), y, [](int v, const TRow &r) { return v < r.Bottom; });
  return TRowRef{p, std::size_t(it - rows.begin())};
}

// x is made relative to the row's left; left of the row gives its start and right of it its end,
// both not inside. Otherwise the first portion whose hit test returns a non-negative index wins,
// and if none does, the row end is returned as not inside.
TTextor::THit TTextor::PositionAtX(const TRowRef &ref, int x, TCellPick pick, const QPoint *down,
                                   const QPoint *current) const {
  const TRow &row = ref.Row();
  x -= ref.Paragraph->RowLeft(ref.Index);
  if (x < 0)
    return {row.Start(), false};
  if (x >= row.Width)
    return {row.End(), false};
  THit hit{row.End(), false};
  const TPortionDrag drag{.Down = down, .Current = current, .Distance = Style().DragDistance};
  int at = 0;
  ForEachInRange({row.Start(), row.End()}, TLastParagraphEnd::Excluded,
                 [&](TParagraph *paragraph, TPortion *portion, TSpan span, bool &stop) {
                   if (!portion)
                     return;
                   const std::int32_t i = portion->HitTest(at, x, drag, pick, span);
                   if (i < 0)
                     return;
                   hit.Position = {paragraph, portion, i};
                   hit.Position.Normalize();
                   hit.Inside = true;
                   stop = true;
                 });
  return hit;
}

// Clamp picks the nearest row instead of none, and Nearest hits the nearest boundary between
// characters instead of the cell under the point.
std::optional<TTextor::THit> TTextor::PositionAtPoint(const QPoint &point, TPointHit how, const QPoint *down,
                                                      const QPoint *current) const {
  std::optional<TRowRef> row = RowAtY(point.y(), how.Clamp ? TRowPick::Nearest : TRowPick::Exact);
  if (!row)
    return std::nullopt;
  return PositionAtX(*row, point.x(), how.Nearest ? TCellPick::NearestBoundary : TCellPick::Cell, down, current);
}

// The caret is centred on the position's x, e.g. a width of 3 spans x - 1 to x + 1; the row's
// Bottom is exclusive, hence the - 1.
QRect TTextor::CaretRect(const TRowRef &ref, const TTextPosition &position, int caretWidth) const {
  const TRow &row = ref.Row();
  const int left = ref.Paragraph->RowLeft(ref.Index) + XOfPosition(ref, position) - caretWidth / 2;
  return QRect(QPoint(left, row.Top()), QPoint(left + caretWidth - 1, row.Bottom - 1));
}

// ---------------------------------------------------------------------------------------------------------
// Drawing

// The width of the box a paragraph end occupies after the last character.
constexpr int kParagraphEndWidth = 5;

// Draws the part of the range that falls in the clip rectangle, row by row, with paragraph
// decorations, the selection of paragraph ends and non-printing marks.
void TTextor::Draw(TCustomSheetCanvas &canvas, TPaintFlags paintState, TTextDrawFlags flags, const TTextRange &range,
                   TParagraphEndSelection endSelection) const {
  const bool showParagraphEnd = endSelection == TParagraphEndSelection::Shown;
  if (range.IsEmpty())
    return;
  const QRect clip = canvas.ClipRect();
  // Estimated paragraphs in the clip are laid out exactly first, so the rows drawn are real.
  Mutable().LayOutEstimatedBetween(clip.top(), clip.bottom() + 1);
  // The paragraphs above the clip are passed over by a binary search over their bottoms.
  TParagraph *start = range.Start.Paragraph;
  {
    const std::vector<TParagraph *> &paragraphs = Paragraphs();
    auto firstVisible = FirstEndingBelow(clip.top());
    if (firstVisible == paragraphs.end())
      return;
    // The whole range lies above the clip.
    if ((*firstVisible)->FIndex > range.End.Paragraph->FIndex)
      return;
    if ((*firstVisible)->FIndex > start->FIndex)
      start = *firstVisible;
  }
  // The part of the range on the rows the clip meets: when empty, nothing is drawn (not even the
  // decorations) unless non-printing marks or a selected paragraph-end box may show. The walk runs in
  // document order from the range's start and ends below the clip, so range.Start <= firstShown <=
  // lastShown <= range.End; positions in different paragraphs among these compare by that order, without
  // the walk through the paragraphs IsBefore would take (a long document is drawn a strip at a time).
  std::optional<TTextPosition> firstShown;
  TTextPosition lastShown;
  // First pass over the visible rows from the start paragraph, finding the first and last
  // positions shown.
  for (TParagraph *p = start; p && p->Top() <= clip.bottom(); p = p->Next()) {
    if (p->Bottom() > clip.top())
      for (const TRow &row : p->Rows())
        if (row.Bottom > clip.top() && row.Top() <= clip.bottom()) {
          if (!firstShown)
            firstShown = row.Start();
          lastShown = row.End();
        }
    if (p == range.End.Paragraph)
      break;
  }
  if (!firstShown)
    return;
  const auto before = [this](const TTextPosition &a, const TTextPosition &b) {
    return a.Paragraph != b.Paragraph || IsBefore(a, b);
  };
  // Only when neither marks nor a selected paragraph-end box can show does an empty visible part
  // mean nothing is drawn.
  if (!(flags & TTextDrawFlag::NonPrinting) && !((flags & TTextDrawFlag::Selected) && showParagraphEnd)) {
    const TTextPosition &from = before(range.Start, *firstShown) ? *firstShown : range.Start;
    const TTextPosition &to = before(lastShown, range.End) ? lastShown : range.End;
    if (!before(from, to))
      return;
  }
  const int width = LayoutWidth();
  for (TParagraph *p = firstShown->Paragraph; p; p = p->Next()) {
    if (p->Rows().empty()) {
      if (p == range.End.Paragraph)
        break;
      continue;
    }
    // Paragraphs lie top to bottom: the first one below the clip ends the drawing.
    if (p->Top() >= clip.bottom() + 1)
      break;
    if (p->Bottom() > clip.top()) {
      const TRow &first = p->Rows().front();
      p->ParagraphAttributes().DrawDecoration(canvas, paintState, first.Height(), p->RowLeft(0), p->TextAttributes(),
                                              QRect(0, p->Top(), width, p->Bottom() - p->Top()));
      // The end box belongs to every paragraph of the range but the last, whose end lies outside
      // it.
      const bool endInRange = p != range.End.Paragraph;
      // The range's ends and the rows are compared by character offset: walking the portions for each
      // row would make a long paragraph (thousands of inline elements) quadratic to draw.
      const std::int32_t total = p->TotalLength();
      const auto offsetOf = [&](const TTextPosition &at) {
        return at.Portion ? p->OffsetOf(at.Portion) + at.Offset : total;
      };
      const std::int32_t rangeStart = p == range.Start.Paragraph ? offsetOf(range.Start) : 0;
      const std::int32_t rangeEnd = p == range.End.Paragraph ? offsetOf(range.End) : total;
      for (std::size_t r = 0; r < p->Rows().size(); ++r) {
        const TRow &row = p->Rows()[r];
        if (row.Bottom <= clip.top() || row.Top() > clip.bottom())
          continue;
        // The part of the range inside the row.
        const std::int32_t rowEnd = r + 1 < p->Rows().size() ? p->Rows()[r + 1].StartOffset : total;
        TTextPosition from = row.Start(), to = row.End();
        if (row.StartOffset < rangeStart)
          from = range.Start;
        if (rangeEnd < rowEnd)
          to = range.End;
        // Rows that do not meet the range are skipped; touching ones are kept, so the end box of a
        // row whose part of the range is empty still draws.
        if (std::min(rowEnd, rangeEnd) < std::max(row.StartOffset, rangeStart))
          continue;
        const int left = p->RowLeft(r);
        // The row rectangle includes the width of the paragraph-end box.
        const QRect rowRect(left, row.Top(), std::max(row.Width, 0) + kParagraphEndWidth, row.Height());
        if (left > clip.right() || left + row.Width + kParagraphEndWidth < clip.left())
          continue;
        // Drawing starts at the x of `from`; each portion's Draw advances x, and the walk stops
        // once x passes the clip's right edge.
        int x = left + XOfPosition({p, r}, from);
        ForEachInRange({from, to}, TLastParagraphEnd::Excluded,
                       [&](TParagraph *, TPortion *portion, TSpan span, bool &stop) {
                         if (!portion)
                           return;
                         portion->Draw(canvas, paintState, flags, span, row.Baseline(), x, rowRect, left);
                         stop = x > clip.right();
                       });
        if (r + 1 == p->Rows().size() && endInRange) {
          const QRect box(left + row.Width, row.Top(), kParagraphEndWidth, row.Height());
          if (showParagraphEnd && (flags & TTextDrawFlag::Selected))
            canvas.DrawSelection(box,
                                paintState & TPaintFlag::Inactive ? TSelectionLook::Inactive : TSelectionLook::Active);
          // The mark is drawn only where another paragraph follows.
          if ((flags & TTextDrawFlag::NonPrinting) && p->Next()) {
            const QString mark(QChar(0xB6));
            p->TextAttributes().DrawText(canvas, paintState, {}, mark, {.Index = 0, .Count = 1}, box.left(),
                                        row.Baseline(), rowRect);
          }
        }
      }
    }
    if (p == range.End.Paragraph)
      break;
  }
}
