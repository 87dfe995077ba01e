// TTextor: the rich-text model. The paragraphs of portions with the operations that change them, the
// locks that batch changes into one layout request and one change notification, the character steps, the
// word rules and the text stretches. It knows nothing of screens or keys.
//
// Every content operation runs inside BeginUpdate/EndUpdate, so a compound change is laid out and
// notified once.
#pragma once

#include "cuClasses.h"
#include "diRichTextor.h"

#include <QRect>

#include <climits>

#include <functional>
#include <map>

class TFindData;
struct TInteractionStyle;

// How a point is turned into a position (TTextor::PositionAtPoint): outside the text the first or last row
// is taken (Clamp), and the nearer cell boundary is answered instead of the hit cell (Nearest).
struct TPointHit {
  bool Clamp = false;
  bool Nearest = false;
};

// Which row TTextor::RowAtY answers for a y outside the text: none (Exact) or the first or last row (Nearest).
enum class TRowPick : std::uint8_t { Exact, Nearest };

// Which row TTextor::RowOfPosition answers for a position at a wrap point, where one row ends and the next
// starts: the row that ends there (Earlier) or the row that starts there (Later).
enum class TWrapSide : std::uint8_t { Earlier, Later };

// Whether a range's last paragraph end counts as part of it (reported, given the attributes, drawn
// selected), or the range stops before it.
enum class TLastParagraphEnd : std::uint8_t { Excluded, Included };

// Whether TTextor::Draw shows the paragraph ends inside a selected range as selected boxes.
enum class TParagraphEndSelection : std::uint8_t { Hidden, Shown };

// A direction through the text.
enum class TTextDirection : std::uint8_t { Backward, Forward };

// Whether a step to the next or previous portion start stops at the paragraph's edge or runs on into the
// next paragraph.
enum class TParagraphCrossing : std::uint8_t { Stop, Cross };

// Which text stretch TTextor::TextStretch answers: the one after the position (Forward) or before it, and
// whether it runs on across paragraph breaks.
struct TStretchOptions {
  bool Forward = true;
  bool CrossParagraphs = false;
};

// What TTextor::FindInStretches found: the match, or else the element inside the text to visit next (an
// inline element, or an element inside one, that can take the focus), or neither when the search reached
// the text's edge.
struct TTextFindResult {
  std::optional<TTextRange> Match;
  TVisualElement *Next = nullptr;
};

// A word character of the word rules: a letter, a decimal digit or '_'.
bool IsWordCharacter(int c);

// Vertical shifts pending for the paragraphs, by paragraph index. Adding a shift to every index from one on
// and reading the shift at one index both cost O(log n) (a Fenwick tree over the differences), so that a
// row added to one paragraph does not move the rows of every paragraph after it at once.
class TPendingShifts {
public:
  // `count` indexes, all with shift 0.
  void Reset(std::size_t count);
  // The shifts of all indexes, in O(n).
  void Assign(const std::vector<int> &values);
  std::size_t Size() const { return FCount; }
  // Adds `delta` to the shift of every index from `from` on; nothing when `from` is not below Size.
  void AddFrom(std::size_t from, int delta);
  // The shift at `index` (below Size).
  int At(std::size_t index) const;
  // The shifts of all indexes, in O(n).
  std::vector<int> Values() const;

private:
  std::size_t FCount = 0;
  // Node k (1-based) holds the sum of the differences in (k - lowbit(k), k]. Empty while every shift is 0,
  // so that the many textors that never shift (a table's cells) allocate no tree; else FCount nodes.
  std::vector<int> FTree;
};

// Whether a new textor starts with its layout lock taken once (Locked), for an owner that lays it out only
// when it has a width, or free to lay out on every change.
enum class TTextorLayoutLock : std::uint8_t { Free, Locked };

// What a layout request follows: a change of the text (Content) or only of the placement around it.
enum class TLayoutChange : std::uint8_t { Placement, Content };

// Which paragraphs laid out from an estimate keep their rows (TTextor::LayOutEstimated): those whose rows
// meet the text's y from Top to Bottom (exclusive), besides the first and the last paragraph. The others fold
// (TParagraph::Folded): they keep their place and height, and their rows are made again when read.
struct TKeepRows {
  int Top = INT_MIN;
  int Bottom = INT_MAX;
};

