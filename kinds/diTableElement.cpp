/*
 * Implements a table element as a grid of text cells kept row by row in FCells, where each cell
 * points at a column line record and a row line record that RenumberLines keeps numbered. Grid
 * edits (InsertContent, RemoveRange) run inside an update bracket. When it closes, EndUpdate
 * either patches the placement in place (PlaceGridEdit) using per-line marks, tie counts and fresh
 * cells, or drops the placement and lays out the whole grid. A cell's width is capped by its
 * column's limit, which comes from the demands of all columns (their widest natural cell widths)
 * and the parent's room. Cells report new sizes through ApplySize and CellSizeChanged. Filing, the
 * clipboard and the undoable TTableEditOperation all move grids as "LoomContent" knots of Row and
 * Cell children.
 */
#include "diTableElement.h"

#include "cuDesktop.h"
#include "cuHtmlText.h"
#include "cuStrings.h"
#include "diCanvas.h"
#include "diClassesImages.h"
#include "diDataElement.h"
#include "diFiling.h"
#include "diSchemeImages.h"
#include "diSheet.h"
#include "diSheetSettings.h"
#include "diThemes.h"

#include <QRegularExpression>

#include <algorithm>
#include <iterator>
#include <numeric>

namespace {
// Node names of the grid content: a content root holds Row children, each Row holds Cell children,
// and a non-empty cell holds one Chars child whose Value is the text.
const QString kRow = QStringLiteral("Row");
const QString kCell = QStringLiteral("Cell");
const QString kFloating = QStringLiteral("Floating");
const QString kLoomContent = QStringLiteral("LoomContent");
const QString kChars = QStringLiteral("Chars");
const QString kValue = QStringLiteral("Value");

// Text this program puts on the clipboard ends its lines with a line feed, as the desktop's programs expect.
QString WithLineFeeds(QString text) { return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")); }

// A "LoomContent" root as this unit writes it.
TNodePtr<TKnot> NewContentKnot() {
  TNodePtr<TKnot> knot = MakeNode<TKnot>(kLoomContent);
  knot->SetAddedOptions(koPositionalChildren);
  return knot;
}

// The number of children named `name`, without marking any read.
int CountNamed(const TKnot &knot, const QString &name) {
  int n = 0;
  for (TKnot *k = knot.FirstKnot(); k; k = k->NextKnot())
    n += k->Name() == name;
  return n;
}

// Counts a cell's `size` into a line's `largest` size and the number of its cells that reach it.
void CountInto(std::int32_t &largest, std::int32_t &ties, std::int32_t size) {
  // Example: with largest 40 and ties 2, a size of 50 gives 50 and 1, a size of 40 gives 40 and 3,
  // and a size of 30 changes neither.
  if (size > largest) {
    largest = size;
    ties = 1;
  } else if (size == largest) {
    ++ties;
  }
}

// Takes a freed cell's `size` out of a line's: true when the line must be taken again from its cells.
bool CountOut(std::int32_t largest, std::int32_t &ties, std::int32_t size) {
  // Only a size at or above the largest matters. A larger size means the record is already out of
  // step, so the line is recounted. An equal size uses up one tie, and the last tie forces a
  // recount. Example: with largest 40 and ties 2, a size of 40 leaves ties 1 and returns false; a
  // second size of 40 leaves ties 0 and returns true.
  return size >= largest && (size > largest || --ties <= 0);
}

// Grid content is a content root with one "Row" per line, one "Cell" with one "Chars" per cell.
TNodePtr<TKnot> NewGridContent() {
  TNodePtr<TKnot> knot = NewContentKnot();
  knot->WriteStr(QStringLiteral("FormatVersion"), FormatVersionText());
  return knot;
}

TKnot *AddGridRow(TKnot &grid) {
  TKnot *row = grid.AddChild(kRow);
  row->SetAddedOptions(koPositionalChildren);
  return row;
}

void AddGridCell(TKnot &row, const QString &text) {
  TKnot *cell = row.AddChild(kCell);
  // An empty text adds no Chars child, so the cell loads the same way as an empty cell that was
  // filed.
  if (!text.isEmpty())
    cell->AddChild(kChars)->WriteStr(kValue, text);
}

// A grid of cell texts as content.
TNodePtr<TKnot> GridContent(const std::vector<QStringList> &rows) {
  // Rows of different lengths are written as given. InsertContent later takes the first row's cell
  // count as the width, filling short rows with empty cells and leaving extra cells unread.
  TNodePtr<TKnot> knot = NewGridContent();
  for (const QStringList &cells : rows) {
    TKnot *row = AddGridRow(*knot);
    for (const QString &text : cells)
      AddGridCell(*row, text);
  }
  return knot;
}

// The parts of `text` between the separators `separator`, as views into it: n separators give n + 1 parts.
template <class F> void ForEachPart(QStringView text, char16_t separator, F &&part) {
  // Example: "a\tb\t" split at tabs calls part with "a", then "b", then "" (a trailing separator
  // gives an empty last part). An empty text gives one empty part.
  for (qsizetype start = 0;;) {
    qsizetype end = text.indexOf(separator, start);
    if (end < 0)
      end = text.size();
    part(text.sliced(start, end - start));
    // end equals the size only when no separator is left. A separator at the very end leaves start
    // equal to the size, so one more empty part follows.
    if (end == text.size())
      return;
    start = end + 1;
  }
}
}  // namespace

// ---------------------------------------------------------------------------------------------------------
// TTableCellElement

QN_DEFINE_ELEMENT_CLASS(TTableCellElement, TTextorElement)

TTableCellElement::TTableCellElement() {
  SetTextorOptions(TextorOptions() | TTextorOption::Delegate | TTextorOption::MinWidth30);
}

// Null when the owner element is not a table.
TCustomTableElement *TTableCellElement::Table() const { return dynamic_cast<TCustomTableElement *>(OwnerElement()); }

void TTableCellElement::GetPadding(QMargins &padding) {
  // Without a sheet there is no canvas to read the skin from, so the padding is zero.
  padding = Sheet() ? Sheet()->Canvas().SkinPadding(TSheetThemeElement::Container) : QMargins();
}

void TTableCellElement::PaintBackground(TCustomSheetCanvas &canvas) {
  canvas.DrawSkin(TSheetThemeElement::FrameSingle, ClientRect());
}

// Flattens the cell to a single line so the tab-and-CRLF grid text stays a grid. CRLF is replaced
// first, so it becomes one space rather than two.
QString TTableCellElement::GridText() {
  QString text;
  GetReadableText(text);
  text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
  text.replace(u'\n', u' ');
  text.replace(u'\r', u' ');
  text.replace(u'\t', u' ');
  return text;
}

void TTableCellElement::ContentChanged() {
  TTextorElement::ContentChanged();
  // ApplyColumnLimits sets this flag when it changes the limit of a cell that is laying out. The
  // deferred relayout runs here, after the base class has handled the change. The flag is cleared
  // first so that the relayout can set it again.
  if (FRelayoutPending) {
    FRelayoutPending = false;
    Textor().InvalidateAllLayouts();
  }
}

void TTableCellElement::ApplySize(std::int32_t descent, std::int32_t height, std::int32_t width) {
  // What the cell would ask for with room enough: its widest paragraph's rows end to end, plus what the
  // cell adds around its widest row (padding, margins, indents) as this layout measured it.
  int natural = 0, widestRow = 0;
  for (TParagraph *p = Textor().FirstParagraph(); p; p = p->Next()) {
    int sum = 0;
    for (const TRow &row : p->Rows()) {
      sum += row.Width;
      widestRow = std::max(widestRow, row.Width);
    }
    natural = std::max(natural, sum);
  }
  QMargins padding;
  GetPadding(padding);
  // around is what this layout added beside the widest row, and never less than the padding plus
  // 2. Example: width 120, widest row 100, padding 4 + 4 gives around = max(20, 10) = 20. A
  // paragraph whose rows are 100 and 60 wide gives natural 160, so naturalWidth = max(120, 180) =
  // 180.
  const std::int32_t around = std::max(width - widestRow, padding.left() + padding.right() + 2);
  const std::int32_t naturalWidth = std::max(width, natural + around);
  const QSize size(width, height);
  const bool changed = size != FCachedSize || descent != FCachedDescent || naturalWidth != FNaturalWidth;
  FCachedSize = size;
  FCachedDescent = descent;
  FNaturalWidth = naturalWidth;
  // When the size, descent and natural width are all unchanged, only a repaint is needed. The
  // table is told only of a real change, so its recounting does not run otherwise.
  if (!changed) {
    Invalidate();
    return;
  }
  if (TCustomTableElement *table = Table())
    table->CellSizeChanged(*this);
}

// ---------------------------------------------------------------------------------------------------------
// TCustomTableElement: the grid

QN_DEFINE_ABSTRACT_ELEMENT_CLASS(TCustomTableElement, TVisualElement)

TCustomTableElement::TCustomTableElement() {
  InitOptions(Options() | TElementOption::Checked);
  InitVisualOptions(VisualOptions() | TVisualOption::Pressable | TVisualOption::Focusable | TVisualOption::CanPaste |
                    TVisualOption::CanSelectAll);
  // The 20 by 20 box matches the bounds that Layout gives an empty grid.
  SetBounds(Box().Sized(20, 20));
}

TTableCellElement *TCustomTableElement::Cell(int column, int row) const {
  // FCells is row-major: cell (column 2, row 1) in a 4-column grid is at 2 + 1 * 4 = 6.
  // Coordinates out of range give null instead of reading outside the list.
  if (column < 0 || row < 0 || column >= FColumnCount || row >= FRowCount)
    return nullptr;
  return FCells[std::size_t(column + row * FColumnCount)];
}

std::int32_t TCustomTableElement::ColumnLimit(int column) const {
  // A column with no limit yet, because the limits were not computed or the index is out of range,
  // lays out unlimited.
  if (column < 0 || std::size_t(column) >= FColumnLimits.size())
    return kUnlimitedWidth;
  return FColumnLimits[std::size_t(column)];
}

TTableOrientation TCustomTableElement::CurrentOrientation() const {
  // Without an interactive object (the table is not focused), the table counts lines in columns.
  return FInteractive ? FInteractive->Orientation() : TTableOrientation::Columns;
}

void TCustomTableElement::SetPendingSelection(const TTableRange &range) {
  // Kept until the outermost EndUpdate, which selects this range instead of collapsing the
  // selection.
  FPending = range;
  FPendingSet = true;
}

void TCustomTableElement::EndUpdate() {
  // Only the outermost close does the work; nested closes just count down.
  if (--FUpdateCount > 0)
    return;
  // A selection set during the bracket, such as by an edit operation, wins. Otherwise the
  // selection collapses to the empty range at 0.
  if (FInteractive) {
    if (FPendingSet)
      FInteractive->Select(FPending.Low, FPending.High);
    else
      FInteractive->Select(0, 0);
  }
  FPendingSet = false;
  Changed();
  // The incremental placement is tried first. When it cannot be used (nothing placed, the theme
  // spacing changed, or a limit changed for a column of older cells), the placement is dropped and
  // the limits and the layout are redone from all cells.
  if (!PlaceGridEdit()) {
    DropPlacement();
    UpdateColumnLimits();
    Layout();
  }
  // Fresh cells, line marks and the columns-edited flag describe only the edits of this bracket,
  // so they are cleared for the next one.
  for (TTableCellElement *cell : FFreshCells)
    cell->FFresh = false;
  FFreshCells.clear();
  FColumnsEdited = false;
  std::fill(FRowMarks.begin(), FRowMarks.end(), TTableLineMarks());
  std::fill(FColumnMarks.begin(), FColumnMarks.end(), TTableLineMarks());
  // A mouse mode started before the edit is cancelled, and the cells' selected state is brought in
  // line with the new selection.
  if (FInteractive) {
    FInteractive->CancelMode();
    SelectionChanged();
  }
}

void TCustomTableElement::RenumberLines(TTableOrientation orientation, int from) {
  // A line's Index is its position in the vector. Lines before `from` keep their position after an
  // insertion or removal there, so only the tail is renumbered. A negative `from` starts at 0.
  std::vector<std::unique_ptr<TTableLine>> &lines =
      orientation == TTableOrientation::Columns ? FColumnLines : FRowLines;
  for (std::size_t i = std::size_t(std::max(0, from)); i < lines.size(); ++i)
    lines[i]->Index = int(i);
}

QPoint TCustomTableElement::ChildPlace(const TVisualElement &child) const {
  // Only cells are placed by the table.
  const auto &cell = static_cast<const TTableCellElement &>(child);
  const int c = cell.Column(), r = cell.Row();
  // A cell that has no placed line, because its index is past the placed vectors or negative,
  // falls back to the base class's place.
  if (c >= 0 && r >= 0 && std::size_t(c) < FColumnLefts.size() && std::size_t(r) < FRowTops.size())
    return {FColumnLefts[std::size_t(c)], FRowTops[std::size_t(r)]};
  return TVisualElement::ChildPlace(child);
}

bool TCustomTableElement::PlacedWhole() const {
  // The incremental paths may patch the placement vectors only while every vector matches the
  // current counts and the demands are current. Any mismatch leads to a full layout instead.
  const auto columns = std::size_t(FColumnCount), rows = std::size_t(FRowCount);
  return FPlaced && !FDemandsStale && FColumnWidths.size() == columns && FColumnLefts.size() == columns &&
         FColumnDemands.size() == columns && FColumnLimits.size() == columns && FColumnMarks.size() == columns &&
         FColumnWidthTies.size() == columns && FColumnDemandTies.size() == columns && FRowHeights.size() == rows &&
         FRowTops.size() == rows && FRowMarks.size() == rows && FRowHeightTies.size() == rows;
}

void TCustomTableElement::DropPlacement() {
  // The vectors stay, but PlacedWhole becomes false, so the next pass computes demands, limits and
  // sizes from all cells.
  FPlaced = false;
  FDemandsStale = true;
}

void TCustomTableElement::RemoveRange(TTableOrientation orientation, TTableRange range) {
  const int count = Count(orientation);
  // Example: with count 5, the range {3, 9} becomes {3, 5}, while {6, 8} becomes {5, 5} and
  // returns without change.
  range.Low = std::clamp(range.Low, 0, count);
  range.High = std::clamp(range.High, range.Low, count);
  if (range.Empty())
    return;
  const TUpdateLock lock(*this);
  const bool columns = orientation == TTableOrientation::Columns;
  // Read before any vector changes: the placement vectors are patched in step with the cells only
  // when they were whole at the start.
  const bool placed = PlacedWhole();
  const auto low = std::ptrdiff_t(range.Low), high = std::ptrdiff_t(range.High);
  const auto columnCount = std::ptrdiff_t(FColumnCount);
  std::vector<TTableCellElement *> freed;
  // The records of the removed lines, which the freed cells name until they go.
  std::vector<std::unique_ptr<TTableLine>> goneLines;
  const auto takeLines = [&goneLines](std::vector<std::unique_ptr<TTableLine>> &lines, std::ptrdiff_t from,
                                      std::ptrdiff_t to) {
    std::move(lines.begin() + from, lines.begin() + to, std::back_inserter(goneLines));
    lines.erase(lines.begin() + from, lines.begin() + to);
  };
  // A line of the other orientation whose size (or demand) only freed cells reached is taken again.
  const auto recount = [](std::int32_t size, std::int32_t largest, std::int32_t &ties, TTableLineMarks &mark) {
    // Each freed cell takes its size out of the crossing line. Example: a row whose height 30 was
    // reached by two cells, both freed, ends with ties 0 and is marked for recount.
    if (CountOut(largest, ties, size))
      mark |= TTableLineMark::Recount;
  };
  if (columns) {
    const std::ptrdiff_t removed = high - low;
    // Each row keeps its cells before low and after high. Example: with 4 columns, removing {1, 3}
    // from the row [a b c d] keeps [a d] and frees b and c.
    freed.reserve(std::size_t(removed * FRowCount));
    std::vector<TTableCellElement *> kept;
    kept.reserve(FCells.size() - freed.capacity());
    for (int r = 0; r < FRowCount; ++r) {
      const auto row = FCells.begin() + r * columnCount;
      kept.insert(kept.end(), row, row + low);
      for (auto it = row + low; it != row + high; ++it) {
        freed.push_back(*it);
        if (placed)
          recount((*it)->CachedSize().height(), FRowHeights[std::size_t(r)], FRowHeightTies[std::size_t(r)],
                  FRowMarks[std::size_t(r)]);
      }
      kept.insert(kept.end(), row + high, row + columnCount);
    }
    FCells = std::move(kept);
    takeLines(FColumnLines, low, high);
    FColumnCount -= int(removed);
    FColumnsEdited = true;
    // Only the part of the range that the vector holds is erased. A shorter vector, such as limits
    // not yet computed for every column, loses only its existing entries.
    const auto erase = [&](auto &v) {
      if (std::size_t(low) < v.size())
        v.erase(v.begin() + low, v.begin() + std::min<std::ptrdiff_t>(std::ptrdiff_t(v.size()), high));
    };
    // The limits are kept in step even on an unplaced grid, because GetAvailableSize reads them by
    // column index while laying out.
    erase(FColumnLimits);
    if (placed) {
      erase(FColumnWidths);
      erase(FColumnLefts);
      erase(FColumnDemands);
      erase(FColumnMarks);
      erase(FColumnWidthTies);
      erase(FColumnDemandTies);
    }
  } else {
    // Rows are contiguous in FCells, so rows low to high form one block of (high − low) × columns
    // cells.
    const auto first = FCells.begin() + low * columnCount, last = FCells.begin() + high * columnCount;
    freed.assign(first, last);
    if (placed)
      for (TTableCellElement *cell : freed) {
        const auto c = std::size_t(cell->Column());
        recount(cell->CachedSize().width(), FColumnWidths[c], FColumnWidthTies[c], FColumnMarks[c]);
        recount(cell->NaturalWidth(), FColumnDemands[c], FColumnDemandTies[c], FColumnMarks[c]);
      }
    FCells.erase(first, last);
    takeLines(FRowLines, low, high);
    FRowCount -= range.High - range.Low;
    if (placed) {
      FRowHeights.erase(FRowHeights.begin() + low, FRowHeights.begin() + high);
      FRowTops.erase(FRowTops.begin() + low, FRowTops.begin() + high);
      FRowMarks.erase(FRowMarks.begin() + low, FRowMarks.begin() + high);
      FRowHeightTies.erase(FRowHeightTies.begin() + low, FRowHeightTies.begin() + high);
    }
  }
  if (!placed)
    DropPlacement();
  // Removing the last column or row leaves no cells, so the lines of the other orientation are
  // dropped too and the grid becomes 0 by 0.
  if (FColumnCount == 0 || FRowCount == 0) {
    freed.insert(freed.end(), FCells.begin(), FCells.end());
    FCells.clear();
    takeLines(FColumnLines, 0, std::ptrdiff_t(FColumnLines.size()));
    takeLines(FRowLines, 0, std::ptrdiff_t(FRowLines.size()));
    FColumnCount = FRowCount = 0;
    DropPlacement();
  }
  // The freed cells leave their lines, and the lists of selected and fresh cells (marked by a column of
  // -1), before they go.
  for (TTableCellElement *cell : freed)
    cell->FColumnLine = cell->FRowLine = nullptr;
  // These are the cells whose lines were just cleared.
  std::erase_if(FSelectedCells, [](const TTableCellElement *cell) { return cell->Column() < 0; });
  std::erase_if(FFreshCells, [](const TTableCellElement *cell) { return cell->Column() < 0; });
  RenumberLines(orientation, range.Low);
  // The cells are freed last, after no list or line refers to them.
  for (TTableCellElement *cell : freed)
    cell->Free();
}

TTableRange TCustomTableElement::InsertContent(TSchemeLoader &filer, TKnot &content, TTableOrientation orientation,
                                               int index) {
  const TUpdateLock lock(*this);
  // An empty grid takes both counts from the content and starts at index 0. Otherwise only the
  // count along `orientation` comes from the content, and the other count stays the grid's.
  const bool wasEmpty = FColumnCount == 0 || FRowCount == 0;
  const bool columns = orientation == TTableOrientation::Columns;
  TKnot *firstRow = content.FindChild(kRow);
  // With no Row child nothing is inserted, and the result is the empty range at `index`.
  if (!firstRow)
    return {index, index};
  if (wasEmpty) {
    // The stale lines of a grid with zero columns or zero rows are dropped, because the content
    // brings both sets of lines.
    FColumnCount = FRowCount = 0;
    FColumnLines.clear();
    FRowLines.clear();
    index = 0;
  }
  index = std::clamp(index, 0, Count(orientation));
  // The first row's cell count sets the width of a new block. Inserting rows into a 3-column grid
  // reads 3 cells from each row, whatever the content holds.
  const int newColumns = (wasEmpty || columns) ? CountNamed(*firstRow, kCell) : FColumnCount;
  const int newRows = (wasEmpty || !columns) ? CountNamed(content, kRow) : FRowCount;
  if (newColumns == 0 || newRows == 0)
    return {index, index};
  const int oldColumns = FColumnCount;
  std::vector<TTableCellElement *> cells;
  cells.reserve(std::size_t(newColumns) * std::size_t(newRows));
  TKnot *rowKnot = firstRow;
  // Rows past the end of the content get empty cells. This happens only when inserting columns
  // into a taller grid, because newRows is then FRowCount.
  for (int j = 0; j < newRows; ++j) {
    if (rowKnot)
      rowKnot->SetAddedOptions(rowKnot->AddedOptions() | koPositionalChildren);
    TKnot *cellKnot = nullptr;
    bool rowEnded = !rowKnot;
    for (int k = 0; k < newColumns; ++k) {
      // Only the cells read are marked read: surplus cells of a longer row stay unread and are reported.
      if (!rowEnded) {
        cellKnot = rowKnot->FindChildAfter(kCell, cellKnot);
        rowEnded = !cellKnot;
      }
      auto *cell = static_cast<TTableCellElement *>(CreatePart(CellClass(), this, nullptr));
      cells.push_back(cell);
      if (cellKnot && !rowEnded) {
        cell->Load(filer, *cellKnot);
      } else {
        // A missing cell loads from an empty Cell knot, so it gets the same state as a cell that
        // was filed empty.
        TNodePtr<TKnot> empty = MakeNode<TKnot>(kCell);
        cell->Load(filer, *empty);
      }
    }
    if (rowKnot)
      rowKnot = rowKnot->FindNextNamed(kRow);
  }
  // The new lines, and the new cells' lines (the cells were made row by row).
  const auto newLines = [](std::vector<std::unique_ptr<TTableLine>> &lines, int at, int n) {
    for (int i = 0; i < n; ++i)
      lines.insert(lines.begin() + at + i, std::make_unique<TTableLine>());
  };
  // The orientation that gets no new lines keeps its lines, and the new cells join them from index
  // 0.
  const int columnAt = (wasEmpty || columns) ? index : 0, rowAt = (wasEmpty || !columns) ? index : 0;
  if (wasEmpty || columns)
    newLines(FColumnLines, columnAt, newColumns);
  if (wasEmpty || !columns)
    newLines(FRowLines, rowAt, newRows);
  // cells is row by row, so cell (k, j) is cells[j × newColumns + k]. It takes the k-th line from
  // columnAt and the j-th line from rowAt.
  for (int j = 0; j < newRows; ++j)
    for (int k = 0; k < newColumns; ++k) {
      TTableCellElement *cell = cells[std::size_t(j) * std::size_t(newColumns) + std::size_t(k)];
      cell->FColumnLine = FColumnLines[std::size_t(columnAt + k)].get();
      cell->FRowLine = FRowLines[std::size_t(rowAt + j)].get();
    }
  // Splice the new cells into the row-by-row list, keeping the placement of a placed grid with the new
  // lines marked; `places` gets each new cell's index in the grid, in grid order.
  const bool placed = !wasEmpty && PlacedWhole();
  std::vector<std::size_t> places;
  places.reserve(cells.size());
  if (wasEmpty) {
    FCells = std::move(cells);
    FColumnCount = newColumns;
    FRowCount = newRows;
    places.resize(FCells.size());
    std::iota(places.begin(), places.end(), std::size_t(0));
    DropPlacement();
  } else if (columns) {
    std::vector<TTableCellElement *> grid;
    grid.reserve(FCells.size() + cells.size());
    FColumnCount = oldColumns + newColumns;
    for (int r = 0; r < FRowCount; ++r) {
      const auto rowStart = FCells.begin() + std::ptrdiff_t(r) * oldColumns;
      grid.insert(grid.end(), rowStart, rowStart + index);
      const auto newStart = cells.begin() + std::ptrdiff_t(r) * newColumns;
      for (int k = 0; k < newColumns; ++k)
        places.push_back(grid.size() + std::size_t(k));
      grid.insert(grid.end(), newStart, newStart + newColumns);
      grid.insert(grid.end(), rowStart + index, rowStart + oldColumns);
    }
    FCells = std::move(grid);
    // The new columns lay out under their neighbour's limit, which they most often get (as when the
    // columns share a narrow width); the limits are computed again when the update bracket closes.
    const std::size_t at = std::min<std::size_t>(FColumnLimits.size(), std::size_t(index));
    // Example: limits [80, 50] with index 1 give 50 to each new column; index 2, at the end, takes
    // the 50 of column 1; index 0 takes 80. With no limits the guess is unlimited.
    const std::int32_t guess = at < FColumnLimits.size() ? FColumnLimits[at]
                               : at > 0                  ? FColumnLimits[at - 1]
                                                         : kUnlimitedWidth;
    FColumnLimits.insert(FColumnLimits.begin() + std::ptrdiff_t(at), std::size_t(newColumns), guess);
    FColumnsEdited = true;
    if (placed) {
      const auto at = std::ptrdiff_t(index), n = std::ptrdiff_t(newColumns);
      // New columns start with zero width, an unknown left of -1 and the minimum demand of 30.
      // Their marks make PlaceGridEdit count them from their cells and place them whole.
      FColumnWidths.insert(FColumnWidths.begin() + at, n, 0);
      FColumnLefts.insert(FColumnLefts.begin() + at, n, -1);
      FColumnDemands.insert(FColumnDemands.begin() + at, n, 30);
      FColumnMarks.insert(FColumnMarks.begin() + at, n, TTableLineMark::Inserted | TTableLineMark::Recount);
      FColumnWidthTies.insert(FColumnWidthTies.begin() + at, n, 0);
      FColumnDemandTies.insert(FColumnDemandTies.begin() + at, n, 0);
    }
  } else {
    // New rows go in as one block at index × columns, so their places are consecutive.
    const auto at = FCells.begin() + std::ptrdiff_t(index) * FColumnCount;
    const std::size_t first = std::size_t(index) * std::size_t(FColumnCount);
    FCells.insert(at, cells.begin(), cells.end());
    places.resize(cells.size());
    std::iota(places.begin(), places.end(), first);
    FRowCount += newRows;
    if (placed) {
      const auto r = std::ptrdiff_t(index), n = std::ptrdiff_t(newRows);
      FRowHeights.insert(FRowHeights.begin() + r, n, 0);
      FRowTops.insert(FRowTops.begin() + r, n, -1);
      FRowMarks.insert(FRowMarks.begin() + r, n, TTableLineMark::Inserted | TTableLineMark::Recount);
      FRowHeightTies.insert(FRowHeightTies.begin() + r, n, 0);
    }
  }
  if (!placed)
    DropPlacement();
  // Renumbering from the insertion point gives each shifted line its new index. For the
  // orientation with no new lines it starts at 0, and the indices it writes are unchanged.
  RenumberLines(TTableOrientation::Columns, columnAt);
  RenumberLines(TTableOrientation::Rows, rowAt);
  // Fresh cells matter only to a placed grid (PlaceGridEdit); a grid laid out whole when the bracket closes,
  // such as a new or pasted table, is not walked once more to mark and unmark its cells.
  if (placed) {
    FFreshCells.reserve(FFreshCells.size() + places.size());
    for (const std::size_t i : places) {
      TTableCellElement *cell = FCells[i];
      cell->FFresh = true;
      FFreshCells.push_back(cell);
    }
  }
  // Visual order follows the grid: each new cell goes before the cell that follows it (attached already,
  // as the new cells attach from the last).
  for (auto i = places.rbegin(); i != places.rend(); ++i) {
    TTableCellElement *following = *i + 1 < FCells.size() ? FCells[*i + 1] : nullptr;
    FCells[*i]->SetVisualParentAt(this, following);
    FCells[*i]->SetPlacedByParent(true);
  }
  // Example: inserting 2 columns at index 3 returns {3, 5}.
  return {index, index + (columns ? newColumns : newRows)};
}

void TCustomTableElement::SaveRange(TSchemeSaver &filer, TKnot &knot, TTableOrientation orientation,
                                    TTableRange range) {
  TKnot *owner = &knot;
  // A snapshot wraps the rows in a Floating child, which Load and TTableEditOperation look for in
  // that mode.
  if (filer.Mode() == TFilerMode::Snapshot) {
    owner = knot.AddChild(kFloating);
    owner->SetAddedOptions(koPositionalChildren);
  }
  const bool columns = orientation == TTableOrientation::Columns;
  // The Columns orientation saves every row but only the columns in the range; the Rows
  // orientation does the reverse. Example: columns {1, 3} of a 4 by 2 grid write 2 rows of 2
  // cells.
  const int rowLow = columns ? 0 : range.Low, rowHigh = columns ? FRowCount : range.High;
  const int columnLow = columns ? range.Low : 0, columnHigh = columns ? range.High : FColumnCount;
  for (int r = rowLow; r < rowHigh; ++r) {
    TKnot *row = owner->AddChild(kRow);
    row->SetAddedOptions(koPositionalChildren);
    for (int c = columnLow; c < columnHigh; ++c)
      Cell(c, r)->Save(filer, *row->AddChild(kCell));
  }
}

// ---------------------------------------------------------------------------------------------------------
// Filing

void TCustomTableElement::SchemeEvent(TNotifyArg p) {
  TVisualElement::SchemeEvent(p);
  // Only a new element that is not filled and has a scheme to load into gets the starting grid.
  if (p != seNewElement || IsFilled() || !Scheme())
    return;
  // A new table starts as 3 rows of 4 empty cells, loaded through the same path as pasted content.
  std::vector<QStringList> rows(3, QStringList(4, QString()));
  TNodePtr<TKnot> content = GridContent(rows);
  TSchemeLoader loader(*Scheme(), nullptr, content.get(), {}, TFilerMode::Document);
  InsertContent(loader, *content, TTableOrientation::Columns, 0);
  loader.Finish();
}

void TCustomTableElement::Load(TSchemeLoader &filer, TKnot &knot) {
  // Positional, so that a problem reported below names the row and cell it lies in.
  knot.SetAddedOptions(knot.AddedOptions() | koPositionalChildren);
  TVisualElement::Load(filer, knot);
  // In a snapshot the rows sit under Floating; a knot without Floating leaves the table empty.
  TKnot *rows = filer.Mode() == TFilerMode::Snapshot ? knot.FindChild(kFloating) : &knot;
  if (rows)
    InsertContent(filer, *rows, TTableOrientation::Columns, 0);
}

void TCustomTableElement::Save(TSchemeSaver &filer, TKnot &knot) {
  TVisualElement::Save(filer, knot);
  if (filer.Mode() == TFilerMode::Snapshot)
    knot.SetAddedOptions(knot.AddedOptions() | koPositionalChildren);
  // Saves all rows, each with every column.
  SaveRange(filer, knot, TTableOrientation::Rows, {0, FRowCount});
}

bool TCustomTableElement::ShouldFilePart(TSchemeFiler &filer, TElement *part) {
  // The cells are filed by the rows, not as parts.
  if (dynamic_cast<TTableCellElement *>(part))
    return false;
  return TVisualElement::ShouldFilePart(filer, part);
}

QString TCustomTableElement::GridText(TTableOrientation orientation, TTableRange range) {
  const bool columns = orientation == TTableOrientation::Columns;
  const int rowLow = columns ? 0 : range.Low, rowHigh = columns ? FRowCount : range.High;
  const int columnLow = columns ? range.Low : 0, columnHigh = columns ? range.High : FColumnCount;
  QString text;
  for (int r = rowLow; r < rowHigh; ++r) {
    // Rows are separated by CRLF and cells by a tab, with nothing after the last cell. Example: a
    // 2 by 2 grid gives "a\tb\r\nc\td".
    if (r > rowLow)
      text += QStringLiteral("\r\n");
    for (int c = columnLow; c < columnHigh; ++c) {
      if (c > columnLow)
        text += u'\t';
      text += Cell(c, r)->GridText();
    }
  }
  return text;
}

QString TCustomTableElement::GridHtml(TTableOrientation orientation, TTableRange range) {
  const bool columns = orientation == TTableOrientation::Columns;
  const int rowLow = columns ? 0 : range.Low, rowHigh = columns ? FRowCount : range.High;
  const int columnLow = columns ? range.Low : 0, columnHigh = columns ? range.High : FColumnCount;
  QString html = QStringLiteral("<table>");
  for (int r = rowLow; r < rowHigh; ++r) {
    html += QStringLiteral("<tr>");
    for (int c = columnLow; c < columnHigh; ++c)
      html += QStringLiteral("<td>") + Cell(c, r)->GridText().toHtmlEscaped() + QStringLiteral("</td>");
    html += QStringLiteral("</tr>");
  }
  return html + QStringLiteral("</table>");
}

void TCustomTableElement::GetText(QString &builder) {
  // An empty table adds nothing; otherwise the grid text is followed by CRLF.
  if (FRowCount == 0)
    return;
  builder += GridText();
  builder += QStringLiteral("\r\n");
}

void TCustomTableElement::GetReadableText(QString &builder) { GetText(builder); }

// ---------------------------------------------------------------------------------------------------------
// Layout

void TCustomTableElement::GetAvailableSize(TVisualElement *child, QSize &size) {
  // The base class is asked for the table's own room. A child's width is that room minus the
  // horizontal padding, capped by its column's limit, with unlimited height. Example: room 300,
  // padding 4 + 4 and limit 120 give 120.
  TVisualElement::GetAvailableSize(this, size);
  if (child == this)
    return;
  QMargins padding;
  GetPadding(padding);
  std::int32_t width = size.width() >= kUnlimitedWidth ? kUnlimitedWidth
                                                        : std::max(0, size.width() - padding.left() - padding.right());
  if (auto *cell = dynamic_cast<TTableCellElement *>(child); cell && cell->Table() == this)
    width = std::min(width, ColumnLimit(cell->Column()));
  size = QSize(width, kUnlimitedWidth);
}

void TCustomTableElement::UpdateColumnLimits() {
  // Skipped without a sheet, with no columns, inside an update bracket (EndUpdate calls it
  // afterwards), or while limits are being applied, because the relayouts that applying causes
  // would come back here.
  if (!Sheet() || FColumnCount == 0 || FUpdateCount > 0 || FApplyingLimits)
    return;
  // Every demand starts at the floor of 30, so a column of narrow or empty cells still demands 30.
  // Ties count only the cells that reach the final value.
  FColumnDemands.assign(std::size_t(FColumnCount), 30);
  FColumnDemandTies.assign(std::size_t(FColumnCount), 0);
  for (TTableCellElement *cell : FCells) {
    const auto c = std::size_t(cell->Column());
    CountInto(FColumnDemands[c], FColumnDemandTies[c], cell->NaturalWidth());
  }
  FDemandsStale = false;
  ApplyColumnLimits();
}

bool TCustomTableElement::UpdateColumnDemand(int column) {
  // Recounts one column from all its rows and returns whether its demand moved. The ties are
  // stored only when the tie vector matches the demand vector in length.
  std::int32_t demand = 30, ties = 0;
  for (int r = 0; r < FRowCount; ++r)
    CountInto(demand, ties, Cell(column, r)->NaturalWidth());
  if (FColumnDemandTies.size() == FColumnDemands.size())
    FColumnDemandTies[std::size_t(column)] = ties;
  std::int32_t &kept = FColumnDemands[std::size_t(column)];
  const bool changed = kept != demand;
  kept = demand;
  return changed;
}

void TCustomTableElement::ApplyColumnLimits() {
  QMargins padding;
  GetPadding(padding);
  const int n = FColumnCount;
  const std::int32_t spacing = Sheet()->Canvas().Theme().HorizontalSpacing();
  const QSize room = RoomFromParent();
  std::vector<std::int32_t> limits(std::size_t(n), kUnlimitedWidth);
  // With unlimited room, every column stays unlimited.
  if (room.width() < kUnlimitedWidth) {
    // The room loses the padding and the n − 1 gaps. Example: room 400, padding 4 + 4, 3 columns
    // and spacing 6 give 400 − 8 − 12 = 380. The 64-bit sum keeps many large demands from
    // overflowing.
    const std::int64_t available =
        std::int64_t(room.width()) - padding.left() - padding.right() - std::int64_t(n - 1) * spacing;
    const std::vector<std::int32_t> &demand = FColumnDemands;
    const std::int64_t total = std::accumulate(demand.begin(), demand.end(), std::int64_t(0));
    // Example: demands 100, 80 and 90 total 270, which is at most 380, so every limit becomes 380.
    if (total <= available) {
      // Everything fits: the cells may take the whole text width, which none of them needs.
      std::fill(limits.begin(), limits.end(), std::int32_t(std::max<std::int64_t>(30, available)));
    } else {
      // The columns that ask for less than an even share keep their demand; the rest share what remains.
      std::vector<int> order(static_cast<std::size_t>(n));
      std::iota(order.begin(), order.end(), 0);
      std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return demand[std::size_t(a)] < demand[std::size_t(b)]; });
      std::int64_t remaining = std::max<std::int64_t>(0, available);
      for (std::size_t i = 0; i < order.size(); ++i) {
        const std::int64_t share = remaining / std::int64_t(order.size() - i);
        const std::int32_t want = demand[std::size_t(order[i])];
        // A limit never goes below 30, even when the room is used up, so the limits together can
        // exceed the room.
        const std::int32_t limit = std::int32_t(std::max<std::int64_t>(30, std::min<std::int64_t>(want, share)));
        limits[std::size_t(order[i])] = limit;
        remaining = std::max<std::int64_t>(0, remaining - limit);
      }
    }
  }
  // Unchanged limits need no relayout.
  if (limits == FColumnLimits)
    return;
  // When the column count changed, every column counts as changed.
  std::vector<bool> changed(std::size_t(n), true);
  if (FColumnLimits.size() == limits.size())
    for (std::size_t c = 0; c < limits.size(); ++c)
      changed[c] = FColumnLimits[c] != limits[c];
  FColumnLimits = std::move(limits);
  // Set for the rest of this call, so the size reports from the relayouts below only mark the
  // demands stale and UpdateColumnLimits does not start again.
  const TValueScope<bool> applying(FApplyingLimits, true);
  Sheet()->ForgetRooms();
  for (TTableCellElement *cell : FCells) {
    if (!changed[std::size_t(cell->Column())])
      continue;
    // The cell whose layout asked for the new limits is still laying out and cannot start again: it does
    // when it reports its change.
    if (cell->Textor().LayingOut())
      cell->FRelayoutPending = true;
    else
      cell->Textor().InvalidateAllLayouts();
  }
  // The cells laid out again above reported their new sizes while their reports could not be taken.
  FDemandsStale = true;
}

