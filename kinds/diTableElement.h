// Tables: an inline element of rich text holding a grid of cells, each cell a small rich text of its own.
//
// The grid is kept as a column count, a row count and the cells row by row (the cell at column c, row r is
// cell c + r x columns, and so is its place among the table's visual children); the cell count is always
// columns x rows, and a table without columns has no rows and the other way round.
//
// A table is filed as a knot "Table" holding one "Row" per row, each holding one "Cell" per column with the
// cell's text content; a snapshot keeps the rows in a child knot "Floating" (the cells' identities go with
// them). Reading takes the number of columns from the first row: a shorter row gets empty cells for the
// rest, the surplus cells of a longer one are left unread (and so reported).
//
// Layout: each column is as wide as its widest cell and each row as tall as its tallest, with the theme's
// spacings between them and 4 pixels of padding around; an empty table is 20 x 20. A table never grows
// wider than the width its text gives it: when the cells would not fit, the columns share that width
// (a column whose cells ask for less than an even share keeps what it asks for) and the cells wrap inside
// their column. A cell's size change re-places the cells arithmetically; the other cells' text is not laid
// out again unless their column's width changes. That re-placing is incremental: it takes its column's
// width and its row's height again from their cells, and moves only what they move (the columns to the
// right, the rows below); the result is always the one a whole layout gives. Grid edits are placed the
// same way when the update bracket closes: the lines they inserted are measured from their cells, a line
// is measured again only when a removed cell was the last to reach its size, and only the cells of lines
// that changed size are placed again. A cell's place is not stored in it but read from its column's left
// and its row's top when asked, and cells name their column and row by line records: lines that only
// move, or are renumbered by an edit before them, move and renumber their cells without touching them.
#pragma once

#include "cuEnumIndex.h"
#include "diElementOperations.h"
#include "diPalette.h"
#include "diTableInteractive.h"
#include "diTextorElement.h"

#include <QFlags>
#include <QSize>

#include <memory>
#include <vector>

class TCustomTableElement;

// A column or row of a table. Cells name their column and row by these records, which the table numbers:
// a grid edit renumbers the lines after it, not the cells.
struct TTableLine {
  int Index = 0;
};

// A cell: a textor element that takes its options, content set, palette and accepted classes from the text
// holding the table, at least 30 pixels wide, with the padding of the "Container" skin and a single frame.
class TTableCellElement : public TTextorElement {
  QN_ELEMENT_CLASS(TTableCellElement)
public:
  TTableCellElement();

  // The cell's column and row, or -1 while it is in no grid (being made or freed).
  int Column() const { return FColumnLine ? FColumnLine->Index : -1; }
  int Row() const { return FRowLine ? FRowLine->Index : -1; }
  // The size (and descent) the cell's text asked for at its last layout; the table places the cell in a
  // rectangle at least this large.
  QSize CachedSize() const { return FCachedSize; }
  std::int32_t CachedDescent() const { return FCachedDescent; }
  // The width the cell would take were it not wrapped: its widest paragraph's rows laid end to end, plus
  // the padding.
  std::int32_t NaturalWidth() const { return FNaturalWidth; }
  TCustomTableElement *Table() const;

  void GetPadding(QMargins &padding) override;
  void GetMargins(QMargins &margins) override { margins = {}; }
  void PaintBackground(TCustomSheetCanvas &canvas) override;
  // A cell's text read as a tab-separated cell: its paragraphs joined by spaces, tabs as spaces.
  QString GridText();
  // After the base, a layout the table asked for while this cell was laying out runs now.
  void ContentChanged() override;

protected:
  // Stores the size and tells the table when it changed; the table decides where the cell goes.
  void ApplySize(std::int32_t descent, std::int32_t height, std::int32_t width) override;
  // A table's cells are many, and each asks for its room many times while it lays out.
  TOwnRoom *OwnRoom() override { return &FRoom; }

private:
  friend class TCustomTableElement;
  TTableLine *FColumnLine = nullptr, *FRowLine = nullptr;
  TOwnRoom FRoom;
  QSize FCachedSize;
  std::int32_t FCachedDescent = 0;
  std::int32_t FNaturalWidth = 0;
  bool FRelayoutPending = false;
  // Inserted by the grid edit of the open update bracket: its size is counted into its row and column
  // when the bracket closes.
  bool FFresh = false;
};

