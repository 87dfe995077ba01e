/*
 * Defines comment elements, collapsible logic frames and small picture signs, and registers them
 * with the class groups and palette on first use. A logic frame builds its parts in Create: an
 * expand button that controls its content container, and a caption field drawn in the title, which
 * hands the collapse palette item on to the frame. ChangeAllFrames collapses or expands every
 * frame of a scheme as one undo group, under one sheet update and one layout lock. Its undo and
 * redo run under the same scope. CommonElements registers everything once through a function-local
 * static and hands out the image indices and palette items that the element classes read.
 */
#include "diCommonElements.h"

#include "plExport.h"

#include "cuLocalization.h"
#include "cuStrings.h"
#include "diCanvas.h"
#include "diClassesImages.h"
#include "diSchemeImages.h"
#include "diFiling.h"
#include "diSheet.h"
#include "diTextorPalette.h"

#include <optional>

// ---------------------------------------------------------------------------------------------------------
// Comments

QN_DEFINE_ABSTRACT_ELEMENT_CLASS(TCustomCommentElement, TTextorElement)

TCustomCommentElement::TCustomCommentElement() {
  // Options are added to what the base constructor set, so the base's own flags stay in place.
  InitOptions(Options() | TElementOption::Comment);
  SetTextorOptions(TextorOptions() | TTextorOption::InlineElements | TTextorOption::Hyperlinks | TTextorOption::CommentFont);
  SetContentSet(TContentFlag::All);
}

void TCustomCommentElement::GetAcceptedClasses(TElementClassList &list) {
  // Comments accept only the classes of the inline elements group, which RegisterCommonElements
  // fills with the logic frame and the six signs.
  TClassesGroups::Instance().AddGroupClasses(TClassesGroup::InlineElements, list);
}

bool TCustomCommentElement::GetSkin(TSheetThemeElement &skin) {
  // Always returns true: every comment kind is drawn with the comment skin.
  skin = TSheetThemeElement::Comment;
  return true;
}

QN_DEFINE_ELEMENT_CLASS(TElement_Comment, TCustomCommentElement)

TElement_Comment::TElement_Comment() {
  // Unlike signs, block comments can be disabled. Their width is capped at 720, and an empty
  // comment keeps a minimum width.
  InitVisualOptions(VisualOptions() | TVisualOption::CanDisable);
  SetTextorOptions(TextorOptions() | TTextorOption::MaxWidth720 | TTextorOption::EmptyMinWidth);
}

void TElement_Comment::GetReadableText(QString &builder) {
  // The readable text is wrapped in square brackets, so a comment holding "note" reads as
  // "[note]".
  builder += u'[';
  TCustomCommentElement::GetReadableText(builder);
  builder += u']';
}

void TElement_Comment::Freeing() {
  // As in each Freeing in this file, PortionElementFreeing runs before the base class frees the
  // rest.
  PortionElementFreeing();
  TCustomCommentElement::Freeing();
}

// ---------------------------------------------------------------------------------------------------------
// Logic frames

QN_DEFINE_ELEMENT_CLASS(TLogicFrameCaptionField, TCustomCommentElement)

bool TLogicFrameCaptionField::ExecutePaletteItem(TVisualElement &target, TSchemePaletteItem &item, TPaletteCheck state) {
  // The Collapsed item is handed to the owning frame, so collapsing from the caption acts on the
  // frame. Other items, or a caption with no visual owner, fall through to comment behaviour.
  if (&item == TitledPalette().Collapsed)
    if (auto *frame = dynamic_cast<TVisualElement *>(OwnerElement()))
      return frame->ExecutePaletteItem(target, item, state);
  return TCustomCommentElement::ExecutePaletteItem(target, item, state);
}

void TLogicFrameCaptionField::GetPaletteItemState(TPaletteItem &item, TPaletteItemState &state) {
  // The same routing for state, so the caption shows the frame's collapsed state. The return keeps
  // the base from overwriting it.
  if (&item == TitledPalette().Collapsed)
    if (auto *frame = dynamic_cast<TVisualElement *>(OwnerElement())) {
      frame->GetPaletteItemState(item, state);
      return;
    }
  TCustomCommentElement::GetPaletteItemState(item, state);
}

QN_DEFINE_ELEMENT_CLASS(TLogicFrameContentContainer, TTitledTextContainer)

QN_DEFINE_ELEMENT_CLASS(TElement_LogicFrame, TTitledElementWithContent)