void TCustomTableElement::CellSizeChanged(TTableCellElement &cell) {
  if (FUpdateCount > 0 && !FLayingOut && !FApplyingLimits && PlacedWhole()) {
    // Inside the bracket of grid edits on a placed grid: a fresh cell is counted when the bracket closes,
    // a cell that was there before has its row and column taken again.
    if (!cell.FFresh) {
      constexpr TTableLineMarks marks = TTableLineMark::Recount | TTableLineMark::Reported;
      FRowMarks[std::size_t(cell.Row())] |= marks;
      FColumnMarks[std::size_t(cell.Column())] |= marks;
    }
    return;
  }
  // A report that cannot be taken now (an open bracket on an unplaced grid, or a layout or limit
  // pass in progress) only marks the demands stale. The next full pass recounts from all cells.
  if (FUpdateCount > 0 || FLayingOut || FApplyingLimits) {
    FDemandsStale = true;
    return;
  }
  if (!Sheet() || FColumnCount == 0)
    return;
  if (FDemandsStale || FColumnDemands.size() != std::size_t(FColumnCount)) {
    // Sizes reported while no layout could take them: everything is taken again.
    UpdateColumnLimits();
    Layout();
    return;
  }
  // Only this cell's column demand can have moved. When it did and a limit changed, the whole grid
  // lays out again.
  if (UpdateColumnDemand(cell.Column())) {
    const std::vector<std::int32_t> before = FColumnLimits;
    ApplyColumnLimits();
    if (FColumnLimits != before) {
      // Cells of other columns have new limits and sizes.
      Layout();
      return;
    }
  }
  // Otherwise the cell's row and column are patched in place. PlaceChangedCell returns false when
  // no valid placement exists to patch.
  if (!PlaceChangedCell(cell))
    Layout();
}