// The half-open range [Low, High) of columns or rows (or of boundaries between them).
struct TTableRange {
  int Low = 0, High = 0;
  bool Empty() const { return Low >= High; }
  bool operator==(const TTableRange &) const = default;
};

// What a grid edit did to a row or column of a placed grid, for the placement when the update bracket
// closes.
enum class TTableLineMark : std::uint8_t {
  Recount = 0x01,   // its size (and a column's demand) may have dropped: taken again from its cells
  Reported = 0x02,  // a cell that was there before reported a new size: the whole line is placed again
  Inserted = 0x04,  // inserted by the edit: all its cells are fresh
};
Q_DECLARE_FLAGS(TTableLineMarks, TTableLineMark)
Q_DECLARE_OPERATORS_FOR_FLAGS(TTableLineMarks)

class TCustomTableElement : public TVisualElement, public TInlineElementLink, private ITableInteractiveHost {
  QN_ELEMENT_CLASS(TCustomTableElement)
public:
  TCustomTableElement();

  int ColumnCount() const { return FColumnCount; }
  int RowCount() const { return FRowCount; }
  int Count(TTableOrientation orientation) const {
    return orientation == TTableOrientation::Columns ? FColumnCount : FRowCount;
  }
  // The cell at (column, row), or null outside the grid.
  TTableCellElement *Cell(int column, int row) const;
  const std::vector<TTableCellElement *> &Cells() const { return FCells; }
  // The width limit the cells of a column lay out with (the whole text width while the columns fit).
  std::int32_t ColumnLimit(int column) const;

  // The controller of the caret between columns or rows, which exists exactly while the table itself is
  // the sheet's focused element; null otherwise.
  TSchemeTableInteractive *Interactive() const { return FInteractive.get(); }
  bool HasSelection() const { return FInteractive && FInteractive->HasSelection(); }
  // The caret's orientation while focused, else columns.
  TTableOrientation CurrentOrientation() const;
  // What an edit selects when the update bracket closes (the caret goes to its high end).
  void SetPendingSelection(const TTableRange &range);

  // The update bracket: while open, no layout runs; when the outermost closes, a focused table takes the
  // pending selection (or the caret goes to 0), the element is Changed and laid out once.
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  using TUpdateLock = TPairScope<TCustomTableElement, &TCustomTableElement::BeginUpdate, &TCustomTableElement::EndUpdate>;

  // Grid edits (inside the update bracket). RemoveRange frees the cells of those columns (rows); with no
  // column (row) left, the table becomes empty. InsertContent reads the "Row" knots of `content` at
  // boundary `index`: columns (or everything, into an empty table) take the cell count of the first row,
  // rows add one row per "Row"; missing cells are empty and surplus ones are left unread. Answers the
  // inserted range.
  void RemoveRange(TTableOrientation orientation, TTableRange range);
  TTableRange InsertContent(TSchemeLoader &filer, TKnot &content, TTableOrientation orientation, int index);
  // Writes the rows of `range` (all columns of those rows, or those columns of all rows) as "Row" knots
  // under `knot` (in a snapshot, under its child "Floating").
  void SaveRange(TSchemeSaver &filer, TKnot &knot, TTableOrientation orientation, TTableRange range);

