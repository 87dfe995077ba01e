// The flag sets of painting, one type per set so that two sets cannot be mixed: how a sheet is painted
// (TPaintFlags, handed from the sheet down every element's Paint) and how one run of text is drawn
// (TTextDrawFlags, handed from the text layout to the attributes). The numeric values are fixed.
#pragma once

#include <QFlags>

#include <cstdint>

// How the sheet is painted: the window is not active, printing, selections not drawn, no caret, printing
// (with Printing), no focused-element overlay.
enum class TPaintFlag : std::uint32_t {
  Inactive = 0x01,
  Printing = 0x04,
  NoSelections = 0x08,
  NoCaret = 0x10,
  Printer = 0x20,
  NoOverlay = 0x40,
};
Q_DECLARE_FLAGS(TPaintFlags, TPaintFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TPaintFlags)

// How one run of text is drawn.
enum class TTextDrawFlag : std::uint32_t {
  Selected = 0x01,           // the run is selected: blended with a selection colour after drawing
  SecondSelectColor = 0x02,  // with Selected: the theme's second (inactive) selection colour
  NonPrinting = 0x04,        // show non-printing characters (drawn by the text layout, not here)
};
Q_DECLARE_FLAGS(TTextDrawFlags, TTextDrawFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TTextDrawFlags)

// A run of positions, characters or code units: `Count` of them from `Index`. Index and count always
// travel together in this order, so that a swap does not compile.
struct TSpan {
  std::int32_t Index = 0;
  std::int32_t Count = 0;
  std::int32_t End() const { return Index + Count; }
  bool operator==(const TSpan &) const = default;
};
