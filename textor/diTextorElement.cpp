#include "diTextorElement.h"

#include "cuDesktop.h"
#include "cuKnot.h"
#include "cuUtils.h"
#include "diCanvas.h"
#include "diFiling.h"
#include "diPalette.h"
#include "diSheet.h"
#include "diSheetSettings.h"

#include <QStringList>

#include <algorithm>
#include <climits>
#include <vector>

QN_DEFINE_ABSTRACT_ELEMENT_CLASS(TCustomDropDownElement, TVisualElement)
QN_DEFINE_ELEMENT_CLASS(TTextorElement, TCustomDropDownElement)
namespace InlineText {
QN_DEFINE_ELEMENT_CLASS(TElement_Unaccepted, ::TElement_Unaccepted)
}

namespace {
const QString kChars = QStringLiteral("Chars");
const QString kBr = QStringLiteral("Br");
const QString kValue = QStringLiteral("Value");
const QString kData = QStringLiteral("Data");
const QString kFloating = QStringLiteral("Floating");

QRect EdgesRect(int left, int top, int right, int bottom) { return QRect(QPoint(left, top), QPoint(right, bottom)); }

// The "Chars" knot a save is writing: its "Value" parameter and the text that goes into it. The text is
// stored once when the run ends, so that a long run is not copied again for every chunk.
struct TCharsRun {
  TKnot *Chars = nullptr;
  TKnotParam *Value = nullptr;
  QString Text;
  QString Data;

  // Goes on with `last` when it is a "Chars" knot with a value, as the run written last.
  void ContinueFrom(TKnot *last) {
    if (!last || last->Name() != kChars)
      return;
    if (TKnotParam *p = last->FindParam(kValue)) {
      Chars = last;
      Value = p;
      Text = p->Text();
      const TKnotParam *d = last->FindParam(kData);
      Data = d ? d->Text() : QString();
    }
  }
  // Ends the run: its text goes into its value.
  void Flush() {
    if (Value)
      Value->SetText(Text);
    Chars = nullptr;
    Value = nullptr;
    Text.clear();
  }
  // The text of the run that characters with `data` go on: the current one when its data is the same
  // (a run written in several pieces is marked koUniqueParams), else a new "Chars" knot appended to `owner`.
  QString &RunFor(TKnot &owner, const QString &data) {
    if (Chars && data == Data) {
      Chars->SetAddedOptions(Chars->AddedOptions() | koUniqueParams);
    } else {
      Flush();
      Chars = owner.AddChild(kChars);
      Value = Chars->AddParam(kValue);
      if (!data.isEmpty())
        Chars->WriteStr(kData, data);
      Data = data;
    }
    return Text;
  }
};
}  // namespace

void TTextorElement::CollectUnbreakable(std::vector<std::pair<std::int32_t, std::int32_t>> &spans) {
  if (LayoutLocked()) {
    TCustomDropDownElement::CollectUnbreakable(spans);
    return;
  }
  FTextor->LayOutAllEstimated();
  FTextor->SettleAll();
  QMargins padding;
  GetPadding(padding);
  const std::int32_t top = ToSheet(QPoint(0, 0)).y() + padding.top();
  // The inline elements by their place, in textor coordinates: rows and inline elements both run down the
  // text in order, so one sweep finds the elements standing in each row.
  std::vector<std::pair<std::int32_t, TVisualElement *>> inlines;
  for (TVisualElement *c = FirstVisualChild(); c; c = c->NextVisualSibling())
    if (c->IsVisible() && c->Height() > 0)
      inlines.emplace_back(c->Top() - padding.top(), c);
  std::sort(inlines.begin(), inlines.end(),
            [](const auto &a, const auto &b) { return a.first < b.first; });
  std::size_t next = 0;
  for (TParagraph *p = FTextor->FirstParagraph(); p; p = p->Next())
    for (const TRow &row : p->Rows()) {
      if (row.Height() <= 0)
        continue;
      while (next < inlines.size() && inlines[next].first + inlines[next].second->Height() <= row.Top())
        ++next;
      // A comment or a logic frame in the row keeps its own rows together, not the whole of itself: a frame
      // longer than a page goes on over the next one between two of its rows. A row of text and signs
      // only stays whole.
      bool holdsText = false;
      for (std::size_t i = next; i < inlines.size() && inlines[i].first < row.Bottom; ++i) {
        TVisualElement *element = inlines[i].second;
        holdsText = holdsText || element->FirstVisualChild() || dynamic_cast<TTextorElement *>(element);
      }
      if (holdsText)
        for (std::size_t i = next; i < inlines.size() && inlines[i].first < row.Bottom; ++i)
          inlines[i].second->CollectUnbreakable(spans);
      if (!holdsText) {
        spans.emplace_back(top + row.Top(), top + row.Bottom);
        continue;
      }
      // The row's own text: the line of the paragraph's font on the row's baseline.
      const TTextAttributes &text = p->TextAttributes();
      spans.emplace_back(top + std::max(row.Top(), row.Baseline() - text.Ascent()),
                         top + std::min(row.Bottom, row.Baseline() + text.Descent()));
    }
}

// ---------------------------------------------------------------------------------------------------------
// Links