void TElement_LogicFrame::Create() {
  // The base Create runs first, so Container() exists before the parts are attached to it.
  TTitledElementWithContent::Create();
  TTitledTextContainer *content = Container();
  // The button starts expanded and controls the content container, so toggling it hides or shows
  // the content.
  auto *button = CreatePart<TExpandButton>(this, content);
  button->InitExpanded(true);
  button->SetVisualParentAt(this, content);
  button->AddControlled(content);
  SetExpandButton(button);
  content->SetTextorOptions(content->TextorOptions() | TTextorOption::Delegate);
  // FCaption stays null until this assignment, and BuildTitle writes nothing while it is null.
  FCaption = CreatePart<TLogicFrameCaptionField>(this, content);
  FCaption->SetVisualParentAt(this, content);
  FCaption->SetTextorOptions(FCaption->TextorOptions() | TTextorOption::MaxWidth480 | TTextorOption::EmptyMinWidth);
}

void TElement_LogicFrame::BuildTitle(TTitleWriter &writer) {
  if (!FCaption)
    return;  // Create is still making the parts
  // The title line holds a 2-unit gap, the base title and the centred caption. Only an expanded
  // frame adds an 8-unit gap, a line break and the container below.
  writer.AddGap(2);
  TTitledElementWithContent::BuildTitle(writer);
  writer.AddField(*FCaption, TTitleAlignment::Centre);
  if (!Expanded())
    return;
  writer.AddGap(8);
  writer.EndLine();
  writer.AddContainer(*Container());
}

void TElement_LogicFrame::GetPadding(QMargins &padding) {
  // A collapsed frame gets zero padding, so only its title line takes space.
  if (Expanded())
    TTitledElementWithContent::GetPadding(padding);
  else
    padding = {};
}

void TElement_LogicFrame::Paint(TCustomSheetCanvas &canvas, TPaintFlags flags) {
  TTitledElementWithContent::Paint(canvas, flags);
  if (Expanded()) {
    // The frame outline starts halfway down the caption, so its top edge runs through the
    // caption's middle. For example, a caption at top 10 with height 20 puts the outline's top at
    // 20.
    QRect frame = ClientRect();
    frame.setTop(FCaption->Top() + FCaption->ContentHeight() / 2);
    canvas.DrawSkin(TSheetThemeElement::LogicFrame, frame);
  }
  // Whether expanded or not, the comment skin covers the smallest rectangle around both the button
  // and the caption.
  const QRect button = ExpandButton()->BoundsRect(), caption = FCaption->BoundsRect();
  canvas.DrawSkin(TSheetThemeElement::Comment, QRect(QPoint(button.left(), std::min(button.top(), caption.top())),
                                    QPoint(caption.right(), std::max(button.bottom(), caption.bottom()))));
}

void TElement_LogicFrame::GetPartHint(TElement *part, QString &text) {
  if (part == FCaption)
    text = LoadString(sidLogicFrameCaptionHint);
  else
    TTitledElementWithContent::GetPartHint(part, text);
}

void TElement_LogicFrame::GetPartKnotName(TElement *part, TFilerMode mode, QString &name) {
  // The caption is filed under the knot name "Caption". Other parts keep the base's names.
  if (part == FCaption)
    name = QStringLiteral("Caption");
  else
    TTitledElementWithContent::GetPartKnotName(part, mode, name);
}

void TElement_LogicFrame::GetText(QString &builder) {
  // The start is taken so that text already in the builder does not count. The caption and the
  // content are joined by CRLF only when both are non-empty. For example, "A" and "B" give
  // "A\r\nB", while an empty caption gives just "B".
  const qsizetype start = builder.size();
  FCaption->GetText(builder);
  QString content;
  Container()->GetText(content);
  if (builder.size() > start && !content.isEmpty())
    builder += QStringLiteral("\r\n");
  builder += content;
}

void TElement_LogicFrame::GetReadableText(QString &builder) {
  // The same joining rule as GetText, applied to the readable forms.
  const qsizetype start = builder.size();
  FCaption->GetReadableText(builder);
  QString content;
  Container()->GetReadableText(content);
  if (builder.size() > start && !content.isEmpty())
    builder += QStringLiteral("\r\n");
  builder += content;
}

void TElement_LogicFrame::GetPartPaletteItems(TElement *part, TPaletteItemList &list) {
  // The Collapsed item is offered on the caption and the button. The base items are then added for
  // every part.
  if (part == FCaption || part == ExpandButton())
    AddPaletteItem(list, TitledPalette().Collapsed);
  TTitledElementWithContent::GetPartPaletteItems(part, list);
}

