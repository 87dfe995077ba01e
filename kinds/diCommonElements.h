// Comments, logic frames, small-image elements and the signs.
//
// A comment is a small box of its own rich text inside a line (a sticky note). A logic frame is a
// collapsible group standing on a paragraph of its own: an expand button, a caption and a content that
// holds text and further elements, other frames included, so that frames form the document's tree of
// notes. A frame is filed as a knot "LogicFrame" ("Expanded" = "0" only when collapsed) with the child
// knots "Caption" and "Content" holding their text's content knots (an empty one is left out); a comment
// as a knot "Comment" holding its content knots.
//
// Signs: A sign is one 16-pixel picture that stands in a text like a
// character and marks a line of notes: star, information, question, important, stop, ready. Signs have
// no data and no behaviour of their own: they are filed as empty knots named by their type name, are
// neither focusable nor pressable (a press goes to the text that holds them), and are selected, deleted,
// copied and moved as one position of that text.
#pragma once

#include "cuEnumIndex.h"
#include "diPalette.h"
#include "diRichTextor.h"
#include "diTitled.h"
#include "diVisualElements.h"

class TScheme;

// A textor element of comment text: comment kind flag, inline elements, link detection, the theme's
// comment font, all content; it accepts only the inline elements group (a comment holds no comment) and
// wears the "Comment" skin.
class TCustomCommentElement : public TTextorElement {
  QN_ELEMENT_CLASS(TCustomCommentElement)
public:
  TCustomCommentElement();

  void GetAcceptedClasses(TElementClassList &list) override;
  bool GetSkin(TSheetThemeElement &skin) override;
};

// The comment kind. An empty comment is two thirds of its row height wide; it is at most 720 wide. It
// stands in the text as an element portion.
class TElement_Comment : public TCustomCommentElement, public TInlineElementLink {
  QN_ELEMENT_CLASS(TElement_Comment)
public:
  TElement_Comment();

  // Its text in brackets, so that it does not run into the text around it.
  void GetReadableText(QString &builder) override;

protected:
  void Freeing() override;
};

// The caption of a logic frame: no margins and no background of its own (the frame paints the title's).
// The "Collapsed" command and its state belong to the frame.
class TLogicFrameCaptionField : public TCustomCommentElement {
  QN_ELEMENT_CLASS(TLogicFrameCaptionField)
public:
  void GetMargins(QMargins &margins) override { margins = {}; }
  void PaintBackground(TCustomSheetCanvas &canvas) override {}
  bool ExecutePaletteItem(TVisualElement &target, TSchemePaletteItem &item, TPaletteCheck state) override;
  void GetPaletteItemState(TPaletteItem &item, TPaletteItemState &state) override;
};

// The content of a logic frame. The frame makes it delegate: its options, content set, accepted classes,
// palette and hints come from the text that holds the frame. No background of its own.
class TLogicFrameContentContainer : public TTitledTextContainer {
  QN_ELEMENT_CLASS(TLogicFrameContentContainer)
public:
  void PaintBackground(TCustomSheetCanvas &canvas) override {}
};

// The logic frame. Parts in tree order: the expand button, the caption, the content container.
class TElement_LogicFrame : public TTitledElementWithContent, public TInlineElementLink {
  QN_ELEMENT_CLASS(TElement_LogicFrame)
public:
  TLogicFrameCaptionField *Caption() const { return FCaption; }
  TLogicFrameContentContainer *Content() const { return static_cast<TLogicFrameContentContainer *>(Container()); }

  void Create() override;
  const TElementClass &ContainerClass() override { return TLogicFrameContentContainer::Class(); }
  // Collapsed: a 2-pixel gap, the button and the caption (centred). Expanded: then an 8-pixel gap, a line
  // break and the content on a line of its own.
  void BuildTitle(TTitleWriter &writer) override;
  TSheetThemeElement SkinIndex() override { return TSheetThemeElement::LogicFrame; }
  // The skin's padding while expanded, none while collapsed.
  void GetPadding(QMargins &padding) override;
  void PaintFrame(TCustomSheetCanvas &canvas, const QRect &rect) override {}
  // Expanded, the frame skin from the middle of the caption's first row down; then the title's
  // background, the "Comment" skin behind the button and the caption.
  void Paint(TCustomSheetCanvas &canvas, TPaintFlags flags) override;
  void GetPartHint(TElement *part, QString &text) override;
  void GetPartKnotName(TElement *part, TFilerMode mode, QString &name) override;
  // The caption's text, a line break when both hold text, then the content's.
  void GetText(QString &builder) override;
  // The caption on a line of its own, then the content, each set off as GetReadableText sets it off.
  void GetReadableText(QString &builder) override;
  // The button and the caption offer the "Collapsed" command.
  void GetPartPaletteItems(TElement *part, TPaletteItemList &list) override;
  // Asked only by filers with TFilerOption::AskEachElement: the frame dissolves into its content, written into `knot`.
  bool ExcludeFromFiling(TSchemeFiler &filer, TKnot &knot) override;

protected:
  void Freeing() override;

private:
  TLogicFrameCaptionField *FCaption = nullptr;  // a part
};

