#include "diRichTextor.h"

#include "cuClasses.h"
#include "cuSlotPool.h"
#include "diTextor.h"
#include "diCanvas.h"
#include "diVisualElements.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>

struct TPortionLinks {
  static TPortion *Next(const TPortion *p) { return p->FNext; }
  static TPortion *Previous(const TPortion *p) { return p->FPrevious; }
  static void SetNext(TPortion *p, TPortion *v) { p->FNext = v; }
  static void SetPrevious(TPortion *p, TPortion *v) { p->FPrevious = v; }
};
using TPortionList = TBidirectionalList<TPortion, TPortionLinks>;

void TTextPosition::Normalize() {
  if (Portion && Offset >= Portion->Length()) {
    Portion = Portion->Next();
    Offset = 0;
  }
}

// ---------------------------------------------------------------------------------------------------------

TPortion::TPortion(TParagraph &paragraph, TPortion *before, TTextAttributes *attributes) : FParagraph(&paragraph) {
  FAttributes.Assign(attributes);
  TPortionList::InsertBefore(paragraph.FFirstPortion, paragraph.FLastPortion, this, before);
}

TPortion::~TPortion() = default;

const TTextAttributes &TPortion::Attributes() const {
  return FAttributes ? *FAttributes : FParagraph->TextAttributes();
}

void TPortion::Metrics(int &ascent, int &descent) const {
  const TTextAttributes &a = Attributes();
  ascent = a.Ascent();
  descent = a.Descent();
}

// ---------------------------------------------------------------------------------------------------------

QString TTextPortion::Text() const {
  if (FWide)
    return QString(reinterpret_cast<const QChar *>(FUnits.get()), FLength);
  return QString::fromLatin1(FUnits.get(), FLength);
}

std::pair<QStringView, TSpan> TTextPortion::WideSpan(TSpan span, TWideBuffer &buffer) const {
  const std::int32_t index = std::clamp(span.Index, 0, FLength);
  const std::int32_t count = std::clamp(span.Count, 0, FLength - index);
  if (FWide)
    return {QStringView(reinterpret_cast<const char16_t *>(FUnits.get()), FLength), {.Index = index, .Count = count}};
  buffer.resize(count);
  const auto *bytes = reinterpret_cast<const unsigned char *>(FUnits.get()) + index;
  std::copy_n(bytes, count, buffer.data());
  return {QStringView(buffer.data(), count), {.Index = 0, .Count = count}};
}

void TTextPortion::Resize(std::int32_t length) {
  if (length <= 0) {
    FUnits.reset();
    FLength = 0;
    return;
  }
  void *grown = std::realloc(FUnits.get(), std::size_t(length) * UnitSize());
  if (!grown)
    throw std::bad_alloc();
  (void)FUnits.release();
  FUnits.reset(static_cast<char *>(grown));
  FLength = length;
}

void TTextPortion::Widen() {
  if (FWide)
    return;
  const std::int32_t length = FLength;
  std::unique_ptr<char, TFree> wide;
  if (length > 0) {
    wide.reset(static_cast<char *>(std::malloc(std::size_t(length) * 2)));
    if (!wide)
      throw std::bad_alloc();
    std::copy_n(reinterpret_cast<const unsigned char *>(FUnits.get()), length, reinterpret_cast<char16_t *>(wide.get()));
  }
  FUnits = std::move(wide);
  FWide = true;
}

void TTextPortion::Measure(int &x, TSpan span) const {
  if (span.Count <= 0)
    return;
  TWideBuffer buffer;
  const auto [text, at] = WideSpan(span, buffer);
  x += Attributes().TextWidth(text, at);
}

std::int32_t TTextPortion::HitTest(int &x, int target, const TPortionDrag &, TCellPick pick, TSpan span) const {
  const bool nearest = pick == TCellPick::NearestBoundary;
  const std::int32_t index = span.Index, count = span.Count;
  const TTextAttributes &a = Attributes();
  TWideBuffer buffer;
  const std::pair<QStringView, TSpan> wide = WideSpan(span, buffer);
  const QStringView text = wide.first;
  const std::int32_t from = wide.second.Index;
  auto width = [&](std::int32_t n) { return n <= 0 ? 0 : a.TextWidth(text, {.Index = from, .Count = n}); };
  const int w = width(count);
  const int r = target - x;
  if (r >= w) {
    x += w;
    return -1;
  }
  std::int32_t i = w > 0 ? std::max(0, MulDiv(r, count, w)) : 0;
  if (i >= count)
    i = count - 1;
  int c = width(i);
  int n = i < count - 1 ? width(i + 1) : w;
  while (c > r && i > 0) {
    --i;
    n = c;
    c = width(i);
  }
  std::int32_t d;
  for (;;) {
    d = i + ((nearest && c + (n - c) / 2 < r) ? 1 : 0);
    if (r < n || i >= count - 1)
      break;
    ++i;
    c = n;
    n = i < count - 1 ? width(i + 1) : w;
  }
  return index + d;
}

std::int32_t TTextPortion::CopyChars(TSpan span, QChar *destination) const {
  if (destination && span.Count > 0) {
    if (FWide)
      std::copy_n(reinterpret_cast<const char16_t *>(FUnits.get()) + span.Index, span.Count,
                  reinterpret_cast<char16_t *>(destination));
    else
      std::copy_n(reinterpret_cast<const unsigned char *>(FUnits.get()) + span.Index, span.Count,
                  reinterpret_cast<char16_t *>(destination));
  }
  return span.Count;
}