bool TElement_LogicFrame::ExcludeFromFiling(TSchemeFiler &filer, TKnot &knot) {
  // When the frame is left out of filing, its content is saved straight into the knot in its
  // place. Returning true reports the frame as excluded, so only the frame's wrapper is lost. The
  // cast assumes the filer is a saver.
  Container()->SaveContent(static_cast<TSchemeSaver &>(filer), knot, nullptr);
  return true;
}

void TElement_LogicFrame::Freeing() {
  PortionElementFreeing();
  TTitledElementWithContent::Freeing();
}

std::vector<TElement_LogicFrame *> LogicFramesOf(TScheme &scheme) {
  std::vector<TElement_LogicFrame *> frames;
  // Frames are collected in ForEachElement order, which ChangeAllFrames treats as outer frames
  // before the frames inside them.
  ForEachElement(*scheme.Root(), [&frames](TElement &e) {
    if (auto *frame = dynamic_cast<TElement_LogicFrame *>(&e))
      frames.push_back(frame);
  });
  return frames;
}

namespace {

// What every run of the all-frames change holds, its undo and redo too: one update of the document's
// sheet, and the text that holds the outermost frames laid out once at its end instead of once per frame.
class TFramesChangeScope {
public:
  explicit TFramesChangeScope(TScheme &scheme)
      : FRoot(dynamic_cast<TVisualElement *>(scheme.Root())), FUpdate(FRoot ? FRoot->Sheet() : nullptr) {
    // A root that is not visual gives a null sheet to the update. The layout lock is taken only
    // when the root is a textor element.
    if (auto *text = dynamic_cast<TTextorElement *>(FRoot))
      FLock.emplace(text->Textor());
  }

private:
  TVisualElement *FRoot;
  // Declared after FRoot so its initializer can read it, and before FLock so that FLock is
  // destroyed first.
  TSheetUpdate FUpdate;
  std::optional<TTextor::TLayoutLock> FLock;  // released before the update ends, so its notices see the layout
};

// The undo step of the all-frames change: its undo and redo run inside the scope the change ran in, so that
// taking back a collapse of ten thousand frames costs what the collapse cost.
class TFramesChangeGroup : public TSchemeGroupingOperation {
public:
  // The group sends no refresh messages of its own.
  explicit TFramesChangeGroup(TScheme &scheme) { SetScheme(&scheme, TMessageRefresh::None); }
  // The scope never outlives a run: AfterRun, which every run ends with, closes it.
  ~TFramesChangeGroup() noexcept override = default;

protected:
  void BeforeRun() override {
    TSchemeGroupingOperation::BeforeRun();
    // The first run already happens inside ChangeAllFrames's own scope, so only undo and redo open
    // a scope here.
    if (Phase() != TOperationPhase::FirstRun)
      FScope.emplace(*Scheme());
  }
  void AfterRun() override {
    // Reset before the base AfterRun, so the layout and sheet update finish within the run.
    FScope.reset();
    TSchemeGroupingOperation::AfterRun();
  }

private:
  std::optional<TFramesChangeScope> FScope;
};

// Opens a TFramesChangeGroup on the scheme's engine for the scope (nothing without an engine; inside an
// open group the changes join that one).
class TFramesChangeGrouping {
public:
  explicit TFramesChangeGrouping(TScheme &scheme) : FEngine(scheme.UndoRedo()) {
    // UndoRedo may be null. Then neither a group is opened nor EndGroup is called.
    if (FEngine)
      FEngine->BeginGroup(MakeNode<TFramesChangeGroup>(scheme));
  }
  ~TFramesChangeGrouping() {
    if (FEngine)
      FEngine->EndGroup();
  }
  TFramesChangeGrouping(const TFramesChangeGrouping &) = delete;
  TFramesChangeGrouping &operator=(const TFramesChangeGrouping &) = delete;

private:
  TUndoRedo *FEngine;
};

}  // namespace

