// Tables in a document: filing (short and long rows, rich cells byte for byte), the grid edit with its
// undo and redo, layout within the text width, the palette commands, the clipboard grids, the find walk
// into cells, and the caret between columns and rows driven through the sheet as the window drives it.
#include "diTableElement.h"

#include "cuKnot.h"
#include "cuUndoRedo.h"
#include "diCanvas.h"
#include "diCommonElements.h"
#include "diFind.h"
#include "diSheet.h"
#include "diSheetSettings.h"
#include "diThemes.h"
#include "kindsSheetDocument.h"
#include "plElements.h"
#include "testFakes.h"
#include "testSheetKeys.h"
#include "testSupport.h"

#include <QTemporaryDir>

#include <array>
#include <functional>

#include <gtest/gtest.h>

namespace {

const QByteArray kHead = "\xEF\xBB\xBF<Quillnote FormatVersion=\"1.1\">\r\n";
const QByteArray kTail = "</Quillnote>\r\n";

// The document fixture, with a grid to open and the table's cells read as text.
class Tables : public TSheetDocumentTest {
protected:
  // A table of `columns` x `rows` cells whose texts are "c<column>r<row>".
  void OpenGrid(int columns, int rows, int width = 640) {
    QByteArray table = "<Table>";
    for (int r = 0; r < rows; ++r) {
      table += "<Row>";
      for (int c = 0; c < columns; ++c)
        table += "<Cell><Chars Value=\"c" + QByteArray::number(c) + "r" + QByteArray::number(r) + "\"/></Cell>";
      table += "</Row>";
    }
    OpenContent(table + "</Table>", width);
  }
  TCustomTableElement &Table() const {
    auto *table = dynamic_cast<TCustomTableElement *>(Root().FirstChildElement());
    EXPECT_NE(table, nullptr);
    return *table;
  }
  QString CellText(int column, int row) const { return Table().Cell(column, row)->Textor().Text(); }
  // The column (x) and row (y) of the cell holding `text`, or (-1, -1).
  QPoint CellHolding(const QString &text) const {
    for (int r = 0; r < Table().RowCount(); ++r)
      for (int c = 0; c < Table().ColumnCount(); ++c)
        if (CellText(c, r) == text)
          return {c, r};
    return {-1, -1};
  }
  // The cells' texts row by row, cells separated by "|", rows by "/".
  QString Grid() const {
    QString text;
    TCustomTableElement &table = Table();
    for (int r = 0; r < table.RowCount(); ++r) {
      if (r)
        text += u'/';
      for (int c = 0; c < table.ColumnCount(); ++c) {
        if (c)
          text += u'|';
        text += CellText(c, r);
      }
    }
    return text;
  }
  // Focuses the table itself with its caret at boundary `caret` of `orientation`.
  TSchemeTableInteractive &FocusTable(TTableOrientation orientation, int caret) {
    TCustomTableElement &table = Table();
    table.SetFocus({.Horizontal = orientation == TTableOrientation::Columns, .Forward = true}, QString(), nullptr,
                   nullptr);
    EXPECT_EQ(FSheet.Focused(), &table);
    TSchemeTableInteractive &i = *table.Interactive();
    i.SetCaret(caret, TTableCaretMode::Plain);
    return i;
  }
  std::vector<std::int32_t> Ids() const {
    std::vector<std::int32_t> ids;
    for (TTableCellElement *cell : Table().Cells())
      ids.push_back(cell->ID());
    return ids;
  }

};

TEST_F(Tables, RowsOfTwoAndThreeCellsLoadAsTwoColumnsWithTheSurplusCellReported) {
  OpenContent("<Table><Row><Cell><Chars Value=\"a\"/></Cell><Cell><Chars Value=\"b\"/></Cell></Row>"
              "<Row><Cell><Chars Value=\"c\"/></Cell><Cell><Chars Value=\"d\"/></Cell>"
              "<Cell><Chars Value=\"lost\"/></Cell></Row></Table>");
  TCustomTableElement &table = Table();
  EXPECT_EQ(table.ColumnCount(), 2);
  EXPECT_EQ(table.RowCount(), 2);
  EXPECT_EQ(Grid(), QStringLiteral("a|b/c|d"));
  const QStringList log = LogTexts();
  ASSERT_EQ(log.size(), 1) << log.join(u'\n').toStdString();
  EXPECT_TRUE(log[0].contains(QStringLiteral("Table(1).Row(2).Cell(3)"))) << log[0].toStdString();
}

TEST_F(Tables, AShortRowGetsEmptyCellsAndNoRowGivesAnEmptyTable) {
  OpenContent("<Table><Row><Cell/><Cell><Chars Value=\"b\"/></Cell><Cell/></Row><Row><Cell><Chars Value=\"x\"/>"
              "</Cell></Row></Table><Table/>");
  EXPECT_EQ(Grid(), QStringLiteral("|b|/x||"));
  EXPECT_TRUE(LogTexts().isEmpty()) << LogTexts().join(u'\n').toStdString();
  auto *empty = dynamic_cast<TCustomTableElement *>(Table().NextElement());
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->ColumnCount(), 0);
  EXPECT_EQ(empty->RowCount(), 0);
  EXPECT_EQ(empty->Width(), 20);
  EXPECT_EQ(empty->Height(), 20);
}

