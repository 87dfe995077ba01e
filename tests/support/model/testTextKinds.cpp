/*
 * Defines the two test textor kinds. The star counts its live instances in Alive (up in the
 * constructor, down in the destructor), counts its paints, and throws on Load while FailLoad is
 * set. The text root sets its textor options and content set when constructed, and takes its
 * padding from the sheet's skin.
 */
#include "testTextKinds.h"

#include "diCanvas.h"
#include "diSheet.h"

namespace testkinds {

QN_DEFINE_ELEMENT_CLASS(TElement_Star, TVisualElement)

int TElement_Star::Alive = 0;
bool TElement_Star::FailLoad = false;

void TElement_Star::Load(TSchemeLoader &filer, TKnot &knot) {
  // FailLoad is checked before the base Load runs, so a failing star reads nothing from its knot.
  if (FailLoad)
    throw EException(QStringLiteral("The star cannot be read"));
  TVisualElement::Load(filer, knot);
}

TElement_Star::TElement_Star() {
  ++Alive;
  SetBounds({.Left = 0, .Top = 0, .Width = 16, .Height = 16, .Descent = 0});
}

TElement_Star::~TElement_Star() { --Alive; }

void TElement_Star::Paint(TCustomSheetCanvas &canvas, TPaintFlags flags) {
  ++Paints;
  if (Fill != clNone)
    canvas.DrawRect(ClientRect(), 0, Fill, Fill);
}

void TElement_Star::Freeing() {
  // The inline-link side is released first, then the element's own freeing runs.
  PortionElementFreeing();
  TVisualElement::Freeing();
}

}  // namespace testkinds

QN_DEFINE_ELEMENT_CLASS(TElement_TestTextRoot, TTextorElement)

TElement_TestTextRoot::TElement_TestTextRoot() {
  SetTextorOptions(RootOptions);
  SetContentSet(TContentFlag::All);
}

void TElement_TestTextRoot::GetAcceptedClasses(TElementClassList &list) {
  AddAcceptedClass(list, &testkinds::TElement_Star::Class());
  TTextorElement::GetAcceptedClasses(list);
}

void TElement_TestTextRoot::GetPadding(QMargins &padding) {
  // Without a sheet the padding is zero, so the root can be laid out before it is shown.
  padding = Sheet() ? Sheet()->Canvas().SkinPadding(TSheetThemeElement::Sheet) : QMargins();
}

std::unique_ptr<TScheme> NewTestTextScheme() {
  return std::make_unique<TScheme>(&TElement_TestTextRoot::Class(), QStringLiteral("Quillnote"));
}