void TCustomTableElement::PlaceCell(TTableCellElement &cell) {
  const std::size_t c = std::size_t(cell.Column()), r = std::size_t(cell.Row());
  const std::int32_t height = FRowHeights[r];
  // The cell keeps its baseline where its text puts it: the extra height goes below.
  const std::int32_t descent = cell.CachedDescent() + height - cell.CachedSize().height();
  const std::int32_t left = FColumnLefts[c], top = FRowTops[r], width = FColumnWidths[c];
  // The place is the lines' already (ChildPlace): only a new size repaints the cell here. Moved lines
  // set FCellsShifted, and ApplyGridBounds repaints the table and runs its position hooks once.
  if (descent == cell.Descent() && height == cell.Height() && width == cell.Width())
    return;
  cell.SetBounds({.Left = left, .Top = top, .Width = width, .Height = height, .Descent = descent});
}

void TCustomTableElement::ApplyGridBounds() {
  QMargins padding;
  GetPadding(padding);
  // The table reaches the end of its last column and last row plus the right and bottom padding.
  // Callers lay out only grids with cells, so back() has an element.
  const std::int32_t width = FColumnLefts.back() + FColumnWidths.back() + padding.right();
  const std::int32_t height = FRowTops.back() + FRowHeights.back() + padding.bottom();
  const TTableCellElement *last = FCells.back();
  // The baseline lies padding.top() plus the last cell's height above its baseline below the
  // table's top. Example: padding 4 and a cell of 30 with descent 6 give 28, so a table 100 high
  // has descent 72.
  const std::int32_t baseline = padding.top() + last->Height() - last->Descent();
  SetBounds({.Left = Left(), .Top = Top(), .Width = width, .Height = height, .Descent = height - baseline});
  if (FCellsShifted) {
    // The moved cells lie inside the table's new bounds, their old places inside its old ones (which
    // SetBounds repainted when they differ). The signs inside them and the caret follow them here.
    FCellsShifted = false;
    Invalidate();
    PositionChanged();
  }
}