TEST_F(Tables, RichCellsResaveByteForByte) {
  const QByteArray file = kHead +
                          "\t<Chars Value=\"Before\"/>\r\n"
                          "\t<Table>\r\n"
                          "\t\t<Row>\r\n"
                          "\t\t\t<Cell>\r\n"
                          "\t\t\t\t<Star/>\r\n"
                          "\t\t\t\t<Chars Value=\"one\"/><Br/>\r\n"
                          "\t\t\t\t<Chars Value=\"two\"/>\r\n"
                          "\t\t\t</Cell>\r\n"
                          "\t\t\t<Cell>\r\n"
                          "\t\t\t\t<Comment>\r\n"
                          "\t\t\t\t\t<Chars Value=\"note\"/>\r\n"
                          "\t\t\t\t</Comment>\r\n"
                          "\t\t\t</Cell>\r\n"
                          "\t\t</Row>\r\n"
                          "\t\t<Row>\r\n"
                          "\t\t\t<Cell>\r\n"
                          "\t\t\t\t<LogicFrame>\r\n"
                          "\t\t\t\t\t<Caption>\r\n"
                          "\t\t\t\t\t\t<Chars Value=\"cap\"/>\r\n"
                          "\t\t\t\t\t</Caption>\r\n"
                          "\t\t\t\t</LogicFrame>\r\n"
                          "\t\t\t</Cell>\r\n"
                          "\t\t\t<Cell/>\r\n"
                          "\t\t</Row>\r\n"
                          "\t</Table>\r\n"
                          "\t<Chars Value=\"After\"/>\r\n" +
                          kTail;
  OpenFile(file);
  EXPECT_TRUE(LogTexts().isEmpty()) << LogTexts().join(u'\n').toStdString();
  auto *table = dynamic_cast<TCustomTableElement *>(Root().FirstChildElement());
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->Cell(0, 0)->Textor().ParagraphCount(), 2);
  EXPECT_NE(dynamic_cast<TElement_Comment *>(table->Cell(1, 0)->FirstChildElement()), nullptr);
  EXPECT_NE(dynamic_cast<TElement_LogicFrame *>(table->Cell(0, 1)->FirstChildElement()), nullptr);
  EXPECT_EQ(Saved(), file) << Saved().toStdString();
}

TEST_F(Tables, DeletingEveryColumnLeavesTheEmptyTableAndUndoRestoresEveryCell) {
  OpenGrid(3, 2);
  const QString before = Grid();
  const std::vector<std::int32_t> ids = Ids();
  TSchemeTableInteractive &i = FocusTable(TTableOrientation::Columns, 0);
  i.Select(0, 3);
  FUndo.Clear();
  Table().Delete();
  EXPECT_EQ(Table().ColumnCount(), 0);
  EXPECT_EQ(Table().RowCount(), 0);
  EXPECT_EQ(Table().Width(), 20);
  EXPECT_EQ(Table().Height(), 20);
  EXPECT_TRUE(Saved().contains("<Table/>")) << Saved().toStdString();
  ASSERT_EQ(FUndo.UndoCount(), 1);
  FUndo.Undo();
  EXPECT_EQ(Grid(), before);
  EXPECT_EQ(Ids(), ids);
  FUndo.Redo();
  EXPECT_EQ(Table().ColumnCount(), 0);
}

TEST_F(Tables, InsertingAColumnAtTheCaretAndUndoRedoKeepIdentities) {
  OpenGrid(4, 3);
  const std::vector<std::int32_t> ids = Ids();
  FocusTable(TTableOrientation::Columns, 2);
  FUndo.Clear();
  ExecutePaletteItemOn(Table(), *TableElements().InsertColumn, TPaletteCheck::Off);
  ASSERT_EQ(Table().ColumnCount(), 5);
  EXPECT_EQ(Grid(), QStringLiteral("c0r0|c1r0||c2r0|c3r0/c0r1|c1r1||c2r1|c3r1/c0r2|c1r2||c2r2|c3r2"));
  // The caret stands after the new column.
  EXPECT_EQ(Table().Interactive()->Caret(), 3);
  std::vector<std::int32_t> inserted;
  for (int r = 0; r < 3; ++r)
    inserted.push_back(Table().Cell(2, r)->ID());
  FUndo.Undo();
  EXPECT_EQ(Ids(), ids);
  FUndo.Redo();
  std::vector<std::int32_t> again;
  for (int r = 0; r < 3; ++r)
    again.push_back(Table().Cell(2, r)->ID());
  EXPECT_EQ(again, inserted);
  EXPECT_EQ(Table().Cell(0, 0)->ID(), ids[0]);
}