std::int32_t TTextPortion::Insert(std::int32_t index, const TPortionContent &content) {
  const QStringView text = content.Text;
  const auto count = std::int32_t(text.size());
  if (count <= 0)
    return 0;
  if (!FWide && !QtPrivate::isLatin1(text))
    Widen();
  const std::int32_t old = FLength;
  Resize(old + count);
  const std::size_t unit = UnitSize();
  char *units = FUnits.get();
  std::memmove(units + std::size_t(index + count) * unit, units + std::size_t(index) * unit,
               std::size_t(old - index) * unit);
  if (FWide)
    std::copy_n(text.utf16(), count, reinterpret_cast<char16_t *>(units) + index);
  else
    std::transform(text.utf16(), text.utf16() + count, reinterpret_cast<unsigned char *>(units) + index,
                   [](char16_t c) { return static_cast<unsigned char>(c); });
  return count;
}

void TTextPortion::DeleteRange(TSpan span) {
  const std::int32_t index = std::clamp(span.Index, 0, FLength);
  const std::int32_t count = std::clamp(span.Count, 0, FLength - index);
  if (count <= 0)
    return;
  const std::size_t unit = UnitSize();
  char *units = FUnits.get();
  std::memmove(units + std::size_t(index) * unit, units + std::size_t(index + count) * unit,
               std::size_t(FLength - index - count) * unit);
  Resize(FLength - count);
}

TPortion *TTextPortion::CreateAfter() { return new TTextPortion(*Paragraph(), Next(), OwnAttributes()); }

void TTextPortion::SplitOff(TPortion &tail, std::int32_t index) {
  auto &t = static_cast<TTextPortion &>(tail);
  index = std::clamp(index, 0, FLength);
  const std::int32_t count = FLength - index;
  t.FUnits.reset();
  t.FLength = 0;
  t.FWide = FWide;
  t.Resize(count);
  if (count > 0)
    std::memcpy(t.FUnits.get(), FUnits.get() + std::size_t(index) * UnitSize(), std::size_t(count) * UnitSize());
  Resize(index);
}

// ---------------------------------------------------------------------------------------------------------

int TTabStopsPortion::TabWidth() const { return std::max(1, Attributes().TabWidth()); }

void TTabStopsPortion::Measure(int &x, TSpan span) const {
  if (span.Count <= 0)
    return;
  const int tab = TabWidth();
  x = tab * (x / tab + span.Count);
}

std::int32_t TTabStopsPortion::HitTest(int &x, int target, const TPortionDrag &, TCellPick pick, TSpan span) const {
  const bool nearest = pick == TCellPick::NearestBoundary;
  const int tab = TabWidth();
  for (std::int32_t k = 0; k < span.Count; ++k) {
    const int s = tab * (x / tab + 1);
    if (target < s)
      return span.Index + k + ((nearest && s - (s - x) / 2 < target) ? 1 : 0);
    x = s;
  }
  return -1;
}

std::int32_t TTabStopsPortion::CopyChars(TSpan span, QChar *destination) const {
  if (destination)
    std::fill_n(destination, span.Count, QChar(9));
  return span.Count;
}

std::int32_t TTabStopsPortion::Insert(std::int32_t, const TPortionContent &content) {
  FLength += content.Stops;
  return content.Stops;
}

TPortion *TTabStopsPortion::CreateAfter() { return new TTabStopsPortion(*Paragraph(), Next(), OwnAttributes()); }

void TTabStopsPortion::SplitOff(TPortion &tail, std::int32_t index) {
  static_cast<TTabStopsPortion &>(tail).FLength = FLength - index;
  FLength = index;
}

// ---------------------------------------------------------------------------------------------------------

void TInlineElementLink::PortionElementFreeing() {
  if (TElementPortion *portion = FPortion) {
    FPortion = nullptr;
    portion->ElementFreeing();
  }
}

TElementPortion::~TElementPortion() {
  if (TVisualElement *element = FElement) {
    FElement = nullptr;
    if (auto *link = dynamic_cast<TInlineElementLink *>(element))
      link->FPortion = nullptr;
    element->Free();
  }
}

void TElementPortion::ElementFreeing() {
  FElement = nullptr;
  Paragraph()->FreePortion(this);
}

int TElementPortion::CellWidth() const {
  const QRect m = Paragraph()->Textor().InlineMargins();
  return (FElement ? FElement->Width() : 0) + m.left() + m.right();
}

void TElementPortion::Measure(int &x, TSpan span) const {
  if (span.Count > 0)
    x += CellWidth();
}

std::int32_t TElementPortion::HitTest(int &x, int target, const TPortionDrag &drag, TCellPick pick, TSpan) const {
  const bool nearest = pick == TCellPick::NearestBoundary;
  const int c = CellWidth();
  if (target >= x + c) {
    x += c;
    return -1;
  }
  if (!nearest)
    return 0;
  int d = c / 2;
  if (drag.Down && drag.Current) {
    // The desktop's drag threshold, the same in both directions.
    const int threshold = drag.Distance;
    const bool still = std::abs(drag.Current->x() - drag.Down->x()) <= threshold &&
                       std::abs(drag.Current->y() - drag.Down->y()) <= threshold;
    if (!still)
      d = drag.Current->x() < drag.Down->x() ? std::max(d, c - kElementDragInside) : std::min(d, kElementDragInside);
  }
  return x + d < target ? 1 : 0;
}

void TElementPortion::Metrics(int &ascent, int &descent) const {
  const QRect m = Paragraph()->Textor().InlineMargins();
  const int height = FElement ? FElement->Height() : 0;
  const int elementDescent = FElement ? FElement->Descent() : 0;
  ascent = height + m.top() - elementDescent;
  descent = elementDescent + m.bottom();
}