void TCustomTableElement::Layout() {
  // Skipped inside a bracket (EndUpdate lays out), during another layout, for a hidden table and
  // while destroying.
  if (!Sheet() || !IsVisible() || FUpdateCount > 0 || FLayingOut || IsDestroying())
    return;
  // While set, cell reports during placement only mark the demands stale.
  const TValueScope<bool> layingOut(FLayingOut, true);
  QMargins padding;
  GetPadding(padding);
  // An empty grid is the 20 by 20 box of the constructor and is not placed.
  if (FColumnCount == 0 || FRowCount == 0) {
    FColumnLefts.clear();
    FColumnWidths.clear();
    FRowTops.clear();
    FRowHeights.clear();
    FPlaced = false;
    SetBounds({.Left = Left(), .Top = Top(), .Width = 20, .Height = 20, .Descent = 20 - padding.top()});
    return;
  }
  const std::int32_t hs = Sheet()->Canvas().Theme().HorizontalSpacing();
  const std::int32_t vs = Sheet()->Canvas().Theme().VerticalSpacing();
  FColumnWidths.assign(std::size_t(FColumnCount), 0);
  FColumnWidthTies.assign(std::size_t(FColumnCount), 0);
  FRowHeights.assign(std::size_t(FRowCount), 0);
  FRowHeightTies.assign(std::size_t(FRowCount), 0);
  // Each column is as wide as its widest cell and each row as tall as its tallest. The tie counts
  // let later incremental edits tell when removing a cell changes a line.
  for (TTableCellElement *cell : FCells) {
    const auto c = std::size_t(cell->Column()), r = std::size_t(cell->Row());
    CountInto(FColumnWidths[c], FColumnWidthTies[c], cell->CachedSize().width());
    CountInto(FRowHeights[r], FRowHeightTies[r], cell->CachedSize().height());
  }
  std::vector<std::int32_t> lefts(static_cast<std::size_t>(FColumnCount)), tops(static_cast<std::size_t>(FRowCount));
  // Example: padding 4, widths 50 and 70 and spacing 6 give the lefts 4, 60 and 136.
  std::int32_t x = padding.left(), y = padding.top();
  for (int c = 0; c < FColumnCount; ++c) {
    lefts[std::size_t(c)] = x;
    x += FColumnWidths[std::size_t(c)] + hs;
  }
  for (int r = 0; r < FRowCount; ++r) {
    tops[std::size_t(r)] = y;
    y += FRowHeights[std::size_t(r)] + vs;
  }
  // A moved line makes ApplyGridBounds repaint the table and run its position hooks once.
  if (lefts != FColumnLefts || tops != FRowTops)
    FCellsShifted = true;
  FColumnLefts = std::move(lefts);
  FRowTops = std::move(tops);
  for (TTableCellElement *cell : FCells)
    PlaceCell(*cell);
  FPlaced = true;
  // The spacing used is remembered: the incremental paths refuse to work when the theme's spacing
  // has changed since.
  FPlacedSpacingH = hs;
  FPlacedSpacingV = vs;
  FRowMarks.assign(std::size_t(FRowCount), {});
  FColumnMarks.assign(std::size_t(FColumnCount), {});
  ApplyGridBounds();
}