TEST_F(Tables, InsertingARowWithoutFocusAppendsItAtTheEnd) {
  OpenGrid(2, 2);
  ExecutePaletteItemOn(Table(), *TableElements().InsertRow, TPaletteCheck::Off);
  EXPECT_EQ(Grid(), QStringLiteral("c0r0|c1r0/c0r1|c1r1/|"));
}

TEST_F(Tables, ATableFromThePaletteHasThreeRowsOfFourCellsAndCellsTakeTyping) {
  OpenContent("");
  Root().Activate();
  ExecutePaletteItemOn(Root(), *TableElements().Table, TPaletteCheck::Off);
  TCustomTableElement &table = Table();
  EXPECT_EQ(table.ColumnCount(), 4);
  EXPECT_EQ(table.RowCount(), 3);
  table.Cell(0, 0)->Activate();
  ASSERT_EQ(FSheet.Focused(), table.Cell(0, 0));
  Type(QStringLiteral("hello"));
  EXPECT_EQ(CellText(0, 0), QStringLiteral("hello"));
  EXPECT_TRUE(Saved().contains("<Cell>\r\n\t\t\t\t<Chars Value=\"hello\"/>")) << Saved().toStdString();
  // Undo takes the typing back, then the table.
  FUndo.Undo();
  EXPECT_EQ(CellText(0, 0), QString());
  FUndo.Undo();
  EXPECT_EQ(Root().FirstChildElement(), nullptr);
}

TEST_F(Tables, ColumnsShareANarrowTextWidthAndLongCellsWrapInsteadOfWideningTheTable) {
  const QByteArray longText = "A long sentence that would never fit into a narrow window on one line at all";
  OpenContent("<Table><Row><Cell><Chars Value=\"" + longText + "\"/></Cell><Cell><Chars Value=\"x\"/></Cell>"
              "<Cell><Chars Value=\"" + longText + "\"/></Cell></Row></Table>",
              300);
  TCustomTableElement &table = Table();
  QSize room;
  Root().GetAvailableSize(&table, room);
  EXPECT_LE(table.Width(), room.width());
  // The short column keeps its width; the long ones share the rest and wrap into several rows.
  TTableCellElement &longCell = *table.Cell(0, 0), &shortCell = *table.Cell(1, 0);
  EXPECT_LT(shortCell.Width(), 40);
  EXPECT_GT(longCell.Height(), 3 * shortCell.Textor().FirstParagraph()->Rows().front().Height());
  EXPECT_EQ(shortCell.Height(), longCell.Height());
  // A word typed letter by letter into the short column widens it as it goes and never wraps.
  shortCell.Activate();
  Key(Qt::Key_End);
  Type(QStringLiteral("hello"));
  EXPECT_EQ(shortCell.Textor().FirstParagraph()->Rows().size(), 1u);
  EXPECT_LE(table.Width(), room.width());
  // On a wide sheet the same table stands on one row of text.
  FSheet.SetLimits(4000, 0);
  EXPECT_LT(longCell.Height(), 2 * shortCell.Textor().FirstParagraph()->Rows().front().Height() + 20);
  EXPECT_GT(table.Width(), 600);
}

TEST_F(Tables, CellsStandInColumnsAndRowsWithTheThemeSpacingsInsideThePadding) {
  OpenContent("<Table><Row><Cell><Chars Value=\"wide cell text\"/></Cell><Cell/></Row>"
              "<Row><Cell/><Cell><Chars Value=\"x\"/><Br/><Chars Value=\"y\"/></Cell></Row></Table>");
  TCustomTableElement &table = Table();
  const int hs = FSheet.Canvas().Theme().HorizontalSpacing(), vs = FSheet.Canvas().Theme().VerticalSpacing();
  TTableCellElement &a = *table.Cell(0, 0), &b = *table.Cell(1, 0), &c = *table.Cell(0, 1), &d = *table.Cell(1, 1);
  EXPECT_EQ(a.Left(), 4);
  EXPECT_EQ(a.Top(), 4);
  EXPECT_EQ(b.Left(), a.Left() + a.Width() + hs);
  EXPECT_EQ(c.Width(), a.Width());
  EXPECT_EQ(c.Top(), a.Top() + a.Height() + vs);
  EXPECT_EQ(c.Height(), d.Height());
  EXPECT_GE(b.Width(), 30);
  EXPECT_EQ(table.Width(), d.Left() + d.Width() + 4);
  EXPECT_EQ(table.Height(), d.Top() + d.Height() + 4);
  // Typing a second line into a cell of the first row makes that row taller and moves the second.
  const int secondTop = c.Top();
  b.Activate();
  Type(QStringLiteral("\rz"));
  EXPECT_EQ(b.Textor().ParagraphCount(), 2);
  EXPECT_GT(c.Top(), secondTop);
  EXPECT_EQ(a.Height(), b.Height());
}