std::int32_t TElementPortion::Insert(std::int32_t, const TPortionContent &content) {
  FElement = content.Element;
  if (auto *link = dynamic_cast<TInlineElementLink *>(FElement))
    link->FPortion = this;
  FLength = 1;
  return 1;
}

TPortion *TElementPortion::CreateAfter() { return new TElementPortion(*Paragraph(), Next(), OwnAttributes()); }

// ---------------------------------------------------------------------------------------------------------

// A long text holds one paragraph per line: the record stays within 96 bytes on 64-bit systems.
static_assert(sizeof(void *) != 8 || sizeof(TParagraph) <= 96);

namespace {

// The pool of the records of exactly type T. Pools live until the process ends, since records may still be
// freed while it exits; the pool's lock keeps it safe on any thread.
template <class T> TSlotPool &RecordPool() {
  static_assert(alignof(T) <= alignof(void *), "pool slots are aligned like pointers");
  static TSlotPool *const pool = new TSlotPool(sizeof(T), TSlotBlocks::Mapped);
  return *pool;
}

// The pool for a record of `size` bytes among the classes Ts, null for any other size (or in the
// sanitizer build, which must see every record on its own). Classes of equal size share the first's pool.
template <class... Ts> TSlotPool *RecordPoolFor(std::size_t size) {
  if constexpr (AddressSanitizerBuild)
    return nullptr;
  TSlotPool *pool = nullptr;
  ((pool = pool ? pool : size == sizeof(Ts) ? &RecordPool<Ts>() : nullptr), ...);
  return pool;
}

TSlotPool *PortionPool(std::size_t size) {
  return RecordPoolFor<TTextPortion, TTabStopsPortion, TElementPortion>(size);
}

}  // namespace

void *TPortion::operator new(std::size_t size) {
  TSlotPool *pool = PortionPool(size);
  return pool ? pool->Allocate() : ::operator new(size);
}

void TPortion::operator delete(void *object, std::size_t size) {
  if (TSlotPool *pool = PortionPool(size))
    pool->Release(object);
  else
    ::operator delete(object);
}

void *TParagraph::operator new(std::size_t size) {
  TSlotPool *pool = RecordPoolFor<TParagraph>(size);
  return pool ? pool->Allocate() : ::operator new(size);
}

void TParagraph::operator delete(void *object, std::size_t size) {
  if (TSlotPool *pool = RecordPoolFor<TParagraph>(size))
    pool->Release(object);
  else
    ::operator delete(object);
}

TParagraph::TParagraph(TTextor &textor, TParagraph *before) : FTextor(&textor) {}

TParagraph::~TParagraph() {
  if (FEstimated)
    --FTextor->FEstimatedCount;
  TPortionList::RemoveAndFreeAll(FFirstPortion, FLastPortion, [](TPortion *p) { delete p; });
}

std::int32_t TParagraph::TotalLength() const {
  std::int32_t n = 0;
  for (TPortion *p = FFirstPortion; p; p = p->Next())
    n += p->Length();
  return n;
}

const TTextAttributes &TParagraph::TextAttributes() const {
  if (FTextAttributes)
    return *FTextAttributes;
  if (TTextAttributes *a = FTextor->DefaultTextAttributes())
    return *a;
  return ::DefaultTextAttributes();
}

void TParagraph::SetParagraphAttributes(TParagraphAttributes *attributes) {
  if (FParagraphAttributes.Assign(attributes))
    InvalidateLayout();
}

void TParagraph::SetTextAttributes(TTextAttributes *attributes) {
  if (FTextAttributes.Assign(attributes))
    InvalidateLayout();
}

void TParagraph::InvalidateLayout() {
  FLayoutValid = false;
  FTextor->NoteDirty(this);
  if (FLayout)
    FLayout->ChangeKnown = false;
  FTextor->ContentChanged();
}

// Beyond this many changes between two layouts, finding each change's offset (a walk over the portions
// unless the edits come in order) may cost more than it saves; the next layout then wraps the whole
// paragraph.
constexpr int kTrackedChanges = 1024;

std::int32_t TParagraph::OffsetOf(const TPortion *portion) const {
  // Edits come mostly in order (a range's portions one after the other), so the walk starts at the
  // portion answered last when the wanted one follows it.
  TRowBlock *kept = FLayout.get();
  if (kept && kept->OffsetPortion) {
    std::int32_t n = kept->OffsetValue;
    for (const TPortion *p = kept->OffsetPortion; p; p = p->Next()) {
      if (p == portion) {
        kept->OffsetValue = n;
        kept->OffsetPortion = portion;
        return n;
      }
      n += p->Length();
    }
  }
  std::int32_t n = 0;
  for (TPortion *p = FFirstPortion; p && p != portion; p = p->Next())
    n += p->Length();
  KeepOffset(portion, n);
  return n;
}

void TParagraph::KeepOffset(const TPortion *portion, std::int32_t offset) const {
  if (!FLayout)
    return;
  FLayout->OffsetPortion = portion;
  FLayout->OffsetValue = offset;
}

bool TParagraph::TracksChanges() const {
  return FLayout && !FEstimated &&
         (FLayoutValid || (FLayout->ChangeKnown && FLayout->ChangeCount < kTrackedChanges));
}

