/*
 * Builds the format group with its bold, italic and underline toggle items once, on the first
 * call, and returns that same static palette on every later call. The framework palette is created
 * before the group is added.
 */
#include "diTextorPalette.h"

#include "cuStrings.h"

const TTextorFormatPalette &TextorFormatPalette() {
  // The lambda runs only once, even with concurrent first callers, because a function-local static
  // is initialised once.
  static const TTextorFormatPalette palette = [] {
    FrameworkPalette();  // the framework's groups come first in the tree
    constexpr TPaletteItemOptions options = TPaletteItemOption::Toggle | TPaletteItemOption::ChangesDocument;
    TTextorFormatPalette p{};
    p.Format = CreatePaletteGroup(Palette(), sidGroupFormat, 2000);
    p.Bold = CreatePaletteItem(
        *p.Format,
        {.Options = options, .Description = sidItemBoldHint, .Caption = sidItemBold, .Weight = 40});
    p.Italic = CreatePaletteItem(
        *p.Format,
        {.Options = options, .Description = sidItemItalicHint, .Caption = sidItemItalic, .Weight = 30});
    p.Underline = CreatePaletteItem(
        *p.Format,
        {.Options = options, .Description = sidItemUnderlineHint, .Caption = sidItemUnderline, .Weight = 20});
    return p;
  }();
  return palette;
}