bool IsLinkToken(QStringView token) {
  if (token.size() < kMinLinkLength || token.size() > kMaxLinkLength)
    return false;
  static const char *const schemes[] = {"http", "https", "ftp", "file", "url"};
  for (const char *scheme : schemes) {
    const QLatin1StringView name(scheme);
    if (!token.startsWith(name, Qt::CaseInsensitive))
      continue;
    const QStringView rest = token.mid(name.size());
    if ((rest.startsWith(u"://") || rest.startsWith(u":\\\\")) && rest.size() > 3)
      return true;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------------------
// TSchemeTextor

TSchemeTextor::TSchemeTextor(TTextorElement *owner) : TTextor(TTextorLayoutLock::Locked), FOwner(owner) {}

TParagraphAttributes *TSchemeTextor::DefaultParagraphAttributes() const { return &::DefaultParagraphAttributes(); }

TTextAttributes *TSchemeTextor::DefaultTextAttributes() const {
  if (FHeldDefaults)
    return FHeldDefaults;
  if (FOwner && FOwner->Sheet())
    if (TTextAttributes *a = FOwner->DefaultTextAttributes())
      return a;
  return &::DefaultTextAttributes();
}

QRect TSchemeTextor::InlineMargins() const {
  const int vertical = ParagraphBreaksAllowed() ? 1 : 0;
  return EdgesRect(1, vertical, 1, vertical);
}

const TInteractionStyle &TSchemeTextor::Style() const {
  if (FOwner && FOwner->Sheet())
    return FOwner->Sheet()->Style();
  return TTextor::Style();
}

int TSchemeTextor::LayoutWidth() const {
  if (!FOwner)
    return 0;
  std::int32_t minWidth = 0, maxWidth = 0, minHeight = 0;
  FOwner->GetSizeLimits(minWidth, maxWidth, minHeight);
  QMargins padding;
  FOwner->GetPadding(padding);
  return std::max(1, maxWidth - padding.left() - padding.right());
}

bool TSchemeTextor::SameWord(int a, int b) const {
  if (!FOwner || !FOwner->HasTextorOption(TTextorOption::IdentifierWords))
    return TTextor::SameWord(a, b);
  return a >= 0 && b >= 0 && IsWordCharacter(a) == IsWordCharacter(b);
}

bool TSchemeTextor::ParagraphBreaksAllowed() const {
  return FOwner && (FOwner->ContentSet() & TContentFlag::ParagraphBreaks);
}

bool TSchemeTextor::TabsAllowed() const { return FOwner && (FOwner->ContentSet() & TContentFlag::Tabs); }

QRect TSchemeTextor::Padding() const {
  if (!FOwner)
    return {};
  QMargins padding;
  FOwner->GetPadding(padding);
  return EdgesRect(padding.left(), padding.top(), padding.right(), padding.bottom());
}

void TSchemeTextor::Changed() {
  if (FOwner && !(FOwner->FStateFlags & TTextorState::SuppressChanges) && !FOwner->IsDestroying())
    FOwner->ContentChanged();
}

namespace {
// Whether an element of the sheet shows a messages sign (the signs are children of the sheet's root).
bool SheetShowsMessagesSigns(const TSheet &sheet) {
  for (TVisualElement *c = sheet.RootElement()->FirstVisualChild(); c; c = c->NextVisualSibling())
    if (dynamic_cast<TMessagesSignElement *>(c))
      return true;
  return false;
}
}  // namespace

void TSchemeTextor::DoLayout(TLayoutChange change) {
  if (!FOwner) {
    TTextor::DoLayout(change);
    return;
  }
  TSheetUpdate update(FOwner->Sheet());
  const auto defaults = HoldDefaults();
  PlanLayout();
  ForEachParagraphToLayOut([this](TParagraph &p) { FOwner->ParagraphLayout(p); });
  TTextor::DoLayout(change);
  // While the element has the focus, its rows and inline elements are read through the rows (painting,
  // the caret) or after a hit test of the element (the pointer), which both apply the shifts a change left
  // pending. Otherwise an inline element may hold the focus, or messages signs follow inline elements:
  // they read the elements' bounds directly, so the shifts of their paragraphs are applied at once (the
  // rows of the others still settle when read).
  if (ShiftsPending() && (!FOwner->IsFocused() || SheetShowsMessagesSigns(*FOwner->Sheet())))
    FOwner->SettleInlineElements();
  FOwner->AfterLayout();
}

void TSchemeTextor::PrepareEstimated(TParagraph &paragraph) {
  if (FOwner)
    FOwner->ParagraphLayout(paragraph);
}

// ---------------------------------------------------------------------------------------------------------
// TCustomDropDownElement

void TCustomDropDownElement::KeyDown(int &key, Qt::KeyboardModifiers shift) {
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !(shift & Qt::ControlModifier))
    key = 0;
}

void TCustomDropDownElement::KeyPress(char16_t &ch) {
  if (ch == u'\r' && HasDropDown())
    ch = 0;
}

// ---------------------------------------------------------------------------------------------------------
// TTextorElement: life and state

TTextorElement::TTextorElement() : FTextor(std::make_unique<TSchemeTextor>(this)) {
  InitOptions(Options() | TElementOption::Checked);
  InitVisualOptions(VisualOptions() | TVisualOption::Pressable | TVisualOption::Focusable | TVisualOption::CanPaste |
                    TVisualOption::CanSelectAll | TVisualOption::SelectsChildren);
}

TTextorElement::~TTextorElement() = default;

void TTextorElement::Freeing() {
  FInteractive.reset();
  TCustomDropDownElement::Freeing();
  FTextor->ClearOwner();
  // The portions free their elements through the tree while this element still holds them.
  FTextor.reset(new TSchemeTextor(nullptr));
}

bool TTextorElement::IsEmpty() {
  if (FirstChildElement())
    return false;
  if (!FDefaultText.isNull())
    return FTextor->Text() == FDefaultText;
  return FTextor->IsEmpty();
}

void TTextorElement::SetTextorOptions(TTextorOptions options) {
  FTextorOptions = options;
  if (Sheet())
    Sheet()->ForgetRooms();
}

TElement *TTextorElement::DelegationTarget() {
  TElement *e = this;
  while (e && e->IsPart())
    e = e->OwnerElement();
  return e ? e->OwnerElement() : nullptr;
}

TTextorElement *TTextorElement::DelegateTextor() {
  if (!Delegates())
    return nullptr;
  TElement *target = DelegationTarget();
  if (target != FDelegateTarget || !target) {
    FDelegateTarget = target;
    FDelegateTextor = dynamic_cast<TTextorElement *>(target);
  }
  return FDelegateTextor;
}

TVisualElement *TTextorElement::DelegateVisual() {
  return Delegates() ? dynamic_cast<TVisualElement *>(DelegationTarget()) : nullptr;
}

void TTextorElement::OwnerChainChanged() {
  TCustomDropDownElement::OwnerChainChanged();
  FDelegateTarget = nullptr;
  FDelegateTextor = nullptr;
  if (!Delegates())
    return;
  if (Sheet())
    Sheet()->ForgetRooms();  // the delegated options set the limits, and with them the rooms inside
  if (TTextorElement *target = DelegateTextor()) {
    FTextorOptions = (FTextorOptions & ~kDelegatedTextorOptions) | (target->FTextorOptions & kDelegatedTextorOptions);
    FContentSet = target->FContentSet;
  } else {
    FContentSet = TContentFlag::All;
  }
}

bool TTextorElement::IsDelegatedNotification(int code) {
  return code == 100 || code == 101 || code == 200 || code == 250;
}

std::optional<std::int32_t> TContentHeightNotice::Ask(TElement &element) {
  std::int32_t height = 0;
  if (!element.Dispatch(tenContentHeight, reinterpret_cast<TNotifyArg>(&height)))
    return std::nullopt;
  return height;
}

const TElementClass *TImageClassNotice::Ask(TElement &element) {
  for (TElement *e = &element; e; e = e->OwnerElement()) {
    const TElementClass *imageClass = nullptr;
    if (e->Dispatch(tenImageClass, reinterpret_cast<TNotifyArg>(&imageClass)) && imageClass)
      return imageClass;
  }
  return nullptr;
}

bool TTextorElement::Notification(int code, TNotifyArg a, TNotifyArg b) {
  if (Delegates() && IsDelegatedNotification(code))
    if (TElement *target = DelegationTarget(); target && target->Dispatch(code, a, b))
      return true;
  if (TCustomDropDownElement::Notification(code, a, b))
    return true;
  if (code == tenContentHeight && a) {
    TContentHeightNotice::Answer(a, FContentHeight);
    return true;
  }
  return false;
}

void TTextorElement::ContentChanged() {
  NotifyTargetContentChanged();
  Changed();
}

void TTextorElement::NotifyTargetContentChanged() {
  if (TTextorElement *target = DelegateTextor())
    target->NotifyTargetContentChanged();
}

// ---------------------------------------------------------------------------------------------------------
// Accepted classes

void TTextorElement::GetAcceptedClasses(TElementClassList &list) {
  if (Delegates()) {
    // A delegating textor takes the classes of its target that accept it as owner. A chain of delegating
    // textors (frames nested in frames) is walked here, not recursed through, so that each level costs a
    // step: the first element that does not delegate answers, and every delegating level filters.
    std::vector<TTextorElement *> levels{this};
    TElement *target = DelegationTarget();
    for (TTextorElement *next = DelegateTextor(); next && next->Delegates(); next = next->DelegateTextor()) {
      levels.push_back(next);
      target = next->DelegationTarget();
    }
    if (!target)
      return;
    TElementClassList classes;
    target->GetAcceptedClasses(classes);
    for (const TElementClass *c : classes)
      if (std::all_of(levels.begin(), levels.end(), [c](TTextorElement *level) { return c->AcceptsOwner(*level); }))
        AddAcceptedClass(list, c);
    return;
  }
  if (!(FTextorOptions & TTextorOption::InlineElements))
    return;
  TClassesGroups &groups = TClassesGroups::Instance();
  groups.AddGroupClasses(TClassesGroup::BlockElements, list);
  if (FContentSet & 0x1)
    groups.AddGroupClasses(2, list);
}

const TElementClass &TTextorElement::GetUnacceptedClass() { return InlineText::TElement_Unaccepted::Class(); }

void TTextorElement::MapLegacyName(TSchemeFiler &filer, TKnot &knot, QString &name) {
  TVisualElement *target = DelegateTextor();  // the usual target, found without a cast
  if (!target)
    target = DelegateVisual();
  if (target) {
    target->MapLegacyName(filer, knot, name);
    return;
  }
  TCustomDropDownElement::MapLegacyName(filer, knot, name);
}

// ---------------------------------------------------------------------------------------------------------
// Palette

bool TTextorElement::ExecutePaletteItem(TVisualElement &target, TSchemePaletteItem &item, TPaletteCheck state) {
  if (TVisualElement *delegate = DelegateVisual(); delegate && delegate->ExecutePaletteItem(target, item, state))
    return true;
  if (auto *elementItem = dynamic_cast<TElementPaletteItem *>(&item); elementItem && &target == this) {
    TElementClassList classes;
    CollectAcceptedClasses(classes);
    if (std::find(classes.begin(), classes.end(), &elementItem->ElementClass()) != classes.end())
      return InsertFromPalette(*elementItem);
  }
  return TCustomDropDownElement::ExecutePaletteItem(target, item, state);
}

void TTextorElement::GetPaletteItems(TPaletteItemList &list) {
  TVisualElement *delegate = DelegateVisual();
  if (!delegate) {
    TCustomDropDownElement::GetPaletteItems(list);
    return;
  }
  TPaletteItemList theirs;
  delegate->GetPaletteItems(theirs);
  for (TPaletteItem *item : theirs)
    if (!dynamic_cast<TElementPaletteItem *>(item))
      AddPaletteItem(list, item);
  TElementClassList classes;
  CollectAcceptedClasses(classes);
  Palette().AddElementItems(classes, list);
}

void TTextorElement::TunePaletteItem(TPaletteItem &item, TPaletteItemTune &tune) {
  if (TVisualElement *delegate = DelegateVisual())
    delegate->TunePaletteItem(item, tune);
  TCustomDropDownElement::TunePaletteItem(item, tune);
}

// ---------------------------------------------------------------------------------------------------------
// Geometry

bool TTextorElement::GetSkin(TSheetThemeElement &skin) {
  if (FTextorOptions & TTextorOption::ContainerSkin) {
    skin = TSheetThemeElement::Container;
    return true;
  }
  if (FTextorOptions & TTextorOption::FieldSkin) {
    skin = TSheetThemeElement::Field;
    return true;
  }
  return false;
}

void TTextorElement::GetPadding(QMargins &padding) {
  TSheetThemeElement skin;
  if (Sheet() && GetSkin(skin))
    padding = Sheet()->Canvas().SkinPadding(skin);
  else
    padding = {};
}

void TTextorElement::GetMargins(QMargins &margins) {
  TSheetThemeElement skin;
  if (Sheet() && GetSkin(skin))
    margins = Sheet()->Canvas().SkinMargins(skin);
  else
    TCustomDropDownElement::GetMargins(margins);
}

void TTextorElement::GetAvailableSize(TVisualElement *child, QSize &size) {
  if (child == this) {
    TCustomDropDownElement::GetAvailableSize(this, size);
    return;
  }
  // Inline elements may take the room of the text.
  std::int32_t minWidth = 0, maxWidth = 0, minHeight = 0;
  GetSizeLimits(minWidth, maxWidth, minHeight);
  QMargins padding;
  GetPadding(padding);
  size = QSize(std::max(0, maxWidth - padding.left() - padding.right()), kUnlimitedWidth);
}

void TTextorElement::GetSizeLimits(std::int32_t &minWidth, std::int32_t &maxWidth, std::int32_t &minHeight) {
  const QSize available = RoomFromParent();
  TSheetThemeElement skin;
  const std::int32_t defaultMin = (Sheet() && GetSkin(skin)) ? Sheet()->Canvas().SkinZoneWidth(skin) : 10;
  const TTextorOptions o = FTextorOptions;
  if (o & TTextorOption::MinWidth30)
    minWidth = 30;
  else if (o & TTextorOption::MinWidth240)
    minWidth = 240;
  else if (o & TTextorOption::MinWidth480)
    minWidth = 480;
  else if (o & TTextorOption::ParentWidth)
    minWidth = std::max<std::int32_t>(available.width(), defaultMin);
  else
    minWidth = defaultMin;
  if (o & TTextorOption::MaxWidth240)
    maxWidth = 240;
  else if (o & TTextorOption::MaxWidth480)
    maxWidth = 480;
  else if (o & TTextorOption::MaxWidth720)
    maxWidth = 720;
  else if (o & TTextorOption::MaxWidth960)
    maxWidth = 960;
  else if (o & TTextorOption::UnlimitedWidth)
    maxWidth = kUnlimitedWidth;
  else
    maxWidth = std::max<std::int32_t>(available.width(), defaultMin);
  maxWidth = std::min(maxWidth, kUnlimitedWidth);
  minWidth = std::min(minWidth, kUnlimitedWidth);
  if (o & TTextorOption::MinHeight60)
    minHeight = 60;
  else if (o & TTextorOption::MinHeight120)
    minHeight = 120;
  else if (o & TTextorOption::MinHeight240)
    minHeight = 240;
  else if (o & TTextorOption::ParentHeight)
    minHeight = std::clamp<std::int32_t>(available.height(), 0, kUnlimitedWidth);
  else
    minHeight = 0;
}

TTextAttributes *TTextorElement::DefaultTextAttributes() {
  if (!Sheet())
    return nullptr;
  TSheetSettings &settings = Sheet()->Settings();
  if (FTextorOptions & TTextorOption::FixedFont)
    return &settings.FixedAttributes();
  if (FTextorOptions & TTextorOption::CommentFont)
    return &settings.CommentAttributes();
  if (FTextorOptions & TTextorOption::ArtFont)
    return &settings.ArtAttributes();
  return &settings.ValueAttributes();
}

void TTextorElement::UpdateSize() {
  if (!Sheet() || FCreationLock || IsDestroying())
    return;
  std::int32_t minWidth = 0, maxWidth = 0, minHeight = 0;
  GetSizeLimits(minWidth, maxWidth, minHeight);
  QMargins padding;
  GetPadding(padding);
  const int horizontal = padding.left() + padding.right(), vertical = padding.top() + padding.bottom();
  TParagraph *first = FTextor->FirstParagraph(), *last = FTextor->LastParagraph();
  const int firstRowHeight = first->Rows().empty() ? 0 : first->Rows().front().Height();
  const int lastRowHeight = last->Rows().empty() ? 0 : last->Rows().back().Height();
  const int lastRowDescent = last->Rows().empty() ? 0 : last->Rows().back().Descent;
  int contentWidth = FTextor->ContentWidth();
  if ((FTextorOptions & TTextorOption::EmptyMinWidth || IsRequired()) && FTextor->IsEmpty())
    contentWidth = std::max(contentWidth, firstRowHeight * 2 / 3);
  int contentHeight = FTextor->TextHeight();
  if ((FTextorOptions & TTextorOption::IncreaseWorkspaceHeight) &&
      Sheet()->Settings().IncreaseWorkspaceHeight().Value()) {
    const QSize available = RoomFromParent();
    const qint64 extra = qint64(available.height()) - lastRowHeight - vertical;
    if (extra >= 0 && extra < kUnlimitedWidth)
      contentHeight += int(extra);
  }
  const std::int32_t width = std::max(minWidth, contentWidth + horizontal);
  const std::int32_t height = std::max(minHeight, contentHeight + vertical);
  ApplySize(padding.bottom() + lastRowDescent, height, width);
  const std::int32_t cached = firstRowHeight + vertical;
  FContentHeight = cached;
}

void TTextorElement::AfterLayout() {
  const TValueScope inAfterLayout(FStateFlags, FStateFlags | TTextorState::InAfterLayout);
  if (FInteractive) {
    const bool hadSelection = FInteractive->HasSelection();
    bool applied;
    {
      const TValueScope restoring(FStateFlags, FStateFlags | TTextorState::RestoringSelection);
      applied = FInteractive->ApplyPendingSelection();
    }
    if (applied) {
      // A caret after typing replaces the caret before it: one empty selection for another is no change
      // of the selection, and reporting it would rebuild the palette (its hover and hint) at every key.
      // The edited text is repainted either way.
      if (hadSelection || FInteractive->HasSelection())
        UpdateInlineSelection();
      else
        Invalidate();
      Sheet()->BringIntoView();
    }
  } else if (!FTextor->CoordinatesToRange(FSelection)) {
    FSelection = {};
  }
  UpdateSize();
  if (IsFocused())
    Sheet()->UpdateCaret();
  if (FTextor->EstimatedCount() > 0) {
    if (!FSliceTimer)
      FSliceTimer = Clock().CreateTimer(TTimerMode::SingleShot, [this] { LayOutSlice(); });
    if (!FSliceTimer->IsActive())
      FSliceTimer->Start(0);
  }
}

namespace {
// Paragraphs laid out per slice: about a millisecond of work, so that a key waits no longer for a slice.
constexpr int kSliceParagraphs = 192;
// Slices between two updates of the element's size (and with it the scroll bars and a repaint).
constexpr int kSlicesPerResize = 32;
// How many view heights above and below the view the paragraphs a slice lays out keep their rows.
constexpr int kKeptViews = 2;

// "index,offset" of ViewAnchor; none when malformed.
std::optional<std::pair<std::int32_t, int>> ParseAnchor(const QString &anchor) {
  const QStringList parts = anchor.split(u',');
  bool okIndex = false, okOffset = false;
  if (parts.size() != 2)
    return std::nullopt;
  const std::int32_t index = parts[0].toInt(&okIndex);
  const int offset = parts[1].toInt(&okOffset);
  if (!okIndex || !okOffset || index < 0)
    return std::nullopt;
  return std::make_pair(index, offset);
}
}  // namespace

void TTextorElement::SetLayoutFocus(const QString &anchor, int viewHeight) {
  const auto parsed = ParseAnchor(anchor);
  const std::int32_t index = parsed ? parsed->first : 0;
  const int offset = parsed ? std::max(0, parsed->second) : 0;
  FTextor->SetLayoutFocus(TTextor::TLayoutFocus{.Paragraph = index, .Height = offset + std::max(0, viewHeight)});
}

bool TTextorElement::LayOutSlice() {
  if (!Sheet() || LayoutLocked() || FTextor->EstimatedCount() == 0)
    return false;
  TSheet &sheet = *Sheet();
  const bool outermost = !sheet.Updating();
  const TSheetUpdate update(&sheet);
  QMargins padding;
  GetPadding(padding);
  const int elementTop = ToSheet(QPoint(0, 0)).y();
  const int textTop = elementTop + padding.top();
  const QPoint view = sheet.ScreenPos();
  const TParagraph *anchor = FTextor->ParagraphAtY(view.y() - textTop);
  const int anchorTop = anchor->Top();
  // The view's height, when the sheet is shown through one.
  const int viewHeight = sheet.LimitHeight() > 0 && sheet.LimitHeight() < TSheet::NoLimit ? sheet.LimitHeight() : 0;
  const bool viewLaidOut = viewHeight > 0 && RowsLaidOut(view.y() - textTop, view.y() - textTop + viewHeight);
  QRect paintBefore;
  GetPaintRect(paintBefore);
  // The rows laid out far from the view fold: they are made again when read. Without a view every
  // paragraph keeps its rows.
  TKeepRows keep;
  if (viewHeight > 0) {
    keep.Top = view.y() - textTop - kKeptViews * viewHeight;
    keep.Bottom = view.y() - textTop + (kKeptViews + 1) * viewHeight;
  }
  bool more;
  {
    const auto defaults = FTextor->HoldDefaults();
    more = FTextor->LayOutEstimated(kSliceParagraphs, keep);
  }
  const int moved = anchor->Top() - anchorTop;
  if (moved != 0 || !more || ++FSlicesSinceResize >= kSlicesPerResize) {
    FSlicesSinceResize = 0;
    UpdateSize();
  }
  if (moved != 0) {
    sheet.SetScreenPos(view.x(), view.y() + moved);
    Invalidate();
  }
  if (FTextor->ShiftsPending() && (!IsFocused() || SheetShowsMessagesSigns(sheet)))
    SettleInlineElements();
  // The rows laid out lie outside the view, whose rows were laid out and stayed in place, and the element's
  // end moved (if at all) below the view: nothing shown changed. Each row laid out invalidated the inline
  // elements it placed, which inside the update stands for a repaint of everything, at every slice.
  QRect paintAfter;
  GetPaintRect(paintAfter);
  const int viewBottom = view.y() + viewHeight;
  const bool sameShownEdges = paintAfter == paintBefore ||
                              (paintAfter.left() == paintBefore.left() && paintAfter.right() == paintBefore.right() &&
                               paintAfter.top() == paintBefore.top() &&
                               elementTop + std::min(paintAfter.bottom(), paintBefore.bottom()) >= viewBottom);
  if (outermost && viewLaidOut && moved == 0 && sameShownEdges)
    sheet.DropPendingRepaint();
  if (more)
    FSliceTimer->Start(0);
  return more;
}

bool TTextorElement::RowsLaidOut(int top, int bottom) const {
  for (const TParagraph *p = FTextor->ParagraphAtY(top); p && p->Top() < bottom; p = p->Next())
    if (p->Estimated())
      return false;
  return true;
}

QString TTextorElement::ViewAnchor(int sheetY) {
  if (!Sheet() || LayoutLocked())
    return {};
  QMargins padding;
  GetPadding(padding);
  const int y = sheetY - ToSheet(QPoint(0, 0)).y() - padding.top();
  const TParagraph *p = FTextor->ParagraphAtY(y);
  return QStringLiteral("%1,%2").arg(FTextor->ParagraphIndex(p)).arg(y - p->Top());
}

std::optional<int> TTextorElement::ViewAnchorY(const QString &anchor) {
  const auto parsed = ParseAnchor(anchor);
  if (!Sheet() || LayoutLocked() || !parsed)
    return std::nullopt;
  const TParagraph *p = FTextor->ParagraphAt(parsed->first);
  if (!p)
    return std::nullopt;
  QMargins padding;
  GetPadding(padding);
  return ToSheet(QPoint(0, 0)).y() + padding.top() + p->Top() + parsed->second;
}

void TTextorElement::Realign(const TRealignOptions &options) {
  // While the first layout of a long text is still going on between events, a layout of the whole text
  // (a new width, a new theme) goes on the same way from the row at the top of the view, which stays there.
  std::optional<QString> viewTop;
  if (Sheet() && FTextor->EstimatedCount() > 0 && !FCreationLock) {
    viewTop = ViewAnchor(Sheet()->ScreenPos().y());
    SetLayoutFocus(*viewTop, Sheet()->LimitHeight() > 0 && Sheet()->LimitHeight() < TSheet::NoLimit
                                 ? Sheet()->LimitHeight()
                                 : 0);
  }
  {
    const TTextor::TLayoutLock lock(*FTextor);
    TCustomDropDownElement::Realign(options);
    if (!Sheet())
      FInteractive.reset();
    if (Sheet()) {
      if (options.SheetChanged || options.SettingsChanged) {
        if (FInteractive)
          SetupInteractive(*FInteractive);
        FTextor->InvalidateAllLayouts();
      } else if (options.WidthChanged) {
        bool fromParent = false;
        for (TTextorElement *e = this; e && !fromParent; e = e->DelegateTextor())
          fromParent = e->HasTextorOption(TTextorOption::ParentWidth);
        std::int32_t minWidth = 0, maxWidth = 0, minHeight = 0;
        GetSizeLimits(minWidth, maxWidth, minHeight);
        if (fromParent && maxWidth < kUnlimitedWidth)
          FTextor->InvalidateAllLayouts();
      }
    }
  }
  if (options.SheetChanged && Sheet() && FCreationLock) {
    FCreationLock = false;
    FTextor->EndLayoutLock();
  } else if (options.SheetChanged && !Sheet() && !FCreationLock) {
    FCreationLock = true;
    FTextor->BeginLayoutLock();
  }
  UpdateSize();
  if (viewTop) {
    // A focus the realign did not spend (no layout of the whole text) is not kept for a later one.
    FTextor->SetLayoutFocus(std::nullopt);
    if (const std::optional<int> y = Sheet() ? ViewAnchorY(*viewTop) : std::nullopt)
      Sheet()->SetScreenPos(Sheet()->ScreenPos().x(), *y);
  }
}

void TTextorElement::ChildBoundsChanged(TVisualElement *child, const QRect &oldRect, std::int32_t oldDescent) {
  TCustomDropDownElement::ChildBoundsChanged(child, oldRect, oldDescent);
  if (oldRect.size() == child->BoundsRect().size() && oldDescent == child->Descent())
    return;
  // A new size of an inline element is no change of the content: its row is laid out again, quietly.
  if (auto *link = dynamic_cast<TInlineElementLink *>(child))
    if (TElementPortion *portion = link->Portion()) {
      const TValueScope suppress(FStateFlags, FStateFlags | TTextorState::SuppressChanges);
      portion->Paragraph()->InvalidateLayout();
    }
}

void TTextorElement::SettleInlineElements() {
  for (TVisualElement *child = FirstVisualChild(); child; child = child->NextVisualSibling())
    if (auto *link = dynamic_cast<TInlineElementLink *>(child))
      if (const TElementPortion *portion = link->Portion())
        portion->Paragraph()->Settle();
}

bool TTextorElement::HitTest(const QPoint &point) {
  // The inline elements are hit-tested by their bounds right after this element.
  FTextor->SettleAll();
  return TCustomDropDownElement::HitTest(point);
}

void TTextorElement::InsertVisualChild(TVisualElement *child, TVisualElement *before) {
  const TTextor::TLayoutLock lock(*FTextor);
  TCustomDropDownElement::InsertVisualChild(child, before);
}

// ---------------------------------------------------------------------------------------------------------
// Painting

void TTextorElement::PaintBackground(TCustomSheetCanvas &canvas) {
  TSheetThemeElement skin;
  if (GetSkin(skin))
    canvas.DrawSkin(skin, ClientRect());
}

void TTextorElement::Paint(TCustomSheetCanvas &canvas, TPaintFlags flags) {
  if (LayoutLocked())
    return;
  PaintBackground(canvas);
  QMargins padding;
  GetPadding(padding);
  TTextDrawFlags drawFlags;
  if (Sheet() && Sheet()->Settings().NonPrintingCharacters().Value() &&
      !(FTextorOptions & TTextorOption::NoNonPrinting))
    drawFlags |= TTextDrawFlag::NonPrinting;
  const TCustomSheetCanvas::TTranslateScope translate(canvas, padding.left(), padding.top());
  if (!FInteractive) {
    FTextor->Draw(canvas, flags, drawFlags, FTextor->WholeRange(), TParagraphEndSelection::Hidden);
    return;
  }
  if (!(flags & TPaintFlag::NoSelections))
    drawFlags |= TTextDrawFlag::Selected;
  if (flags & TPaintFlag::Inactive)
    drawFlags |= TTextDrawFlag::SecondSelectColor;
  FInteractive->Paint(canvas, flags, drawFlags);
  PaintPreedit(canvas);
}

// ---------------------------------------------------------------------------------------------------------
// Links

namespace {
// The character offset of a position in its paragraph.
std::int32_t OffsetInParagraph(const TTextPosition &position) {
  std::int32_t n = position.Offset;
  for (TPortion *p = position.Paragraph->FirstPortion(); p && p != position.Portion; p = p->Next())
    n += p->Length();
  return n;
}

// The position at a character offset of the paragraph (normal form); the paragraph end past its length.
TTextPosition PositionInParagraph(TParagraph &paragraph, std::int32_t offset) {
  TPortion *p = paragraph.FirstPortion();
  while (p && offset >= p->Length()) {
    offset -= p->Length();
    p = p->Next();
  }
  return p ? TTextPosition{&paragraph, p, offset} : paragraph.End();
}
}  // namespace

void TTextorElement::ParagraphLayout(TParagraph &paragraph) {
  if (TTextorElement *target = DelegateTextor()) {
    target->ParagraphLayout(paragraph);
    return;
  }
  if (!(FTextorOptions & TTextorOption::Hyperlinks) || !Sheet() || paragraph.IsEmpty())
    return;
  TTextor &textor = *FTextor;
  TTextPosition at = paragraph.Start();
  for (;;) {
    const TTextRange stretch = textor.TextStretch(at, {});
    // The stretch ends before an inline element or at the paragraph end; the next one starts after it.
    const std::int32_t endOffset = stretch.End.AtParagraphEnd() ? -1 : OffsetInParagraph(stretch.End);
    if (!stretch.IsEmpty()) {
      const QString text = textor.RangeText(stretch);
      const std::int32_t base = OffsetInParagraph(stretch.Start);
      textor.ApplyAttributes(stretch, TLastParagraphEnd::Excluded, nullptr);
      ForEachLinkToken(text, [&](qsizetype start, qsizetype length) {
        const TTextRange link{PositionInParagraph(paragraph, base + std::int32_t(start)),
                              PositionInParagraph(paragraph, base + std::int32_t(start + length))};
        textor.ApplyAttributes(link, TLastParagraphEnd::Excluded, HyperlinkAttributes(paragraph.TextAttributes(), text.mid(start, length)));
      });
    }
    if (endOffset < 0)
      break;
    at = PositionInParagraph(paragraph, endOffset + 1);
  }
}

void TTextorElement::LinkActivated(TPortion *portion) {
  if (TTextorElement *target = DelegateTextor()) {
    target->LinkActivated(portion);
    return;
  }
  if (!(FTextorOptions & TTextorOption::Hyperlinks) || !portion)
    return;
  const TTextAttributes &attributes = portion->Attributes();
  if (attributes.LinkKind() == TLinkKind::Hyperlink)
    OpenLink(attributes.LinkTarget());
}

// ---------------------------------------------------------------------------------------------------------
// Text

void TTextorElement::AppendRangeText(const TTextRange &range, QString &builder, TTextForm form) const {
  // Readable form: a space is owed after an element set off from the text that follows it.
  bool spaceOwed = false;
  const qsizetype start = builder.size();
  const auto setOff = [&] {
    if (builder.size() > start && !builder.back().isSpace())
      builder += u' ';
  };
  FTextor->ForEachInRange(range, TLastParagraphEnd::Excluded, [&](TParagraph *, TPortion *portion, TSpan span, bool &) {
    if (!portion) {
      spaceOwed = false;
      builder += QStringLiteral("\r\n");
      return;
    }
    if (portion->Kind() == TPortionKind::Element) {
      TVisualElement *element = static_cast<TElementPortion *>(portion)->Element();
      if (!element)
        return;
      QString text;
      if (form == TTextForm::Own)
        element->GetText(text);
      else
        element->GetReadableText(text);
      if (text.isEmpty())
        return;
      // An element whose text ends a line (a table's grid) stands on lines of its own: it starts a line,
      // and the end of its paragraph takes the place of its last line break.
      const bool block = text.endsWith(u'\n');
      const bool alone = !portion->Previous() && !portion->Next();
      if (block) {
        if (builder.size() > start && !builder.endsWith(u'\n'))
          builder += QStringLiteral("\r\n");
        if (!portion->Next())
          text.chop(text.endsWith(QStringLiteral("\r\n")) ? 2 : 1);
      } else if (form == TTextForm::Readable && !alone) {
        setOff();
      }
      builder += text;
      spaceOwed = form == TTextForm::Readable && !alone && !block;
      return;
    }
    const qsizetype old = builder.size();
    builder.resize(old + portion->CopyChars(span, nullptr));
    portion->CopyChars(span, builder.data() + old);
    if (spaceOwed && builder.size() > old && !builder[old].isSpace())
      builder.insert(old, u' ');
    spaceOwed = false;
  });
}

void TTextorElement::GetText(QString &builder) {
  TCustomDropDownElement::GetText(builder);
  AppendRangeText(FTextor->WholeRange(), builder);
}

void TTextorElement::GetReadableText(QString &builder) {
  // The parts first, as GetText has them (the base's GetReadableText would come back to GetText here).
  for (TElement *c = FirstChildElement(); c; c = c->NextElement())
    if (c->IsPart())
      c->GetReadableText(builder);
  AppendRangeText(FTextor->WholeRange(), builder, TTextForm::Readable);
}

TTextCoordinateRange TTextorElement::Selection() const {
  return FInteractive ? FInteractive->SelectionCoordinates() : FSelection;
}

void TTextorElement::SetSelection(const TTextCoordinateRange &selection) {
  if (!FInteractive) {
    FSelection = selection;
    return;
  }
  if (std::optional<TTextRange> range = FTextor->CoordinatesToRange(selection))
    FInteractive->Select(*range);
  else
    FInteractive->PlaceCaret(FTextor->TextStart());
}

TTextRange TTextorElement::SelectionRange() const {
  if (FInteractive)
    return FInteractive->Selection();
  if (std::optional<TTextRange> r = FTextor->CoordinatesToRange(FSelection))
    return *r;
  return {FTextor->TextStart(), FTextor->TextStart()};
}

// ---------------------------------------------------------------------------------------------------------
// Focus

void TTextorElement::SelectAll() { SetSelection(FTextor->RangeToCoordinates(FTextor->WholeRange())); }

void TTextorElement::Activate() {
  FocusIfNotFocused();
  SelectAll();
}

void TTextorElement::GetFocusData(QString &text) {
  const TTextCoordinateRange selection = Selection();
  text = QString::asprintf("%d,%d,%d,%d", selection.StartIndex, selection.StartOffset, selection.EndIndex,
                           selection.EndOffset);
}

void TTextorElement::SetFocus(TNavigation direction, const QString &focusData, TVisualElement *fromChild,
                              const QPoint *point) {
  TTextor &textor = *FTextor;
  const auto caretAt = [&](const TTextPosition &p) {
    const TTextCoordinates c = textor.PositionToCoordinates(p);
    SetSelection({c.Index, c.Offset, c.Index, c.Offset});
  };
  if (!focusData.isEmpty()) {
    const QStringList parts = focusData.split(QLatin1Char(','));
    std::int32_t v[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4 && i < parts.size(); ++i) {
      bool ok = false;
      const int n = parts[i].trimmed().toInt(&ok);
      v[i] = ok ? n : 0;
    }
    const TTextCoordinateRange c{v[0], v[1], v[2], v[3]};
    if (textor.CoordinatesToRange(c))
      SetSelection(c);
  } else if (point && Sheet() && !FCreationLock) {
    QMargins padding;
    GetPadding(padding);
    if (std::optional<TTextor::THit> hit =
            textor.PositionAtPoint(*point - QPoint(padding.left(), padding.top()), {.Clamp = true, .Nearest = true}))
      caretAt(hit->Position);
  } else if (auto *link = dynamic_cast<TInlineElementLink *>(fromChild); link && link->Portion()) {
    TTextPosition p{link->Portion()->Paragraph(), link->Portion(), 0};
    caretAt(direction.Forward ? textor.NextPosition(p) : p);
  } else {
    caretAt(direction.Forward ? textor.TextStart() : textor.TextEnd());
  }
  TCustomDropDownElement::SetFocus(direction, focusData, fromChild, point);
}

// ---------------------------------------------------------------------------------------------------------
// Cursor

int TTextorElement::GetCursor(const QPoint &) {
  if (FInteractive)
    return TextorCursorId(FInteractive->Cursor());
  if (HasDropDown())
    return crTextorFieldDropDownBeam;
  if (!FTextor->ParagraphBreaksAllowed())
    return (FTextorOptions & TTextorOption::InlineElements) ? crTextorFieldElementsBeam : crTextorFieldBeam;
  return (FContentSet & (TContentFlag::TextMask | TContentFlag::Tabs)) ? crTextorContainerTextBeam
                                                                       : crTextorContainerBeam;
}

// ---------------------------------------------------------------------------------------------------------
// Search

bool TTextorElement::FindFocusTarget(TFindMode mode, const TFindData &findData, TVisualElement *&fromChild,
                                     TVisualElement *&next, TFindDirection direction) {
  const bool forward = direction == TFindDirection::Forward;
  TTextor &textor = *FTextor;
  TTextPosition start;
  if (IsFocused()) {
    // The continue flag says the selection is to be passed over: after a replacement always, on Find when
    // it is itself a match, on Replace never.
    const TTextRange selection = SelectionRange();
    bool passOver;
    if (mode == TFindMode::AfterReplace)
      passOver = true;
    else if (mode == TFindMode::Replace)
      passOver = false;
    else
      passOver = !selection.IsEmpty() && findData.Matches(textor.RangeText(selection));
    start = forward == passOver ? selection.End : selection.Start;
  } else {
    start = forward ? textor.TextStart() : textor.TextEnd();
  }
  const TTextFindResult found = textor.FindInStretches(start, forward, findData);
  if (found.Match) {
    FocusIfNotFocused();
    SetSelection(textor.RangeToCoordinates(*found.Match));
    if (TSheet *sheet = Sheet())
      sheet->SelectionChanged(this);
    return true;
  }
  if (found.Next) {
    // The walk goes on inside the inline element, by its bounds.
    textor.SettleAll();
    next = found.Next;
    fromChild = nullptr;
    return false;
  }
  return TCustomDropDownElement::FindFocusTarget(mode, findData, fromChild, next, direction);
}

// ---------------------------------------------------------------------------------------------------------
// Filing

TTextAttributes *TTextorElement::AttributesFromKnot(TKnot &knot) {
  if (TTextorElement *target = DelegateTextor())
    return target->AttributesFromKnot(knot);
  return nullptr;
}

// Records the text's runs, paragraph ends and inline elements in order: a run's characters as a copy (the
// portions keep their characters in their own compact storage, and the textor may change them between the
// slices), an inline element as its knot, saved at once under the content knot. Fill then appends the "Chars"
// and "Br" knots and moves each element's knot after them in the order recorded, merging runs exactly as
// SaveContent does.
//
// The copy is made on the interface thread and freed on the writing thread, so it lives in a few large blocks
// instead of one allocation per run. Hundreds of thousands of small chunks of the interface thread's heap
// freed by another thread would hold that heap's lock while a keystroke wants it, and would be left in its
// free lists for the keystrokes after the write to sort through, milliseconds each.
class TTextorElement::TContentCapture final : public TDeferredContent {
public:
  TContentCapture(TTextorElement &element, TKnot &knot)
      : FElement(element), FKnot(knot), FParagraph(element.FTextor->FirstParagraph()) {}

  bool Capture(TSchemeSaver &filer, int &budget) override {
    for (; FParagraph && budget > 0; FParagraph = FParagraph->Next(), --budget) {
      for (TPortion *portion = FParagraph->FirstPortion(); portion; portion = portion->Next()) {
        if (portion->Length() <= 0)
          continue;
        if (portion->Kind() == TPortionKind::Element) {
          TVisualElement *element = static_cast<TElementPortion *>(portion)->Element();
          AddPiece({nullptr, element ? FElement.SaveChild(filer, element, FKnot) : nullptr, 0, 0, TPieceKind::Element});
          continue;
        }
        const QString &data = portion->Attributes().Data();
        if (FData.empty() || FData.back() != data)
          FData.push_back(data);
        const std::int32_t length = portion->Length();
        char16_t *chars = TakeChars(length);
        portion->CopyChars({.Index = 0, .Count = length}, reinterpret_cast<QChar *>(chars));
        AddPiece({chars, nullptr, length, std::int32_t(FData.size() - 1), TPieceKind::Run});
      }
      if (FParagraph->Next())
        AddPiece({nullptr, nullptr, 0, 0, TPieceKind::Break});
    }
    return !FParagraph;
  }

  void Fill() override {
    TCharsRun run;
    for (const std::vector<TPiece> &chunk : FPieces)
      for (const TPiece &piece : chunk) {
        switch (piece.Kind) {
        case TPieceKind::Break:
          run.Flush();
          FKnot.AddChild(kBr)->SetAddedOptions(koSameLine);
          break;
        case TPieceKind::Element:
          run.Flush();
          if (piece.Knot)
            piece.Knot->MoveTo(&FKnot, nullptr);
          break;
        case TPieceKind::Run:
          run.RunFor(FKnot, FData[size_t(piece.Data)])
              .append(reinterpret_cast<const QChar *>(piece.Chars), piece.Length);
          break;
        }
      }
    run.Flush();
    FPieces = {};
    FBlocks.clear();
    FData = {};
  }

private:
  // The characters' blocks: about 128 KB each, a run longer than that in a block of its own.
  static constexpr std::int32_t BlockChars = 64 * 1024;
  // The pieces' chunks, each reserved whole: a long note records hundreds of thousands of pieces, and one
  // array would be copied whole (into pages that are new to the process) by the slice that outgrows it, a
  // hitch of several milliseconds between two keystrokes.
  static constexpr std::size_t PieceChunk = 4096;

  enum class TPieceKind : std::uint8_t { Run, Break, Element };
  struct TPiece {
    const char16_t *Chars;  // a run's characters, in one of FBlocks
    TKnot *Knot;            // an element's knot (null when the element is not saved)
    std::int32_t Length;    // a run's length
    std::int32_t Data;      // a run's index into FData
    TPieceKind Kind;
  };

  void AddPiece(const TPiece &piece) {
    if (FPieces.empty() || FPieces.back().size() == PieceChunk)
      FPieces.emplace_back().reserve(PieceChunk);
    FPieces.back().push_back(piece);
  }

  // Room for `length` characters in the current block, or in a new one.
  char16_t *TakeChars(std::int32_t length) {
    if (FBlocks.empty() || BlockChars - FBlockUsed < length) {
      FBlocks.push_back(std::make_unique_for_overwrite<char16_t[]>(size_t(std::max(length, BlockChars))));
      FBlockUsed = 0;
    }
    char16_t *chars = FBlocks.back().get() + FBlockUsed;
    FBlockUsed += length;
    return chars;
  }

  TTextorElement &FElement;
  TKnot &FKnot;
  TParagraph *FParagraph;  // the next paragraph to capture
  std::vector<std::vector<TPiece>> FPieces;
  std::vector<std::unique_ptr<char16_t[]>> FBlocks;
  std::int32_t FBlockUsed = 0;  // characters taken from the last block
  std::vector<QString> FData;  // the runs' data, each value once per stretch of runs that share it
};

void TTextorElement::SaveContent(TSchemeSaver &filer, TKnot &knot, const TTextRange *range) {
  // A document's save may take the whole text later, unless this is a part (its owner drops a part's knot
  // that looks empty right after the part's save) or the text continues a run already in `knot`.
  const auto *last = static_cast<const TKnot *>(knot.TNode::LastChild());
  if (!range && filer.DefersContent() && !IsPart() && !(last && last->Name() == kChars)) {
    filer.Defer(std::make_unique<TContentCapture>(*this, knot));
    return;
  }
  TCharsRun run;
  run.ContinueFrom(static_cast<TKnot *>(knot.TNode::LastChild()));
  const bool clipboard = filer.Mode() == TFilerMode::Clipboard;
  FTextor->ForEachInRange(range ? *range : FTextor->WholeRange(), TLastParagraphEnd::Excluded,
                          [&](TParagraph *, TPortion *portion, TSpan span, bool &) {
                            if (!portion) {
                              run.Flush();
                              knot.AddChild(kBr)->SetAddedOptions(koSameLine);
                              return;
                            }
                            if (portion->Kind() == TPortionKind::Element) {
                              run.Flush();
                              TVisualElement *element = static_cast<TElementPortion *>(portion)->Element();
                              if (element && !(clipboard && (element->VisualOptions() & TVisualOption::LogSign)))
                                SaveChild(filer, element, knot);
                              return;
                            }
                            QString &text = run.RunFor(knot, portion->Attributes().Data());
                            const qsizetype old = text.size();
                            text.resize(old + portion->CopyChars(span, nullptr));
                            portion->CopyChars(span, text.data() + old);
                          });
  run.Flush();
}

void TTextorElement::SaveContentKnot(TKnot &knot, TFilerMode mode, TFilerOptions options, const TTextRange *range) {
  knot.Clear();
  knot.SetName(QStringLiteral("LoomContent"));
  knot.SetAddedOptions(koPositionalChildren);
  TSchemeSaver saver(mode, &knot, options);
  saver.WriteFormatVersion();
  SaveContent(saver, knot, range);
}

TElement *TTextorElement::FirstInlineElementFrom(const TTextPosition &at) const {
  TPortion *portion = at.Portion;
  if (portion && at.Offset >= portion->Length())
    portion = portion->Next();  // past the portion the position ends
  for (TParagraph *paragraph = at.Paragraph; paragraph; paragraph = paragraph->Next()) {
    for (; portion; portion = portion->Next())
      if (portion->Kind() == TPortionKind::Element)
        return static_cast<TElementPortion *>(portion)->Element();
    if (TParagraph *next = paragraph->Next())
      portion = next->FirstPortion();
  }
  return nullptr;
}

TTextRange TTextorElement::LoadContent(TSchemeLoader &filer, TKnot &knot, const TTextPosition &at,
                                       TTextAttributes *attributes) {
  TTextor &textor = *FTextor;
  TSheetUpdate sheetUpdate(Sheet());
  const TTextor::TUpdateLock textorUpdate(textor);
  std::optional<TTextPosition> start;
  TTextPosition end = at;
  const auto note = [&](const TTextRange &r) {
    if (!start)
      start = r.Start;
    end = r.End;
  };
  // The knots of parts are read by the framework's share of Load. Collected at the first knot that may be
  // one, so that text alone (typing) does not walk the element's children, and never for an element that
  // has had no parts: the log appends each message through here and keeps every message's sign as a child.
  std::optional<QStringList> partKnots;
  const auto isPartKnot = [&](const QString &name) {
    if (!partKnots) {
      partKnots.emplace();
      for (TElement *part = MayHaveParts() ? FirstChildElement() : nullptr; part; part = part->NextElement())
        if (part->IsPart() && !part->IsFiledInline(filer)) {
          QString knotName;
          part->GetKnotName(filer.Mode(), knotName);
          partKnots->append(knotName);
        }
    }
    return partKnots->contains(name);
  };
  TAcceptedClasses accepted;
  for (TKnot *k = knot.FirstKnot(); k; k = k->NextKnot()) {
    const QString &name = k->Name();
    if (name == kBr) {
      k->SetAccessed(true);
      note(textor.SplitParagraph(end, nullptr));
    } else if (name == kChars) {
      k->SetAccessed(true);
      TTextAttributes *own = AttributesFromKnot(*k);
      const QString value = k->ReadStr(kValue);
      k->HasParam(kData);  // not interpreted, but read
      if (!value.isEmpty())
        note(textor.InsertText(end, value, own ? own : attributes));
    } else if (isPartKnot(name)) {
      continue;
    } else if (HasTextorOption(TTextorOption::InlineElements)) {
      // Into the element tree where it stands in the text, so that the tree keeps the text's order (a
      // focus stored by tree index finds the same element again after a restart).
      TElement *element = LoadChild(filer, *k, FirstInlineElementFrom(end), accepted);
      if (!element)
        continue;  // a knot whose name cannot be written back was left out and reported
      auto *visual = dynamic_cast<TVisualElement *>(element);
      if (!visual) {
        element->Free();
        continue;
      }
      visual->SetVisualParent(this);
      note(textor.InsertElement(end, visual, nullptr));
    } else {
      k->SetAccessed(false);
    }
  }
  return {start.value_or(end), end};
}

void TTextorElement::Load(TSchemeLoader &filer, TKnot &knot) {
  TCustomDropDownElement::Load(filer, knot);
  SetSelection({});
  if (!(FTextorOptions & TTextorOption::InlineElements)) {
    QString name = kValue;
    if (IsFiledInline(filer))
      GetKnotName(filer.Mode(), name);
    FTextor->SetText(knot.ReadStr(name));
    return;
  }
  knot.SetAddedOptions(knot.AddedOptions() | koPositionalChildren);
  TKnot *source = &knot;
  if (filer.Mode() == TFilerMode::Snapshot && FirstChildElement() && FirstChildElement()->IsPart())
    if (TKnot *floating = knot.FindChild(kFloating)) {
      floating->SetAddedOptions(floating->AddedOptions() | koPositionalChildren);
      source = floating;
    }
  const TTextor::TUpdateLock update(*FTextor);
  FTextor->Clear();
  LoadContent(filer, *source, FTextor->TextEnd());
}

void TTextorElement::Save(TSchemeSaver &filer, TKnot &knot) {
  TCustomDropDownElement::Save(filer, knot);
  if (!(FTextorOptions & TTextorOption::InlineElements)) {
    if (FTextor->IsEmpty())
      return;
    QString name = kValue;
    if (IsFiledInline(filer))
      GetKnotName(filer.Mode(), name);
    knot.WriteStr(name, FTextor->Text());
    return;
  }
  knot.SetAddedOptions(knot.AddedOptions() | koPositionalChildren);
  if (filer.Mode() == TFilerMode::Snapshot ? FTextor->IsEmpty() : IsEmpty())
    return;
  TKnot *target = &knot;
  if (filer.Mode() == TFilerMode::Snapshot && FirstChildElement() && FirstChildElement()->IsPart()) {
    target = knot.AddChild(kFloating);
    target->SetAddedOptions(koPositionalChildren);
  }
  SaveContent(filer, *target, nullptr);
}

// ---------------------------------------------------------------------------------------------------------

void InlineText::TElement_Unaccepted::Freeing() {
  PortionElementFreeing();
  ::TElement_Unaccepted::Freeing();
}