void TParagraph::InvalidateLayoutAt(std::int32_t at, std::int32_t removed, std::int32_t inserted) {
  if (!TracksChanges()) {
    InvalidateLayout();
    return;
  }
  TRowBlock &b = *FLayout;
  if (FLayoutValid) {
    b.ChangeKnown = true;
    b.ChangeCount = 1;
    b.ChangeFrom = at;
    b.ChangeTo = at + inserted;
    b.ChangeDelta = inserted - removed;
  } else {
    // Both spans in current offsets: the recorded one becomes the smallest span holding it and the new
    // change, in the offsets after the new change.
    ++b.ChangeCount;
    b.ChangeTo = b.ChangeTo >= at + removed ? b.ChangeTo - removed + inserted : at + inserted;
    b.ChangeFrom = std::min(b.ChangeFrom, at);
    b.ChangeDelta += inserted - removed;
  }
  FLayoutValid = false;
  FTextor->NoteDirty(this);
  FTextor->ContentChanged();
}

void TParagraph::InvalidatePosition() {
  FPositionValid = false;
  FTextor->NoteDirty(this);
  FTextor->RequestLayout(TLayoutChange::Placement);
}

TPortion *TParagraph::CreatePortion(TPortionKind kind, TPortion *before, TTextAttributes *attributes) {
  TPortion *p;
  switch (kind) {
  case TPortionKind::Text:
    p = new TTextPortion(*this, before, attributes);
    break;
  case TPortionKind::TabStops:
    p = new TTabStopsPortion(*this, before, attributes);
    break;
  default:
    p = new TElementPortion(*this, before, attributes);
    break;
  }
  // An empty portion moves no offset.
  InvalidateLayoutAt(TracksChanges() ? OffsetOf(p) : 0, 0, 0);
  return p;
}

void TParagraph::FreePortion(TPortion *portion) {
  const bool track = TracksChanges();
  const std::int32_t at = track ? OffsetOf(portion) : 0, length = portion->Length();
  TPortion *next = portion->Next();
  TPortionList::Remove(FFirstPortion, FLastPortion, portion);
  KeepOffset(track ? next : nullptr, at);
  delete portion;
  InvalidateLayoutAt(at, length, 0);
}

void TParagraph::Clear() {
  if (!FFirstPortion)
    return;
  const TTextor::TUpdateLock update(*FTextor);
  TPortionList::RemoveAndFreeAll(FFirstPortion, FLastPortion, [](TPortion *p) { delete p; });
  KeepOffset(nullptr, 0);
  InvalidateLayout();
}

void TParagraph::AdoptPortion(TPortion *portion, TPortion *before) {
  TParagraph *from = portion->FParagraph;
  const std::int32_t length = portion->Length();
  const bool track = from->TracksChanges();
  const std::int32_t at = track ? from->OffsetOf(portion) : 0;
  TPortion *next = portion->Next();
  TPortionList::Remove(from->FFirstPortion, from->FLastPortion, portion);
  from->KeepOffset(track ? next : nullptr, at);
  from->InvalidateLayoutAt(at, length, 0);
  portion->FParagraph = this;
  TPortionList::InsertBefore(FFirstPortion, FLastPortion, portion, before);
  // The portion answered last keeps its offset only when it lies before the new one.
  if (!FLayout || FLayout->OffsetPortion != portion->Previous())
    KeepOffset(nullptr, 0);
  InvalidateLayoutAt(TracksChanges() ? OffsetOf(portion) : 0, 0, length);
}

TPortion *TParagraph::Split(TPortion *portion, std::int32_t index) {
  if (index <= 0)
    return portion;
  TPortion *tail = portion->CreateAfter();
  portion->SplitOff(*tail, index);
  // The characters and the offsets of the other portions stay; the rows' positions are found again
  // from their offsets.
  InvalidateLayoutAt(TracksChanges() ? OffsetOf(tail) : 0, 0, 0);
  return tail;
}

void TParagraph::SetPortionAttributes(TPortion *portion, TTextAttributes *attributes) {
  if (portion->FAttributes.Assign(attributes))
    InvalidateLayoutAt(TracksChanges() ? OffsetOf(portion) : 0, portion->Length(), portion->Length());
}

void TParagraph::DeleteChars(TPortion *portion, TSpan span) {
  if (span.Count <= 0)
    return;
  const bool track = TracksChanges();
  const std::int32_t at = track ? OffsetOf(portion) : 0;
  portion->DeleteRange(span);
  KeepOffset(track ? portion : nullptr, at);
  InvalidateLayoutAt(at + span.Index, span.Count, 0);
}

std::int32_t TParagraph::InsertInto(TPortion *portion, std::int32_t index, const TPortionContent &content) {
  const bool track = TracksChanges();
  const std::int32_t at = track ? OffsetOf(portion) : 0;
  const std::int32_t n = portion->Insert(index, content);
  KeepOffset(track ? portion : nullptr, at);
  InvalidateLayoutAt(at + index, 0, n);
  return n;
}

bool TParagraph::ForEachChunk(TPortion *startPortion, std::int32_t startOffset, TPortion *endPortion,
                              std::int32_t endOffset, bool includeEnd, const TChunkCallback &callback) {
  bool stop = false;
  if (!startPortion) {
    if (includeEnd)
      callback(this, nullptr, {}, stop);
    return !stop;
  }
  if (startPortion == endPortion) {
    if (endOffset - startOffset > 0)
      callback(this, startPortion, {.Index = startOffset, .Count = endOffset - startOffset}, stop);
    return !stop;
  }
  // The next portion is taken before each callback, which may free the current one.
  TPortion *p = startPortion;
  TPortion *next = p->Next();
  if (p->Length() - startOffset > 0)
    callback(this, p, {.Index = startOffset, .Count = p->Length() - startOffset}, stop);
  for (p = next; !stop && p && p != endPortion; p = next) {
    next = p->Next();
    if (p->Length() > 0)
      callback(this, p, {.Index = 0, .Count = p->Length()}, stop);
  }
  if (stop)
    return false;
  if (endPortion) {
    if (endOffset > 0)
      callback(this, endPortion, {.Index = 0, .Count = endOffset}, stop);
  } else if (includeEnd) {
    callback(this, nullptr, {}, stop);
  }
  return !stop;
}