class TTextor {
public:
  // Starts with one empty paragraph, the layout lock as given.
  explicit TTextor(TTextorLayoutLock lock = TTextorLayoutLock::Free);
  TTextor(const TTextor &) = delete;
  TTextor &operator=(const TTextor &) = delete;
  virtual ~TTextor();

  TParagraph *FirstParagraph() const { return FFirstParagraph; }
  TParagraph *LastParagraph() const { return FLastParagraph; }
  int ParagraphCount() const;

  // A break is allowed between the characters a and b (negative: an inline element).
  virtual bool CanBreak(int a, int b) const { return a < 0 || b < 0 || a == 0x20 || a == 9; }
  // True when no word boundary lies between character a and the following character b.
  virtual bool SameWord(int a, int b) const;
  virtual TParagraphAttributes *DefaultParagraphAttributes() const { return nullptr; }
  virtual TTextAttributes *DefaultTextAttributes() const { return nullptr; }
  virtual QRect InlineMargins() const { return {}; }
  virtual int LayoutWidth() const { return 0; }
  virtual bool ParagraphBreaksAllowed() const { return false; }
  virtual bool TabsAllowed() const { return false; }
  // The owner element's padding around the text (base: none).
  virtual QRect Padding() const { return {}; }

  // Locks. Pair them through TLayoutLock and TUpdateLock.
  void BeginLayoutLock() { ++FLayoutLockCount; }
  void EndLayoutLock();
  void BeginUpdate();
  void EndUpdate();
  using TLayoutLock = TPairScope<TTextor, &TTextor::BeginLayoutLock, &TTextor::EndLayoutLock>;
  using TUpdateLock = TPairScope<TTextor, &TTextor::BeginUpdate, &TTextor::EndUpdate>;
  // The desktop's interaction metrics (drag distance for hit tests while dragging); the defaults of
  // TInteractionStyle unless a textor on a sheet answers the sheet's.
  virtual const TInteractionStyle &Style() const;
  void RequestLayout(TLayoutChange change);
  // Every paragraph whose layout becomes invalid calls this.
  void ContentChanged();
  bool LayingOut() const { return FLayingOut; }
  // Every paragraph's layout becomes invalid (the width or the defaults changed), laid out once.
  void InvalidateAllLayouts();
  // Calls `f` for every paragraph whose layout or position may be invalid (a superset; no order).
  void ForEachDirtyParagraph(const std::function<void(TParagraph &)> &f) const;
  // A layout moves the paragraphs after a changed one lazily: their rows and inline elements are shifted
  // when the rows are read (TParagraph::Settle). This applies every pending shift, for readers of the
  // inline elements' bounds that do not come through the rows.
  void SettleAll();
  // Whether some paragraph may have a pending shift.
  bool ShiftsPending() const { return FShiftsPending; }

  // Deferred layout of a long text. The next layout of the whole text (the first one, or one after
  // InvalidateAllLayouts) lays out only the paragraphs from `Paragraph` on that fill `Height` pixels, and
  // the first and the last paragraph; every other one gets an estimated place (TParagraph::Estimated) in
  // the stack. Texts of fewer than kDeferredLayoutMinimum paragraphs are laid out whole.
  // Estimated paragraphs are laid out when something reads their rows through the textor (RowAtY,
  // RowOfPosition, Draw), or a slice at a time (LayOutEstimated); each one laid out moves the paragraphs
  // after it by the change of its height, as an edit does.
  struct TLayoutFocus {
    std::int32_t Paragraph = 0;
    int Height = 0;
  };
  static constexpr int kDeferredLayoutMinimum = 1000;
  // None: the next whole-text layout lays out everything.
  void SetLayoutFocus(const std::optional<TLayoutFocus> &focus) { FLayoutFocus = focus; }
  // How many paragraphs are estimated.
  std::int32_t EstimatedCount() const { return FEstimatedCount; }
  // Lays out up to `count` estimated paragraphs: from the layout focus down to the end, then from the top.
  // Answers whether estimated paragraphs remain.
  bool LayOutEstimated(int count, const TKeepRows &keep = {});
  // Lays out the estimated paragraphs that meet the rows from y `top` to `bottom` (exclusive), until the
  // rows there are all laid out.
  void LayOutEstimatedBetween(int top, int bottom);
  void LayOutAllEstimated();
  // The paragraph whose rows hold y, as they stand (estimated or not; the first or last one outside).
  TParagraph *ParagraphAtY(int y) const;

