/*
 * Implements the log's sign element and its root text, which turn reported messages into
 * paragraphs and element links back into ID lists. A message passes the root's accept filter,
 * which reads the log settings; it is then built as a tree of content knots and loaded at the end
 * of the text. Clearing empties the text, and both paths end in OnChanged. Activating a link hands
 * its IDs to OnElementsLink, then finds the link again by its position and recolours it. The image
 * strip index and the default font are made once and shared by every sign and log.
 */
#include "diLog.h"

#include "cuKnot.h"
#include "diCanvas.h"
#include "diFiling.h"
#include "diLogSettings.h"
#include "diSchemeImages.h"
#include "diSheet.h"

#include <QFontDatabase>

namespace {

// The index of the first cell of "diLogImages" in the 9-pixel list, added on first use.
int LogImagesBase() {
  // A function-local static is initialised once, so the strip is added on the first call only and
  // every later call returns the same index; cell numbers are offsets from it.
  static const int base = SchemeLogImages().AddStrip(QStringLiteral("diLogImages"));
  return base;
}

// The log's default text: the system's message font, face and size, made once.
TRichTextAttributes *MessageFontAttributes() {
  static TAttributesRef<TRichTextAttributes> attributes([] {
    const QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    // pointSize() is not positive when the font's size is given in pixels, so 9 points is used
    // then.
    const int size = font.pointSize() > 0 ? font.pointSize() : 9;
    return FontAttributes(font.family(), size, clWindowText, {});
  }());
  return attributes.Get();
}

const QString kElementsParam = QStringLiteral("Elements");
// A link's target: this letter and the comma-separated element IDs.
constexpr QChar kElementsLinkPrefix = u'E';
// The colour of a visited link: the stand-in the theme replaces by its visited link colour.
constexpr TColor kVisitedLinkColor = TSheetTheme::VisitedLinkStandIn;

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// TElement_Sign

QN_DEFINE_ELEMENT_CLASS(TElement_Sign, TVisualElement)

TElement_Sign::TElement_Sign() {
  InitVisualOptions(VisualOptions() | TVisualOption::LogSign);
  const TSchemeImages &images = SchemeLogImages();
  // The sign is exactly one image cell in size at its current position, with no descent.
  SetBounds({.Left = Left(), .Top = Top(), .Width = images.CellWidth(), .Height = images.CellHeight(), .Descent = 0});
}

void TElement_Sign::SetKind(int kind) {
  // An unchanged kind skips the repaint.
  if (kind == FKind)
    return;
  FKind = kind;
  Invalidate();
}

int LogSignCell(int kind) {
  // Values outside Information..Error give -1 before the cast to the enum, so a filed value such
  // as 99 draws nothing.
  if (kind < int(TElementMessageKind::Information) || kind > int(TElementMessageKind::Error))
    return -1;
  switch (TElementMessageKind(kind)) {
  case TElementMessageKind::Hint:
    return 0;
  case TElementMessageKind::Warning:
  case TElementMessageKind::Required:
  case TElementMessageKind::Error:
    return 1;
  case TElementMessageKind::Highest:
    return 2;
  case TElementMessageKind::Information:
    break;
  }
  return -1;
}

void TElement_Sign::Paint(TCustomSheetCanvas &canvas, TPaintFlags) {
  const int cell = LogSignCell(FKind);
  // -1 draws nothing; otherwise the cell is an offset from the strip's base, so a warning draws
  // base + 1.
  if (cell >= 0)
    canvas.DrawCellImage(SchemeLogImages(), 0, 0, LogImagesBase() + cell);
}

void TElement_Sign::Load(TSchemeLoader &filer, TKnot &knot) {
  TVisualElement::Load(filer, knot);
  // A knot without "Kind" reads 0.
  SetKind(knot.ReadInt(QStringLiteral("Kind"), 0));
}

void TElement_Sign::Save(TSchemeSaver &filer, TKnot &knot) {
  TVisualElement::Save(filer, knot);
  knot.WriteInt(QStringLiteral("Kind"), FKind);
}

void TElement_Sign::Freeing() {
  PortionElementFreeing();
  TVisualElement::Freeing();
}

// ---------------------------------------------------------------------------------------------------------
// TLogRoot

QN_DEFINE_ELEMENT_CLASS(TLogRoot, TTextorElement)

TLogRoot::TLogRoot() {
  SetTextorOptions(TextorOptions() | TTextorOption::InlineElements | TTextorOption::NoNonPrinting |
                   TTextorOption::UnlimitedWidth | TTextorOption::ParentWidth | TTextorOption::ParentHeight);
  // Everything but tabs: a message text's TAB stays a character of its line.
  SetContentSet(TContentSet(TContentFlag::All) & ~TContentSet(TContentFlag::Tabs));
  // Only information, hints and warnings follow the settings; every other kind, such as error,
  // required or highest, is always accepted.
  FMessages.OnAccept = [](TElementMessages &, TElementMessage &message, bool &accept) {
    TLogSettings &settings = LogSettings();
    switch (message.Kind) {
    case TElementMessageKind::Information:
      accept = settings.WriteInformation().Value();
      break;
    case TElementMessageKind::Hint:
      accept = settings.WriteHints().Value();
      break;
    case TElementMessageKind::Warning:
      accept = settings.WriteWarnings().Value();
      break;
    default:
      accept = true;
    }
  };
  FMessages.OnAdd = [this](TElementMessages &, TElementMessage &message) { AppendMessage(message); };
  FMessages.OnClear = [this](TElementMessages &) {
    // OnChanged fires after the text is already empty.
    ClearText();
    FireChanged();
  };
}

TLogRoot::~TLogRoot() {
  // The list outlives nothing it could call back into: its events refer to this element.
  FMessages.OnAccept = nullptr;
  FMessages.OnAdd = nullptr;
  FMessages.OnClear = nullptr;
}

void TLogRoot::GetAcceptedClasses(TElementClassList &list) {
  TTextorElement::GetAcceptedClasses(list);
  AddAcceptedClass(list, &TElement_Sign::Class());
}

void TLogRoot::GetPadding(QMargins &padding) {
  // Without a sheet there is no canvas to ask, so the padding is zero.
  padding = Sheet() ? Sheet()->Canvas().SkinPadding(TSheetThemeElement::Sheet) : QMargins();
}

TTextAttributes *TLogRoot::DefaultTextAttributes() { return MessageFontAttributes(); }

TTextAttributes *TLogRoot::AttributesFromKnot(TKnot &knot) {
  // Only "Chars" knots carrying "Elements" become links; all others return nullptr.
  if (!knot.FindParam(kElementsParam))
    return nullptr;
  const QString ids = knot.ReadStr(kElementsParam);
  // With "Elements" = "12,15", the target is "E12,15".
  return HyperlinkAttributes(*MessageFontAttributes(), kElementsLinkPrefix + ids);
}

void TLogRoot::LinkActivated(TPortion *portion) {
  if (!portion)
    return;
  const TTextAttributes &attributes = portion->Attributes();
  if (attributes.LinkKind() != TLinkKind::Hyperlink || !attributes.LinkTarget().startsWith(kElementsLinkPrefix))
    return;
  std::vector<std::int32_t> ids;
  // mid(1) drops the prefix, empty parts are skipped and parts that are not integers are dropped:
  // "E12, x,15" gives {12, 15}.
  for (const QString &part : attributes.LinkTarget().mid(1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    bool ok = false;
    const int id = part.trimmed().toInt(&ok);
    if (ok)
      ids.push_back(id);
  }
  // The handler may change the log (clear it, add messages): the link is found again by its place.
  const QString target = attributes.LinkTarget();
  // Position and length are taken before the handler runs, because the portion may no longer exist
  // afterwards.
  const TTextCoordinates at = Textor().PositionToCoordinates({portion->Paragraph(), portion, 0});
  const std::int32_t length = portion->Length();
  if (OnElementsLink)
    OnElementsLink(ids);
  const std::optional<TTextPosition> start = Textor().CoordinatesToPosition(at);
  // If the handler changed the text, the portion found at the old place must start there and match
  // in length and target; otherwise it is left uncoloured.
  if (!start || !start->Portion || start->Offset != 0 || start->Portion->Length() != length ||
      start->Portion->Attributes().LinkTarget() != target)
    return;
  if (const auto *rich = dynamic_cast<const TRichTextAttributes *>(&start->Portion->Attributes())) {
    TRichTextAttributes visited;
    visited.Assign(*rich);
    visited.SetColor(kVisitedLinkColor);
    // The range covers exactly that one portion: from its start to the start of the next one.
    const TTextPosition end{start->Paragraph, start->Portion->Next(), 0};
    Textor().ApplyAttributes({*start, end}, TLastParagraphEnd::Excluded, SharedOf(visited));
  }
}

void TLogRoot::AppendMessage(TElementMessage &message) {
  if (TSheet *sheet = Sheet())
    sheet->PlaySound(QStringLiteral("diLogMessageSound"));
  // The message as content knots: a paragraph break unless the log is empty, the sign and a space for
  // any kind but information, then each part, a reference part with the element ID it refers to.
  TNodePtr<TKnot> content = MakeNode<TKnot>(QStringLiteral("LoomContent"));
  content->SetAddedOptions(koPositionalChildren);
  const QString chars = QStringLiteral("Chars"), value = QStringLiteral("Value");
  // Only a non-empty log gets a break, so the first message has no leading empty paragraph.
  if (!Textor().IsEmpty())
    content->AddChild(QStringLiteral("Br"));
  if (message.Kind != TElementMessageKind::Information) {
    // The sign's knot files the kind that TElement_Sign::Load reads back.
    content->AddChild(TElement_Sign::Class().TypeName())->WriteInt(QStringLiteral("Kind"), int(message.Kind));
    content->AddChild(chars)->WriteStr(value, QStringLiteral(" "));
  }
  for (const TElementMessagePart &part : message.Parts) {
    TKnot *k = content->AddChild(chars);
    k->WriteStr(value, part.Text);
    // The element ID goes into "Elements", which AttributesFromKnot turns into an "E" link when
    // the content is loaded.
    if (part.PartKind == TMessagePart::Element)
      k->WriteStr(kElementsParam, part.Data);
  }
  TSheetUpdate update(Sheet());
  if (TScheme *scheme = Scheme()) {
    TSchemeLoader loader(*scheme, nullptr, content.get(), {}, TFilerMode::Document);
    // Content loads at the text's end; without a scheme nothing is appended, but OnChanged still
    // fires.
    LoadContent(loader, *content, Textor().TextEnd());
    loader.Finish();
  }
  FireChanged();
}

void TLogRoot::ClearText() {
  TSheetUpdate update(Sheet());
  // The textor update lock is held while the text is cleared.
  const TTextor::TUpdateLock textorUpdate(Textor());
  Textor().Clear();
}

void TLogRoot::FireChanged() {
  if (OnChanged)
    OnChanged();
}