// ---------------------------------------------------------------------------------------------------------
// Rows

const TParagraphAttributes &TParagraph::ParagraphAttributes() const {
  if (FParagraphAttributes)
    return *FParagraphAttributes;
  if (TParagraphAttributes *a = FTextor->DefaultParagraphAttributes())
    return *a;
  return ::DefaultParagraphAttributes();
}

int TParagraph::RowLeft(std::size_t row) const {
  if (FPlaceOnly)
    const_cast<TParagraph *>(this)->MakeRows();
  return RowLeftOf(StoredRows()[row].Width, row == 0 ? TRowPlace::First : TRowPlace::Later);
}

int TParagraph::RowLeftOf(int width, TRowPlace row) const {
  const TParagraphAttributes &p = ParagraphAttributes();
  if (p.Alignment() == TParagraphAlignment::Right)
    return FLayoutWidth - p.RightIndent() - width;
  int a = p.LeftIndent(TextAttributes());
  if (p.Alignment() == TParagraphAlignment::Center)
    a += (FLayoutWidth - (a + p.RightIndent() + width)) / 2;
  if (row == TRowPlace::First)
    a += p.FirstIndent();
  return a;
}

void TElementPortion::PlaceInRow(int x, int baseline, const QRect &padding) {
  if (!FElement)
    return;
  const QRect m = Paragraph()->Textor().InlineMargins();
  FElement->SetBounds(FElement->Box().MovedTo(x + padding.left() + m.left(),
                                              baseline + padding.top() - FElement->Height() + FElement->Descent()));
}

void TElementPortion::MoveBy(int dx, int dy) {
  if (FElement)
    FElement->SetBounds(FElement->Box().MovedTo(FElement->Left() + dx, FElement->Top() + dy));
}

// The wrapping walks the positions once in order, keeping the last break candidate of the current row
// (the position before which a break is allowed, with the row's width and metrics up to it). When a
// position no longer fits, the row ends at that candidate, or, without one, before the position that does
// not fit; a row always takes at least one position. The next row starts at the row's end and the walk
// goes on from there, so the next row takes the metrics of every portion it holds and measures x (and the
// tab stops) from its own start. Only the positions after the last candidate are walked twice.
//
// A row therefore depends only on the characters from its start to the position that did not fit
// (ReadTo), and on whether it is the paragraph's first row: the rows from a given start are the same
// whatever came before. Rewrap relies on both.
bool TParagraph::Wrap(std::vector<TRow> &rows, TRowPlace row, TPortion *portion, std::int32_t offset,
                      std::int32_t startOffset, int y, const std::function<bool(std::int32_t)> &meet) {
  const int width = FLayoutWidth;
  const TTextAttributes &t = TextAttributes();
  const TParagraphAttributes &pa = ParagraphAttributes();
  const bool wrapping = width > 0;
  auto available = [&](TRowPlace place) {
    const int firstIndent = place == TRowPlace::First ? pa.FirstIndent() : 0;
    return std::max(1, width - pa.LeftIndent(t) - firstIndent - pa.RightIndent());
  };
  TTextor &textor = *FTextor;

  TPortion *rowPortion = portion;
  std::int32_t rowOffset = offset, rowStart = startOffset;
  TPortion *p = rowPortion;
  std::int32_t i = rowOffset, at = rowStart;  // at: the character offset of (p, i)
  int x = 0, ascent = t.Ascent(), descent = t.Descent();
  bool portionCounted = false, rowHasPositions = false, hasCandidate = false;
  int previousChar = 0;
  TPortion *candidatePortion = nullptr;
  std::int32_t candidateOffset = 0, candidateAt = 0;
  int candidateX = 0, candidateAscent = 0, candidateDescent = 0;
  int limit = available(row);
  while (p) {
    if (i >= p->Length()) {
      p = p->Next();
      i = 0;
      portionCounted = false;
      continue;
    }
    const int c = p->CharAt(i);
    if (rowHasPositions && textor.CanBreak(previousChar, c)) {
      hasCandidate = true;
      candidatePortion = p;
      candidateOffset = i;
      candidateAt = at;
      candidateX = x;
      candidateAscent = ascent;
      candidateDescent = descent;
    }
    int nx = x;
    p->Measure(nx, {.Index = i, .Count = 1});
    if (wrapping && nx > limit && rowHasPositions) {
      if (!hasCandidate) {
        candidatePortion = p;
        candidateOffset = i;
        candidateAt = at;
        candidateX = x;
        candidateAscent = ascent;
        candidateDescent = descent;
      }
      y += candidateAscent + candidateDescent;
      rows.push_back({this,
                      rowPortion,
                      candidatePortion,
                      rowOffset,
                      candidateOffset,
                      candidateAscent,
                      candidateDescent,
                      y,
                      candidateX,
                      rowStart,
                      at});
      rowPortion = p = candidatePortion;
      rowOffset = i = candidateOffset;
      rowStart = at = candidateAt;
      if (meet && meet(rowStart))
        return true;
      x = 0;
      ascent = t.Ascent();
      descent = t.Descent();
      portionCounted = rowHasPositions = hasCandidate = false;
      limit = available(TRowPlace::Later);
      continue;
    }
    if (!portionCounted) {
      int a, d;
      p->Metrics(a, d);
      ascent = std::max(ascent, a);
      descent = std::max(descent, d);
      portionCounted = true;
    }
    x = nx;
    previousChar = c;
    rowHasPositions = true;
    ++i;
    ++at;
  }
  y += ascent + descent;
  rows.push_back({this, rowPortion, nullptr, rowOffset, 0, ascent, descent, y, x, rowStart, INT32_MAX});
  return false;
}

