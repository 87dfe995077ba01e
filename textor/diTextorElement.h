// The textor element: the visual element that hosts a rich text (the document root, comments, captions,
// contents and table cells are all textor elements), the textor bound to it, and the element side of
// drop-down lists it derives from.
//
// Inline elements are free children of the textor element (the element tree owns them) and at the same
// time element portions of its text. Kinds that stand in text inherit TInlineElementLink (diRichTextor.h)
// and call PortionElementFreeing from their Freeing before the base Freeing, so that an element freed by
// the tree takes its portion with it; unknown knots in text load as InlineText::TElement_Unaccepted, which does.
//
// Content format (option TTextorOption::InlineElements): the element knot gets koPositionalChildren and holds, in text
// order, "Chars" knots (parameter "Value" with TAB for tab stops, "Data" when the run's attributes carry
// a data string), "Br" between two paragraphs (written on the line of the knot before it) and the inline
// elements under their type names. Snapshots of an element whose first child element is a part keep the
// content in a child knot "Floating". Without TTextorOption::InlineElements the plain text is the parameter "Value".
#pragma once

#include "cuDesktop.h"
#include "diTextor.h"
#include "diTextorEdit.h"
#include "diTextorInteractive.h"
#include "diThemes.h"
#include "diVisualElements.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class TClipboard;
class TElementPaletteItem;
class TSchemeLoader;
class TSchemeSaver;
class TTextorElement;

// Textor element options (TTextorElement::TextorOptions).
enum class TTextorOption : std::uint32_t {
  InlineElements = 0x00000001,  // inline elements; content stored as content knots
  RichFormat = 0x00000002,
  Hyperlinks = 0x00000004,  // links detected on layout and opened on activation
  ValueSound = 0x00000008,
  NoNonPrinting = 0x00000010,  // never show non-printing characters
  IdentifierWords = 0x00000020,
  OwnParagraph = 0x00000040,
  Delegate = 0x00000080,       // options and behaviour from the delegation target
  EmptyMinWidth = 0x00000400,  // empty: two thirds of the first row height wide
  FieldSkin = 0x00000800,      // padding, margins and background of the skin Field
  ContainerSkin = 0x00001000,  // padding, margins and background of the skin Container
  FixedFont = 0x00002000,      // default text attributes of the theme font Fixed
  ArtFont = 0x00004000,        // of Art
  CommentFont = 0x00008000,    // of Comment
  IncreaseWorkspaceHeight = 0x00010000,
  MaxWidth240 = 0x00020000,
  MaxWidth480 = 0x00040000,
  MaxWidth720 = 0x00080000,
  MaxWidth960 = 0x00100000,
  UnlimitedWidth = 0x00200000,
  MinWidth30 = 0x00400000,
  MinWidth240 = 0x00800000,
  MinWidth480 = 0x01000000,
  ParentWidth = 0x02000000,  // minimum width: what the parent makes available
  MinHeight60 = 0x04000000,
  MinHeight120 = 0x08000000,
  MinHeight240 = 0x10000000,
  ParentHeight = 0x20000000,  // minimum height: what the parent makes available
};
Q_DECLARE_FLAGS(TTextorOptions, TTextorOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TTextorOptions)
// The option bits a delegating element takes from its target.
constexpr TTextorOptions kDelegatedTextorOptions =
    TTextorOption::InlineElements | TTextorOption::RichFormat | TTextorOption::Hyperlinks |
    TTextorOption::IdentifierWords | TTextorOption::OwnParagraph | TTextorOption::FixedFont | TTextorOption::ArtFont |
    TTextorOption::CommentFont | TTextorOption::MaxWidth240 | TTextorOption::MaxWidth480 | TTextorOption::MaxWidth720 |
    TTextorOption::MaxWidth960 | TTextorOption::UnlimitedWidth;

// The content set (TTextorElement::ContentSet): what the text may hold. Only these bits are named.
enum class TContentFlag : std::uint32_t {
  Tabs = 0x10,
  ParagraphBreaks = 0x20,
  TextMask = 0x4F,  // none of these: no text at all
  All = 127,
};
Q_DECLARE_FLAGS(TContentSet, TContentFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TContentSet)

// State flags (TTextorElement::StateFlags).
enum class TTextorState : std::uint8_t {
  SuppressChanges = 0x01,
  RestoringSelection = 0x02,
  InAfterLayout = 0x04,
};
Q_DECLARE_FLAGS(TTextorStates, TTextorState)
Q_DECLARE_OPERATORS_FOR_FLAGS(TTextorStates)