int ChangeAllFrames(TScheme &scheme, TFramesChange change) {
  // Frames are gathered before the scope opens. The scope is built before the grouping, so the
  // group is ended while the sheet update and layout lock are still held, and they are released
  // afterwards.
  const std::vector<TElement_LogicFrame *> frames = LogicFramesOf(scheme);
  const TFramesChangeScope scope(scheme);
  const TFramesChangeGrouping group(scheme);
  int changed = 0;
  // A change to a hidden frame is not laid out until the frame shows again. So collapsing goes outer
  // frames first and expanding inner frames first: every frame but the outermost ones changes while
  // hidden, and each frame is laid out once, when it shows, instead of once per change below it.
  const bool expand = change != TFramesChange::CollapseAll;
  auto visit = [&](TElement_LogicFrame *frame) {
    // With CollapseAll every frame is wanted collapsed, and with any other change every frame is
    // wanted expanded.
    bool wanted = expand;
    // Expanding the frames that hold something collapses the empty and the disabled ones.
    if (change == TFramesChange::ExpandNotEmpty)
      wanted = !frame->Content()->IsEmpty() && !frame->IsDisabled();
    // Frames already in the wanted state are neither touched nor counted. For example, ExpandAll
    // over three frames with one already open returns 2.
    if (frame->Expanded() == wanted)
      return;
    frame->SetExpanded(wanted);
    ++changed;
  };
  if (expand)
    std::for_each(frames.rbegin(), frames.rend(), visit);
  else
    std::for_each(frames.begin(), frames.end(), visit);
  return changed;
}

// ---------------------------------------------------------------------------------------------------------
// TCustomSmallImageElement

QN_DEFINE_ABSTRACT_ELEMENT_CLASS(TCustomSmallImageElement, TVisualElement)

TCustomSmallImageElement::TCustomSmallImageElement() {
  InitVisualOptions(VisualOptions() | TVisualOption::CanDisable);
  const TSchemeImages &images = SchemeSmallImages();
  // The bounds are one cell of the small image strip, so the element is exactly one image in size.
  SetBounds(Box().Sized(images.CellWidth(), images.CellHeight()));
}

void TCustomSmallImageElement::Paint(TCustomSheetCanvas &canvas, TPaintFlags) {
  // The image is drawn at the element's own origin, filling the cell set in the constructor.
  canvas.DrawSmallImage(0, 0, ImageIndex());
}

int TCustomSmallImageElement::GetCursor(const QPoint &point) {
  // The point is converted to parent coordinates and the parent's cursor is used, so a sign inside
  // text shows the text's cursor. Without a parent the base cursor applies.
  if (TVisualElement *parent = VisualParent())
    return parent->GetCursor(ToParent(point));
  return TVisualElement::GetCursor(point);
}

void TCustomSmallImageElement::Freeing() {
  PortionElementFreeing();
  TVisualElement::Freeing();
}

// ---------------------------------------------------------------------------------------------------------
// Signs

QN_DEFINE_ABSTRACT_ELEMENT_CLASS(TCustomSignElement, TCustomSmallImageElement)

TCustomSignElement::TCustomSignElement() {
  // Clears the CanDisable flag that the small image base set, so signs cannot be disabled.
  InitVisualOptions(VisualOptions() & ~TVisualOptions(TVisualOption::CanDisable));
}

QN_DEFINE_ELEMENT_CLASS(TElement_Information, TCustomSignElement)
QN_DEFINE_ELEMENT_CLASS(TElement_Question, TCustomSignElement)
QN_DEFINE_ELEMENT_CLASS(TElement_Star, TCustomSignElement)
QN_DEFINE_ELEMENT_CLASS(TElement_Important, TCustomSignElement)
QN_DEFINE_ELEMENT_CLASS(TElement_Stop, TCustomSignElement)
QN_DEFINE_ELEMENT_CLASS(TElement_Ready, TCustomSignElement)

int TElement_Information::ImageIndex() { return CommonElements().SmallImage(TCommonElementsImage::Information); }
int TElement_Question::ImageIndex() { return CommonElements().SmallImage(TCommonElementsImage::Question); }
int TElement_Star::ImageIndex() { return CommonElements().SmallImage(TCommonElementsImage::Star); }
int TElement_Important::ImageIndex() { return CommonElements().SmallImage(TCommonElementsImage::Important); }
int TElement_Stop::ImageIndex() { return CommonElements().SmallImage(TCommonElementsImage::Stop); }
int TElement_Ready::ImageIndex() { return CommonElements().SmallImage(TCommonElementsImage::Ready); }

// A sign's readable text is its single symbol character, as defined below.
void TCustomSignElement::GetReadableText(QString &builder) { builder += Symbol(); }

// Symbols of the common desktop fonts (DejaVu Sans draws each), as close to the sign's picture as they come.
QString TElement_Information::Symbol() const { return QStringLiteral("\u2139"); }  // information source
QString TElement_Question::Symbol() const { return QStringLiteral("\u2047"); }     // double question mark
QString TElement_Star::Symbol() const { return QStringLiteral("\u2605"); }         // black star
QString TElement_Important::Symbol() const { return QStringLiteral("\u26A0"); }    // warning sign
QString TElement_Stop::Symbol() const { return QStringLiteral("\u2716"); }         // heavy multiplication x
QString TElement_Ready::Symbol() const { return QStringLiteral("\u2714"); }        // heavy check mark

