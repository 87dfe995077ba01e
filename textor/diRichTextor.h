// The content of a textor: paragraphs of portions, the positions and ranges that address them, their
// coordinates and the iteration over a range.
//
// A textor holds a doubly linked list of paragraphs; a paragraph holds a doubly linked list of portions. A
// portion is a run of positions sharing one kind and one attribute slot: characters (TTextPortion), tab
// stops (TTabStopsPortion) or exactly one inline element (TElementPortion). Runs are never merged: after a
// deletion or a join, neighbours of equal class and attributes may coexist.
//
// Ownership: the textor owns its paragraphs, a paragraph its portions. An inline element is owned by the
// element tree only; its portion refers to it. Freeing the portion asks the tree to free the element, and
// an element freed by the tree frees its portion; whichever side starts clears the link first, so neither
// runs twice.
#pragma once

#include "diTextorAttributes.h"

#include <QPoint>
#include <QString>
#include <QStringView>
#include <QVarLengthArray>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

class TTextor;
class TParagraph;
class TPortion;
class TElementPortion;
class TVisualElement;

// A position in normal form: Offset < Portion->Length(), or Portion null (the paragraph end) and Offset 0.
struct TTextPosition {
  TParagraph *Paragraph = nullptr;
  TPortion *Portion = nullptr;
  std::int32_t Offset = 0;

  bool operator==(const TTextPosition &) const = default;
  // Turns (portion, its length) into (next portion, 0); a null next portion is the paragraph end.
  void Normalize();
  bool AtParagraphEnd() const { return Portion == nullptr; }
};

struct TTextRange {
  TTextPosition Start, End;
  bool operator==(const TTextRange &) const = default;
  bool IsEmpty() const { return Start == End; }
};

// Paragraph index (0 for the first) and character offset: the lengths of the earlier portions of the
// paragraph plus the position's offset. They survive the rebuilding of portions.
struct TTextCoordinates {
  std::int32_t Index = 0, Offset = 0;
  bool operator==(const TTextCoordinates &) const = default;
};

struct TTextCoordinateRange {
  std::int32_t StartIndex = 0, StartOffset = 0, EndIndex = 0, EndOffset = 0;
  bool operator==(const TTextCoordinateRange &) const = default;
};

// What a hit test answers inside a row or a portion: the start of the hit cell (Cell) or the cell boundary
// nearer to x (NearestBoundary).
enum class TCellPick : std::uint8_t { Cell, NearestBoundary };

// A drag in progress while hit-testing: the mouse-down and current points (both null without one) and the
// desktop's drag threshold in pixels.
struct TPortionDrag {
  const QPoint *Down = nullptr;
  const QPoint *Current = nullptr;
  int Distance = 10;  // as TInteractionStyle::DragDistance
};

// What an insertion brings into a portion of matching class: code units, tab stops or one element.
struct TPortionContent {
  QStringView Text;
  std::int32_t Stops = 0;
  TVisualElement *Element = nullptr;
};

// The link an inline element keeps to its portion. Element kinds that can stand in text inherit it and
// call PortionElementFreeing from their Freeing hook, so that an element freed by the tree frees its
// portion.
class TInlineElementLink {
public:
  TElementPortion *Portion() const { return FPortion; }

protected:
  ~TInlineElementLink() = default;
  void PortionElementFreeing();

private:
  friend class TElementPortion;
  TElementPortion *FPortion = nullptr;
};

enum class TPortionKind { Text, TabStops, Element };

class TPortion {
public:
  TPortion(const TPortion &) = delete;
  TPortion &operator=(const TPortion &) = delete;
  virtual ~TPortion();
  // A document holds a portion or more per paragraph: their records come from pools of fixed-size slots,
  // which carry no allocator bookkeeping per record.
  static void *operator new(std::size_t size);
  static void operator delete(void *object, std::size_t size);