// Cursor ids of text (TVisualElement::GetCursor). The window layer registers the cursor images under these
// ids, each from the cursor resource of the constant's name.
constexpr int crTextorFieldBeam = 10;           // a field without paragraph breaks
constexpr int crTextorFieldElementsBeam = 11;   // such a field with inline elements
constexpr int crTextorFieldDropDownBeam = 12;   // an element with a drop-down list
constexpr int crTextorContainerBeam = 13;       // paragraph breaks, no text content
constexpr int crTextorContainerTextBeam = 14;   // paragraph breaks and text
constexpr int crTextorLeftZone = 15;
constexpr int crTextorDragMove = 16;
constexpr int crTextorDragCopy = 17;
constexpr int crTextorHand = 18;    // the desktop's pointing hand, over a link
constexpr int crTextorNoDrop = 19;  // the desktop's no-drop cursor

// Notification code asked of any textor element (argument a: std::int32_t * receiving the cached content
// height). Sent and read only through TContentHeightNotice.
constexpr int tenContentHeight = 10;

// The typed arguments of the textor element notifications.
struct TContentHeightNotice {
  // Asks `element` (by Dispatch) for its cached content height; none when it does not answer.
  static std::optional<std::int32_t> Ask(TElement &element);
  // The receiver's side of tenContentHeight: stores the height where the asker wants it.
  static void Answer(TNotifyArg a, std::int32_t height) { *reinterpret_cast<std::int32_t *>(a) = height; }
};

// Notification code: which element kind holds pictures, asked by a text before it makes an element of a
// pasted picture or of dropped image files (argument a: const TElementClass ** receiving the class). Sent
// and read only through TImageClassNotice.
constexpr int tenImageClass = 100;

struct TImageClassNotice {
  // Asks `element` and then its owners, nearest first, until one answers; null when none does.
  static const TElementClass *Ask(TElement &element);
  // The receiver's side: stores the class where the asker wants it.
  static void Answer(TNotifyArg a, const TElementClass &imageClass) {
    *reinterpret_cast<const TElementClass **>(a) = &imageClass;
  }
};

// What a text needs of the element kind that holds pictures, to fill a new element of it before the element
// goes into the text: from the clipboard or from a file, directly (the insertion is the undoable step).
class TPictureSource {
public:
  // Answers whether the clipboard held a picture.
  virtual bool FillFromClipboard() = 0;
  // Raises when the file cannot be read ("File not found: %1" for a missing one).
  virtual void FillFromFile(const QString &fileName) = 0;

protected:
  ~TPictureSource() = default;
};

// The maximum width of an element with TTextorOption::UnlimitedWidth.
constexpr std::int32_t kUnlimitedWidth = 0x3FFFFFFF;

// The length limits of a detected link, and whether `token` (a run without TAB, space, '"', '<', '>') is
// one: a scheme of http, https, ftp, file, url (any letter case) directly followed by "://" or ":\\" and
// at least one more character.
constexpr int kMinLinkLength = 7;
constexpr int kMaxLinkLength = 2057;
bool IsLinkToken(QStringView token);
// Calls `found(start, length)` for every link token of `text`, in order.
template <class F> void ForEachLinkToken(QStringView text, F found) {
  const auto delimits = [](QChar c) {
    return c == u'\t' || c == u' ' || c == u'"' || c == u'<' || c == u'>';
  };
  qsizetype i = 0;
  const qsizetype n = text.size();
  while (i < n) {
    while (i < n && delimits(text[i]))
      ++i;
    qsizetype j = i;
    while (j < n && !delimits(text[j]))
      ++j;
    if (j > i && IsLinkToken(text.mid(i, j - i)))
      found(i, j - i);
    i = j;
  }
}

// The writer of the HTML fragment a copy offers beside its own content (text/html): the element kinds above
// this layer know how their knots read as HTML and install it at start-up. Null (the default): copies offer
// no HTML.
using TClipboardHtmlWriter = QString (*)(const TKnot &content);
void SetClipboardHtmlWriter(TClipboardHtmlWriter writer);