// Every cell's bounds and the table's, as one comparable list.
std::vector<std::array<std::int32_t, 5>> Placement(TCustomTableElement &table) {
  std::vector<std::array<std::int32_t, 5>> bounds;
  for (TVisualElement *e : std::initializer_list<TVisualElement *>{&table})
    bounds.push_back({e->Left(), e->Top(), e->Width(), e->Height(), e->Descent()});
  for (TTableCellElement *cell : table.Cells())
    bounds.push_back({cell->Left(), cell->Top(), cell->Width(), cell->Height(), cell->Descent()});
  return bounds;
}

TEST_F(Tables, EditsInCellsPlaceTheGridAsAWholeLayoutFromScratchDoes) {
  // Wide enough for every column; so narrow that the columns share the width and their cells wrap; and
  // narrower than 30 pixels a column, so that the columns keep the least limit through column edits.
  struct TWidth {
    int Width;
    bool Fits;
  };
  for (const auto [width, fits] : {TWidth{900, true}, TWidth{260, true}, TWidth{150, false}}) {
    SCOPED_TRACE(width);
    OpenGrid(5, 6, width);
    TCustomTableElement &table = Table();
    struct TStep {
      int Column, Row;
      QString Keys;  // typed at the end of the cell's first line; "\r" is Enter, "\b" Backspace
    };
    const TStep steps[] = {
        {2, 3, QStringLiteral("abc")},                       // the column widens: columns to the right move
        {2, 3, QStringLiteral("\rsecond line")},             // the row grows: the rows below move
        {0, 0, QStringLiteral("a much longer first cell")},  // the first column and everything right of it
        {4, 5, QStringLiteral("\r\r")},                      // the last row and the table's baseline
        {2, 3, QStringLiteral("\b\b\b\b\b\b\b\b\b\b\b\b")}, // the row shrinks back
        {0, 0, QStringLiteral("\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b\b")},  // and the column narrows
        {1, 2, QStringLiteral("x\ry\rz")},
        {4, 5, QStringLiteral("\b")},
    };
    for (const TStep &step : steps) {
      SCOPED_TRACE(step.Keys.toStdString());
      table.Cell(step.Column, step.Row)->Activate();
      ASSERT_EQ(FSheet.Focused(), table.Cell(step.Column, step.Row));
      Key(Qt::Key_End);
      for (QChar c : step.Keys) {
        if (c == u'\b')
          Key(Qt::Key_Backspace);
        else
          Type(QString(c));
        const auto incremental = Placement(table);
        // The same grid laid out from scratch: every cell's text again, then the whole placement.
        for (TTableCellElement *cell : table.Cells())
          cell->Textor().InvalidateAllLayouts();
        table.Layout();
        ASSERT_EQ(incremental, Placement(table)) << "after " << QString(c).toStdString();
      }
    }
    EXPECT_EQ(CellText(1, 2), QStringLiteral("c1r2x\r\ny\r\nz"));
    QSize room;
    Root().GetAvailableSize(&table, room);
    if (fits)
      EXPECT_LE(table.Width(), room.width());
    // Grid edits and their undo and redo move the cells after the edit as a whole: the same placement.
    struct TGridEdit {
      const char *Name;
      std::function<void()> Run;
    };
    const auto insert = [&](TTableOrientation orientation, int caret) {
      FocusTable(orientation, caret);
      table.InsertSeries(orientation);
    };
    const auto remove = [&](TTableOrientation orientation, int low, int high) {
      FocusTable(orientation, low).Select(low, high);
      table.Delete();
    };
    const TGridEdit edits[] = {
        {"insert a row in the middle", [&] { insert(TTableOrientation::Rows, 3); }},
        {"insert a row on top", [&] { insert(TTableOrientation::Rows, 0); }},
        {"insert a column in the middle", [&] { insert(TTableOrientation::Columns, 2); }},
        {"insert a column first", [&] { insert(TTableOrientation::Columns, 0); }},
        {"insert a column last", [&] { insert(TTableOrientation::Columns, table.ColumnCount()); }},
        {"undo", [&] { FUndo.Undo(); }},
        {"redo", [&] { FUndo.Redo(); }},
        // The cell of three lines alone makes its row the tallest and its column the widest.
        {"delete the row of the three lines", [&] {
           const QPoint at = CellHolding(QStringLiteral("c1r2x\r\ny\r\nz"));
           remove(TTableOrientation::Rows, at.y(), at.y() + 1);
         }},
        {"undo of deleting that row", [&] { FUndo.Undo(); }},
        {"delete the column of the three lines", [&] {
           const QPoint at = CellHolding(QStringLiteral("c1r2x\r\ny\r\nz"));
           remove(TTableOrientation::Columns, at.x(), at.x() + 1);
         }},
        {"undo of deleting that column", [&] { FUndo.Undo(); }},
        {"delete two columns", [&] { remove(TTableOrientation::Columns, 2, 4); }},
        {"undo of deleting columns", [&] { FUndo.Undo(); }},
        {"delete a middle row", [&] { remove(TTableOrientation::Rows, 3, 4); }},
        {"delete the first row", [&] { remove(TTableOrientation::Rows, 0, 1); }},
        {"undo of deleting the first row", [&] { FUndo.Undo(); }},
        {"undo of deleting the middle row", [&] { FUndo.Undo(); }},
        {"redo of deleting the middle row", [&] { FUndo.Redo(); }},
    };
    for (const TGridEdit &edit : edits) {
      SCOPED_TRACE(edit.Name);
      const QString before = Grid();
      edit.Run();
      ASSERT_NE(Grid(), before);
      const auto incremental = Placement(table);
      // The cells' places are their lines' (read when asked): hit tests and sheet coordinates find them
      // there as well.
      for (TTableCellElement *cell : table.Cells()) {
        const QRect bounds = cell->BoundsRect();
        ASSERT_EQ(table.HitTestDeep(bounds.center(), THitTestFlag::Self | THitTestFlag::Children | THitTestFlag::Selected), cell);
        ASSERT_EQ(cell->ToSheet({}), table.ToSheet(bounds.topLeft()));
      }
      for (TTableCellElement *cell : table.Cells())
        cell->Textor().InvalidateAllLayouts();
      table.Layout();
      ASSERT_EQ(incremental, Placement(table));
    }
    Root().SetVisualParent(nullptr);
  }
}