  // Geometry of the laid-out rows (textor coordinates; x of a position relative to the row's left offset).
  struct TRowRef {
    TParagraph *Paragraph = nullptr;
    std::size_t Index = 0;
    const TRow &Row() const { return Paragraph->Rows()[Index]; }
    bool operator==(const TRowRef &) const = default;
  };
  struct THit {
    TTextPosition Position;
    bool Inside = false;
  };
  int TextHeight() const { return FLastParagraph->Bottom(); }
  // The largest row left offset + row width + right indent of its paragraph.
  int ContentWidth() const;
  int XOfPosition(const TRowRef &row, const TTextPosition &position) const;
  // The row whose span holds the position; at a wrap point the row on the given side of it.
  TRowRef RowOfPosition(const TTextPosition &position, TWrapSide side) const;
  // The row with top <= y < bottom; outside the text the first or last row for Nearest, else none.
  std::optional<TRowRef> RowAtY(int y, TRowPick pick) const;
  // Left of the row gives its start, at or beyond its width its end, both outside; else the hit cell, or
  // its nearer boundary.
  THit PositionAtX(const TRowRef &row, int x, TCellPick pick, const QPoint *down = nullptr,
                   const QPoint *current = nullptr) const;
  // RowAtY and PositionAtX; without a row (only possible without clamping) none.
  std::optional<THit> PositionAtPoint(const QPoint &point, TPointHit how, const QPoint *down = nullptr,
                                      const QPoint *current = nullptr) const;
  QRect CaretRect(const TRowRef &row, const TTextPosition &position, int caretWidth) const;

  // Draws the part of `range` on the rows that meet the canvas's clip rectangle (textor coordinates):
  // the paragraph decorations, the chunks at their measured positions, and for a paragraph end inside
  // the range a 5-pixel box after its last character (selected with Selected and
  // TParagraphEndSelection::Shown, U+00B6 in it with NonPrinting when a paragraph follows).
  void Draw(TCustomSheetCanvas &canvas, TPaintFlags paintState, TTextDrawFlags flags, const TTextRange &range,
            TParagraphEndSelection endSelection) const;

  // Content.
  void Clear();
  void SetText(const QString &text);
  QString Text() const;
  bool IsEmpty() const { return FFirstParagraph == FLastParagraph && FFirstParagraph->IsEmpty(); }
  TTextPosition TextStart() const { return FFirstParagraph->Start(); }
  TTextPosition TextEnd() const { return FLastParagraph->End(); }
  TTextRange WholeRange() const { return {TextStart(), TextEnd()}; }

  TTextRange InsertText(const TTextPosition &position, QStringView text, TTextAttributes *attributes);
  TTextRange InsertTabs(const TTextPosition &position, std::int32_t count, TTextAttributes *attributes);
  // The element must already be in the element tree (the tree owns it).
  TTextRange InsertElement(const TTextPosition &position, TVisualElement *element, TTextAttributes *attributes);
  TTextRange SplitParagraph(const TTextPosition &position, TTextAttributes *attributes);
  TTextPosition DeleteRange(const TTextRange &range);
  TTextRange ApplyAttributes(const TTextRange &range, TLastParagraphEnd lastEnd, TTextAttributes *attributes);
  TTextRange TextStretch(const TTextPosition &position, TStretchOptions options) const;
  // Re-reads all text under the current tab and paragraph-break rules; run attributes are dropped.
  void ReinterpretText();

  // Plain text of a range: TAB per tab stop, nothing for an element, CR LF per paragraph end inside it.
  QString RangeText(const TTextRange &range) const;
  // Reports the chunks of the range, including the paragraph ends inside it and, when Included, the last
  // one. Answers false when a callback stopped it.
  bool ForEachInRange(const TTextRange &range, TLastParagraphEnd lastEnd, const TChunkCallback &callback) const;