// The reader of what other programs put on the clipboard that an element kind above this layer makes an
// element of (cells of a spreadsheet or a web page's table become a table): a "LoomContent" knot to paste
// into `target` in clipboard mode, or null when the clipboard holds nothing of the kind or `target` does
// not accept it. Asked after this program's own content and before the plain text. Null (the default):
// nothing is converted.
class TClipboard;
using TClipboardContentReader = TNodePtr<TKnot> (*)(TTextorElement &target, const TClipboard &clipboard);
void SetClipboardContentReader(TClipboardContentReader reader);

// ---------------------------------------------------------------------------------------------------------
// TSchemeTextor: the textor of a textor element. Its rules (breaks, tabs, widths, margins, attributes)
// come from the element; it is created with its layout lock taken once (released when the element is
// first realigned on a sheet). The owner is not owned; it is cleared when the element is freed.

class TSchemeTextor : public TTextor {
public:
  explicit TSchemeTextor(TTextorElement *owner);

  TTextorElement *Owner() const { return FOwner; }
  void ClearOwner() { FOwner = nullptr; }

  // With the owner's TTextorOption::IdentifierWords, a boundary lies exactly where word characters and other characters
  // meet (spaces get no special treatment, so a word does not take the spaces after it); else the
  // textor's rule.
  bool SameWord(int a, int b) const override;
  TParagraphAttributes *DefaultParagraphAttributes() const override;
  // The element's DefaultTextAttributes while it is on a sheet, else the process default.
  TTextAttributes *DefaultTextAttributes() const override;
  // While the scope lives, DefaultTextAttributes answers what it answered at the scope's start: for the
  // paragraphs laid out in one go (a layout, a slice), whose measuring asks it for every portion, while
  // neither the sheet's settings nor the element's options change. Nestable.
  [[nodiscard]] TValueScope<TTextAttributes *> HoldDefaults() {
    return TValueScope<TTextAttributes *>(FHeldDefaults, DefaultTextAttributes());
  }
  // Left and right 1; top and bottom 1 when paragraph breaks are allowed, else 0.
  QRect InlineMargins() const override;
  // The element's maximum width less its left and right padding.
  int LayoutWidth() const override;
  bool ParagraphBreaksAllowed() const override;
  bool TabsAllowed() const override;
  QRect Padding() const override;
  // The sheet's interaction style while the owner is on a sheet.
  const TInteractionStyle &Style() const override;

protected:
  // The element's ContentChanged unless it suppresses change notifications.
  void Changed() override;
  // Inside a sheet update: the element's ParagraphLayout for every paragraph about to be laid out, the
  // layout, then the element's AfterLayout.
  void DoLayout(TLayoutChange change) override;
  // The element's ParagraphLayout.
  void PrepareEstimated(TParagraph &paragraph) override;

private:
  TTextorElement *FOwner;
  TTextAttributes *FHeldDefaults = nullptr;  // see HoldDefaults
};

// ---------------------------------------------------------------------------------------------------------
// TCustomDropDownElement: the element side of drop-down lists. No kind of this program opens one, so of
// its key rules only the consumption of a plain Enter takes effect.

class TCustomDropDownElement : public TVisualElement {
  QN_ELEMENT_CLASS(TCustomDropDownElement)
public:
  // Whether the element took the chosen item (base: false).
  virtual bool SelectDropDownItem(TNode *item) { return false; }
  bool HasDropDown() const { return HasVisualOption(TVisualOption::HasDropDown); }
  // The item to show as current in a list under `root` (base: none).
  virtual TNode *CurrentDropDownItem(TNode *root) { return nullptr; }

  // Enter without Ctrl is consumed (it opens the list of an element that has one).
  void KeyDown(int &key, Qt::KeyboardModifiers shift) override;
  // A CR is consumed while the element has a list.
  void KeyPress(char16_t &ch) override;
};

// ---------------------------------------------------------------------------------------------------------
// TTextorElement.

// What an edit leaves selected: the caret after the inserted content, or the inserted content itself.
enum class TAfterEdit : std::uint8_t { CaretAfter, SelectInserted };

class TTextorElement : public TCustomDropDownElement, public ITextElement, private ITextorInteractiveHost {
  QN_ELEMENT_CLASS(TTextorElement)
public:
  TTextorElement();
  ~TTextorElement() override;