TEST_F(Tables, ExactlyTheCellsOfTheSelectedColumnsOrRowsAreSelectedThroughEditsUndoAndFocusChanges) {
  OpenGrid(4, 3);
  TCustomTableElement &table = Table();
  // Every cell's own selection against the caret's selection (none while the table is not focused).
  const auto check = [&] {
    TSchemeTableInteractive *i = table.Interactive();
    const bool columns = table.CurrentOrientation() == TTableOrientation::Columns;
    for (TTableCellElement *cell : table.Cells()) {
      const int index = columns ? cell->Column() : cell->Row();
      const bool wanted = i && index >= i->SelectionLow() && index < i->SelectionHigh();
      ASSERT_EQ(cell->IsSelectedOwn(), wanted) << cell->Column() << "," << cell->Row();
    }
  };
  struct TStep {
    const char *Name;
    std::function<void()> Run;
  };
  const TStep steps[] = {
      {"two columns", [&] { FocusTable(TTableOrientation::Columns, 1).Select(1, 3); }},
      {"one of them", [&] { table.Interactive()->Select(2, 3); }},
      {"rows instead", [&] { table.Interactive()->SwitchOrientation(TTableOrientation::Rows, TTableCaretEnd::Start); }},
      {"the last two rows", [&] { table.Interactive()->Select(1, 3); }},
      {"a row inserted above them", [&] { table.Interactive()->SetCaret(1, TTableCaretMode::Plain); table.InsertSeries(TTableOrientation::Rows); }},
      {"the rows deleted", [&] { table.Interactive()->Select(1, 3); table.Delete(); }},
      {"their delete undone", [&] { FUndo.Undo(); }},
      {"columns again", [&] { FocusTable(TTableOrientation::Columns, 0).Select(0, 4); }},
      {"every column deleted", [&] { table.Delete(); }},
      {"and back", [&] { FUndo.Undo(); }},
      {"the first column", [&] { FocusTable(TTableOrientation::Columns, 0).Select(0, 1); }},
      {"the focus in a cell", [&] { table.Cell(2, 2)->Activate(); }},
  };
  for (const TStep &step : steps) {
    SCOPED_TRACE(step.Name);
    step.Run();
    ASSERT_NO_FATAL_FAILURE(check());
  }
  EXPECT_EQ(table.ColumnCount(), 4);
  EXPECT_EQ(table.RowCount(), 4);
}