  // Coordinates.
  int ParagraphIndex(const TParagraph *paragraph) const;
  TParagraph *ParagraphAt(int index) const;
  TTextCoordinates PositionToCoordinates(const TTextPosition &position) const;
  TTextCoordinateRange RangeToCoordinates(const TTextRange &range) const;
  std::optional<TTextPosition> CoordinatesToPosition(const TTextCoordinates &coordinates) const;
  std::optional<TTextRange> CoordinatesToRange(const TTextCoordinateRange &coordinates) const;

  // Order and steps.
  bool IsBefore(const TTextPosition &a, const TTextPosition &b) const;
  bool InRange(const TTextPosition &position, const TTextRange &range) const;
  // Whether the position is at the paragraph's (the text's) end, Forward, or at its start, Backward.
  bool AtParagraphEdge(const TTextPosition &position, TTextDirection direction) const;
  bool AtTextEdge(const TTextPosition &position, TTextDirection direction) const;
  TTextPosition NextPosition(const TTextPosition &position) const;
  TTextPosition PreviousPosition(const TTextPosition &position) const;
  // The character after the position and the position after it; none at a paragraph end.
  std::optional<std::pair<int, TTextPosition>> CharAfter(const TTextPosition &position) const;
  // The character before the position and its position; none at a paragraph start.
  std::optional<std::pair<int, TTextPosition>> CharBefore(const TTextPosition &position) const;
  std::optional<TTextPosition> NextPortionStart(const TTextPosition &position, TParagraphCrossing crossing) const;
  std::optional<TTextPosition> PreviousPortionStart(const TTextPosition &position, TParagraphCrossing crossing) const;
  TTextPosition WordStartBefore(const TTextPosition &position) const;
  TTextPosition WordEndAfter(const TTextPosition &position) const;

  // Search (diTextorFind.cpp): scans the text from `start` in the direction for findData.FindText,
  // compared with findData.Matches, one text stretch at a time, so that a match never spans an inline
  // element or a paragraph break but may span runs of different attributes. An inline element met on
  // the way that can take the focus itself or inside (FindFocusable, horizontal, in the direction, with
  // the find data's SkipDisabled and VisibleOnly) ends the scan and is answered as Next, so that the walk
  // goes on inside it before the text after it; any other is passed over. The first match in the
  // direction is answered as a range in normal form; an empty find text matches nothing.
  TTextFindResult FindInStretches(const TTextPosition &start, bool forward, const TFindData &findData) const;

protected:
  // The content changed (called once per outermost update).
  virtual void Changed() {}
  // Called before an estimated paragraph is laid out, as a layout of the paragraph would be prepared (base:
  // nothing). Attributes it applies to the paragraph count as part of the layout, not as a change.
  virtual void PrepareEstimated(TParagraph &) {}
  // For the whole-text layout about to run: settles which paragraphs it estimates (SetLayoutFocus), once
  // per layout. A layout hook that prepares the paragraphs about to be laid out asks WillEstimate.
  void PlanLayout();
  bool WillEstimate(const TParagraph &paragraph) const;
  // After PlanLayout: calls `f`, in text order, for every paragraph the layout about to run lays out
  // rather than estimates and whose layout is invalid. A planned layout of a long text visits only the
  // planned paragraphs, not the whole text.
  void ForEachParagraphToLayOut(const std::function<void(TParagraph &)> &f);
  // Lays out the paragraphs whose layout or position is invalid and shifts the later ones.
  virtual void DoLayout(TLayoutChange change);

private:
  friend class TParagraph;
  TParagraph *CreateParagraph(TParagraph *before);
  void FreeParagraph(TParagraph *paragraph);
  TTextRange InsertContent(const TTextPosition &position, TPortionKind kind, const TPortionContent &content,
                           TTextAttributes *attributes);
  // The paragraphs in order, rebuilt (with each paragraph's index) on first use after several came or
  // went; one coming or going is entered into the valid list at once (ListParagraph, UnlistParagraph).
  const std::vector<TParagraph *> &Paragraphs() const;
  // A new paragraph, already linked, enters the list: the paragraphs after it are numbered again and their
  // pending shifts move along. Walking the list costs less than the walk of the linked paragraphs that
  // rebuilding takes, so a paragraph break typed or deleted in a long text stays cheap.
  void ListParagraph(TParagraph *paragraph);
  // The paragraph, still linked, leaves the list; as ListParagraph.
  void UnlistParagraph(TParagraph *paragraph);
  // Lists a paragraph whose layout or position became invalid, so that a layout visits the paragraphs
  // that changed and not the whole text.
  void NoteDirty(TParagraph *paragraph);
  void ClearDirty();
  // After `p` was laid out: its right edge (the largest row left offset + row width + right indent) is
  // stored and the content width kept up.
  void RightEdgeChanged(TParagraph *p);
  // Takes one paragraph with right edge `edge` out of FRightEdges.
  void ForgetRightEdge(int edge);
  // One step of DoLayout over the paragraphs from `p`: lays it out when invalid, else shifts it by `sum`.
  // `estimate`: an invalid paragraph gets an estimated place instead.
  void LayOutOrShift(TParagraph *p, int width, const QRect &padding, int &sum, bool estimate = false);
  // Lays out one estimated paragraph and moves the paragraphs after it by the change of its height.
  void LayOutEstimatedParagraph(TParagraph *p, const TKeepRows &keep = {});
  // The rows are a cache of the content: readers that are const to the text lay out what they read.
  TTextor &Mutable() const { return const_cast<TTextor &>(*this); }
  // Lays out a paragraph whose layout or position is invalid; answers how far its bottom moved.
  int LayOutDirty(TParagraph *p, int width, const QRect &padding);
  // The paragraphs from index `from` on move down by delta, lazily.
  void ShiftFrom(std::int32_t from, int delta);
  // The shift still to apply to the paragraph's rows and inline elements.
  int PendingShift(const TParagraph &paragraph) const;
  // The first paragraph in the list whose bottom is below y (end when none), by binary search; without
  // pending shifts the stored bottoms are compared, sparing the settle check at every probe.
  std::vector<TParagraph *>::const_iterator FirstEndingBelow(int y) const;