bool TCustomTableElement::PlaceGridEdit() {
  // Returns false, which leads to a full layout, when there is no whole placement to patch or the
  // theme spacing has changed since the last layout.
  if (!Sheet() || !IsVisible() || FLayingOut || IsDestroying() || FColumnCount == 0 || FRowCount == 0 ||
      !PlacedWhole() || FPlacedSpacingH != Sheet()->Canvas().Theme().HorizontalSpacing() ||
      FPlacedSpacingV != Sheet()->Canvas().Theme().VerticalSpacing())
    return false;
  const int columns = FColumnCount, rows = FRowCount;
  const auto recountDemand = [this, rows](int c) {
    std::int32_t &demand = FColumnDemands[std::size_t(c)], &ties = FColumnDemandTies[std::size_t(c)];
    demand = 30;
    ties = 0;
    for (int r = 0; r < rows; ++r)
      CountInto(demand, ties, Cell(c, r)->NaturalWidth());
  };
  // The demands first: they give the column limits, under which the cells of inserted columns lay out
  // again. A limit that changed for a column holding older cells changes their sizes: a whole layout.
  const std::vector<std::int32_t> demands = FColumnDemands;
  // Columns marked for recount (a freed cell reached the demand, or an older cell reported) are
  // counted from all their cells. Fresh cells in other columns are only added into the kept count.
  for (int c = 0; c < columns; ++c)
    if (FColumnMarks[std::size_t(c)] & TTableLineMark::Recount)
      recountDemand(c);
  for (TTableCellElement *cell : FFreshCells) {
    const auto c = std::size_t(cell->Column());
    if (!(FColumnMarks[c] & TTableLineMark::Recount))
      CountInto(FColumnDemands[c], FColumnDemandTies[c], cell->NaturalWidth());
  }
  const std::vector<std::int32_t> limits = FColumnLimits;
  // The limits are applied again when columns were inserted or removed or any demand moved.
  if (FColumnsEdited || FColumnDemands != demands)
    ApplyColumnLimits();
  if (FColumnLimits != limits) {
    // An Inserted column holds only fresh cells, so a new limit there costs nothing more. A new
    // limit on any other column resizes older cells, and only a full layout handles that.
    for (int c = 0; c < columns; ++c)
      if (FColumnLimits[std::size_t(c)] != limits[std::size_t(c)] &&
          !(FColumnMarks[std::size_t(c)] & TTableLineMark::Inserted)) {
        DropPlacement();
        return false;
      }
    // Only fresh cells laid out again; their columns' demands follow their new layouts.
    for (int c = 0; c < columns; ++c)
      if (FColumnLimits[std::size_t(c)] != limits[std::size_t(c)])
        recountDemand(c);
    FDemandsStale = false;
  }
  const TValueScope<bool> layingOut(FLayingOut, true);
  // The old sizes show below which lines changed.
  const std::vector<std::int32_t> oldWidths = FColumnWidths, oldHeights = FRowHeights;
  for (int c = 0; c < columns; ++c)
    if (FColumnMarks[std::size_t(c)] & TTableLineMark::Recount) {
      std::int32_t &width = FColumnWidths[std::size_t(c)], &ties = FColumnWidthTies[std::size_t(c)];
      width = ties = 0;
      for (int r = 0; r < rows; ++r)
        CountInto(width, ties, Cell(c, r)->CachedSize().width());
    }
  for (int r = 0; r < rows; ++r)
    if (FRowMarks[std::size_t(r)] & TTableLineMark::Recount) {
      std::int32_t &height = FRowHeights[std::size_t(r)], &ties = FRowHeightTies[std::size_t(r)];
      height = ties = 0;
      for (int c = 0; c < columns; ++c)
        CountInto(height, ties, Cell(c, r)->CachedSize().height());
    }
  // A fresh cell in a line not taken again is counted into it.
  for (TTableCellElement *cell : FFreshCells) {
    const auto c = std::size_t(cell->Column()), r = std::size_t(cell->Row());
    if (!(FColumnMarks[c] & TTableLineMark::Recount))
      CountInto(FColumnWidths[c], FColumnWidthTies[c], cell->CachedSize().width());
    if (!(FRowMarks[r] & TTableLineMark::Recount))
      CountInto(FRowHeights[r], FRowHeightTies[r], cell->CachedSize().height());
  }
  // The lines take their new places, which moves their cells (ChildPlace). A cell in a line that changed
  // size (or holds a cell that reported a new size, or is new) takes its size from the vectors; the cells
  // of the other lines are not touched.
  QMargins padding;
  GetPadding(padding);
  // Lines marked Reported or Inserted are placed whole even when their size held, because their
  // cells' own sizes may have changed.
  constexpr TTableLineMarks kPlaceWhole = TTableLineMark::Reported | TTableLineMark::Inserted;
  std::vector<int> resizedColumns;
  std::vector<bool> rowResized(static_cast<std::size_t>(rows));
  std::int32_t x = padding.left(), y = padding.top();
  for (int c = 0; c < columns; ++c) {
    const auto i = std::size_t(c);
    if (FColumnWidths[i] != oldWidths[i] || (FColumnMarks[i] & kPlaceWhole))
      resizedColumns.push_back(c);
    if (FColumnLefts[i] != x)
      FCellsShifted = true;
    FColumnLefts[i] = x;
    x += FColumnWidths[i] + FPlacedSpacingH;
  }
  for (int r = 0; r < rows; ++r) {
    const auto i = std::size_t(r);
    rowResized[i] = FRowHeights[i] != oldHeights[i] || (FRowMarks[i] & kPlaceWhole);
    if (FRowTops[i] != y)
      FCellsShifted = true;
    FRowTops[i] = y;
    y += FRowHeights[i] + FPlacedSpacingV;
  }
  // A resized row places all its cells; any other row places only its cells in resized columns.
  // Example: in a 3 by 3 grid where only column 1 was resized, PlaceCell runs three times.
  for (int r = 0; r < rows; ++r) {
    if (rowResized[std::size_t(r)]) {
      for (int c = 0; c < columns; ++c)
        PlaceCell(*Cell(c, r));
    } else {
      for (const int c : resizedColumns)
        PlaceCell(*Cell(c, r));
    }
  }
  ApplyGridBounds();
  return true;
}

bool TCustomTableElement::PlaceChangedCell(TTableCellElement &cell) {
  // Returning true stops CellSizeChanged from calling Layout, which would return early under these
  // same conditions.
  if (!Sheet() || !IsVisible() || FUpdateCount > 0 || FLayingOut || IsDestroying())
    return true;
  // A missing or stale placement, or a changed spacing, needs a full layout.
  if (!FPlaced || FColumnWidths.size() != std::size_t(FColumnCount) || FRowHeights.size() != std::size_t(FRowCount) ||
      FPlacedSpacingH != Sheet()->Canvas().Theme().HorizontalSpacing() ||
      FPlacedSpacingV != Sheet()->Canvas().Theme().VerticalSpacing())
    return false;
  const TValueScope<bool> layingOut(FLayingOut, true);
  const int column = cell.Column(), row = cell.Row();
  std::int32_t width = 0, height = 0, widthTies = 0, heightTies = 0;
  // The cell's column and row are recounted from all their cells, because the cell may have shrunk
  // after being the largest.
  for (int r = 0; r < FRowCount; ++r)
    CountInto(width, widthTies, Cell(column, r)->CachedSize().width());
  for (int c = 0; c < FColumnCount; ++c)
    CountInto(height, heightTies, Cell(c, row)->CachedSize().height());
  if (FColumnWidthTies.size() == FColumnWidths.size() && FRowHeightTies.size() == FRowHeights.size()) {
    FColumnWidthTies[std::size_t(column)] = widthTies;
    FRowHeightTies[std::size_t(row)] = heightTies;
  }
  // Example: column 1 widening from 50 to 70 gives dw 20, so columns 2 and on move right by 20.
  const std::int32_t dw = width - FColumnWidths[std::size_t(column)];
  const std::int32_t dh = height - FRowHeights[std::size_t(row)];
  FColumnWidths[std::size_t(column)] = width;
  FRowHeights[std::size_t(row)] = height;
  // The columns to its right and the rows below move, and their cells with them (ChildPlace).
  if (dw != 0 && column + 1 < FColumnCount) {
    for (int c = column + 1; c < FColumnCount; ++c)
      FColumnLefts[std::size_t(c)] += dw;
    FCellsShifted = true;
  }
  if (dh != 0 && row + 1 < FRowCount) {
    for (int r = row + 1; r < FRowCount; ++r)
      FRowTops[std::size_t(r)] += dh;
    FCellsShifted = true;
  }
  // A cell's size follows from its column's width, its row's height and its own size: what changed is
  // its own size, its row's cells (when the row's height changed) and its column's (when its width did).
  if (dh != 0)
    for (int c = 0; c < FColumnCount; ++c)
      PlaceCell(*Cell(c, row));
  if (dw != 0)
    for (int r = 0; r < FRowCount; ++r)
      PlaceCell(*Cell(column, r));
  if (dw == 0 && dh == 0)
    PlaceCell(cell);
  ApplyGridBounds();
  return true;
}

