// What the palette window shows for the focused element, and what its buttons do, without widgets: the
// strip (the groups in order, each with its buttons, their kinds, shortcuts and menu entries), the element
// whose states the buttons show, the enabling rule of a menu button, and the execution of a click. The
// window (ui/diPaletteForm.h) turns a strip into buttons and draws them; tests build strips from test
// elements and check them as values.
#pragma once

#include "diPalette.h"
#include "diPaletteLayout.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

class TVisualElement;

// One entry of a button's menu: a sub-item of the button's item, or a sub-command of a sub-executable item.
// The image list a palette image is a cell of: the 16-pixel (Small) or the 32-pixel (Large) one.
enum class TPaletteImageList : std::uint8_t { Small, Large };

struct TPaletteMenuEntry {
  // The sub-item the entry runs; null for a sub-command, which follows its button's item in its states.
  TPaletteItem *Item = nullptr;
  QString Caption;
  QString Value;        // the sub-command's value, handed to ExecuteSubCommand
  QString Description;  // the sub-item's hint; empty for sub-commands
  int Image = -1;       // a cell of the list ImageList names; -1 for none
  TPaletteImageList ImageList = TPaletteImageList::Small;
  bool Checkable = false;
  bool SeparatorBefore = false;  // the sub-item starts a new column: a separator above it
};

// One button of the strip (a split item gives two: its image part, then its caption part).
struct TPaletteStripButton {
  TPaletteItem *Item = nullptr;
  TPaletteItemTune Tune;
  TPaletteButtonKind Kind = TPaletteButtonKind::Small;
  // What follows Ctrl to run the button: the item's letter upper-cased, else the button's number in the
  // strip (counted from 1 over all buttons in order, split parts included).
  QString Shortcut;
  bool CaptionShown = false;  // the tune's caption is shown on the button
  bool Executes = true;       // a click runs the item; otherwise it opens the menu
  bool Checkable = false;     // toggles (a Toggle or Radio item; never a caption part)
  bool Exclusive = false;     // one of the radio group (Radio)
  bool HasMenu = false;       // the item is a menu (its arrow); the entries may still be empty
  bool NewColumn = false;
  int Image = -1;  // a cell of the list ImageList names; -1 for none (caption parts)
  TPaletteImageList ImageList = TPaletteImageList::Small;
  std::vector<TPaletteMenuEntry> Menu;  // none for an image part
};

struct TPaletteStripGroup {
  TPaletteGroup *Group = nullptr;
  std::vector<TPaletteStripButton> Buttons;
};

// What the strip's items apply to: the focused element, or the selection of its children (group mode: the
// items are the commands common to the selected children, GetPaletteFor).
enum class TPaletteScope : std::uint8_t { Focused, SelectedChildren };

struct TPaletteStripOptions {
  bool Captions = true;  // buttons show their captions (an item with NoCaption never does)
};

struct TPaletteStrip {
  // The focused element the strip was built for; null (and the strip empty) without one.
  TVisualElement *Element = nullptr;
  TPaletteScope Scope = TPaletteScope::Focused;
  // The groups that hold a button, by descending weight (stable in tree order), each with its items by
  // descending weight (stable in offering order).
  std::vector<TPaletteStripGroup> Groups;

  std::size_t ButtonCount() const;
};

// The strip `palette`'s groups give the focused `element` (null: empty).
TPaletteStrip BuildPaletteStrip(const TPalette &palette, TVisualElement *element, const TPaletteStripOptions &options);

// The element whose states the buttons show: the element, or for SelectedChildren its first selected visual
// child (the element itself when none is selected); null without an element.
TVisualElement *PaletteStateTarget(TVisualElement *element, TPaletteScope scope);
// The state shown for `item` on `target` (GetPaletteItemDisplayState); disabled without a target.
TPaletteItemState PaletteButtonState(TVisualElement *target, TPaletteItem &item);
// A button with menu entries is enabled while one of its entries is and, for an executing item, while the
// item itself is; a plain item (such as "Other") is enabled by its entries alone.
struct TMenuButtonStates {
  bool ItemEnabled = false;      // the button's own item, as the target reports it
  bool AnyEntryEnabled = false;  // one of the menu's entries
};
bool PaletteMenuButtonEnabled(const TPaletteItem &item, TMenuButtonStates states);

// A click on a button or a menu entry: the new checked state of a checkable item (Off for commands), or
// the value of a sub-command.
struct TPaletteRun {
  TPaletteCheck State = TPaletteCheck::Off;
  std::optional<QString> SubCommand;
};
// Runs `item` as the window's click asks, on the focused `element` or, for SelectedChildren, on its
// selected children. An element that repaints on activation hears of the activation first. Nothing happens without
// an element, for an item that does not execute, or for a sub-command of an item that has none.
void ExecutePaletteRun(TVisualElement *element, TPaletteScope scope, TPaletteItem &item, const TPaletteRun &run);