// The logic frames of `scheme`'s whole element tree (every depth), in tree order.
std::vector<TElement_LogicFrame *> LogicFramesOf(TScheme &scheme);
// Which frames the collapse-all and expand-all actions change.
enum class TFramesChange : std::uint8_t { CollapseAll, ExpandNotEmpty, ExpandAll };
// Collapses all frames of the scheme, expands those whose content is not empty (collapsing the empty and the
// disabled ones), or expands all, as one undo step (nothing is recorded when no frame changes). The change,
// its undo and its redo each run inside one update of the document's sheet and lay the document's text out
// once. Answers how many frames changed.
int ChangeAllFrames(TScheme &scheme, TFramesChange change);

// An element that shows one cell of the scheme's 16-pixel image list, sized to one cell. It can stand in a
// text: freeing it frees its portion there.
class TCustomSmallImageElement : public TVisualElement, public TInlineElementLink {
  QN_ELEMENT_CLASS(TCustomSmallImageElement)
public:
  // Adds TVisualOption::CanDisable; the size becomes one cell of the 16-pixel list, position and descent are kept.
  TCustomSmallImageElement();

  // The cell of the 16-pixel list the element shows.
  virtual int ImageIndex() = 0;

  // Draws the cell at (0, 0).
  void Paint(TCustomSheetCanvas &canvas, TPaintFlags flags) override;
  // Over an element inside another one, the cursor of the parent at that point (the text beam of the
  // surrounding text); without a visual parent the default.
  int GetCursor(const QPoint &point) override;

protected:
  // The portion goes first, while the element is still whole, then the visual element's own freeing.
  void Freeing() override;
};

// A sign: a small-image element without a disabled state, so it never files "Disabled".
class TCustomSignElement : public TCustomSmallImageElement {
  QN_ELEMENT_CLASS(TCustomSignElement)
public:
  TCustomSignElement();

  // The Unicode symbol that stands for the sign in plain text (one the common desktop fonts draw).
  virtual QString Symbol() const = 0;
  void GetReadableText(QString &builder) override;
};

class TElement_Information : public TCustomSignElement {
  QN_ELEMENT_CLASS(TElement_Information)
public:
  int ImageIndex() override;  // blue arrow
  QString Symbol() const override;
};

class TElement_Question : public TCustomSignElement {
  QN_ELEMENT_CLASS(TElement_Question)
public:
  int ImageIndex() override;  // blue question mark
  QString Symbol() const override;
};

class TElement_Star : public TCustomSignElement {
  QN_ELEMENT_CLASS(TElement_Star)
public:
  int ImageIndex() override;
  QString Symbol() const override;
};

class TElement_Important : public TCustomSignElement {
  QN_ELEMENT_CLASS(TElement_Important)
public:
  int ImageIndex() override;  // warning triangle
  QString Symbol() const override;
};

class TElement_Stop : public TCustomSignElement {
  QN_ELEMENT_CLASS(TElement_Stop)
public:
  int ImageIndex() override;  // red cross
  QString Symbol() const override;
};

class TElement_Ready : public TCustomSignElement {
  QN_ELEMENT_CLASS(TElement_Ready)
public:
  int ImageIndex() override;  // green tick
  QString Symbol() const override;
};

// Cells of the strip "diCommonElementsSmallImages", offsets from its base index.
enum class TCommonElementsImage {
  Comment = 0,
  LogicFrame = 1,
  Star = 2,
  Information = 3,
  Question = 4,
  Important = 5,
  Ready = 6,
  Stop = 7,
  GreyBox = 8,  // not used by this program
};

// What the unit registers at start-up, in this order: the strip "diCommonElementsSmallImages" in the
// 16-pixel list (its base index); the signs class group; the comment and the logic frame appended to the
// block elements group; the logic frame and the six signs (Star, Information, Question, Important, Stop,
// Ready) appended to the inline elements group, the signs also to the signs group; the palette group
// "Signs" (2825, weight 1500); the commands Comment (weight 1000) and Logic Frame (on a paragraph of its
// own, shortcut "L", weight 900) in the group "Additional"; and the six sign commands (option 0x1000),
// created in the order Information, Question, Star, Important, Stop, Ready. The units below this one
// register first.
struct TCommonElements {
  int SmallImages;   // base index of "diCommonElementsSmallImages" in the 16-pixel list
  int SignsGroup;    // class group of the six signs
  TPaletteGroup *Signs;
  TElementPaletteItem *Comment, *LogicFrame;
  TElementPaletteItem *Information, *Question, *Star, *Important, *Stop, *Ready;
  // The index of a cell of the strip in the 16-pixel list.
  int SmallImage(TCommonElementsImage cell) const { return SmallImages + int(Index(cell)); }
};

// Registers on first use; a container accepts the signs through
// TClassesGroups::Instance().AddGroupClasses(CommonElements().SignsGroup, list).
const TCommonElements &CommonElements();