  virtual TPortionKind Kind() const = 0;
  TParagraph *Paragraph() const { return FParagraph; }
  std::int32_t Length() const { return FLength; }
  TPortion *Next() const { return FNext; }
  TPortion *Previous() const { return FPrevious; }
  // The own attribute slot (null: the paragraph's text attributes apply).
  TTextAttributes *OwnAttributes() const { return FAttributes.Get(); }
  // The own attributes, else the paragraph's effective text attributes.
  const TTextAttributes &Attributes() const;

  // Advances x over the positions of `span`; x is relative to the row's left offset.
  virtual void Measure(int &x, TSpan span) const = 0;
  // True when `attributes` is the portion's own attribute instance (identity, null included).
  virtual bool SameAttributes(const TTextAttributes *attributes) const { return attributes == FAttributes.Get(); }
  // The code unit at index: TAB for a tab stop, -1 for an element.
  virtual int CharAt(std::int32_t index) const = 0;
  // The position index (from span.Index) whose cell contains `target` (Cell), or the cell boundary nearer to
  // it (NearestBoundary); -1 when the target lies at or beyond the end of the span, x then advanced over it.
  // `drag` describes a drag in progress.
  virtual std::int32_t HitTest(int &x, int target, const TPortionDrag &drag, TCellPick pick, TSpan span) const = 0;
  // Writes the plain text of the span's positions to `destination` (when not null); returns the number
  // of code units.
  virtual std::int32_t CopyChars(TSpan span, QChar *destination) const = 0;
  // Ascent and descent this portion needs in a row.
  virtual void Metrics(int &ascent, int &descent) const;
  // Inserts content of this portion's class at index; returns the number of positions inserted.
  virtual std::int32_t Insert(std::int32_t index, const TPortionContent &content) = 0;
  // Draws the span's positions at x (textor coordinates, advanced over them) on `baseline`; `rowLeft` is
  // the row's left offset, from which tab stops count.
  virtual void Draw(TCustomSheetCanvas &canvas, TPaintFlags paintState, TTextDrawFlags flags, TSpan span, int baseline,
                    int &x, const QRect &rowRect, int rowLeft) const = 0;

protected:
  TPortion(TParagraph &paragraph, TPortion *before, TTextAttributes *attributes);
  // Removes the span's positions (the caller invalidates the layout).
  virtual void DeleteRange(TSpan span) = 0;
  // A new empty portion of the same class and attributes right after this one.
  virtual TPortion *CreateAfter() = 0;
  // Moves positions [index, Length) to the empty `tail` of the same class.
  virtual void SplitOff(TPortion &tail, std::int32_t index) = 0;

private:
  friend class TParagraph;
  friend struct TPortionLinks;
  TParagraph *FParagraph = nullptr;
  TAttributesRef<TTextAttributes> FAttributes;
  TPortion *FNext = nullptr, *FPrevious = nullptr;

protected:
  // Last, so that a small member of a derived class fills the padding after it.
  std::int32_t FLength = 0;
};

// The characters are kept as compactly as they allow: one byte each (Latin-1) while every one of them is below
// U+0100, which is most text, else as UTF-16 code units. The buffer holds exactly Length units, without
// room to grow: a loaded document consists almost entirely of portions that never grow again, and a
// keystroke's reallocation of one portion costs less than its measuring.
class TTextPortion final : public TPortion {
public:
  TTextPortion(TParagraph &paragraph, TPortion *before, TTextAttributes *attributes)
      : TPortion(paragraph, before, attributes) {}
  TPortionKind Kind() const override { return TPortionKind::Text; }
  // The characters as a string (a copy).
  QString Text() const;
  // Whether the characters are kept as UTF-16 (some are U+0100 or above); else as Latin-1.
  bool Wide() const { return FWide; }
  void Measure(int &x, TSpan span) const override;
  int CharAt(std::int32_t index) const override {
    return FWide ? reinterpret_cast<const char16_t *>(FUnits.get())[index]
                 : int(static_cast<unsigned char>(FUnits.get()[index]));
  }
  std::int32_t HitTest(int &x, int target, const TPortionDrag &drag, TCellPick pick, TSpan span) const override;
  std::int32_t CopyChars(TSpan span, QChar *destination) const override;
  std::int32_t Insert(std::int32_t index, const TPortionContent &content) override;