// ---------------------------------------------------------------------------------------------------------
// Registration

namespace {

TCommonElements RegisterCommonElements() {
  // The units below this one start first: the framework (its strips, groups and items), then the text
  // formats.
  ClassesImages();
  // These calls run for their registration side effects, so those units are set up before anything
  // here uses them.
  FrameworkPalette();
  TextorFormatPalette();
  TitledPalette();

  // A copy of text that holds these kinds offers it as HTML too, written as an export writes it.
  SetClipboardHtmlWriter(&ClipboardHtml);

  // Value-initialised, so every field starts zeroed or null until it is filled below.
  TCommonElements r{};
  r.SmallImages = SchemeSmallImages().AddStrip(QStringLiteral("diCommonElementsSmallImages"));
  TClassesGroups &groups = TClassesGroups::Instance();
  // The signs get a group of their own, kept apart from the block and inline groups.
  r.SignsGroup = groups.AddGroup();
  groups.Register(TClassesGroup::BlockElements, TElement_Comment::Class());
  // The logic frame is registered as both block and inline, so it can also sit inside comments,
  // which accept inline classes.
  groups.Register(TClassesGroup::BlockElements, TElement_LogicFrame::Class());
  groups.Register(TClassesGroup::InlineElements, TElement_LogicFrame::Class());
  const TElementClass *signs[] = {&TElement_Star::Class(),      &TElement_Information::Class(),
                                  &TElement_Question::Class(),  &TElement_Important::Class(),
                                  &TElement_Stop::Class(),      &TElement_Ready::Class()};
  // Each sign is registered as inline and in the signs group, in the same order.
  for (const TElementClass *sign : signs)
    groups.Register(TClassesGroup::InlineElements, *sign);
  for (const TElementClass *sign : signs)
    groups.Register(r.SignsGroup, *sign);

  // The signs palette group is created with weight 1500.
  r.Signs = CreatePaletteGroup(Palette(), sidGroupSigns, 1500);
  TPaletteGroup &additional = *FrameworkPalette().Additional;
  // The comment item (weight 1000) and the logic frame item (weight 900) go into the framework's
  // Additional group.
  r.Comment = CreatePaletteItem<TElementPaletteItem>(
      additional,
      {.Image = r.SmallImage(TCommonElementsImage::Comment), .Description = sidItemCommentHint,
       .Caption = sidItemComment, .Weight = 1000},
      TElement_Comment::Class());
  // The frame item takes a paragraph of its own and gets the shortcut L.
  r.LogicFrame = CreatePaletteItem<TElementPaletteItem>(
      additional,
      {.Options = TPaletteItemOption::OwnParagraph, .Image = r.SmallImage(TCommonElementsImage::LogicFrame),
       .Description = sidItemLogicFrameHint, .Caption = sidItemLogicFrame, .Weight = 900},
      TElement_LogicFrame::Class());
  r.LogicFrame->SetShortcut(QStringLiteral("L"));
  // Sign items show only their image, with no caption, and go into the signs group.
  auto item = [&r](TCommonElementsImage image, int hint, int caption, const TElementClass &sign,
                   std::int32_t weight) {
    return CreatePaletteItem<TElementPaletteItem>(
        *r.Signs,
        {.Options = TPaletteItemOption::NoCaption, .Image = r.SmallImage(image), .Description = hint,
         .Caption = caption, .Weight = weight},
        sign);
  };
  using enum TCommonElementsImage;
  // Weights fall from 40 to 10, fixing the signs' order in their group.
  r.Information = item(Information, sidItemInformationHint, sidItemInformation, TElement_Information::Class(), 40);
  r.Question = item(Question, sidItemQuestionHint, sidItemQuestion, TElement_Question::Class(), 35);
  r.Star = item(Star, sidItemStarHint, sidItemStar, TElement_Star::Class(), 32);
  r.Important = item(Important, sidItemImportantHint, sidItemImportant, TElement_Important::Class(), 30);
  r.Stop = item(Stop, sidItemStopHint, sidItemStop, TElement_Stop::Class(), 20);
  r.Ready = item(Ready, sidItemReadyHint, sidItemReady, TElement_Ready::Class(), 10);
  return r;
}

}  // namespace

const TCommonElements &CommonElements() {
  // The function-local static runs the registration once, on first call, and C++ makes that
  // initialisation safe across threads.
  static const TCommonElements registered = RegisterCommonElements();
  return registered;
}