  // Records the column or row edit in `orientation`: the range the source names (the selection, all
  // columns or rows, or nothing) is removed and `content` (may be null) inserted at the caret (source
  // Selection while focused) or at the end. The orientation is the caller's: a row inserted into a table
  // that is not focused is a row, whatever a caret would say.
  enum class TEditSource : std::uint8_t { Selection, Whole, None };
  void EditGrid(TEditSource source, TTableOrientation orientation, const TKnot *content, TFilerMode mode,
                TFilerOptions options);
  // The column (row) insertion of the palette: one empty column (row) at the caret, or at the end while
  // the table is not focused.
  void InsertSeries(TTableOrientation orientation);
  // The cells' plain text as a grid: cells of a row separated by TAB, rows by CR LF; `range` restricts it
  // to those columns (rows) of the orientation.
  QString GridText(TTableOrientation orientation, TTableRange range);
  QString GridText() { return GridText(TTableOrientation::Columns, {0, FColumnCount}); }
  // The grid as an HTML <table> of the cells' text.
  QString GridHtml(TTableOrientation orientation, TTableRange range);

  // Lays the cells out (see the contract at the top of the file); skipped off a sheet, while hidden or
  // inside the update bracket.
  void Layout();
  // A cell's text asked for another size: the column limits are updated from that column's demand, and
  // the cell is re-placed with what it moves (a whole layout while the grid has not been placed whole
  // since it last changed).
  void CellSizeChanged(TTableCellElement &cell);

  // Overrides.
  bool IsFilled() override { return FColumnCount > 0 || FRowCount > 0; }
  // A new element (seNewElement) that is still empty becomes 3 rows of 4 empty cells.
  void SchemeEvent(TNotifyArg p) override;
  // The grid (GridText) ended by a line break, which makes a text set it on lines of its own. Cells are
  // separated by TAB, so that the text reads back as a table. An empty table has no text.
  void GetText(QString &builder) override;
  void GetReadableText(QString &builder) override;
  void Load(TSchemeLoader &filer, TKnot &knot) override;
  void Save(TSchemeSaver &filer, TKnot &knot) override;
  bool ShouldFilePart(TSchemeFiler &filer, TElement *part) override;
  void GetPadding(QMargins &padding) override { padding = QMargins(4, 4, 4, 4); }
  void GetAvailableSize(TVisualElement *child, QSize &size) override;
  void Realign(const TRealignOptions &options) override;
  void VisibleChanged() override;
  void Activate() override;
  bool ExecutePaletteItem(TVisualElement &target, TSchemePaletteItem &item, TPaletteCheck state) override;
  void GetPaletteItems(TPaletteItemList &list) override;
  bool CanCopy() override { return HasSelection(); }
  bool CanCopyText() override { return HasSelection(); }
  bool CanDelete() override { return HasSelection() && !IsReadOnly(); }
  void Delete() override;
  void Copy() override;
  void CopyText() override;
  bool Paste() override;
  void PaintChildren(TCustomSheetCanvas &canvas, TPaintFlags flags) override;
  void Paint(TCustomSheetCanvas &canvas, TPaintFlags flags) override;
  void FocusChanged() override;
  void GetCaret(TCaretKind &kind, QRect &rect) override;
  void KeyDown(int &key, Qt::KeyboardModifiers shift) override;
  void MouseDown(const QPoint &point, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                 TClickKind click) override;
  void MouseMove(const QPoint &point, Qt::KeyboardModifiers shift) override;
  void MouseUp(const QPoint &point, Qt::MouseButton button, Qt::KeyboardModifiers shift) override;
  void CancelMode() override;
  void SelectAll() override;
  int GetCursor(const QPoint &point) override;
  void SetFocus(TNavigation direction, const QString &focusData, TVisualElement *fromChild,
                const QPoint *point) override;
  bool FindFocusTarget(TFindMode mode, const TFindData &findData, TVisualElement *&fromChild,
                       TVisualElement *&next, TFindDirection direction) override;