  TSchemeTextor &Textor() const { return *FTextor; }
  // Before the element comes onto a sheet: its first layout lays out the rows a view of `viewHeight`
  // pixels shows from the row named by `anchor` (ViewAnchor; empty: the text's start) and estimates the
  // rest of a long text, laid out afterwards a slice at a time between events (TTextor::SetLayoutFocus).
  void SetLayoutFocus(const QString &anchor, int viewHeight);
  // Lays out the next slice of estimated paragraphs: the row at the top of the sheet's view stays where it
  // is shown (the view moves with it), and the size follows now and then and with the last slice. Answers
  // whether estimated paragraphs remain.
  bool LayOutSlice();
  // No paragraph whose rows meet the text's y from `top` to `bottom` (exclusive) holds estimated rows.
  bool RowsLaidOut(int top, int bottom) const;
  TTextorOptions TextorOptions() const { return FTextorOptions; }
  bool HasTextorOption(TTextorOption option) const { return FTextorOptions.testFlag(option); }
  // For kinds' constructors and tests; a delegating element overwrites the delegated bits whenever its
  // owner chain changes.
  // The options set the skin and the size limits, and with them the rooms inside (a realign pass forgets
  // the rooms it kept).
  void SetTextorOptions(TTextorOptions options);
  TContentSet ContentSet() const { return FContentSet; }
  void SetContentSet(TContentSet contentSet) { FContentSet = contentSet; }
  bool AllowsText() const { return FContentSet & TContentFlag::TextMask; }
  // The value that counts as empty for a plain textor; null when absent.
  const QString &DefaultText() const { return FDefaultText; }
  void SetDefaultText(const QString &text) { FDefaultText = text; }
  TTextorStates StateFlags() const { return FStateFlags; }
  // First row height plus top and bottom padding, as of the last size update.
  std::int32_t ContentHeight() const { return FContentHeight; }

  // The interaction, which exists exactly while the element has the focus on a sheet; null otherwise.
  TSchemeTextorInteractive *Interactive() const { return FInteractive.get(); }
  // The selection in coordinates: the interaction's while it exists, else the one the next focus starts
  // with (focus data and searches set it before focusing). A range that no longer converts counts as the
  // caret at the text start.
  TTextCoordinateRange Selection() const;
  void SetSelection(const TTextCoordinateRange &selection);
  TTextRange SelectionRange() const;
  // The attributes text inserted at `position` takes: the attribute slot of the portion holding the
  // character before it, else of the portion at it, else the paragraph's text slot (any may be null).
  TTextAttributes *AttributesBefore(const TTextPosition &position) const;

  // Edits (undoable, through the scheme's engine). An edit replaces the selection (or the range `kind`
  // names) by `content` read in `mode` with filer `options`; without content it only deletes.
  virtual TNodePtr<TTextorEditOperation> CreateEditOperation(TEditRange kind, const TTextRange *range = nullptr);
  void Edit(TEditRange kind, const TTextRange *range, TNodePtr<TKnot> content, TFilerMode mode,
            TFilerOptions options, TAfterEdit after = TAfterEdit::CaretAfter);
  // `text` as content (TextContentKnot) in snapshot mode: typing, text replacement and pasted text.
  void ReplaceWithText(const QString &text, TEditRange kind = TEditRange::Selection, const TTextRange *range = nullptr,
                       TAfterEdit after = TAfterEdit::CaretAfter);
  // The Find and Replace walk: the selection replaced by `text`, which stays selected.
  void ReplaceSelection(const QString &text) override;
  // Inserts ready elements (made in this scheme and placed nowhere) in place of the selection as one edit,
  // with a "Br" between two of them when paragraph breaks are allowed and in front when the first goes on
  // a paragraph of its own and the insertion point is not at a paragraph start. The elements are saved
  // into the edit's content and freed; the edit re-creates them with their identities.
  void InsertElements(const std::vector<TVisualElement *> &elements);
  // Image files among dropped files (by extension), each made an element of the kind that holds pictures
  // and inserted in the dropped order as one edit; false when none is an image file or the text takes no
  // pictures. A file that cannot be read raises and inserts nothing.
  bool DropFiles(const QStringList &fileNames) override;
  // Middle click: the primary selection's text inserted at `point` (own coordinates) as one edit.
  bool PastePrimarySelection(const QPoint &point);
  // Text committed by an input method: typed text, one edit per commit, merged like typing.
  void CommitInputText(const QString &text);
  void InputMethodText(const QString &commit, const QString &preedit) override;
  // The input method's pre-edit text, shown underlined at the caret and not part of the text; empty ends it.
  void SetPreeditText(const QString &text);
  const QString &PreeditText() const { return FPreedit; }

