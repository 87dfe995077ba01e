// The textor element's interactive side: its interaction while focused, its input, its edits and the
// clipboard.
#include "diTextorElement.h"

#include "cuDesktop.h"
#include "cuHtmlText.h"
#include "cuKnot.h"
#include "cuUtils.h"
#include "diCanvas.h"
#include "diFiling.h"
#include "diPalette.h"
#include "diSheet.h"
#include "diSheetSettings.h"

namespace {
// Connects the textor element to an interactive editor object that exists only while the element
// is focused: FocusChanged makes it from FTextor with this element as its host, and drops it, the
// selection and the pre-edit text when the focus leaves. Key, mouse and input-method events go
// through the drop-down base first and then to that interaction, which calls back into the host
// methods here (caret, selection, mode, cursor, links, replacing). Every content change runs
// through Edit, which builds a TTextorEditOperation and executes it as a scheme operation.
// Pasting, palette insertion and pictures first build a "LoomContent" knot of saved elements and
// "Br" children for Edit to read. Copy puts plain text, or rich content with a readable text
// fallback, on the clipboard, and also HTML when a writer is installed.
const QString kBr = QStringLiteral("Br");
const QString kLoomContent = QStringLiteral("LoomContent");

// Text this program puts on the clipboard ends its lines with a line feed, as the desktop's programs
// expect; the text model and GetText use CR LF.
QString WithLineFeeds(QString text) { return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")); }

// The palette item that inserts elements of `element`'s class, or null.
const TElementPaletteItem *ItemOf(const TVisualElement *element) {
  return element ? Palette().FindElementItem(element->GetClass()) : nullptr;
}

// True only when the element exists, has a palette item and that item carries the OwnParagraph
// option; a null element gives false.
bool OnOwnParagraph(const TVisualElement *element) {
  const TElementPaletteItem *item = ItemOf(element);
  return item && item->HasOption(TPaletteItemOption::OwnParagraph);
}

// The element behind an element portion; null for a null portion or a portion of any other kind.
TVisualElement *ElementOf(const TPortion *portion) {
  return portion && portion->Kind() == TPortionKind::Element ? static_cast<const TElementPortion *>(portion)->Element()
                                                             : nullptr;
}

// The knot text is parsed only when it looks like a "LoomContent" knot, so that a large plain text is not
// read as XML first.
TNodePtr<TKnot> ParseLoomContent(const QString &text) {
  // Leading whitespace is ignored only for the prefix test; the whole untrimmed text is what gets
  // parsed.
  const QStringView trimmed = QStringView(text).trimmed();
  if (!trimmed.startsWith(u"<LoomContent"))
    return {};
  TNodePtr<TKnot> knot = MakeNode<TKnot>();
  knot->ParseString(text);
  // The prefix test alone would also let through a text starting "<LoomContentX", so the parsed
  // root name must match exactly.
  if (knot->Name() != kLoomContent)
    return {};
  return knot;
}
}  // namespace

// ---------------------------------------------------------------------------------------------------------
// The interaction

void TTextorElement::SetupInteractive(TSchemeTextorInteractive &interactive) {
  // The caret width comes from the sheet's settings; without a sheet the interaction keeps its
  // own.
  if (TSheet *sheet = Sheet())
    interactive.SetCaretWidth(sheet->Settings().CaretSize().Value());
  TInteractiveOptions options = TInteractiveOption::ShowParagraphEnds | TInteractiveOption::DoubleClickLinks |
                                TInteractiveOption::CtrlEnterLinks;
  // Text content is enabled when FContentSet shares any flag with this fixed mask.
  if (FContentSet & TContentSet::fromInt(0x5F))
    options |= TInteractiveOption::TextContent;
  if (HasTextorOption(TTextorOption::InlineElements))
    options |= TInteractiveOption::InlineElements;
  if (HasDropDown())
    options |= TInteractiveOption::DropDown;
  if (FTextor->ParagraphBreaksAllowed())
    options |= TInteractiveOption::ParagraphBreaks;
  interactive.SetOptions(options);
}

void TTextorElement::FocusChanged() {
  TCustomDropDownElement::FocusChanged();
  // An interaction is made only on gaining focus, when none exists yet, the element sits on a
  // sheet and no creation lock is held.
  if (IsFocused() && !FInteractive && Sheet() && !FCreationLock) {
    FInteractive = std::make_unique<TSchemeTextorInteractive>(*FTextor, static_cast<ITextorInteractiveHost &>(*this));
    SetupInteractive(*FInteractive);
    // The selection kept while unfocused is cleared and then passed back through SetSelection, so
    // that it is applied to the new interaction.
    const TTextCoordinateRange start = FSelection;
    FSelection = {};
    SetSelection(start);
  } else if (!IsFocused() && FInteractive) {
    // Unfocused, the element keeps no shift pending for its inline elements (TSchemeTextor::DoLayout): an
    // inline element that takes the focus is read by its bounds.
    SettleInlineElements();
    // After the reset UpdateInlineSelection finds no interaction, so `any` is false and inline
    // elements still marked from the last selection get unmarked.
    FInteractive.reset();
    FSelection = {};
    FPreedit.clear();
    UpdateInlineSelection();
    Invalidate();
  }
}

// Attributes that a character typed at `position` would take: those of the character before it,
// else those of the position's own portion, else the paragraph's text attributes.
TTextAttributes *TTextorElement::AttributesBefore(const TTextPosition &position) const {
  if (std::optional<std::pair<int, TTextPosition>> before = FTextor->CharBefore(position))
    return before->second.Portion->OwnAttributes();
  if (position.Portion)
    return position.Portion->OwnAttributes();
  return position.Paragraph->OwnTextAttributes();
}

void TTextorElement::CaretMoved() {
  if (!Sheet())
    return;
  Sheet()->UpdateCaret();
  // While a selection is being restored the caret is updated but the view is not scrolled to it.
  if (!(FStateFlags & TTextorState::RestoringSelection))
    Sheet()->BringIntoView();
}

void TTextorElement::SelectionChanged() {
  // Restoring a selection does not re-mark inline elements; that is left to the code doing the
  // restore.
  if (FStateFlags & TTextorState::RestoringSelection)
    return;
  UpdateInlineSelection();
}

void TTextorElement::UpdateInlineSelection() {
  TSheet *sheet = Sheet();
  if (!sheet)
    return;
  // `any` is true only with an interaction that has a selection; FInlineSelection remembers it for
  // the next call.
  const bool any = FInteractive && FInteractive->HasSelection();
  // Repainting and the sheet notices happen on every call, before any early return below.
  Invalidate();
  sheet->SelectionChanged(this);
  sheet->PaletteStateChanged(this);
  // Without a selection now or before, no inline element is marked: typing does not walk them.
  if (!any && !FInlineSelection)
    return;
  FInlineSelection = any;
  std::optional<TTextRange> selection;
  if (any)
    selection = FInteractive->Selection();
  // A document holds thousands of inline elements and a Backspace selects the character it deletes: when
  // none is marked and the selection holds none, nothing changes and they are not walked.
  if (FMarkedInline == 0) {
    bool holdsElement = false;
    if (selection)
      FTextor->ForEachInRange(*selection, TLastParagraphEnd::Excluded, [&](TParagraph *, TPortion *portion, TSpan, bool &stop) {
        if (portion && portion->Kind() == TPortionKind::Element)
          holdsElement = stop = true;
      });
    if (!holdsElement)
      return;
  }
  // Marking repaints the inline elements where they stand.
  FTextor->SettleAll();
  // The count is rebuilt from the children, so afterwards FMarkedInline equals the number of
  // inline elements inside the selection, and the next call can skip the walk when it is zero.
  FMarkedInline = 0;
  // Child selection changes are bracketed by BeginChildSelection and EndChildSelection.
  BeginChildSelection();
  for (TVisualElement *child = FirstVisualChild(); child; child = child->NextVisualSibling()) {
    auto *link = dynamic_cast<TInlineElementLink *>(child);
    TElementPortion *portion = link ? link->Portion() : nullptr;
    bool inside = false;
    if (selection && portion) {
      // An inline element counts as inside when the position at offset 0 of its own portion lies
      // in the selection.
      const TTextPosition at{portion->Paragraph(), portion, 0};
      inside = FTextor->InRange(at, *selection);
    }
    // SetSelected is called only when the state actually differs.
    if (child->IsSelectedOwn() != inside)
      child->SetSelected(inside);
    if (inside)
      ++FMarkedInline;
  }
  EndChildSelection();
}

// Sets the desktop's selection text, which PastePrimarySelection reads back on a middle click;
// nothing happens without a selection.
void TTextorElement::OfferPrimarySelection() {
  if (FInteractive && FInteractive->HasSelection()) {
    QString text;
    AppendRangeText(FInteractive->Selection(), text, TTextForm::Readable);
    Clipboard().SetSelectionText(WithLineFeeds(text));
  }
}

// The element shows as pressed while the interaction is in any mode but Idle, for example during a
// mouse drag.
void TTextorElement::ModeChanged() { SetPressed(FInteractive && FInteractive->Mode() != TInteractiveMode::Idle); }

void TTextorElement::CursorChanged() {
  if (Sheet())
    Sheet()->UpdateCursor();
}

void TTextorElement::ActivateLink(const TTextPosition &position) { LinkActivated(position.Portion); }

void TTextorElement::RequestReplace(const std::optional<QString> &text) {
  // A null text runs an edit over the selection with no content, which is how Delete removes the
  // selection.
  if (text)
    ReplaceWithText(*text);
  else
    Edit(TEditRange::Selection, nullptr, {}, TFilerMode::Snapshot, {});
  // After the edit, an element left unfilled tells the sheet its editability changed.
  if (!IsFilled() && Sheet())
    Sheet()->EditabilityChanged(this);
}

void TTextorElement::GetCaret(TCaretKind &kind, QRect &rect) {
  if (!FInteractive) {
    TCustomDropDownElement::GetCaret(kind, rect);
    return;
  }
  QMargins padding;
  GetPadding(padding);
  kind = TCaretKind::Text;
  // The interaction's caret rectangle is in text coordinates; adding the padding converts it to
  // element coordinates, the inverse of TextPoint.
  rect = FInteractive->CaretRect().translated(padding.left(), padding.top());
  if (!FPreedit.isEmpty()) {
    // The caret stands after the pre-edit text, where the input method expects it.
    const TTextAttributes &attributes = FInteractive->Caret().Portion ? FInteractive->Caret().Portion->Attributes()
                                                                      : FInteractive->Caret().Paragraph->TextAttributes();
    rect.translate(attributes.TextWidth(FPreedit), 0);
  }
}

int TTextorElement::PageHeight() {
  // The window's client height, which the sheet keeps as its height limit; none before a window gave one.
  TSheet *sheet = Sheet();
  // Zero means no page height is known, for instance before any window gave the sheet a height
  // limit.
  if (!sheet || sheet->LimitHeight() <= 0 || sheet->LimitHeight() >= TSheet::NoLimit)
    return 0;
  return sheet->LimitHeight();
}

// Only a selection needs the caret activated.
bool TTextorElement::CaretNeedsActivation() { return FInteractive && FInteractive->HasSelection(); }

void TTextorElement::CancelMode() {
  if (FInteractive)
    FInteractive->CancelMode();
}

// Converts an element point to a text point: with left padding 4 and top padding 2, (10, 10)
// becomes (6, 8).
QPoint TTextorElement::TextPoint(const QPoint &point) {
  QMargins padding;
  GetPadding(padding);
  return point - QPoint(padding.left(), padding.top());
}

// ---------------------------------------------------------------------------------------------------------
// Input

void TTextorElement::KeyDown(int &key, Qt::KeyboardModifiers shift) {
  // The base handler runs first and can consume the key by setting it to 0, which ends the
  // handling here.
  TCustomDropDownElement::KeyDown(key, shift);
  if (!key || !FInteractive)
    return;
  const TKeyResult result = FInteractive->KeyDown(key, shift);
  // A consumed key is zeroed so later handlers ignore it.
  if (result.Consumed)
    key = 0;
  // A consumed key with Shift has usually extended the selection, so the result is offered as the
  // primary selection, unless the focus is about to move.
  if (result.Consumed && (shift & Qt::ShiftModifier) && !result.FocusTarget)
    OfferPrimarySelection();
  // Last: focusing another element frees the interaction.
  if (result.FocusTarget)
    result.FocusTarget->SetFocus({.Horizontal = true, .Forward = result.FocusForward}, QString(), nullptr, nullptr);
}

void TTextorElement::KeyPress(char16_t &ch) {
  TCustomDropDownElement::KeyPress(ch);
  if (!ch || !FInteractive || !Sheet())
    return;
  // Characters pass only when the content set allows text, except CR and Tab, which always reach
  // the interaction; so Enter still works in an element without text content.
  if (!((FContentSet & TContentFlag::TextMask) || ch == u'\r' || ch == u'\t'))
    return;
  if (FInteractive->KeyPress(ch, Sheet()->KeyModifiers()))
    ch = 0;
}

void TTextorElement::CommitInputText(const QString &text) {
  // The pre-edit text is cleared first, so it goes away even when the commit itself is dropped.
  FPreedit.clear();
  if (!FInteractive || text.isEmpty() || IsReadOnly() || !(FContentSet & TContentFlag::TextMask))
    return;
  ReplaceWithText(text);
}

void TTextorElement::SetPreeditText(const QString &text) {
  // An unchanged pre-edit returns early, with no repaint and no caret update.
  if (text == FPreedit)
    return;
  // Without an interaction nothing is shown, so the pre-edit is stored empty.
  FPreedit = FInteractive ? text : QString();
  Invalidate();
  if (Sheet())
    Sheet()->UpdateCaret();
}

// Draws the uncommitted input-method text at the caret in the caret's attributes, underlined.
void TTextorElement::PaintPreedit(TCustomSheetCanvas &canvas) {
  if (FPreedit.isEmpty() || !FInteractive)
    return;
  const TTextPosition &caret = FInteractive->Caret();
  const TTextAttributes &attributes =
      caret.Portion ? caret.Portion->Attributes() : caret.Paragraph->TextAttributes();
  const TTextor::TRowRef row = FInteractive->CaretRow();
  const QRect caretRect = FInteractive->CaretRect();
  // Drawing starts at the middle of the caret: a caret with left 20 and width 3 gives x = 21.
  const int x = caretRect.left() + FInteractive->CaretWidth() / 2;
  const QRect rowRect(x, row.Row().Top(), attributes.TextWidth(FPreedit), row.Row().Height());
  const int width =
      attributes.DrawText(canvas, {}, {}, FPreedit, WholeSpan(FPreedit), x, row.Row().Baseline(), rowRect);
  const auto *rich = dynamic_cast<const TRichTextAttributes *>(&attributes);
  // The underline is one pixel high, one pixel below the baseline, in the rich text colour if the
  // attributes have one, else clWindowText.
  canvas.FillRect(QRect(x, row.Row().Baseline() + 1, width, 1), rich ? rich->Color() : clWindowText);
}

void TTextorElement::MouseDown(const QPoint &point, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                               TClickKind click) {
  // A middle click pastes the primary selection at the point, whether or not the element is
  // focused yet.
  if (button == Qt::MiddleButton) {
    PastePrimarySelection(point);
    return;
  }
  if (button != Qt::LeftButton) {
    TCustomDropDownElement::MouseDown(point, button, shift, click);
    return;
  }
  // Focusing first is what creates the interaction through FocusChanged; the point is passed so
  // focusing can place the caret there.
  if (!IsFocused())
    SetFocus({.Horizontal = true}, QString(), nullptr, &point);
  if (!FInteractive)
    return;
  // The sheet counts repeated presses; without a sheet a double click counts 2 and any other click
  // 1.
  const int clicks = Sheet() ? Sheet()->PressClicks() : (click == TClickKind::Double ? 2 : 1);
  FInteractive->MouseDown(TextPoint(point), {.Button = button, .Modifiers = shift, .Clicks = clicks});
  // After a double or triple click any selection now present is offered as the primary selection.
  if (clicks == 2 || clicks == 3)
    OfferPrimarySelection();
}

void TTextorElement::MouseMove(const QPoint &point, Qt::KeyboardModifiers shift) {
  if (FInteractive)
    FInteractive->MouseMove(TextPoint(point));
}

void TTextorElement::MouseUp(const QPoint &point, Qt::MouseButton button, Qt::KeyboardModifiers shift) {
  if (FInteractive) {
    // The mode is read before MouseUp, which may return it to Idle, so a selection made by
    // dragging is still offered.
    const bool selecting = FInteractive->Mode() != TInteractiveMode::Idle;
    FInteractive->MouseUp(TextPoint(point), button);
    if (selecting)
      OfferPrimarySelection();
  }
  // The base MouseUp runs in every case, with or without an interaction.
  TCustomDropDownElement::MouseUp(point, button, shift);
}

bool TTextorElement::PastePrimarySelection(const QPoint &point) {
  const QString text = Clipboard().SelectionText();
  // Nothing is pasted when the selection text is empty, the element is read-only or takes no text,
  // there is no sheet, or a creation lock is held.
  if (text.isEmpty() || IsReadOnly() || !(FContentSet & TContentFlag::TextMask) || !Sheet() || FCreationLock)
    return false;
  if (!IsFocused())
    SetFocus({.Horizontal = true}, QString(), nullptr, &point);
  // Clamping and taking the nearest position let a click beside or below the text still find a
  // place.
  std::optional<TTextor::THit> hit = FTextor->PositionAtPoint(TextPoint(point), {.Clamp = true, .Nearest = true});
  if (!hit)
    return false;
  // An empty range at the hit inserts the text there without replacing the current selection.
  const TTextRange at{hit->Position, hit->Position};
  ReplaceWithText(text, TEditRange::Given, &at);
  return true;
}

// ---------------------------------------------------------------------------------------------------------
// Edits

TNodePtr<TTextorEditOperation> TTextorElement::CreateEditOperation(TEditRange kind, const TTextRange *range) {
  return MakeNode<TTextorEditOperation>(*this, kind, range);
}

void TTextorElement::Edit(TEditRange kind, const TTextRange *range, TNodePtr<TKnot> content, TFilerMode mode,
                          TFilerOptions options, TAfterEdit after) {
  // Without an interaction there is no selection, so a selection edit goes to the end of the text
  // instead.
  if (kind == TEditRange::Selection && !FInteractive)
    kind = TEditRange::TextEnd;
  TNodePtr<TTextorEditOperation> op = CreateEditOperation(kind, range);
  if (content)
    op->SetContent(std::move(content), mode, options);
  // With SelectInserted the inserted content stays selected after the edit.
  op->SetKeepSelected(after == TAfterEdit::SelectInserted);
  TSchemeOperation::Execute(std::move(op));
}

void TTextorElement::ReplaceWithText(const QString &text, TEditRange kind, const TTextRange *range, TAfterEdit after) {
  // The text is wrapped as a text-content knot and read in Snapshot mode.
  Edit(kind, range, TextContentKnot(text), TFilerMode::Snapshot, {}, after);
}

void TTextorElement::ReplaceSelection(const QString &text) {
  ReplaceWithText(text, TEditRange::Selection, nullptr, TAfterEdit::SelectInserted);
}

// ---------------------------------------------------------------------------------------------------------
// Clipboard

namespace {
// One writer for every textor element; null until SetClipboardHtmlWriter installs one, and then
// Copy also offers HTML.
TClipboardHtmlWriter clipboardHtmlWriter = nullptr;

// Offers the copied content (a "LoomContent" knot) also as an HTML fragment, when a writer is installed.
void OfferClipboardHtml(const TKnot &content) {
  if (clipboardHtmlWriter)
    Clipboard().AddHtml(clipboardHtmlWriter(content));
}
}  // namespace

void SetClipboardHtmlWriter(TClipboardHtmlWriter writer) { clipboardHtmlWriter = writer; }

namespace {
// Asked by Paste only when the clipboard holds no "LoomContent" knot and the element allows inline
// elements.
TClipboardContentReader clipboardContentReader = nullptr;
}  // namespace

void SetClipboardContentReader(TClipboardContentReader reader) { clipboardContentReader = reader; }

bool TTextorElement::CanCopy() { return FInteractive && FInteractive->HasSelection(); }

// Deleting needs a selection and a writable element; copying only a selection.
bool TTextorElement::CanDelete() { return FInteractive && FInteractive->HasSelection() && !IsReadOnly(); }

void TTextorElement::Copy() {
  if (!CanCopy())
    return;
  const TTextRange selection = FInteractive->Selection();
  TNodePtr<TKnot> knot = MakeNode<TKnot>();
  // The selection is saved into a knot in clipboard mode, the same form Paste reads back.
  SaveContentKnot(*knot, TFilerMode::Clipboard, TFilerOption::ClipboardCopy, &selection);
  // Content that reduces to plain text goes on the clipboard as text only; otherwise the knot's
  // text is set as rich content with the readable text as its plain fallback.
  if (std::optional<QString> plain = PlainTextOfContent(*knot)) {
    Clipboard().SetText(*plain);
  } else {
    QString text;
    AppendRangeText(selection, text, TTextForm::Readable);
    Clipboard().SetRichContent(knot->GetText(), WithLineFeeds(text));
  }
  OfferClipboardHtml(*knot);
  if (Sheet())
    Sheet()->EditabilityChanged(this);
}

// Copies readable text, the selection if there is one, else the whole text, also when the element
// is not focused.
void TTextorElement::CopyText() {
  QString text;
  AppendRangeText(FInteractive && FInteractive->HasSelection() ? FInteractive->Selection() : FTextor->WholeRange(),
                  text, TTextForm::Readable);
  Clipboard().SetText(WithLineFeeds(text));
}

void TTextorElement::Delete() {
  if (CanDelete())
    RequestReplace(std::nullopt);
}

// Tries in order: a "LoomContent" knot, the content reader's result, plain text, pictures, then
// HTML text or file paths; returns whether anything was pasted.
bool TTextorElement::Paste() {
  if (IsReadOnly())
    return false;
  TClipboard &clipboard = Clipboard();
  const QString text = clipboard.Text();
  QString rich = clipboard.RichContent();
  // Rich content is preferred; only when it is empty is the plain text tested for a knot.
  TNodePtr<TKnot> knot = ParseLoomContent(rich.isEmpty() ? text : rich);
  bool pasted = false;
  TNodePtr<TKnot> converted;
  if (!knot && HasTextorOption(TTextorOption::InlineElements) && clipboardContentReader)
    converted = clipboardContentReader(*this, clipboard);
  if (knot && HasTextorOption(TTextorOption::InlineElements)) {
    // The knot is pasted as content only where inline elements are allowed; koPositionalChildren
    // is added to its options first.
    knot->SetAddedOptions(knot->AddedOptions() | koPositionalChildren);
    Edit(TEditRange::Selection, nullptr, std::move(knot), TFilerMode::Clipboard, TFilerOption::ClipboardCopy);
    pasted = true;
  } else if (converted) {
    Edit(TEditRange::Selection, nullptr, std::move(converted), TFilerMode::Clipboard, TFilerOption::ClipboardCopy);
    pasted = true;
  } else if (FContentSet & TContentFlag::TextMask) {
    QString plain = text;
    // A knot in an element without inline elements pastes as its plain text when
    // PlainTextOfContent gives one, else as the raw clipboard text.
    if (knot)
      if (std::optional<QString> converted = PlainTextOfContent(*knot))
        plain = *converted;
    if (!plain.isEmpty()) {
      ReplaceWithText(plain);
      pasted = true;
    }
  }
  // Without text: copied picture files, else a picture, each as an element of the kind that holds them.
  if (!pasted && text.isEmpty() && rich.isEmpty())
    pasted = PasteClipboardPictures(clipboard);
  if (!pasted && (FContentSet & TContentFlag::TextMask)) {
    // Without plain text: the text of an HTML fragment (browsers, mail programs), else the paths of copied
    // files, one a line.
    QString plain = HtmlToPlainText(clipboard.Html());
    if (plain.isEmpty())
      plain = clipboard.FilePaths().join(u'\n');
    if (!plain.isEmpty()) {
      ReplaceWithText(plain);
      pasted = true;
    }
  }
  if (Sheet())
    Sheet()->EditabilityChanged(this);
  return pasted;
}

// ---------------------------------------------------------------------------------------------------------
// Inserting elements

bool TTextorElement::InsertFromPalette(const TElementPaletteItem &item) {
  if (IsReadOnly() || !Scheme())
    return false;
  const TTextRange selection = SelectionRange();
  // The new element goes into the tree before the first inline element at or after the selection end.
  TElement *before = nullptr;
  // Scans the selection end's paragraph from its portion onward, then each later paragraph from
  // its start, and stops at the first element portion; none found leaves `before` null.
  for (TTextPosition p = selection.End; p.Paragraph && !before;) {
    for (TPortion *q = p.Portion; q && !before; q = q->Next())
      before = ElementOf(q);
    TParagraph *next = p.Paragraph->Next();
    if (!next)
      break;
    p = next->Start();
  }
  // The new element is made as a child placed before `before`, so its tree order follows its place
  // in the text.
  TElement *created = CreateElement(item.ElementClass(), Scheme(), this, before);
  // A new element fills itself with what a new one holds (a table its first cells).
  created->BroadcastSchemeEvent(seNewElement);
  auto *element = dynamic_cast<TVisualElement *>(created);
  TNodePtr<TKnot> knot = MakeNode<TKnot>(kLoomContent);
  knot->SetAddedOptions(koPositionalChildren);
  const bool ownParagraph =
      HasTextorOption(TTextorOption::OwnParagraph) || item.HasOption(TPaletteItemOption::OwnParagraph);
  bool brAfter = false;
  try {
    if (!element)
      throw EException(QStringLiteral("The palette item makes no visual element"));
    if (FTextor->ParagraphBreaksAllowed()) {
      const TTextPosition &start = selection.Start, &end = selection.End;
      const bool atStart = FTextor->AtParagraphEdge(start, TTextDirection::Backward);
      TPortion *previous = start.Portion ? start.Portion->Previous() : start.Paragraph->LastPortion();
      // A break goes before the element when it needs its own paragraph and the selection is not
      // at a paragraph start, or when the selection starts at offset 0 right after an element
      // standing on its own paragraph.
      if ((ownParagraph && !atStart) || (start.Offset == 0 && OnOwnParagraph(ElementOf(previous))))
        knot->AddChild(kBr);
      TSchemeSaver saver(TFilerMode::Snapshot, knot.get(), {});
      SaveChild(saver, element, *knot);
      // Likewise a break goes after it when it needs its own paragraph and is not at a paragraph
      // end, or when the portion at the selection end holds an own-paragraph element.
      brAfter = (ownParagraph && !FTextor->AtParagraphEdge(end, TTextDirection::Forward)) || OnOwnParagraph(ElementOf(end.Portion));
      if (brAfter)
        knot->AddChild(kBr);
    } else {
      TSchemeSaver saver(TFilerMode::Snapshot, knot.get(), {});
      SaveChild(saver, element, *knot);
    }
  } catch (...) {
    created->Free();
    throw;
  }
  // The element is saved into the knot and freed; Edit re-creates it from the knot, and the kept
  // ID finds the new one.
  const std::int32_t id = created->ID();
  created->Free();
  Edit(FInteractive ? TEditRange::Given : TEditRange::TextEnd, &selection, std::move(knot), TFilerMode::Snapshot, {});
  if (brAfter && FInteractive)
    FInteractive->PlaceCaret(FTextor->PreviousPosition(FInteractive->Caret()));
  if (Sheet() && Sheet()->Settings().FocusNew().Value() && IsFocused())
    // Activating is what leads into an element where typing goes on: a new frame's content, not the
    // expand button that comes first inside it.
    if (auto *inserted = dynamic_cast<TVisualElement *>(Scheme()->FindElement(id)))
      inserted->Activate();
  return true;
}

void TTextorElement::InputMethodText(const QString &commit, const QString &preedit) {
  // Committed text goes in before the new pre-edit is set, so the pre-edit follows it at the
  // caret.
  if (!commit.isEmpty())
    CommitInputText(commit);
  SetPreeditText(preedit);
}

// Null when the element is read-only, has no scheme, allows no inline elements, no picture class
// is offered, or that class is not among those this element accepts.
const TElementClass *TTextorElement::PictureClass() {
  if (IsReadOnly() || !Scheme() || !HasTextorOption(TTextorOption::InlineElements))
    return nullptr;
  const TElementClass *pictureClass = TImageClassNotice::Ask(*this);
  if (!pictureClass)
    return nullptr;
  TElementClassList accepted;
  CollectAcceptedClasses(accepted);
  return std::find(accepted.begin(), accepted.end(), pictureClass) != accepted.end() ? pictureClass : nullptr;
}

bool TTextorElement::InsertPictures(const TElementClass &pictureClass, const QStringList &files,
                                    TPictureOrigin origin) {
  // Made in this text's tree as InsertFromPalette makes a new element; InsertElements takes them over, and
  // until then a failure frees every one made.
  std::vector<TVisualElement *> made;
  auto freeMade = [&made] {
    for (TVisualElement *element : made)
      element->Free();
    made.clear();
  };
  try {
    // Clipboard origin makes exactly one element and ignores `files`; file origin makes one per
    // file, so three files give three elements.
    const int count = origin == TPictureOrigin::Clipboard ? 1 : int(files.size());
    for (int i = 0; i < count; ++i) {
      TElement *element = CreateElement(pictureClass, Scheme(), this, nullptr);
      auto *visual = dynamic_cast<TVisualElement *>(element);
      auto *source = dynamic_cast<TPictureSource *>(element);
      // An element that is not both visual and a picture source is freed with all made so far, and
      // false is returned.
      if (!visual || !source) {
        element->Free();
        freeMade();
        return false;
      }
      made.push_back(visual);
      if (origin == TPictureOrigin::Clipboard) {
        if (!source->FillFromClipboard()) {
          freeMade();
          return false;
        }
      } else {
        source->FillFromFile(files.at(i));
      }
    }
  } catch (...) {
    freeMade();
    throw;
  }
  // A file origin with an empty list makes nothing and returns false.
  if (made.empty())
    return false;
  InsertElements(made);
  return true;
}

bool TTextorElement::PasteClipboardPictures(TClipboard &clipboard) {
  const TElementClass *pictureClass = PictureClass();
  if (!pictureClass)
    return false;
  QStringList pictureFiles;
  // Copied files with a known image format are preferred; without any, the clipboard's picture is
  // tried.
  for (const QString &path : clipboard.FilePaths())
    if (ImageFormatOf(path) != ifNone)
      pictureFiles.append(path);
  if (!pictureFiles.isEmpty())
    return InsertPictures(*pictureClass, pictureFiles, TPictureOrigin::Files);
  return InsertPictures(*pictureClass, {}, TPictureOrigin::Clipboard);
}

bool TTextorElement::DropFiles(const QStringList &fileNames) {
  const TElementClass *pictureClass = PictureClass();
  if (!pictureClass)
    return false;
  QStringList pictureFiles;
  // Files without a known image format are ignored; false when none is left.
  for (const QString &path : fileNames)
    if (ImageFormatOf(path) != ifNone)
      pictureFiles.append(path);
  return !pictureFiles.isEmpty() && InsertPictures(*pictureClass, pictureFiles, TPictureOrigin::Files);
}

void TTextorElement::InsertElements(const std::vector<TVisualElement *> &elements) {
  if (elements.empty())
    return;
  TNodePtr<TKnot> knot = MakeNode<TKnot>(kLoomContent);
  knot->SetAddedOptions(koPositionalChildren);
  const bool breaks = FTextor->ParagraphBreaksAllowed();
  const TTextRange selection = SelectionRange();
  // A leading break is added when the first element needs its own paragraph and the selection is
  // not at a paragraph start.
  if (breaks && (HasTextorOption(TTextorOption::OwnParagraph) || OnOwnParagraph(elements.front())) &&
      !FTextor->AtParagraphEdge(selection.Start, TTextDirection::Backward))
    knot->AddChild(kBr);
  TSchemeSaver saver(TFilerMode::Snapshot, knot.get(), {});
  for (TVisualElement *element : elements) {
    // With breaks allowed each further element gets a break before it, so three pictures become
    // picture, Br, picture, Br, picture.
    if (breaks && element != elements.front())
      knot->AddChild(kBr);
    SaveChild(saver, element, *knot);
  }
  // The knot now stands for them: reading it re-creates them with their identities.
  for (TVisualElement *element : elements)
    element->Free();
  // As a selection edit, this goes to the end of the text when there is no interaction.
  Edit(TEditRange::Selection, nullptr, std::move(knot), TFilerMode::Snapshot, {});
}