void TCustomTableElement::Realign(const TRealignOptions &options) {
  {
    // The base realign runs with FLayingOut set, so reports from it only mark the demands stale.
    // The table then recomputes its limits and layout once.
    const TValueScope<bool> layingOut(FLayingOut, true);
    TVisualElement::Realign(options);
  }
  // Without a sheet the interactive state is dropped.
  if (!Sheet())
    FInteractive.reset();
  UpdateColumnLimits();
  Layout();
}

void TCustomTableElement::VisibleChanged() {
  TVisualElement::VisibleChanged();
  // Layout skips hidden tables, so a table that becomes visible lays out here.
  Layout();
}

std::int32_t TCustomTableElement::ColumnLeft(int column) const {
  // Accepts indices from 0 to the count: an index at or past the end gives the right edge of the
  // last column, and an unplaced grid gives the left padding of 4.
  QMargins padding(4, 4, 4, 4);
  if (FColumnLefts.empty())
    return padding.left();
  if (column < int(FColumnLefts.size()))
    return FColumnLefts[std::size_t(column)];
  return FColumnLefts.back() + FColumnWidths.back();
}

std::int32_t TCustomTableElement::RowTop(int row) const {
  // As for ColumnLeft: 4 when unplaced, and the bottom of the last row for an index at or past the
  // end.
  if (FRowTops.empty())
    return 4;
  if (row < int(FRowTops.size()))
    return FRowTops[std::size_t(row)];
  return FRowTops.back() + FRowHeights.back();
}

int TCustomTableElement::BoundaryAt(const QPoint &point, TTableOrientation orientation, TBoundaryPick pick) const {
  // Nearest maps the point to the closest boundary, a caret position from 0 to the count. Exact
  // gives a boundary only for a point in a gap or past the last line, and -1 inside a line or
  // outside the table. Example: lefts 4 and 60 with widths 50 and 70: x = 40 with Nearest gives 1,
  // because 36 is not below 25; x = 57 lies in the gap and gives 1.
  const bool nearest = pick == TBoundaryPick::Nearest;
  const bool columns = orientation == TTableOrientation::Columns;
  const std::int32_t v = columns ? point.x() : point.y();
  const std::int32_t extent = columns ? Width() : Height();
  const std::vector<std::int32_t> &starts = columns ? FColumnLefts : FRowTops;
  const std::vector<std::int32_t> &sizes = columns ? FColumnWidths : FRowHeights;
  const int count = int(starts.size());
  if (v < 0 || v >= extent)
    return nearest ? (v < 0 ? 0 : count) : -1;
  for (int i = 0; i < count; ++i) {
    const std::int32_t start = starts[std::size_t(i)], size = sizes[std::size_t(i)];
    if (v < start)
      return i;
    if (v < start + size)
      return nearest ? (v - start < size / 2 ? i : i + 1) : -1;
  }
  return count;
}

// ---------------------------------------------------------------------------------------------------------
// Painting

void TCustomTableElement::Paint(TCustomSheetCanvas &canvas, TPaintFlags) {
  canvas.DrawSkin(TSheetThemeElement::FrameSingle, ClientRect());
}

QRect TCustomTableElement::SelectionBand() const {
  if (!FInteractive || !FInteractive->HasSelection() || !Sheet())
    return {};
  const std::int32_t hs = Sheet()->Canvas().Theme().HorizontalSpacing();
  const std::int32_t vs = Sheet()->Canvas().Theme().VerticalSpacing();
  const QMargins p(4, 4, 4, 4);
  // The band runs through the middle of the spacing around the selected lines. A selection that
  // reaches the last line runs to the far padding edge.
  std::int32_t left = p.left() - hs / 2, top = p.top() - vs / 2;
  std::int32_t right = Width() - p.right() + hs / 2, bottom = Height() - p.bottom() + vs / 2;
  const int low = FInteractive->SelectionLow(), high = FInteractive->SelectionHigh();
  if (FInteractive->Orientation() == TTableOrientation::Columns) {
    left = ColumnLeft(low) - hs / 2;
    if (high < FColumnCount)
      right = ColumnLeft(high) - hs / 2;
  } else {
    top = RowTop(low) - vs / 2;
    if (high < FRowCount)
      bottom = RowTop(high) - vs / 2;
  }
  // A QRect built from two points includes both, so 1 is taken off the right and bottom.
  return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1));
}

void TCustomTableElement::PaintChildren(TCustomSheetCanvas &canvas, TPaintFlags flags) {
  TVisualElement::PaintChildren(canvas, flags);
  if (flags & TPaintFlag::NoSelections)
    return;
  // The band is drawn after the cells, so it lies over them.
  const QRect band = SelectionBand();
  if (!band.isEmpty())
    canvas.DrawSelection(band, flags & TPaintFlag::Inactive ? TSelectionLook::Inactive : TSelectionLook::Active);
}

// ---------------------------------------------------------------------------------------------------------
// Interaction

void TCustomTableElement::FocusChanged() {
  TVisualElement::FocusChanged();
  // The interactive object exists only while the table is focused and on a sheet. When focus goes,
  // SelectCells(0, 0) deselects every cell.
  if (IsFocused() && !FInteractive && Sheet()) {
    ITableInteractiveHost &host = *this;
    FInteractive = std::make_unique<TSchemeTableInteractive>(host, Sheet()->Settings().CaretSize().Value());
  } else if (!IsFocused() && FInteractive) {
    FInteractive.reset();
    SelectCells(0, 0);
    SetPressed(false);
    Invalidate();
  }
}

void TCustomTableElement::GetCaret(TCaretKind &kind, QRect &rect) {
  if (!FInteractive) {
    TVisualElement::GetCaret(kind, rect);
    return;
  }
  kind = TCaretKind::Text;
  const QMargins p(4, 4, 4, 4);
  const std::int32_t hs = Sheet() ? Sheet()->Canvas().Theme().HorizontalSpacing() : 3;
  const std::int32_t vs = Sheet() ? Sheet()->Canvas().Theme().VerticalSpacing() : 3;
  const std::int32_t w = FInteractive->CaretWidth();
  const int caret = FInteractive->Caret();
  // The caret is a bar across the table, centred in the gap before the caret's line: vertical in
  // columns, horizontal in rows. Example: left 60, caret width 2 and spacing 6 give x = 60 − 4 =
  // 56. Without a sheet the spacing is 3.
  if (FInteractive->Orientation() == TTableOrientation::Columns) {
    std::int32_t x;
    if (FColumnCount == 0)
      x = p.left() - (w + hs) / 2;
    else if (caret < FColumnCount)
      x = ColumnLeft(caret) - (w + hs) / 2;
    else
      x = (w + hs) / 2 + Width() - p.right() - 1;
    rect = QRect(x, p.top() - vs / 2, w, Height() - p.top() - p.bottom() + 2);
  } else {
    std::int32_t y;
    if (FRowCount == 0)
      y = p.top() - (w + vs) / 2;
    else if (caret < FRowCount)
      y = RowTop(caret) - (w + vs) / 2;
    else
      y = (w + vs) / 2 + Height() - p.bottom() - 1;
    rect = QRect(p.left() - hs / 2, y, Width() - p.left() - p.right() + 2 * (hs / 2), w);
  }
}

TVisualElement *TCustomTableElement::CellAt(int column, int row) {
  if (FCells.empty())
    return nullptr;
  // Clamps to the nearest cell: column 9 in a 4-column grid gives column 3.
  return Cell(std::clamp(column, 0, FColumnCount - 1), std::clamp(row, 0, FRowCount - 1));
}

void TCustomTableElement::CaretChanged(TTableCaretChange change) {
  if (!Sheet())
    return;
  Sheet()->UpdateCaret();
  // Only a moved caret scrolls into view.
  if (change == TTableCaretChange::Moved)
    Sheet()->BringIntoView();
}

void TCustomTableElement::SelectCells(int low, int high) {
  // Selects every cell in the lines low to high of the current orientation, and deselects the
  // earlier selected cells outside that range. Cells in both keep their state.
  const bool columns = CurrentOrientation() == TTableOrientation::Columns;
  low = std::clamp(low, 0, Count(CurrentOrientation()));
  high = std::clamp(high, low, Count(CurrentOrientation()));
  std::vector<TTableCellElement *> selected;
  selected.reserve(std::size_t(high - low) * std::size_t(columns ? FRowCount : FColumnCount));
  for (int r = columns ? 0 : low; r < (columns ? FRowCount : high); ++r)
    for (int c = columns ? low : 0; c < (columns ? high : FColumnCount); ++c)
      selected.push_back(Cell(c, r));
  for (TTableCellElement *cell : FSelectedCells) {
    const int index = columns ? cell->Column() : cell->Row();
    if (index < low || index >= high)
      cell->SetSelected(false);
  }
  for (TTableCellElement *cell : selected)
    cell->SetSelected(true);
  FSelectedCells = std::move(selected);
}

void TCustomTableElement::SelectionChanged() {
  // Without an interactive object, nothing is selected.
  SelectCells(FInteractive ? FInteractive->SelectionLow() : 0, FInteractive ? FInteractive->SelectionHigh() : 0);
  if (TSheet *sheet = Sheet()) {
    sheet->PaletteStateChanged(this);
    sheet->SelectionChanged(this);
  }
  Invalidate();
}

void TCustomTableElement::MouseModeChanged() { SetPressed(FInteractive && FInteractive->Selecting()); }

void TCustomTableElement::CursorChanged() {
  if (Sheet())
    Sheet()->UpdateCursor();
}

void TCustomTableElement::KeyDown(int &key, Qt::KeyboardModifiers shift) {
  TVisualElement::KeyDown(key, shift);
  // A key the base class cleared to 0 is not passed on.
  if (!key || !FInteractive)
    return;
  TSchemeTableInteractive::TCellFocus focus;
  FInteractive->KeyDown(key, shift, focus);
  // The interactive object may ask to move focus into a cell, giving the direction to enter it
  // from.
  if (focus.Cell)
    focus.Cell->SetFocus({.Horizontal = focus.Horizontal, .Forward = focus.Forward}, QString(), nullptr, nullptr);
}

void TCustomTableElement::MouseDown(const QPoint &point, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                                    TClickKind click) {
  // The base focuses the table (its caret goes to the point) and presses it.
  TVisualElement::MouseDown(point, button, shift, click);
  // A double click is left to the base class.
  if (FInteractive && click != TClickKind::Double)
    FInteractive->MouseDown(point, button, shift);
}