  // The text of `range`: characters, TAB per tab stop, the text of each inline element and CR LF per
  // paragraph end inside the range. TTextForm::Own gives each element's GetText as it is (the document's
  // text, GetText); TTextForm::Readable, the text that other programs receive (copy, copy as text, the
  // primary selection), gives each element's GetReadableText and sets an element that shares its
  // paragraph with other content off from its neighbours by a space on each side where there is none.
  // In both forms an element whose text ends in a line break (a table) starts a line of its own, and at
  // the end of its paragraph the paragraph end stands for that last line break.
  enum class TTextForm : std::uint8_t { Own, Readable };
  void AppendRangeText(const TTextRange &range, QString &builder, TTextForm form = TTextForm::Own) const;

  // Content filing. SaveContent writes the range (null: the whole text) as content knots appended under
  // `knot`; LoadContent reads the content children of `knot` into the text at `at` and answers the range
  // they took. Both run inside one textor update; loading also inside one sheet update.
  virtual void SaveContent(TSchemeSaver &filer, TKnot &knot, const TTextRange *range);
  // Text read takes the attributes AttributesFromKnot names, else `attributes`. An inline element read
  // goes into the element tree before FirstInlineElementFrom its place, so that the tree's order stays
  // the text's.
  TTextRange LoadContent(TSchemeLoader &filer, TKnot &knot, const TTextPosition &at,
                         TTextAttributes *attributes = nullptr);
  // The first inline element at or after `at` in the text, or null.
  TElement *FirstInlineElementFrom(const TTextPosition &at) const;
  // `knot` becomes "LoomContent" with koPositionalChildren, "FormatVersion" and the content of `range`
  // (null: the whole text), saved in `mode` with `options`.
  void SaveContentKnot(TKnot &knot, TFilerMode mode, TFilerOptions options, const TTextRange *range);

  // Virtual operations of textor elements.
  // Caret width from the sheet setting "CaretSize"; the options from the content set and the element's.
  virtual void SetupInteractive(TSchemeTextorInteractive &interactive);
  virtual void ParagraphLayout(TParagraph &paragraph);
  // The attributes of the characters of a "Chars" knot being read; null: the paragraph's. A delegating
  // element asks its target.
  virtual TTextAttributes *AttributesFromKnot(TKnot &knot);
  // Width, height and baseline from the laid-out text and the limits.
  virtual void UpdateSize();
  // The attributes of the theme font chosen by the options (Value without a font bit); on a sheet only.
  virtual TTextAttributes *DefaultTextAttributes();
  // The owner of the first element, walking up from this one, that is not a part.
  virtual TElement *DelegationTarget();
  virtual bool GetSkin(TSheetThemeElement &skin);
  virtual void GetSizeLimits(std::int32_t &minWidth, std::int32_t &maxWidth, std::int32_t &minHeight);
  // A link of the text was activated: with TTextorOption::Hyperlinks its target is opened (OpenLink of cuUtils); a
  // delegating element passes it to its target.
  virtual void LinkActivated(TPortion *portion);
  virtual bool IsDelegatedNotification(int code);
  virtual void PaintBackground(TCustomSheetCanvas &canvas);
  // The textor's content changed (unless suppressed): NotifyTargetContentChanged, then Changed.
  virtual void ContentChanged();
  virtual void NotifyTargetContentChanged();
  // After every layout of the textor: the selection re-validated, the size updated, the caret shown; while
  // paragraphs hold estimated rows, the next slice of their layout is due.
  virtual void AfterLayout();

  // The delegation target when this element delegates and it is a textor element, else null.
  TTextorElement *DelegateTextor();
  // The delegation target when this element delegates and it is a visual element, else null.
  TVisualElement *DelegateVisual();
  bool Delegates() const { return FTextorOptions.testFlag(TTextorOption::Delegate); }