TEST_F(Tables, CopyAsTextGivesATabSeparatedGridAndCopyCarriesHtmlAndOurFormat) {
  OpenGrid(2, 3);
  TSchemeTableInteractive &i = FocusTable(TTableOrientation::Rows, 0);
  i.Select(0, 2);
  ASSERT_TRUE(Table().CanCopyText());
  Table().CopyText();
  EXPECT_EQ(FDesktop.Clipboard.Text(), QStringLiteral("c0r0\tc1r0\nc0r1\tc1r1\n"));
  Table().Copy();
  EXPECT_EQ(FDesktop.Clipboard.Text(), QStringLiteral("c0r0\tc1r0\nc0r1\tc1r1\n"));
  EXPECT_TRUE(FDesktop.Clipboard.RichContent().startsWith(QStringLiteral("<LoomContent")));
  EXPECT_EQ(FDesktop.Clipboard.Html(),
            QStringLiteral("<table><tr><td>c0r0</td><td>c1r0</td></tr><tr><td>c0r1</td><td>c1r1</td></tr></table>"));
}

TEST_F(Tables, PastingRowsInsertsThemAtTheCaretAndUndoOfAPasteOverAColumnRestoresIt) {
  OpenGrid(3, 2);
  TSchemeTableInteractive &i = FocusTable(TTableOrientation::Columns, 0);
  i.Select(1, 2);
  Table().Copy();
  i.Select(0, 1);
  FUndo.Clear();
  ASSERT_TRUE(Table().Paste());
  EXPECT_EQ(Grid(), QStringLiteral("c1r0|c1r0|c2r0/c1r1|c1r1|c2r1"));
  FUndo.Undo();
  EXPECT_EQ(Grid(), QStringLiteral("c0r0|c1r0|c2r0/c0r1|c1r1|c2r1"));
  // Text that is no grid pastes nothing.
  FDesktop.Clipboard.SetText(QStringLiteral("just words"));
  EXPECT_FALSE(Table().Paste());
}

TEST_F(Tables, TabSeparatedAndHtmlGridsBecomeContent) {
  struct TCase {
    const char *Text;
    const char *Grid;  // rows split by '/', cells by '|'; null: no grid
  };
  const TCase cases[] = {
      {"a\tb\nc\td\n", "a|b/c|d"},
      {"a\tb\r\nc\td", "a|b/c|d"},
      {"a\tb\n", nullptr},
      {"a\tb\nc\n", nullptr},
      {"a\nb\n", nullptr},
      {"a\t\t\n\t\tc\n", "a||/||c"},
      {"one two\tx\n\tlast\n\n\n", "one two|x/|last"},
      {"\t\n\t\n\t", "|/|/|"},
      {"a\tb\n\nc\td\n", nullptr},
  };
  // The content's grid in the cases' notation.
  const auto grid = [](TKnot &content) {
    QStringList rows;
    for (TKnot *row = content.FirstKnot(); row; row = row->NextKnot()) {
      if (row->Name() != QStringLiteral("Row"))
        continue;
      QStringList cells;
      for (TKnot *cell = row->FirstKnot(); cell; cell = cell->NextKnot()) {
        TKnot *chars = cell->FindChild(QStringLiteral("Chars"));
        cells.append(chars ? chars->ReadStr(u"Value") : QString());
      }
      rows.append(cells.join(u'|'));
    }
    return rows.join(u'/');
  };
  for (const TCase &c : cases) {
    TNodePtr<TKnot> knot = GridContentFromText(QString::fromUtf8(c.Text));
    if (!c.Grid) {
      EXPECT_FALSE(knot) << c.Text;
      continue;
    }
    ASSERT_TRUE(knot) << c.Text;
    EXPECT_EQ(grid(*knot), QString::fromUtf8(c.Grid)) << c.Text;
  }
  TNodePtr<TKnot> html = GridContentFromHtml(QStringLiteral(
      "<html><body><script>alert(1)</script><table><tr><th>Name</th><th>Qty</th></tr><tr><td>Milk <b>fresh</b>"
      "</td><td>2</td></tr><tr><td>Bread<img src=\"http://example.com/x.png\"></td></tr></table></body></html>"));
  ASSERT_TRUE(html);
  EXPECT_EQ(html->GetText().count(QStringLiteral("<Row")), 3);
  EXPECT_TRUE(html->GetText().contains(QStringLiteral("Milk fresh")));
  EXPECT_FALSE(html->GetText().contains(QStringLiteral("alert")));
  EXPECT_FALSE(html->GetText().contains(QStringLiteral("example.com")));
  EXPECT_FALSE(GridContentFromHtml(QStringLiteral("<p>no table</p>")));
}