  // The boundary at `point` (table coordinates) between columns or rows: exact, only a point in a gap (or
  // the padding before the first, or after the last while inside the table) answers, else -1; nearest,
  // a point inside a column answers the closer of its two boundaries, and points beyond the table clamp.
  int BoundaryAt(const QPoint &point, TTableOrientation orientation, TBoundaryPick pick) const;

protected:
  void Freeing() override;
  virtual const TElementClass &CellClass() { return TTableCellElement::Class(); }

private:
  // The host side of the controller.
  bool CanEdit() override { return !IsReadOnly(); }
  TVisualElement *CellAt(int column, int row) override;
  int IndexCount(TTableOrientation orientation) override { return Count(orientation); }
  int BoundaryAtPoint(const QPoint &point, TTableOrientation orientation, TBoundaryPick pick) override {
    return BoundaryAt(point, orientation, pick);
  }
  void CaretChanged(TTableCaretChange change) override;
  void SelectionChanged() override;
  void MouseModeChanged() override;
  void CursorChanged() override;
  void OrientationChanged() override { SelectionChanged(); }
  void DeleteRequested() override { Delete(); }

  // Selects the cells of columns (rows, by the current orientation) [low, high) and no other; it touches
  // only the cells selected before and those selected now.
  void SelectCells(int low, int high);
  // Numbers the columns (rows) from `from` on after the grid changed.
  void RenumberLines(TTableOrientation orientation, int from);
  // The cells are placed by the table (TVisualElement::SetPlacedByParent): a cell stands at its column's
  // left and its row's top as last placed, so that moving lines moves their cells without touching them.
  QPoint ChildPlace(const TVisualElement &child) const override;
  // Whether the placement vectors hold a whole placement of the present grid (kept through grid edits
  // inside the update bracket, which mark what they change in FRowMarks and FColumnMarks).
  bool PlacedWhole() const;
  // Forgets the placement: the next layout is a whole one.
  void DropPlacement();
  // When the update bracket closes after grid edits on a placed grid: takes again the demands, widths and
  // heights of the marked columns and rows, counts the fresh cells into theirs, and re-places only the
  // cells whose column or row moved or changed size; false when that cannot be done (the placement was
  // not whole, or column limits changed for columns holding cells that were there before), which leaves
  // it to a whole layout.
  bool PlaceGridEdit();
  // Computes the columns' width limits from the cells' natural widths and the room; the cells of a column
  // whose limit changed lay out again. UpdateColumnLimits takes every column's demand (its cells' widest
  // natural width) again; UpdateColumnDemand takes one column's again and answers whether it changed;
  // ApplyColumnLimits computes the limits from the demands.
  void UpdateColumnLimits();
  bool UpdateColumnDemand(int column);
  void ApplyColumnLimits();
  // After one cell's size changed, re-places what that moves (see the contract at the top of the file);
  // false when the grid was not placed whole since it last changed, which leaves it to a whole layout.
  bool PlaceChangedCell(TTableCellElement &cell);
  // A cell's size from the placed grid (its place is its lines'), and the table's size and baseline from
  // it (repainting the table when lines moved).
  void PlaceCell(TTableCellElement &cell);
  void ApplyGridBounds();
  // The left edge of column `column` (at ColumnCount: the right edge of the last, plus the spacing).
  std::int32_t ColumnLeft(int column) const;
  std::int32_t RowTop(int row) const;
  QRect SelectionBand() const;