void TParagraph::PlaceElements(std::size_t from, std::size_t to, const QRect &padding) {
  for (std::size_t r = from; r < to; ++r) {
    const TRow &row = StoredRows()[r];
    const int left = RowLeft(r);
    int rx = 0;
    for (TPortion *q = row.StartPortion; q && q != row.EndPortion; q = q->Next()) {
      const std::int32_t start = q == row.StartPortion ? row.StartPortionOffset : 0;
      if (q->Kind() == TPortionKind::Element)
        static_cast<TElementPortion *>(q)->PlaceInRow(left + rx, row.Baseline(), padding);
      q->Measure(rx, {.Index = start, .Count = q->Length() - start});
    }
  }
}

void TParagraph::TRowBlockFree::operator()(TRowBlock *block) const {
  static_assert(std::is_trivially_destructible_v<TRow> && std::is_trivially_destructible_v<TRowBlock>);
  std::free(block);
}

void TParagraph::SetRows(std::span<const TRow> rows, TPackedPadding padding) {
  static_assert(sizeof(TRowBlock) % alignof(TRow) == 0 && alignof(TRowBlock) <= alignof(std::max_align_t));
  if (!FLayout || FLayout->Count != rows.size()) {
    void *memory = std::malloc(sizeof(TRowBlock) + rows.size() * sizeof(TRow));
    if (!memory)
      throw std::bad_alloc();
    TRowBlockPtr block(new (memory) TRowBlock);
    block->Count = std::uint32_t(rows.size());
    if (FLayout) {
      block->OffsetPortion = FLayout->OffsetPortion;
      block->OffsetValue = FLayout->OffsetValue;
    }
    std::uninitialized_copy(rows.begin(), rows.end(), reinterpret_cast<TRow *>(block.get() + 1));
    FLayout = std::move(block);
  } else {
    std::copy(rows.begin(), rows.end(), FLayout->Rows().begin());
  }
  FLayout->Padding = padding;
  FLayout->ChangeKnown = false;
  FPlaceOnly = false;
  FBottom = rows.back().Bottom;
}

void TParagraph::SpliceRows(std::size_t first, std::size_t replaced, std::span<const TRow> fresh) {
  static_assert(std::is_trivially_copyable_v<TRow> && std::is_trivially_copyable_v<TRowBlock>);
  // The block is resized where it lies: a long paragraph's rows fill hundreds of kilobytes, which the
  // allocator maps afresh, so building a new list and copying it in would touch every page twice.
  const std::size_t count = FLayout->Count, kept = count - first - replaced, total = count - replaced + fresh.size();
  if (total > count) {
    void *memory = std::realloc(FLayout.get(), sizeof(TRowBlock) + total * sizeof(TRow));
    if (!memory)
      throw std::bad_alloc();
    (void)FLayout.release();
    FLayout.reset(static_cast<TRowBlock *>(memory));
  }
  TRow *rows = reinterpret_cast<TRow *>(FLayout.get() + 1);
  std::memmove(rows + first + fresh.size(), rows + first + replaced, kept * sizeof(TRow));
  std::copy(fresh.begin(), fresh.end(), rows + first);
  FLayout->Count = std::uint32_t(total);
  FBottom = rows[total - 1].Bottom;
  // Giving back the tail is a courtesy: when the allocator cannot, the longer block serves as well.
  if (total < count)
    if (void *memory = std::realloc(FLayout.get(), sizeof(TRowBlock) + total * sizeof(TRow))) {
      (void)FLayout.release();
      FLayout.reset(static_cast<TRowBlock *>(memory));
    }
}

void TParagraph::Layout(int width, const QRect &padding) {
  Settle();
  if (FEstimated) {
    FEstimated = false;
    --FTextor->FEstimatedCount;
  }
  FLayoutWidth = width;
  // The rows are wrapped into the textor's scratch list and kept at their exact count: a long text keeps
  // one row list per paragraph, mostly of one or two rows, which growing in place would leave up to half
  // empty.
  std::vector<TRow> &rows = FTextor->FWrapRows;
  rows.clear();
  Wrap(rows, TRowPlace::First, FFirstPortion, 0, 0, FPrevious ? FPrevious->Bottom() : 0, {});
  SetRows(rows, TPackedPadding::Of(padding));
  PlaceElements(0, FLayout->Count, padding);
  FLayoutValid = FPositionValid = true;
}

bool TParagraph::Fold() {
  if (Folded())
    return true;
  if (!FLayout || FEstimated || !FLayoutValid || !FPositionValid)
    return false;
  Settle();
  FPlaceHeight = FBottom - FLayout->Rows().front().Top();
  FLayout.reset();
  FPlaceOnly = true;
  return true;
}

void TParagraph::MakeRows() {
  if (FEstimated) {
    FTextor->LayOutEstimatedParagraph(this);
    return;
  }
  // The rows depend only on the portions, the attributes and the width, none of which changed while the
  // layout stayed valid: they come out as they were, at the place kept, and the inline elements already
  // stand where they place them. The wrap writes into a list of its own, since a reader may come while
  // the textor's scratch list is in use.
  std::vector<TRow> rows;
  Wrap(rows, TRowPlace::First, FFirstPortion, 0, 0, FBottom - FPlaceHeight, {});
  SetRows(rows, TPackedPadding::Of(FTextor->Padding()));
}