void TCustomTableElement::MouseMove(const QPoint &point, Qt::KeyboardModifiers shift) {
  TVisualElement::MouseMove(point, shift);
  if (FInteractive)
    FInteractive->MouseMove(point);
}

void TCustomTableElement::MouseUp(const QPoint &point, Qt::MouseButton button, Qt::KeyboardModifiers shift) {
  TVisualElement::MouseUp(point, button, shift);
  if (FInteractive)
    FInteractive->MouseUp(button);
}

void TCustomTableElement::CancelMode() {
  TVisualElement::CancelMode();
  if (FInteractive)
    FInteractive->CancelMode();
}

void TCustomTableElement::SelectAll() {
  TVisualElement::SelectAll();
  if (FInteractive)
    FInteractive->SelectAll();
}

int TCustomTableElement::GetCursor(const QPoint &point) {
  if (FInteractive)
    return FInteractive->CursorId();
  // Unfocused, the cursor shows a beam over a gap between columns or rows.
  if (BoundaryAt(point, TTableOrientation::Columns, TBoundaryPick::Exact) >= 0)
    return crTableColumnsBeam;
  if (BoundaryAt(point, TTableOrientation::Rows, TBoundaryPick::Exact) >= 0)
    return crTableRowsBeam;
  return TVisualElement::GetCursor(point);
}

void TCustomTableElement::SetFocus(TNavigation direction, const QString &focusData, TVisualElement *fromChild,
                                   const QPoint *point) {
  const TSheetUpdate update(Sheet());
  TVisualElement::SetFocus(direction, focusData, fromChild, point);
  if (!FInteractive)
    return;
  // A click puts the caret at the point, in either orientation.
  if (point) {
    FInteractive->CaretAtPoint(*point, TTableOrientations::Both, TTableCaretMode::Plain);
    return;
  }
  auto *cell = dynamic_cast<TTableCellElement *>(fromChild);
  const TTableOrientation orientation =
      direction.Horizontal ? TTableOrientation::Columns : TTableOrientation::Rows;
  FInteractive->SwitchOrientation(orientation, TTableCaretEnd::Start);
  // Leaving one of this table's cells puts the caret on that cell's boundary, after the cell when
  // moving forward. The cross index keeps the cell's row (horizontal) or column. Example: leaving
  // cell (2, 1) forward and horizontally gives columns, cross 1 and caret 3.
  if (cell && cell->Table() == this) {
    const int forward = direction.Forward ? 1 : 0;
    FInteractive->SetCrossIndex(direction.Horizontal ? cell->Row() : cell->Column());
    FInteractive->SetCaret((direction.Horizontal ? cell->Column() : cell->Row()) + forward, TTableCaretMode::Plain);
  } else if (direction.Forward) {
    FInteractive->SetCrossIndex(0);
    FInteractive->SetCaret(0, TTableCaretMode::Plain);
  } else {
    FInteractive->SetCrossIndex(direction.Horizontal ? std::max(0, FRowCount - 1) : std::max(0, FColumnCount - 1));
    FInteractive->SetCaret(Count(orientation), TTableCaretMode::Plain);
  }
  CaretChanged(TTableCaretChange::Moved);
}

bool TCustomTableElement::FindFocusTarget(TFindMode mode, const TFindData &findData, TVisualElement *&fromChild,
                                          TVisualElement *&next, TFindDirection direction) {
  const bool forward = direction == TFindDirection::Forward;
  TTableCellElement *target = nullptr;
  if (!FInteractive) {
    if (!FCells.empty())
      target = forward ? FCells.front() : FCells.back();
  } else {
    // The target is the cell just after the caret (forward) or just before it, on the current
    // cross line, wrapping to the next or previous cross line. Example: in columns with 3 columns,
    // caret 3 and cross 0, moving forward gives Cell(0, 1).
    const bool columns = FInteractive->Orientation() == TTableOrientation::Columns;
    const int caret = FInteractive->Caret();
    const int along = columns ? FColumnCount : FRowCount, across = columns ? FRowCount : FColumnCount;
    if (along > 0 && across > 0) {
      int cross = std::min(across - 1, FInteractive->CrossIndex());
      int index = forward ? caret : caret - 1;
      if (index >= along) {
        index = 0;
        ++cross;
      } else if (index < 0) {
        index = along - 1;
        --cross;
      }
      if (cross >= 0 && cross < across)
        target = columns ? Cell(index, cross) : Cell(cross, index);
    }
  }
  if (target) {
    TVisualElement *found = nullptr;
    if (target->FindFocusable({.Horizontal = true,
                               .Forward = forward,
                               .SkipDisabled = findData.SkipDisabled,
                               .VisibleOnly = findData.VisibleOnly},
                              found) &&
        found) {
      // A focusable found inside the target cell becomes next; when none is found, the base class
      // searches.
      next = found;
      fromChild = nullptr;
      return false;
    }
  }
  return TVisualElement::FindFocusTarget(mode, findData, fromChild, next, direction);
}

void TCustomTableElement::Activate() {
  // Activating the table activates its first cell, or the table itself when it has none.
  if (TTableCellElement *cell = Cell(0, 0))
    cell->Activate();
  else
    TVisualElement::Activate();
}

// ---------------------------------------------------------------------------------------------------------
// Commands

void TCustomTableElement::EditGrid(TEditSource source, TTableOrientation orientation, const TKnot *content,
                                   TFilerMode mode, TFilerOptions options) {
  // The edit runs as an operation: lines to remove (the selection, or the whole orientation) and
  // optional content to insert.
  auto op = MakeNode<TTableEditOperation>(this);
  op->Orientation = orientation;
  if (source == TEditSource::Selection && HasSelection())
    op->Range = {FInteractive->SelectionLow(), FInteractive->SelectionHigh()};
  else if (source == TEditSource::Whole)
    op->Range = {0, Count(orientation)};
  // With nothing to remove and nothing to insert, no operation is made.
  if (!content && op->Range.Empty())
    return;
  if (content) {
    // A selection edit inserts at the caret; any other edit inserts at the end.
    op->InsertIndex = source == TEditSource::Selection && FInteractive ? FInteractive->Caret() : Count(orientation);
    op->InsertContent = MakeNode<TKnot>();
    op->InsertContent->Assign(*content);
    op->InsertMode = mode;
    op->InsertOptions = options;
  }
  TSchemeOperation::Execute(std::move(op));
}

void TCustomTableElement::InsertSeries(TTableOrientation orientation) {
  if (IsReadOnly())
    return;
  if (FInteractive && FInteractive->Orientation() != orientation)
    FInteractive->SwitchOrientation(orientation, TTableCaretEnd::Start);
  const bool columns = orientation == TTableOrientation::Columns;
  std::vector<QStringList> rows;
  // One empty column as tall as the grid, or one empty row as wide as it, with at least one cell
  // for an empty grid.
  if (columns)
    rows.assign(std::size_t(std::max(FRowCount, 1)), QStringList(1, QString()));
  else
    rows.assign(1, QStringList(std::max(FColumnCount, 1), QString()));
  TNodePtr<TKnot> content = GridContent(rows);
  // Through the Selection source, a selected range is removed by the same operation that inserts
  // the new line.
  EditGrid(FInteractive ? TEditSource::Selection : TEditSource::None, orientation, content.get(), TFilerMode::Document,
           {});
}

void TCustomTableElement::Delete() {
  if (CanDelete())
    EditGrid(TEditSource::Selection, CurrentOrientation(), nullptr, TFilerMode::Document, {});
}

void TCustomTableElement::Copy() {
  if (!CanCopy())
    return;
  const TTableOrientation orientation = FInteractive->Orientation();
  const TTableRange range{FInteractive->SelectionLow(), FInteractive->SelectionHigh()};
  // The clipboard gets three forms: the content knot as text, the tab grid with line feeds, and an
  // HTML table. The final line feed ends the last row.
  TNodePtr<TKnot> knot = NewContentKnot();
  TSchemeSaver saver(TFilerMode::Clipboard, knot.get(), TFilerOption::ClipboardCopy);
  saver.WriteFormatVersion();
  SaveRange(saver, *knot, orientation, range);
  TClipboard &clipboard = Clipboard();
  clipboard.SetRichContent(knot->GetText(), WithLineFeeds(GridText(orientation, range)) + u'\n');
  clipboard.AddHtml(GridHtml(orientation, range));
}

void TCustomTableElement::CopyText() {
  if (!CanCopyText())
    return;
  const TTableRange range{FInteractive->SelectionLow(), FInteractive->SelectionHigh()};
  Clipboard().SetText(WithLineFeeds(GridText(FInteractive->Orientation(), range)) + u'\n');
}

bool TCustomTableElement::Paste() {
  if (IsReadOnly())
    return false;
  TClipboard &clipboard = Clipboard();
  QString rich = clipboard.RichContent();
  if (rich.isEmpty())
    rich = clipboard.Text();
  TNodePtr<TKnot> knot;
  TFilerMode mode = TFilerMode::Document;
  TFilerOptions options;
  // Content in this program's own format is recognised by its root tag. A root with another name,
  // or one without rows, falls back to HTML and then to tab text, which also resets the mode and
  // options.
  if (QStringView(rich).trimmed().startsWith(u"<LoomContent")) {
    knot = MakeNode<TKnot>();
    knot->ParseString(rich);
    if (knot->Name() != kLoomContent || !knot->FindChild(kRow))
      knot.reset();
    mode = TFilerMode::Clipboard;
    options = TFilerOption::ClipboardCopy;
  }
  if (!knot) {
    knot = GridContentFromHtml(clipboard.Html());
    mode = TFilerMode::Document;
    options = {};
  }
  if (!knot)
    knot = GridContentFromText(clipboard.Text());
  if (!knot)
    return false;
  // Positional, as in Load, so that a problem reported while loading names its row and cell.
  knot->SetAddedOptions(knot->AddedOptions() | koPositionalChildren);
  EditGrid(TEditSource::Selection, CurrentOrientation(), knot.get(), mode, options);
  return true;
}

bool TCustomTableElement::ExecutePaletteItem(TVisualElement &target, TSchemePaletteItem &item, TPaletteCheck state) {
  const TTableElements &table = TableElements();
  // Palette items are compared by address with the items made at registration.
  if (&item == table.InsertColumn || &item == table.InsertRow) {
    InsertSeries(&item == table.InsertColumn ? TTableOrientation::Columns : TTableOrientation::Rows);
    return true;
  }
  return TVisualElement::ExecutePaletteItem(target, item, state);
}

void TCustomTableElement::GetPaletteItems(TPaletteItemList &list) {
  TVisualElement::GetPaletteItems(list);
  const TTableElements &table = TableElements();
  // Only the insert item for the current orientation is offered.
  AddPaletteItem(list, CurrentOrientation() == TTableOrientation::Columns ? table.InsertColumn : table.InsertRow);
}