  int FColumnCount = 0, FRowCount = 0;
  std::vector<TTableCellElement *> FCells;  // parts of the table, row by row
  std::vector<std::unique_ptr<TTableLine>> FColumnLines, FRowLines;  // numbered by their place
  std::vector<std::int32_t> FColumnLimits;
  // Each column's demand: its cells' widest natural width, at least 30. Stale after a cell's size changed
  // while no layout could take it (inside the update bracket or another layout), and after grid edits.
  std::vector<std::int32_t> FColumnDemands;
  bool FDemandsStale = true;
  // The placed grid: column lefts and widths, row tops and heights (as of the last layout).
  std::vector<std::int32_t> FColumnLefts, FColumnWidths, FRowTops, FRowHeights;
  // The vectors above hold a whole layout of the present grid with these spacings (false after grid edits).
  bool FPlaced = false;
  std::int32_t FPlacedSpacingH = 0, FPlacedSpacingV = 0;
  // Some column or row moved since the table last repainted itself (its cells moved with it, unpainted).
  bool FCellsShifted = false;
  // What the grid edits of the open update bracket changed, by row and by column (sized as the placement
  // vectors while the placement is whole, otherwise unused).
  std::vector<TTableLineMarks> FRowMarks, FColumnMarks;
  // How many cells of each column (row) reach its width (height) or demand, so that removing a cell
  // takes the line again only when it was the last to reach it. Kept with the vectors above.
  std::vector<std::int32_t> FColumnWidthTies, FColumnDemandTies, FRowHeightTies;
  // Columns were inserted or removed in the open update bracket: the limits are due again.
  bool FColumnsEdited = false;
  // The fresh cells of the open update bracket (each in the grid: freed cells leave it first).
  std::vector<TTableCellElement *> FFreshCells;
  // The cells whose own selection is set (each in the grid: freed cells leave it first).
  std::vector<TTableCellElement *> FSelectedCells;
  int FUpdateCount = 0;
  bool FLayingOut = false;
  bool FApplyingLimits = false;
  bool FPendingSet = false;
  TTableRange FPending;
  std::unique_ptr<TSchemeTableInteractive> FInteractive;
};

// The table kind of this program: it can be disabled.
class TElement_Table : public TCustomTableElement {
  QN_ELEMENT_CLASS(TElement_Table)
public:
  TElement_Table();
};

// Removes and/or inserts columns or rows of a table; undo puts back what was removed with the same
// identities, and redo re-creates what was inserted with the identities of the first run.
class TTableEditOperation : public TElementOperation {
public:
  explicit TTableEditOperation(TCustomTableElement *table) : TElementOperation(table, TMessageRefresh::Held) {}

  TTableOrientation Orientation = TTableOrientation::Columns;
  TTableRange Range;
  int InsertIndex = 0;
  TNodePtr<TKnot> InsertContent;
  TFilerMode InsertMode = TFilerMode::Document;
  TFilerOptions InsertOptions;
  TNodePtr<TKnot> RemovedContent;
  TTableRange InsertedRange;

protected:
  void DoOnElement(TElement *element) override;
  void UndoOnElement(TElement *element) override;
};

// Cells of the strip "diTableElementLargeImages".
enum class TTableElementImage { InsertColumn = 0, InsertRow = 1, Table = 2 };

// What the unit registers at start-up: the strips "diTableElementLargeImages" (32-pixel list) and
// "diTableElementSmallImages" (16-pixel list); the table in the inline elements group and in the group of
// data elements (after the image), which the document root accepts; the commands insert column and insert row ("Series")
// and the element command "Table" in the "Insert" group.
struct TTableElements {
  int LargeImages;
  int SmallImages;
  TSchemePaletteItem *InsertColumn, *InsertRow;
  TElementPaletteItem *Table;
  // The index of a cell of "diTableElementLargeImages" in the 32-pixel list.
  int LargeImage(TTableElementImage cell) const { return LargeImages + int(Index(cell)); }
};
const TTableElements &TableElements();

// Reads clipboard text or HTML as a grid for a new table: a tab-separated block of two or more lines with
// the same number of tabs (at least one), or the first <table> of an HTML text (cell text only). Answers a
// "LoomContent" knot of "Row"/"Cell" knots (each cell holding its text's content knots), or null.
TNodePtr<TKnot> GridContentFromText(const QString &text);
TNodePtr<TKnot> GridContentFromHtml(const QString &html);
// What a text that accepts tables pastes from a clipboard holding such a grid (HTML first): content
// holding one table of those cells; null otherwise. Installed as the textor's clipboard content reader.
TNodePtr<TKnot> ClipboardTable(TTextorElement &target, const TClipboard &clipboard);
