// Drop-down lists: the model of a list that drops down under an element. It is a tree of items below an
// invisible root, of which one may be current; the sheet owns the list while it is open (TSheet::
// OpenDropDown) and tells its window through the sheet clients' SheetDropDownOpened, SheetDropDownChanged
// and SheetDropDownClosed. Choosing (Return, a click in the window's list) closes the list through the sheet,
// which then calls the list's apply handler: the element that opened the list applies the choice.
#pragma once

#include "cuClasses.h"

#include <QRect>
#include <QString>

#include <functional>

class TDropDownList;
class TSheet;

class TDropDownItem : public TNode {
public:
  // An item of `list`, not attached yet (SetOwner to the root item or another item of the same list).
  explicit TDropDownItem(TDropDownList &list) : FList(list) {}

  TDropDownList &List() const { return FList; }
  TDropDownItem *Parent() const { return static_cast<TDropDownItem *>(Owner()); }
  TDropDownItem *FirstItem() const { return static_cast<TDropDownItem *>(FirstChild()); }
  TDropDownItem *NextItem() const { return static_cast<TDropDownItem *>(Next()); }

  // Only the children of an expanded item are shown. Expanding an item collapses its siblings (an
  // accordion), measures the list's width again and reports one change.
  bool Expanded() const { return FExpanded; }
  void SetExpanded(bool expanded);
  int ImageIndex() const { return FImageIndex; }  // cell of the 12-pixel image list; -1 for none
  void SetImageIndex(int index) { FImageIndex = index; }
  const QString &Caption() const { return FCaption; }
  void SetCaption(const QString &caption) { FCaption = caption; }
  // Shown (and measured) in place of an empty caption.
  const QString &AltCaption() const { return FAltCaption; }
  void SetAltCaption(const QString &caption) { FAltCaption = caption; }
  QString ShownCaption() const { return FCaption.isEmpty() ? FAltCaption : FCaption; }
  // A disabled item draws its picture greyed and its text grey.
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool enabled) { FEnabled = enabled; }
  // Whether the item can be chosen (and is drawn highlighted when current).
  bool Selectable() const { return FSelectable; }
  void SetSelectable(bool selectable) { FSelectable = selectable; }
  // The text the window's list shows beside the item while it is selected there: what choosing it does or
  // what it stands for. Empty: no hint (the hint window hides).
  const QString &Hint() const { return FHint; }
  void SetHint(const QString &hint) { FHint = hint; }
  // (depth - 1) x 20 pixels, the root counting as depth 0: top-level items have none.
  int Indent() const { return (Depth() - 1) * IndentStep; }

  static constexpr int IndentStep = 20;

protected:
  ~TDropDownItem() override = default;

private:
  TDropDownList &FList;
  bool FExpanded = false;
  int FImageIndex = -1;
  QString FCaption, FAltCaption, FHint;
  bool FEnabled = true;
  bool FSelectable = true;
};

// How the list measures: the width of a text in the theme's value font, the height of one line of it,
// and the cell of the 12-pixel image list. The sheet's canvas answers them in the program; tests give
// fixed figures.
struct TDropDownMetrics {
  std::function<int(const QString &text)> TextWidth;
  int LineHeight = 0;
  int ImageWidth = 12;
  int ImageHeight = 12;
};

class TDropDownList {
public:
  // The list of `sheet` (null for a list measured without one); `onApply` runs when a choice is accepted.
  TDropDownList(TSheet *sheet, TDropDownMetrics metrics, std::function<void(TDropDownList &)> onApply);
  ~TDropDownList();
  TDropDownList(const TDropDownList &) = delete;
  TDropDownList &operator=(const TDropDownList &) = delete;

  TSheet *Sheet() const { return FSheet; }
  TDropDownItem &Root() const { return *FRoot; }
  // A new item at the end of `parent`'s children (the root item's when null).
  TDropDownItem &AddItem(const QString &caption, TDropDownItem *parent = nullptr);

  // Making an item current expands every ancestor below the root (collapsing their siblings) and reports
  // a change. Null: no current item.
  TDropDownItem *Current() const { return FCurrent; }
  void SetCurrent(TDropDownItem *item);
  // The element's area in sheet coordinates; the window's list places itself below (or above) it.
  QRect AnchorRect() const { return FAnchorRect; }
  void SetAnchorRect(const QRect &rect);
  int Width() const { return FWidth; }
  void SetWidth(int width);
  int ItemHeight() const { return FItemHeight; }  // 13 until measured
  void SetItemHeight(int height);
  // ItemHeight := max(image height, line height + 6).
  void MeasureHeight();
  // Width := the widest item shown through expanded parents: indent + caption width + 32, plus the image
  // width + 4 for an item with a picture.
  void MeasureWidth();
  int ItemWidth(const TDropDownItem &item) const;
  // The items shown, in tree order: the root's children and, recursively, the children of expanded ones.
  std::vector<TDropDownItem *> VisibleItems() const;

  // Whether accepting now would choose something: no current item, or a selectable one.
  bool CanAccept() const { return !FCurrent || FCurrent->Selectable(); }
  // Runs the apply handler.
  void Apply();

  // Set by the sheet while it shows the list; a change is reported only then and outside an update.
  bool Shown() const { return FShown; }
  void SetShown(bool shown) { FShown = shown; }
  // Changes inside an update are reported once, at the end of the outermost one.
  class TUpdate {
  public:
    explicit TUpdate(TDropDownList &list) : FList(list) { ++FList.FUpdateLock; }
    ~TUpdate();
    TUpdate(const TUpdate &) = delete;
    TUpdate &operator=(const TUpdate &) = delete;

  private:
    TDropDownList &FList;
  };
  // The number of changes reported so far (for tests and the window's list, which refills on each).
  int ChangeCount() const { return FChangeCount; }

private:
  friend class TDropDownItem;
  void Changed();
  void ItemExpanded(TDropDownItem &item, bool expanded);

  TSheet *FSheet;
  TDropDownMetrics FMetrics;
  std::function<void(TDropDownList &)> FOnApply;
  TNodePtr<TDropDownItem> FRoot;
  TDropDownItem *FCurrent = nullptr;  // an item of FRoot's tree; cleared never while it lives (items are not removed)
  QRect FAnchorRect;
  int FWidth = 0;
  int FItemHeight = 13;
  int FUpdateLock = 0;
  int FExpandGuard = 0;
  bool FChangePending = false;
  bool FShown = false;
  int FChangeCount = 0;
};