  void Draw(TCustomSheetCanvas &canvas, TPaintFlags paintState, TTextDrawFlags flags, TSpan span, int baseline, int &x,
            const QRect &rowRect, int rowLeft) const override;

protected:
  void DeleteRange(TSpan span) override;
  TPortion *CreateAfter() override;
  void SplitOff(TPortion &tail, std::int32_t index) override;

private:
  struct TFree {
    void operator()(char *p) const { std::free(p); }
  };
  // The code units of `span` (clipped to the text) as UTF-16, with the span they stand at in it: a view of
  // the wide storage, or the Latin-1 bytes widened into `buffer`.
  using TWideBuffer = QVarLengthArray<char16_t, 512>;
  std::pair<QStringView, TSpan> WideSpan(TSpan span, TWideBuffer &buffer) const;
  // The storage resized to `length` units of the current width; the units up to the smaller length stay.
  void Resize(std::int32_t length);
  // Every unit stored as UTF-16 from now on.
  void Widen();
  std::size_t UnitSize() const { return FWide ? 2 : 1; }

  // First, in the padding after the base's length.
  bool FWide = false;
  // FLength units of UnitSize bytes; null while empty.
  std::unique_ptr<char, TFree> FUnits;
};

class TTabStopsPortion final : public TPortion {
public:
  TTabStopsPortion(TParagraph &paragraph, TPortion *before, TTextAttributes *attributes)
      : TPortion(paragraph, before, attributes) {}
  TPortionKind Kind() const override { return TPortionKind::TabStops; }
  // The effective attributes' tab width, at least 1 pixel (a font whose average width is 0 has none).
  int TabWidth() const;
  void Measure(int &x, TSpan span) const override;
  int CharAt(std::int32_t) const override { return 9; }
  std::int32_t HitTest(int &x, int target, const TPortionDrag &drag, TCellPick pick, TSpan span) const override;
  std::int32_t CopyChars(TSpan span, QChar *destination) const override;
  std::int32_t Insert(std::int32_t index, const TPortionContent &content) override;

  void Draw(TCustomSheetCanvas &canvas, TPaintFlags paintState, TTextDrawFlags flags, TSpan span, int baseline, int &x,
            const QRect &rowRect, int rowLeft) const override;

protected:
  void DeleteRange(TSpan span) override { FLength -= span.Count; }
  TPortion *CreateAfter() override;
  void SplitOff(TPortion &tail, std::int32_t index) override;
};

// Dragging takes in an inline element once the pointer is this far inside it.
constexpr int kElementDragInside = 40;

class TElementPortion final : public TPortion {
public:
  TElementPortion(TParagraph &paragraph, TPortion *before, TTextAttributes *attributes)
      : TPortion(paragraph, before, attributes) {}
  // Asks the element tree to free the element (unless the tree is freeing it already).
  ~TElementPortion() override;
  TPortionKind Kind() const override { return TPortionKind::Element; }
  TVisualElement *Element() const { return FElement; }
  // Width of the element plus the textor's left and right inline margins.
  int CellWidth() const;
  bool SameAttributes(const TTextAttributes *) const override { return false; }
  void Measure(int &x, TSpan span) const override;
  int CharAt(std::int32_t) const override { return -1; }
  std::int32_t HitTest(int &x, int target, const TPortionDrag &drag, TCellPick pick, TSpan span) const override;
  std::int32_t CopyChars(TSpan, QChar *) const override { return 0; }
  void Metrics(int &ascent, int &descent) const override;
  // Takes content.Element as its element and links it back; answers 1.
  std::int32_t Insert(std::int32_t index, const TPortionContent &content) override;
  // Places the element at x (textor coordinates of the cell's left edge) on a row with `baseline`.
  void PlaceInRow(int x, int baseline, const QRect &padding);
  void MoveBy(int dx, int dy);