TEST_F(Tables, FindWalksIntoCellsAndReplaceReplacesThere) {
  OpenContent("<Chars Value=\"start \"/><Table><Row><Cell><Chars Value=\"one\"/></Cell><Cell>"
              "<Chars Value=\"needle\"/></Cell></Row><Row><Cell><Chars Value=\"needle two\"/></Cell><Cell/></Row>"
              "</Table><Chars Value=\" needle end\"/>");
  Root().Activate();
  TFindData data;
  data.FindText = QStringLiteral("needle");
  ASSERT_TRUE(FSheet.Find(TFindMode::Find, data, TFindDirection::Forward));
  EXPECT_EQ(FSheet.Focused(), Table().Cell(1, 0));
  ASSERT_TRUE(FSheet.Find(TFindMode::Find, data, TFindDirection::Forward));
  EXPECT_EQ(FSheet.Focused(), Table().Cell(0, 1));
  ASSERT_TRUE(FSheet.Find(TFindMode::Find, data, TFindDirection::Forward));
  EXPECT_EQ(FSheet.Focused(), &Root());
  QString text;
  Root().GetText(text);
  EXPECT_TRUE(text.contains(QStringLiteral("one\tneedle\r\nneedle two\t"))) << text.toStdString();
  // Replace All reaches the cells too.
  Root().Activate();
  FSheet.Replace(data, QStringLiteral("pin"), {.All = true});
  EXPECT_EQ(Grid(), QStringLiteral("one|pin/pin two|"));
  text.clear();
  Root().GetText(text);
  EXPECT_TRUE(text.endsWith(QStringLiteral(" pin end"))) << text.toStdString();
}

TEST_F(Tables, KeysMoveTheCaretSelectAndHandTheFocusToCells) {
  OpenGrid(2, 2);
  TSchemeTableInteractive &i = FocusTable(TTableOrientation::Columns, 0);
  // Backspace at the first boundary and Delete at the last do nothing and go on.
  EXPECT_FALSE(Key(Qt::Key_Backspace));
  i.SetCaret(2, TTableCaretMode::Plain);
  EXPECT_FALSE(Key(Qt::Key_Delete));
  EXPECT_EQ(Table().ColumnCount(), 2);
  // Up puts the caret between rows at the top, Right (between rows) after the last column.
  EXPECT_TRUE(Key(Qt::Key_Up));
  EXPECT_EQ(i.Orientation(), TTableOrientation::Rows);
  EXPECT_EQ(i.Caret(), 0);
  EXPECT_TRUE(Key(Qt::Key_Right));
  EXPECT_EQ(i.Orientation(), TTableOrientation::Columns);
  EXPECT_EQ(i.Caret(), 2);
  // Shift+Home from the end selects every column; Shift+Right is used only when the caret moves.
  EXPECT_TRUE(Key(Qt::Key_Home, Qt::ShiftModifier));
  EXPECT_EQ(i.SelectionLow(), 0);
  EXPECT_EQ(i.SelectionHigh(), 2);
  EXPECT_TRUE(Table().Cell(1, 1)->IsSelected());
  // Left hands the focus to the cell before the caret, entered at its end.
  i.SetCaret(1, TTableCaretMode::Plain);
  EXPECT_TRUE(Key(Qt::Key_Left));
  ASSERT_EQ(FSheet.Focused(), Table().Cell(0, 0));
  // Right at the end of that cell comes back to the caret after it.
  EXPECT_TRUE(Key(Qt::Key_Right));
  ASSERT_EQ(FSheet.Focused(), &Table());
  EXPECT_EQ(Table().Interactive()->Caret(), 1);
  // Delete removes the column after the caret as one undo step.
  FUndo.Clear();
  EXPECT_TRUE(Key(Qt::Key_Delete));
  EXPECT_EQ(Grid(), QStringLiteral("c0r0/c0r1"));
  EXPECT_EQ(FUndo.UndoCount(), 1);
}

TEST_F(Tables, KeysOfShiftHomeFromCaretThreeSelectColumnsZeroToTwo) {
  OpenGrid(4, 1);
  TSchemeTableInteractive &i = FocusTable(TTableOrientation::Columns, 3);
  EXPECT_TRUE(Key(Qt::Key_Home, Qt::ShiftModifier));
  EXPECT_EQ(i.SelectionLow(), 0);
  EXPECT_EQ(i.SelectionHigh(), 3);
}

TEST_F(Tables, AReadOnlySheetIgnoresBackspaceAndDelete) {
  OpenGrid(2, 1);
  TSchemeTableInteractive &i = FocusTable(TTableOrientation::Columns, 1);
  FSheet.SetReadOnly(true);
  EXPECT_FALSE(Key(Qt::Key_Delete));
  EXPECT_FALSE(Key(Qt::Key_Backspace));
  EXPECT_FALSE(i.HasSelection());
  EXPECT_EQ(Table().ColumnCount(), 2);
}