  // Overrides.
  bool IsFilled() override { return !FTextor->IsEmpty(); }
  bool IsEmpty() override;
  void OwnerChainChanged() override;
  // Without delegation, the groups the options allow. A delegating textor takes those of its target that
  // accept it as owner; along a chain of delegating textors the first that does not delegate answers and
  // every delegating level filters (a delegating subclass does not override this).
  void GetAcceptedClasses(TElementClassList &list) override;
  const TElementClass &GetUnacceptedClass() override;
  void MapLegacyName(TSchemeFiler &filer, TKnot &knot, QString &name) override;
  void Load(TSchemeLoader &filer, TKnot &knot) override;
  void Save(TSchemeSaver &filer, TKnot &knot) override;
  void GetText(QString &builder) override;
  void GetReadableText(QString &builder) override;
  void ChildBoundsChanged(TVisualElement *child, const QRect &oldRect, std::int32_t oldDescent) override;
  // Applies the textor's pending shifts first (TTextor::SettleAll), so that the inline elements hit-tested
  // next stand where their rows are.
  bool HitTest(const QPoint &point) override;
  void GetMargins(QMargins &margins) override;
  void GetPadding(QMargins &padding) override;
  void InsertVisualChild(TVisualElement *child, TVisualElement *before) override;
  // Nothing: inline elements are painted by their portions.
  void PaintChildren(TCustomSheetCanvas &canvas, TPaintFlags flags) override {}
  void Paint(TCustomSheetCanvas &canvas, TPaintFlags flags) override;
  // The rows of the text (their inline elements stand inside them).
  void CollectUnbreakable(std::vector<std::pair<std::int32_t, std::int32_t>> &spans) override;
  void Realign(const TRealignOptions &options) override;
  void GetAvailableSize(TVisualElement *child, QSize &size) override;
  void Activate() override;
  void SelectAll() override;
  // A delegating element lets its target execute and tune items first, and offers its target's items
  // except the element-insertion ones, followed by its own insertion items.
  bool ExecutePaletteItem(TVisualElement &target, TSchemePaletteItem &item, TPaletteCheck state) override;
  void GetPaletteItems(TPaletteItemList &list) override;
  void TunePaletteItem(TPaletteItem &item, TPaletteItemTune &tune) override;
  // One step of a search walk: searches the text (FindInStretches) from the selection while focused, else
  // from the text's edge in the direction; a match is selected (caret at its end) and the element
  // focused. An inline element that can take the focus on the way is named as the next element to visit.
  bool FindFocusTarget(TFindMode mode, const TFindData &findData, TVisualElement *&fromChild,
                       TVisualElement *&next, TFindDirection direction) override;
  // Clipboard and deletion of the selection.
  bool CanCopy() override;
  bool CanCopyText() override { return true; }
  bool CanDelete() override;
  // The selection as plain text (line feeds between paragraphs) when it holds only text, else as the
  // "LoomContent" rich form (FormatVersion 1.1) with its plain text beside it.
  void Copy() override;
  // The selection, or without one the whole text, as plain text: every inline element's own text, a line
  // feed per paragraph end.
  void CopyText() override;
  // The clipboard's rich form into an element with inline elements, else its text; answers whether
  // anything was pasted (a picture is not pasted yet).
  bool Paste() override;
  void Delete() override;
  void FocusChanged() override;
  void GetCaret(TCaretKind &kind, QRect &rect) override;
  bool CaretNeedsActivation() override;
  void CancelMode() override;
  void KeyDown(int &key, Qt::KeyboardModifiers shift) override;
  void KeyPress(char16_t &ch) override;
  void MouseDown(const QPoint &point, Qt::MouseButton button, Qt::KeyboardModifiers shift,
                 TClickKind click) override;
  void MouseMove(const QPoint &point, Qt::KeyboardModifiers shift) override;
  void MouseUp(const QPoint &point, Qt::MouseButton button, Qt::KeyboardModifiers shift) override;
  // The text beam of the element's kind of content (the crTextor... ids): the drop-down beam for an element
  // with a list; without paragraph breaks the field beam, with inline elements its "elements" variant;
  // with paragraph breaks the container beam, its text variant when text is allowed.
  int GetCursor(const QPoint &point) override;
  void GetFocusData(QString &text) override;
  // "paragraph index,offset": the paragraph whose rows hold the sheet y and the y's distance below its top.
  QString ViewAnchor(int sheetY) override;
  std::optional<int> ViewAnchorY(const QString &anchor) override;
  void SetFocus(TNavigation direction, const QString &focusData, TVisualElement *fromChild,
                const QPoint *point) override;

protected:
  bool Notification(int code, TNotifyArg a, TNotifyArg b) override;
  // Where UpdateSize puts the size it computed: the element's bounds at its place. A container whose owner
  // lays it out stores the size instead.
  virtual void ApplySize(std::int32_t descent, std::int32_t height, std::int32_t width) {
    SetBounds({.Left = Left(), .Top = Top(), .Width = width, .Height = height, .Descent = descent});
  }
  // Clears the textor's owner and frees the textor, whose element portions free the inline elements,
  // before the children are freed; so no portion ever refers to a freed element.
  void Freeing() override;

private:
  // The whole text of a document's save, copied in slices by sharing its runs and filed later
  // (TDeferredContent).
  class TContentCapture;