  void Draw(TCustomSheetCanvas &canvas, TPaintFlags paintState, TTextDrawFlags flags, TSpan span, int baseline, int &x,
            const QRect &rowRect, int rowLeft) const override;

protected:
  void DeleteRange(TSpan) override {}
  TPortion *CreateAfter() override;
  void SplitOff(TPortion &, std::int32_t) override {}

private:
  friend class TInlineElementLink;
  // The tree is freeing the element: forget it and free this portion.
  void ElementFreeing();
  TVisualElement *FElement = nullptr;
};

// One row of a laid-out paragraph. A row's top is the bottom of the row before it (in the same paragraph,
// else the last row of the previous paragraph, else 0); its baseline is Bottom - Descent. Its end equals
// the next row's start; the last row ends at the paragraph end.
//
// A long text holds one row per line, so the record is kept small: the paragraph once, the start and end as
// portion and offset (read as positions through Start and End).
struct TRow {
  TParagraph *Paragraph = nullptr;
  TPortion *StartPortion = nullptr, *EndPortion = nullptr;
  std::int32_t StartPortionOffset = 0, EndPortionOffset = 0;
  int Ascent = 0, Descent = 0;
  int Bottom = 0;  // y of the bottom edge in textor coordinates
  int Width = 0;   // advance width of the row's content
  // Character offset of Start in the paragraph.
  std::int32_t StartOffset = 0;
  // The last character offset the wrapping read to end this row (the position that no longer fitted);
  // the row depends on the characters from its start up to here only. The last row reads to the end.
  std::int32_t ReadTo = INT32_MAX;
  bool operator==(const TRow &) const = default;
  TTextPosition Start() const { return {Paragraph, StartPortion, StartPortionOffset}; }
  TTextPosition End() const { return {Paragraph, EndPortion, EndPortionOffset}; }
  // The paragraph is the start's; the end lies in the same paragraph.
  void SetStart(const TTextPosition &position) {
    Paragraph = position.Paragraph;
    StartPortion = position.Portion;
    StartPortionOffset = position.Offset;
  }
  void SetEnd(const TTextPosition &position) {
    EndPortion = position.Portion;
    EndPortionOffset = position.Offset;
  }
  int Height() const { return Ascent + Descent; }
  int Top() const { return Bottom - Height(); }
  int Baseline() const { return Bottom - Descent; }
};

// One chunk of an iteration: positions `span` of `portion`; a null portion is a paragraph end (with an empty
// span). Setting `stop` ends the iteration.
using TChunkCallback = std::function<void(TParagraph *paragraph, TPortion *portion, TSpan span, bool &stop)>;

class TParagraph {
public:
  TParagraph(const TParagraph &) = delete;
  TParagraph &operator=(const TParagraph &) = delete;
  // A long text holds one paragraph per line: the records come from a pool of fixed-size slots, which
  // carry no allocator bookkeeping per record.
  static void *operator new(std::size_t size);
  static void operator delete(void *object, std::size_t size);

  TTextor &Textor() const { return *FTextor; }
  TParagraph *Next() const { return FNext; }
  TParagraph *Previous() const { return FPrevious; }
  TPortion *FirstPortion() const { return FFirstPortion; }
  TPortion *LastPortion() const { return FLastPortion; }
  bool IsEmpty() const { return FFirstPortion == nullptr; }
  std::int32_t TotalLength() const;

  TParagraphAttributes *OwnParagraphAttributes() const { return FParagraphAttributes.Get(); }
  TTextAttributes *OwnTextAttributes() const { return FTextAttributes.Get(); }
  // The own paragraph attributes, else the textor's default, else the process-wide default.
  const TParagraphAttributes &ParagraphAttributes() const;
  // The own text attributes, else the textor's default text attributes.
  const TTextAttributes &TextAttributes() const;
  void SetParagraphAttributes(TParagraphAttributes *attributes);
  void SetTextAttributes(TTextAttributes *attributes);

  TTextPosition Start() { return {this, FFirstPortion, 0}; }
  TTextPosition End() { return {this, nullptr, 0}; }