int TParagraph::EstimatedHeight(int width) const {
  const TTextAttributes &t = TextAttributes();
  const qint64 textWidth = qint64(TotalLength()) * std::max(1, t.TabWidth() / 8);
  qint64 rows = 1;
  if (width > 0) {
    const TParagraphAttributes &pa = ParagraphAttributes();
    const int available = std::max(1, width - pa.LeftIndent(t) - pa.RightIndent());
    rows = std::clamp<qint64>((textWidth + available - 1) / available, 1, 1 << 16);
  }
  return int(rows) * (t.Ascent() + t.Descent());
}

int TParagraph::EstimatedWidth(int width) const {
  const qint64 textWidth = qint64(TotalLength()) * std::max(1, TextAttributes().TabWidth() / 8);
  return int(std::min<qint64>(textWidth, width > 0 ? width : INT32_MAX / 2));
}

void TParagraph::Estimate(int width, const QRect &padding) {
  Settle();
  if (!FEstimated) {
    FEstimated = true;
    ++FTextor->FEstimatedCount;
  }
  FLayoutWidth = width;
  FLayout.reset();
  FPlaceOnly = true;
  FPlaceHeight = EstimatedHeight(width);
  FBottom = (FPrevious ? FPrevious->Bottom() : 0) + FPlaceHeight;
  // Inside the paragraph's own band, so that nothing of theirs stands where laid-out text is.
  std::optional<int> left;
  for (TPortion *q = FFirstPortion; q; q = q->Next())
    if (q->Kind() == TPortionKind::Element) {
      if (!left)
        left = RowLeftOf(EstimatedWidth(width), TRowPlace::First);
      static_cast<TElementPortion *>(q)->PlaceInRow(*left, FBottom - TextAttributes().Descent(), padding);
    }
  FLayoutValid = FPositionValid = true;
}

// Row `first` is the first whose ReadTo reaches the changed characters: the rows before it read only
// unchanged characters, so a full layout makes them again. From its start the rows are made anew until
// one ends at an offset E behind the changed characters where an old row (not the first) started at
// E - delta: a full layout would make from E the same rows as the old ones from there, so those are kept
// with their offsets, positions and bottoms moved.
void TParagraph::Rewrap(std::size_t first, const QRect &padding) {
  // Portions may have been split, freed or replaced at the changed offsets and behind them, so the
  // positions from there on are found from the offsets. Every change lies at or after ChangeFrom in the
  // offsets of its time, and the rows before `first` start before it: their positions still hold.
  TPortion *q = FFirstPortion;
  std::int32_t base = 0;
  auto locate = [&](std::int32_t offset) -> TTextPosition {
    while (q && base + q->Length() <= offset) {
      base += q->Length();
      q = q->Next();
    }
    return {this, q, q ? offset - base : 0};
  };
  std::span<TRow> rows = FLayout->Rows();
  rows[first].SetStart(locate(rows[first].StartOffset));
  if (first > 0)
    rows[first - 1].SetEnd(rows[first].Start());

  const std::int32_t delta = FLayout->ChangeDelta, changeTo = FLayout->ChangeTo;
  // The candidates for a meeting: the old rows from `first` on, in order, never the paragraph's first row
  // (its available width differs).
  std::size_t k = std::max<std::size_t>(first, 1);
  auto meet = [&](std::int32_t offset) {
    if (offset < changeTo)
      return false;
    const std::int32_t old = offset - delta;
    while (k < rows.size() && rows[k].StartOffset < old)
      ++k;
    return k < rows.size() && rows[k].StartOffset == old;
  };
  std::vector<TRow> fresh;
  const TRow &start = rows[first];
  const TRowPlace place = first == 0 ? TRowPlace::First : TRowPlace::Later;
  const bool met =
      Wrap(fresh, place, start.StartPortion, start.StartPortionOffset, start.StartOffset, start.Top(), meet);
  if (!met) {
    fresh.insert(fresh.begin(), rows.begin(), rows.begin() + std::ptrdiff_t(first));
    SetRows(fresh, FLayout->Padding);
    PlaceElements(first, fresh.size(), padding);
    return;
  }

  const TTextPosition at = fresh.back().End();
  const int dy = fresh.back().Bottom - rows[k].Top();
  // Replace old rows [first, k) by the fresh ones: in place when as many (typing inside a row), else in a
  // new row list.
  const std::size_t replaced = k - first;
  if (fresh.size() == replaced) {
    std::copy(fresh.begin(), fresh.end(), rows.begin() + std::ptrdiff_t(first));
  } else {
    SpliceRows(first, replaced, fresh);
    rows = FLayout->Rows();
  }

  q = at.Portion;
  // Walk on from the meeting position (offset of the first kept row's new start).
  base = (rows[first + fresh.size()].StartOffset + delta) - at.Offset;
  for (std::size_t r = first + fresh.size(); r < rows.size(); ++r) {
    TRow &row = rows[r];
    row.StartOffset += delta;
    if (row.ReadTo != INT32_MAX)
      row.ReadTo += delta;
    row.Bottom += dy;
    row.SetStart(locate(row.StartOffset));
    rows[r - 1].SetEnd(row.Start());
  }
  rows.back().SetEnd(End());
  FBottom = rows.back().Bottom;
  PlaceElements(first, first + fresh.size(), padding);
  if (dy != 0)
    for (TPortion *e = at.Portion; e; e = e->Next())
      if (e->Kind() == TPortionKind::Element)
        static_cast<TElementPortion *>(e)->MoveBy(0, dy);
}