void TCustomTableElement::Freeing() {
  // The interactive object and the selection list go before the base class frees the parts.
  FInteractive.reset();
  FSelectedCells.clear();
  PortionElementFreeing();
  TVisualElement::Freeing();
  // The cells go after the table's lines.
  for (TTableCellElement *cell : FCells)
    cell->FColumnLine = cell->FRowLine = nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// TElement_Table

QN_DEFINE_ELEMENT_CLASS(TElement_Table, TCustomTableElement)

TElement_Table::TElement_Table() { InitVisualOptions(VisualOptions() | TVisualOption::CanDisable); }

// ---------------------------------------------------------------------------------------------------------
// TTableEditOperation

void TTableEditOperation::DoOnElement(TElement *element) {
  // A run removes Range and inserts InsertContent. After the first run, the inserted content is
  // replaced by a snapshot of the cells made, so later runs load that snapshot.
  TElementOperation::DoOnElement(element);
  auto *table = dynamic_cast<TCustomTableElement *>(element);
  if (!table)
    return;
  {
    const TCustomTableElement::TUpdateLock lock(*table);
    TTableRange result{InsertIndex, InsertIndex};
    int insertAt = InsertIndex;
    if (!Range.Empty()) {
      // The removed lines are saved only on the first run; later runs reuse that snapshot, which
      // undo also loads.
      if (!RemovedContent) {
        RemovedContent = NewContentKnot();
        TSchemeSaver saver(TFilerMode::Snapshot, RemovedContent.get(), {});
        table->SaveRange(saver, *RemovedContent, Orientation, Range);
      }
      table->RemoveRange(Orientation, Range);
      result = {Range.Low, Range.Low};
      // The insertion point moves back by the lines removed before it. Example: a range of {1, 3}
      // with insertion at 5 gives 3.
      if (insertAt >= Range.High)
        insertAt -= Range.High - Range.Low;
    } else if (!InsertContent) {
      return;
    }
    if (InsertContent) {
      TSchemeLoader loader(*table->Scheme(), table->Scheme()->Messages(), InsertContent.get(), InsertOptions,
                           InsertMode);
      TKnot *rows = InsertMode == TFilerMode::Snapshot ? InsertContent->FindChild(kFloating) : InsertContent.get();
      if (rows)
        result = table->InsertContent(loader, *rows, Orientation, insertAt);
      loader.Finish();
      if (InsertMode != TFilerMode::Snapshot) {
        // Redo re-creates the very cells of this run, with their identities.
        TNodePtr<TKnot> snapshot = NewContentKnot();
        TSchemeSaver saver(TFilerMode::Snapshot, snapshot.get(), {});
        table->SaveRange(saver, *snapshot, Orientation, result);
        InsertContent = std::move(snapshot);
        InsertMode = TFilerMode::Snapshot;
        InsertOptions = {};
      }
    }
    InsertedRange = result;
    // A focused table gets an empty selection at the end of the inserted lines, applied when the
    // lock closes in EndUpdate.
    if (table->IsFocused()) {
      if (table->Interactive())
        table->Interactive()->SwitchOrientation(Orientation, TTableCaretEnd::Start);
      result.Low = result.High;
      table->SetPendingSelection(result);
    }
  }
  table->Invalidate();
}

void TTableEditOperation::UndoOnElement(TElement *element) {
  TElementOperation::UndoOnElement(element);
  auto *table = dynamic_cast<TCustomTableElement *>(element);
  if (!table)
    return;
  {
    const TCustomTableElement::TUpdateLock lock(*table);
    // Undo reverses the run: the inserted lines go, then the removed snapshot returns at
    // Range.Low, so indices match the state before DoOnElement.
    TTableRange result = InsertedRange;
    if (!InsertedRange.Empty()) {
      table->RemoveRange(Orientation, InsertedRange);
      result = {InsertedRange.Low, InsertedRange.Low};
    }
    if (RemovedContent) {
      TSchemeLoader loader(*table->Scheme(), nullptr, RemovedContent.get(), {}, TFilerMode::Snapshot);
      if (TKnot *rows = RemovedContent->FindChild(kFloating))
        result = table->InsertContent(loader, *rows, Orientation, Range.Low);
      loader.Finish();
    }
    if (table->IsFocused()) {
      if (table->Interactive())
        table->Interactive()->SwitchOrientation(Orientation, TTableCaretEnd::Start);
      // Unlike DoOnElement, undo selects the restored lines instead of an empty range.
      table->SetPendingSelection(result);
    }
  }
  table->Invalidate();
}

// ---------------------------------------------------------------------------------------------------------
// Clipboard grids

TNodePtr<TKnot> GridContentFromText(const QString &text) {
  // Accepts only a rectangular tab grid: at least two lines, at least one tab, and the same tab
  // count on every line. Example: "a\tb\nc\td\n" gives 2 by 2, and "a\tb\nc" is rejected.
  QString normal = text;
  if (normal.contains(u'\r'))
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  // The lines and cells are views into the text: a large grid copies each cell's text once, into its knot,
  // and allocates no list per line.
  std::vector<QStringView> lines;
  lines.reserve(std::size_t(normal.count(u'\n')) + 1);
  ForEachPart(normal, u'\n', [&](QStringView line) { lines.push_back(line); });
  // Trailing empty lines, such as the final line feed that Copy writes, are dropped.
  while (!lines.empty() && lines.back().isEmpty())
    lines.pop_back();
  if (lines.size() < 2)
    return {};
  const qsizetype tabs = lines.front().count(u'\t');
  if (tabs < 1)
    return {};
  for (const QStringView line : lines)
    if (line.count(u'\t') != tabs)
      return {};
  TNodePtr<TKnot> knot = NewGridContent();
  for (const QStringView line : lines) {
    TKnot *row = AddGridRow(*knot);
    ForEachPart(line, u'\t', [&](QStringView cell) { AddGridCell(*row, cell.toString()); });
  }
  return knot;
}

TNodePtr<TKnot> GridContentFromHtml(const QString &html) {
  // Regular expressions pick the first table (up to its end tag or the end of the text), then rows
  // up to the next row or table end, then cells up to the next cell or row end.
  static const QRegularExpression table(QStringLiteral("<table\\b.*?(?:</table\\s*>|$)"),
                                        QRegularExpression::CaseInsensitiveOption |
                                            QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression row(QStringLiteral("<tr\\b[^>]*>(.*?)(?=<tr\\b|</table|$)"),
                                      QRegularExpression::CaseInsensitiveOption |
                                          QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression cell(QStringLiteral("<t[dh]\\b[^>]*>(.*?)(?=<t[dh]\\b|</tr|$)"),
                                       QRegularExpression::CaseInsensitiveOption |
                                           QRegularExpression::DotMatchesEverythingOption);
  const QRegularExpressionMatch found = table.match(html);
  if (!found.hasMatch())
    return {};
  const QString body = found.captured(0);
  std::vector<QStringList> rows;
  qsizetype width = 0;
  for (auto r = row.globalMatch(body); r.hasNext();) {
    const QString rowHtml = r.next().captured(1);
    QStringList cells;
    for (auto c = cell.globalMatch(rowHtml); c.hasNext();) {
      // Cell markup becomes plain text on one line, the same form GridText gives a cell.
      QString text = HtmlToPlainText(c.next().captured(1));
      text.replace(u'\n', u' ');
      text.replace(u'\t', u' ');
      cells.append(text);
    }
    // Rows without cells are skipped. Example: rows of 3 cells and 1 cell give width 3, and the
    // second row is filled with 2 empty cells.
    if (cells.isEmpty())
      continue;
    width = std::max(width, cells.size());
    rows.push_back(cells);
  }
  if (rows.empty())
    return {};
  // Short rows are filled, so that the first row gives the table all its columns.
  for (QStringList &cells : rows)
    while (cells.size() < width)
      cells.append(QString());
  return GridContent(rows);
}

// Reads a clipboard grid as content holding one table, but only where the target accepts tables.
// HTML is tried before tab text.
TNodePtr<TKnot> ClipboardTable(TTextorElement &target, const TClipboard &clipboard) {
  TElementClassList accepted;
  target.CollectAcceptedClasses(accepted);
  if (std::find(accepted.begin(), accepted.end(), &TElement_Table::Class()) == accepted.end())
    return {};
  TNodePtr<TKnot> grid = GridContentFromHtml(clipboard.Html());
  if (!grid)
    grid = GridContentFromText(clipboard.Text());
  if (!grid)
    return {};
  // The grid's rows go into a table knot inside a content knot of their own.
  TNodePtr<TKnot> content = NewContentKnot();
  content->WriteStr(QStringLiteral("FormatVersion"), FormatVersionText());
  TKnot *table = content->AddChild(TElement_Table::Class().TypeName());
  table->SetAddedOptions(koPositionalChildren);
  // As each row takes the table as owner, the next row becomes grid's first child, until none is
  // left.
  while (TKnot *row = grid->FirstKnot())
    row->SetOwner(table);
  return content;
}

// ---------------------------------------------------------------------------------------------------------
// Registration

namespace {

TTableElements RegisterTableElements() {
  // Runs once, from the first call of TableElements. ClassesImages and FrameworkPalette are called
  // first so that their objects exist before this function uses them.
  ClassesImages();
  FrameworkPalette();
  SetClipboardContentReader(&ClipboardTable);
  TTableElements r{};
  r.LargeImages = SchemeLargeImages().AddStrip(QStringLiteral("diTableElementLargeImages"));
  r.SmallImages = SchemeSmallImages().AddStrip(QStringLiteral("diTableElementSmallImages"));
  TClassesGroups &groups = TClassesGroups::Instance();
  groups.Register(TClassesGroup::InlineElements, TElement_Table::Class());
  // The image unit makes the group of data elements; the table follows the image in it.
  groups.Register(DataElements().DataGroup, TElement_Table::Class());
  TPaletteGroup &insert = *FrameworkPalette().Insert;
  const TPaletteItemOptions series = TPaletteItemOption::ChangesDocument | TPaletteItemOption::LargeImage;
  r.InsertColumn = CreatePaletteItem(
      insert,
      {.Options = series, .Image = r.LargeImage(TTableElementImage::InsertColumn), .Description = sidItemSeriesHint,
       .Caption = sidItemSeries, .Weight = 20});
  r.InsertRow = CreatePaletteItem(
      insert,
      {.Options = series, .Image = r.LargeImage(TTableElementImage::InsertRow), .Description = sidItemSeriesHint,
       .Caption = sidItemSeries, .Weight = 10});
  r.Table = CreatePaletteItem<TElementPaletteItem>(
      insert,
      {.Options = TPaletteItemOption::LargeImage | TPaletteItemOption::ChangesDocument | TPaletteItemOption::SingleOnly,
       .Image = r.LargeImage(TTableElementImage::Table), .Description = sidItemTableHint, .Caption = sidItemTable,
       .Weight = 110},
      TElement_Table::Class());
  return r;
}

}  // namespace

const TTableElements &TableElements() {
  // A function-local static: registration runs on the first call only, and later calls return the
  // same items.
  static const TTableElements registered = RegisterTableElements();
  return registered;
}