  // The rows of the last layout; at least one once laid out. Reading the rows, Top or Bottom first applies
  // the shift the textor keeps pending for the paragraph (Settle); reading the rows of a folded paragraph
  // makes them again (see Folded), those of an estimated one lays it out (see Estimated). The rows stay
  // valid until the paragraph is laid out again or folded.
  std::span<const TRow> Rows() const {
    Settle();
    if (FPlaceOnly)
      const_cast<TParagraph *>(this)->MakeRows();
    return StoredRows();
  }
  int Top() const {
    Settle();
    return FPlaceOnly ? FBottom - FPlaceHeight : FLayout ? FLayout->Rows().front().Top() : 0;
  }
  int Bottom() const {
    Settle();
    return StoredBottom();
  }
  // The row's left offset in textor coordinates (alignment, indents; the first row adds the first indent).
  int RowLeft(std::size_t row) const;
  // Breaks all portions into rows that fit `width` (<= 0: no wrapping), stacked below the previous
  // paragraph, and places the inline elements; the layout and the position become valid.
  void Layout(int width, const QRect &padding);
  // Nothing when layout and position are valid; a shift to the previous paragraph's bottom when only the
  // position is invalid; a re-wrap of the changed rows when the changes since the last layout are known
  // and width and padding are unchanged (the rows equal those of Layout); else Layout.
  void EnsureLayout(int width, const QRect &padding);
  // Moves every row and inline element down by delta (a folded paragraph: its place).
  void Shift(int delta);
  // Applies the vertical shift the textor keeps pending for this paragraph (TTextor::ShiftFrom) to its
  // rows and inline elements; nothing when none is pending.
  void Settle() const;

  bool LayoutValid() const { return FLayoutValid; }
  bool PositionValid() const { return FPositionValid; }
  // A place stands in for a layout not made yet (TTextor's deferred layout of a long text): a height guessed
  // from the character count, without rows. Valid as a place in the stack of paragraphs; the paragraph is
  // laid out when its rows are read, which moves the paragraphs after it by the change of its height.
  bool Estimated() const { return FEstimated; }
  // The rows of a valid layout were let go, keeping the paragraph's place and height (a long text keeps the
  // rows of the paragraphs near the view only): the rows are made again, the same as before, when they are
  // read. Its inline elements stay where the rows placed them, and move with its place.
  bool Folded() const { return FPlaceOnly && !FEstimated; }
  // Folds the paragraph when its layout and position are valid and its rows exact; answers whether it is
  // folded.
  bool Fold();
  // The rows no longer reflect the portions and the next layout wraps the whole paragraph; the textor
  // hears that its content changed.
  void InvalidateLayout();
  void InvalidatePosition();

  // Creates a portion of `kind` before `before` (null: at the end) with `attributes` referenced.
  TPortion *CreatePortion(TPortionKind kind, TPortion *before, TTextAttributes *attributes);
  // Unlinks and frees the portion (an element portion frees its element through the tree).
  void FreePortion(TPortion *portion);
  // Frees every portion, keeping the paragraph.
  void Clear();
  // Moves `portion` from its paragraph to this one, before `before` (null: the end); the object stays.
  void AdoptPortion(TPortion *portion, TPortion *before);
  // Index 0 answers the portion itself; otherwise a new portion of the same class and attributes right
  // after it takes the positions from index on, and is answered.
  TPortion *Split(TPortion *portion, std::int32_t index);
  // Assigns the portion's slot; invalidates the layout when it changed.
  void SetPortionAttributes(TPortion *portion, TTextAttributes *attributes);
  // span.Count <= 0 does nothing.
  void DeleteChars(TPortion *portion, TSpan span);
  // Inserts content into `portion` at index and invalidates the layout; answers the positions inserted.
  std::int32_t InsertInto(TPortion *portion, std::int32_t index, const TPortionContent &content);