TEST_F(Tables, TheMouseSetsTheCaretInGapsAndSelectsAcrossThem) {
  OpenGrid(3, 2);
  TCustomTableElement &table = Table();
  const int hs = FSheet.Canvas().Theme().HorizontalSpacing();
  ASSERT_GE(hs, 1);
  auto gapX = [&](int column) { return table.Cell(column, 0)->Left() - 1; };
  const QPoint inGap = table.ToSheet(QPoint(gapX(1), table.Height() / 2));
  EXPECT_EQ(table.GetCursor(table.FromSheet(inGap)), crTableColumnsBeam);
  FSheet.MouseDown(inGap, Qt::LeftButton, {}, TClickKind::Single);
  ASSERT_EQ(FSheet.Focused(), &table);
  TSchemeTableInteractive &i = *table.Interactive();
  EXPECT_EQ(i.Orientation(), TTableOrientation::Columns);
  EXPECT_EQ(i.Caret(), 1);
  // Dragging across two more gaps selects two columns.
  FSheet.MouseMove(table.ToSheet(QPoint(table.Width() - 2, table.Height() / 2)), {});
  FSheet.MouseUp(table.ToSheet(QPoint(table.Width() - 2, table.Height() / 2)), Qt::LeftButton, {});
  EXPECT_EQ(i.SelectionLow(), 1);
  EXPECT_EQ(i.SelectionHigh(), 3);
  // Shift+click on a gap moves the selection's free end, the anchor stays.
  const QPoint secondGap = table.ToSheet(QPoint(gapX(2), table.Height() / 2));
  FSheet.MouseDown(secondGap, Qt::LeftButton, Qt::ShiftModifier, TClickKind::Single);
  FSheet.MouseUp(secondGap, Qt::LeftButton, {});
  EXPECT_EQ(i.SelectionLow(), 1);
  EXPECT_EQ(i.SelectionHigh(), 2);
  EXPECT_FALSE(table.Cell(0, 1)->IsSelected());
  EXPECT_TRUE(table.Cell(1, 1)->IsSelected());
  // The padding below the cells puts the caret on the nearest row boundary.
  FSheet.MouseDown(table.ToSheet(QPoint(table.Cell(0, 0)->Left() + 5, table.Height() - 2)), Qt::LeftButton, {},
                   TClickKind::Single);
  EXPECT_EQ(i.Orientation(), TTableOrientation::Rows);
  EXPECT_EQ(i.Caret(), 2);
}

}  // namespace

namespace {

TEST_F(Tables, ATabSeparatedBlockOrAnHtmlTablePastesIntoTextAsATable) {
  struct TCase {
    QString Text, Html, Grid;
  };
  const TCase cases[] = {
      {QStringLiteral("Name\tQty\nMilk\t2\n"), QString(), QStringLiteral("Name|Qty/Milk|2")},
      {QStringLiteral("ignored"), QStringLiteral("<meta charset=\"utf-8\"><table><tr><td>a</td><td>b &amp; c</td></tr>"
                                                 "<tr><td>d</td></tr></table>"),
       QStringLiteral("a|b & c/d|")},
  };
  for (const TCase &c : cases) {
    OpenContent("<Chars Value=\"x\"/>");
    Root().Activate();
    FDesktop.Clipboard.SetText(c.Text);
    if (!c.Html.isEmpty())
      FDesktop.Clipboard.AddHtml(c.Html);
    ASSERT_TRUE(Root().Paste());
    EXPECT_EQ(Grid(), c.Grid);
    EXPECT_TRUE(LogTexts().isEmpty()) << LogTexts().join(u'\n').toStdString();
    FUndo.Undo();
    EXPECT_EQ(Root().FirstChildElement(), nullptr);
    Root().SetVisualParent(nullptr);
  }
  // One line with tabs is text, not a table.
  OpenContent("");
  Root().Activate();
  FDesktop.Clipboard.SetText(QStringLiteral("a\tb"));
  ASSERT_TRUE(Root().Paste());
  EXPECT_EQ(Root().FirstChildElement(), nullptr);
  EXPECT_EQ(Root().Textor().Text(), QStringLiteral("a\tb"));
}

TEST_F(Tables, CopyOfTextHoldingATableGivesItsGridAsTextAndAsAnHtmlTable) {
  OpenContent("<Chars Value=\"before\"/><Table><Row><Cell><Chars Value=\"a\"/></Cell><Cell><Chars Value=\"b\"/>"
              "</Cell></Row><Row><Cell><Chars Value=\"c\"/></Cell><Cell/></Row></Table><Chars Value=\"after\"/>");
  Root().Activate();
  Root().SelectAll();
  Root().Copy();
  EXPECT_EQ(FDesktop.Clipboard.Text(), QStringLiteral("before\na\tb\nc\t\nafter"));
  EXPECT_TRUE(FDesktop.Clipboard.Html().contains(QStringLiteral("<tr><td")));
  EXPECT_TRUE(FDesktop.Clipboard.RichContent().contains(QStringLiteral("<Table>")));
}

}  // namespace