  TParagraph *FFirstParagraph = nullptr, *FLastParagraph = nullptr;
  // The paragraphs in order, for binary searches by y and for indexes; see Paragraphs.
  mutable std::vector<TParagraph *> FParagraphIndex;
  mutable bool FParagraphIndexValid = false;
  // The shifts pending by paragraph index, kept by the indexes of the last paragraph list; when the list
  // is made again, every paragraph takes its pending shift along in its FShiftApplied and this starts at 0.
  mutable TPendingShifts FShifts;
  // Paragraphs that came or went since the last layout or rebuild of the list: beyond a few, the list is
  // rebuilt on its next use instead (a paste of many paragraphs walks the text once).
  mutable int FListEdits = 0;
  // False when no paragraph has a pending shift.
  bool FShiftsPending = false;
  // The paragraphs to lay out, unless FAllDirty says every paragraph may be.
  std::vector<TParagraph *> FDirty;
  bool FAllDirty = true;
  // How many paragraphs have each right edge: the largest is the content width. Kept as edges change, so
  // that a paragraph which was the widest and shrinks does not send ContentWidth through all paragraphs.
  std::map<int, int> FRightEdges;
  // The deferred layout: the focus for the next whole-text layout, the paragraphs that whole-text layout
  // lays out (indexes [first, last]) once planned, the count of estimated paragraphs and the index where
  // LayOutEstimated goes on.
  std::optional<TLayoutFocus> FLayoutFocus;
  std::optional<std::pair<std::int32_t, std::int32_t>> FPlannedExact;
  bool FPlanned = false;
  std::int32_t FEstimatedCount = 0;
  std::size_t FEstimateCursor = 0;
  // TParagraph::Layout's rows while it wraps, kept for the next paragraph's so that a layout of every
  // paragraph allocates one exact row list each.
  std::vector<TRow> FWrapRows;
  std::int32_t FUpdateCount = 0, FLayoutLockCount = 0;
  bool FChangePending = false, FLayoutPending = false, FLayingOut = false, FDestroying = false;
};