  // Reports the chunks from (startPortion, startOffset) to (endPortion, endOffset); a null end portion is
  // the paragraph end, reported only with includeEnd. Answers false when a callback stopped it.
  bool ForEachChunk(TPortion *startPortion, std::int32_t startOffset, TPortion *endPortion,
                    std::int32_t endOffset, bool includeEnd, const TChunkCallback &callback);

private:
  friend class TTextor;
  friend class TPortion;
  friend struct TParagraphLinks;
  TParagraph(TTextor &textor, TParagraph *before);
  ~TParagraph();

  // The padding of the last layout, packed into 16-bit edges (a text holds one paragraph per line, so the
  // record is kept small). A padding beyond their range packs to the mark Left == INT16_MIN, which equals
  // nothing, so that the next layout wraps the whole paragraph.
  struct TPackedPadding {
    std::int16_t Left = 0, Top = 0, Right = 0, Bottom = 0;
    static TPackedPadding Of(const QRect &padding);
    bool operator==(const TPackedPadding &other) const {
      return Left != INT16_MIN && Left == other.Left && Top == other.Top && Right == other.Right &&
             Bottom == other.Bottom;
    }
  };

  // The rows of the last layout, in one allocation with what belongs to them alone: a long text holds one
  // per laid-out paragraph, at the rows' exact count, and none for a folded or never laid-out paragraph.
  struct TRowBlock {
    std::uint32_t Count = 0;
    // The characters changed since the rows were made, when known (ChangeKnown): in current offsets,
    // [ChangeFrom, ChangeTo) may differ from before, the characters from ChangeTo on are those that stood
    // ChangeDelta earlier, and those before ChangeFrom are unchanged.
    std::int32_t ChangeFrom = 0, ChangeTo = 0, ChangeDelta = 0;
    // A portion and its offset known to be true, or null (TParagraph::OffsetOf). Kept only while rows
    // exist, which is when edits track their offsets.
    std::int32_t OffsetValue = 0;
    // How many changes ChangeFrom to ChangeDelta sum up (at most kTrackedChanges).
    std::int16_t ChangeCount = 0;
    bool ChangeKnown = false;
    // The padding the rows were made with.
    TPackedPadding Padding;
    const TPortion *OffsetPortion = nullptr;
    // Count rows follow the record.
    std::span<TRow> Rows() { return {reinterpret_cast<TRow *>(this + 1), Count}; }
  };
  struct TRowBlockFree {
    void operator()(TRowBlock *block) const;
  };
  using TRowBlockPtr = std::unique_ptr<TRowBlock, TRowBlockFree>;
  std::span<const TRow> StoredRows() const {
    return FLayout ? std::span<const TRow>(FLayout->Rows()) : std::span<const TRow>();
  }
  // Rows exist (not folded, laid out at least once).
  bool HasRows() const { return FLayout != nullptr; }
  // The paragraph has a place in the stack: rows, or a place only (folded or estimated).
  bool HasPlace() const { return FLayout || FPlaceOnly; }
  // The rows become `rows` (their count at least 1), made for `padding`; the offset kept for OffsetOf stays,
  // the changes known are forgotten.
  void SetRows(std::span<const TRow> rows, TPackedPadding padding);
  // Rows [first, first + replaced) become `fresh` (not empty when they are the last rows), the rows behind
  // them moving up or down unchanged; padding and the changes known stay as they are.
  void SpliceRows(std::size_t first, std::size_t replaced, std::span<const TRow> fresh);
  // Makes the rows of a paragraph that keeps only its place: a folded one's again at its place, an
  // estimated one's by laying it out.
  void MakeRows();
  // Whether a row is its paragraph's first, which the first-line indent moves.
  enum class TRowPlace : std::uint8_t { Later, First };
  // The left offset of a row of `width` (RowLeft).
  int RowLeftOf(int width, TRowPlace row) const;
  // The width of the content of an estimated paragraph at layout width `width`, guessed as its height is.
  int EstimatedWidth(int width) const;
  // Bottom as stored, for the textor's binary searches while it knows that no shift is pending.
  int StoredBottom() const { return FBottom; }
  // Character offset of the portion's start.
  std::int32_t OffsetOf(const TPortion *portion) const;
  // Records that `portion` (null: none) starts at `offset`, for OffsetOf. Every change of a portion's
  // length or of the list either keeps the recorded pair true or replaces it.
  void KeepOffset(const TPortion *portion, std::int32_t offset) const;
  // True when a change recorded now can still spare the next layout the rows it does not touch: rows
  // exist, and the changes since they were made are known and not too many to be worth tracking.
  bool TracksChanges() const;
  // Like InvalidateLayout, recording (only when TracksChanges) that at character offset `at` `removed`
  // characters were replaced by `inserted` ones (equal counts: changed in place).
  void InvalidateLayoutAt(std::int32_t at, std::int32_t removed, std::int32_t inserted);
  // Wraps from row `first` (its start offset and the rows before it valid) until the new row breaks meet
  // the old ones behind the changed characters; keeps the old rows from there, shifted.
  void Rewrap(std::size_t first, const QRect &padding);
  // Wraps from (portion, offset), at character offset `startOffset`, appending rows to `rows` from y;
  // `row` tells whether the first of them is the paragraph's first row. When `meet` is set it is asked at
  // every row break whether the wrap may stop there; the wrap then answers true.
  bool Wrap(std::vector<TRow> &rows, TRowPlace row, TPortion *portion, std::int32_t offset, std::int32_t startOffset,
            int y, const std::function<bool(std::int32_t)> &meet);
  // Places the inline elements of rows [from, to).
  void PlaceElements(std::size_t from, std::size_t to, const QRect &padding);
  // The height a layout at `width` is guessed to give, from the character count and the average character
  // width of the text attributes; no text is measured.
  int EstimatedHeight(int width) const;
  // Gives the paragraph an estimated place (see Estimated) below the previous paragraph, its inline elements
  // at its first row's guessed start; the layout and the position become valid.
  void Estimate(int width, const QRect &padding);