TParagraph::TPackedPadding TParagraph::TPackedPadding::Of(const QRect &padding) {
  const auto fits = [](int v) { return v > INT16_MIN && v <= INT16_MAX; };
  if (!fits(padding.left()) || !fits(padding.top()) || !fits(padding.right()) || !fits(padding.bottom()))
    return {.Left = INT16_MIN};
  return {std::int16_t(padding.left()), std::int16_t(padding.top()), std::int16_t(padding.right()),
          std::int16_t(padding.bottom())};
}

void TParagraph::EnsureLayout(int width, const QRect &padding) {
  Settle();
  if (FLayoutValid && FPositionValid)
    return;
  if (FLayoutValid && HasPlace() && width == FLayoutWidth) {
    Shift((FPrevious ? FPrevious->Bottom() : 0) - Top());
    FPositionValid = true;
    return;
  }
  if (FLayout && FLayout->ChangeKnown && width == FLayoutWidth && TPackedPadding::Of(padding) == FLayout->Padding) {
    Shift((FPrevious ? FPrevious->Bottom() : 0) - Top());
    const std::span<const TRow> rows = StoredRows();
    std::size_t first = 0;
    while (first + 1 < rows.size() && rows[first].ReadTo < FLayout->ChangeFrom)
      ++first;
    Rewrap(first, padding);
    FLayoutValid = FPositionValid = true;
    FLayout->ChangeKnown = false;
    return;
  }
  Layout(width, padding);
}

void TParagraph::Settle() const {
  const int delta = FTextor->PendingShift(*this);
  if (delta == 0)
    return;
  FShiftApplied += delta;
  // A paragraph never laid out has no place yet: its first layout gives it one.
  if (HasPlace())
    const_cast<TParagraph *>(this)->Shift(delta);
}

void TParagraph::Shift(int delta) {
  if (delta == 0)
    return;
  if (HasPlace())
    FBottom += delta;
  if (FLayout)
    for (TRow &row : FLayout->Rows())
      row.Bottom += delta;
  for (TPortion *p = FFirstPortion; p; p = p->Next())
    if (p->Kind() == TPortionKind::Element)
      static_cast<TElementPortion *>(p)->MoveBy(0, delta);
}

// ---------------------------------------------------------------------------------------------------------
// Drawing

namespace {
// Draws `mark` centred over the cell of width `cellWidth` at x, unselected.
void DrawMark(TCustomSheetCanvas &canvas, TPaintFlags paintState, const TTextAttributes &a, QChar mark, int x,
              int cellWidth, int baseline, const QRect &rowRect) {
  const QString text(mark);
  a.DrawText(canvas, paintState, {}, text, {.Index = 0, .Count = 1}, x + (cellWidth - a.TextWidth(text)) / 2, baseline,
             rowRect);
}
} // namespace

void TTextPortion::Draw(TCustomSheetCanvas &canvas, TPaintFlags paintState, TTextDrawFlags flags, TSpan span,
                        int baseline, int &x, const QRect &rowRect, int) const {
  const TTextAttributes &a = Attributes();
  const int start = x;
  TWideBuffer buffer;
  const auto [text, wideSpan] = WideSpan(span, buffer);
  x += a.DrawText(canvas, paintState, flags, text, wideSpan, x, baseline, rowRect);
  if (!(flags & TTextDrawFlag::NonPrinting))
    return;
  const int spaceWidth = a.TextWidth(u" ");
  int at = start;
  for (std::int32_t i = 0; i < wideSpan.Count; ++i) {
    const QChar c = text.at(wideSpan.Index + i);
    if (c == u' ' || c == QChar(0xA0))
      DrawMark(canvas, paintState, a, c == u' ' ? QChar(0xB7) : QChar(0xB0), at, spaceWidth, baseline, rowRect);
    at += a.TextWidth(text, {.Index = wideSpan.Index + i, .Count = 1});
  }
}

void TTabStopsPortion::Draw(TCustomSheetCanvas &canvas, TPaintFlags paintState, TTextDrawFlags flags, TSpan span,
                            int baseline, int &x, const QRect &rowRect, int rowLeft) const {
  const TTextAttributes &a = Attributes();
  const int tab = TabWidth();
  for (std::int32_t k = 0; k < span.Count; ++k) {
    const int next = rowLeft + tab * ((x - rowLeft) / tab + 1);
    a.DrawBlank(canvas, paintState, flags, next - x, rowRect, x);
    if (flags & TTextDrawFlag::NonPrinting) {
      const QString mark(QChar(0xAC));
      a.DrawText(canvas, paintState, {}, mark, {.Index = 0, .Count = 1}, x, baseline, rowRect);
    }
    x = next;
  }
}

// The cell (the element with the inline margins, the row's height) gets the attributes' background, the
// element paints itself where the layout placed it, and a selection is blended over both.
void TElementPortion::Draw(TCustomSheetCanvas &canvas, TPaintFlags paintState, TTextDrawFlags flags, TSpan span, int,
                           int &x, const QRect &rowRect, int) const {
  if (span.Count <= 0)
    return;
  const QRect cell(x, rowRect.top(), CellWidth(), rowRect.height());
  Attributes().FillBackground(canvas, paintState, flags, cell);
  if (FElement && FElement->IsVisible()) {
    // The element's bounds are in the owner's coordinates, which are the textor's shifted by the padding.
    const QRect padding = Paragraph()->Textor().Padding();
    const TCustomSheetCanvas::TTranslateScope translate(canvas, -padding.left(), -padding.top());
    FElement->PaintElement(canvas, paintState);
  }
  if (flags & TTextDrawFlag::Selected)
    canvas.DrawSelection(cell,
                        flags & TTextDrawFlag::SecondSelectColor ? TSelectionLook::Inactive : TSelectionLook::Active);
  x = cell.right() + 1;
}