  enum class TPictureOrigin : std::uint8_t { Clipboard, Files };
  // The kind that holds pictures when this text may take one now (not read-only, inline elements, the kind
  // accepted here); otherwise null.
  const TElementClass *PictureClass();
  // One element filled from the clipboard, or one per file in order, inserted as one edit. False when the
  // kind cannot be filled that way or the clipboard held no picture.
  bool InsertPictures(const TElementClass &pictureClass, const QStringList &files, TPictureOrigin origin);
  // Copied image files (a file manager's copy), else the clipboard's picture.
  bool PasteClipboardPictures(TClipboard &clipboard);
  friend class TSchemeTextor;
  // Applies the shifts the textor keeps pending to the paragraphs holding inline elements, which are read
  // by their bounds (the focus, messages signs); the other paragraphs' rows settle when they are read.
  // Costs the number of inline elements, not of paragraphs.
  void SettleInlineElements();
  bool LayoutLocked() const { return FCreationLock || FTextor->LayingOut(); }
  QPoint TextPoint(const QPoint &point);
  // Inserting the element of an element palette item at the selection.
  bool InsertFromPalette(const TElementPaletteItem &item);
  // The inline elements inside the selection are marked selected, the others not; the sheet hears it.
  void UpdateInlineSelection();
  // The pre-edit text at the caret, underlined.
  void PaintPreedit(TCustomSheetCanvas &canvas);
  // A selection the user made (with the mouse, or with Shift and the keys) is offered as the desktop's
  // primary selection, as plain text.
  void OfferPrimarySelection();

  // The interaction's requests.
  void CaretMoved() override;
  void SelectionChanged() override;
  void ModeChanged() override;
  void CursorChanged() override;
  void ActivateLink(const TTextPosition &position) override;
  void RequestReplace(const std::optional<QString> &text) override;
  bool CanEdit() override { return !IsReadOnly(); }
  int PageHeight() override;

  std::unique_ptr<TSchemeTextor> FTextor;
  // Lays out the next slice of estimated paragraphs between events, keeping the row at the top of the view
  // where it stands; made on first use.
  std::unique_ptr<TTimer> FSliceTimer;
  int FSlicesSinceResize = 0;
  QString FDefaultText;
  TContentSet FContentSet = TContentFlag::All;
  TTextorOptions FTextorOptions;
  TTextorStates FStateFlags;
  bool FCreationLock = true;  // the textor's creation lock is held
  std::int32_t FContentHeight = 0;
  TTextCoordinateRange FSelection;  // while there is no interaction
  QString FPreedit;
  bool FInlineSelection = false;  // inline elements may be marked selected
  // How many inline elements the last walk of UpdateInlineSelection left marked (only that walk marks them;
  // one freed since counts on, which only costs a walk).
  int FMarkedInline = 0;
  // DelegateTextor's last answer and the delegation target it was found for: a chain of nested delegating
  // textors asks every level up on each layout, read and notice, and the cast costs more than the walk.
  // Views: both lie on the owner chain, which outlives this element; OwnerChainChanged clears them.
  TElement *FDelegateTarget = nullptr;
  TTextorElement *FDelegateTextor = nullptr;
  // Declared after the textor, which it refers to, so that it goes first.
  std::unique_ptr<TSchemeTextorInteractive> FInteractive;
};

// An element whose knot no kind accepted inside a text: kept and written back like the framework's
// unaccepted element (whose type name, "Unaccepted", it shares, so that snapshots wrap and unwrap it the
// same way), and standing in the text as an element portion.
namespace InlineText {
class TElement_Unaccepted final : public ::TElement_Unaccepted, public TInlineElementLink {
  QN_ELEMENT_CLASS(TElement_Unaccepted)
protected:
  void Freeing() override;
};
}  // namespace InlineText