  // A long text holds one paragraph per line, so the record is kept small: what only rows need lives with
  // them (TRowBlock). What a binary search over the paragraphs reads at each probe (the textor for its
  // pending shifts, the index, the shift applied, the bottom) comes first, within 32 bytes: the pool carves
  // the records at 32-byte boundaries, so a probe reads one cache line of the record and nothing else.
  TTextor *FTextor;
  // The paragraph's index in its textor, true while the textor's paragraph list is (TTextor::Paragraphs).
  // Until the list is made again it stays the index this paragraph had in the last list, -1 for a paragraph
  // created since, which is where the textor's pending shifts are kept for it.
  mutable std::int32_t FIndex = -1;
  // The textor's pending shift at FIndex that the rows and inline elements already include: the shift
  // still to apply is the textor's value minus this one (TTextor::PendingShift).
  mutable int FShiftApplied = 0;
  // The bottom as stored (StoredBottom): the last row's bottom while rows exist, the place's bottom while
  // only the place is kept (FPlaceOnly), 0 without either. Every change of the rows' bottoms or of the place
  // keeps it.
  int FBottom = 0;
  // The height of a place kept without rows (FPlaceOnly).
  int FPlaceHeight = 0;
  TRowBlockPtr FLayout;
  TAttributesRef<TParagraphAttributes> FParagraphAttributes;
  TAttributesRef<TTextAttributes> FTextAttributes;
  TParagraph *FNext = nullptr, *FPrevious = nullptr;
  TPortion *FFirstPortion = nullptr, *FLastPortion = nullptr;
  // The right edge of the rows as of the last layout (TTextor::RightEdgeChanged).
  int FRightEdge = 0;
  int FLayoutWidth = 0;
  bool FLayoutValid = false, FPositionValid = false;
  // Counted in the textor's FEstimatedCount while set.
  bool FEstimated = false;
  // Listed among the textor's paragraphs to lay out (TTextor::NoteDirty).
  bool FDirty = false;
  // No rows, only the place (FBottom, FPlaceHeight): folded, or estimated.
  bool FPlaceOnly = false;
};
