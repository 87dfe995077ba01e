/*
 * Defines test element kinds and helpers that build test documents for the model tests.
 * TElement_Box owns three parts created in Create and filed under the knot names from
 * GetPartKnotName. Its Load skips those names when loading free children, and saving leaves parts
 * out of the free children. BuildTestDocument creates boxes and notes in a scheme.
 * TestDocumentText spells out in text, with the same counts, nesting and attribute rules, the
 * boxes, captions and notes that BuildTestDocument creates. TElement_TestPanel records paints,
 * keys and focus data so tests can inspect what it received.
 */
#include "testKinds.h"

#include "diCanvas.h"

QN_DEFINE_ELEMENT_CLASS(TElement_TestRoot, TVisualElement)
QN_DEFINE_ELEMENT_CLASS(TElement_TestCaption, TVisualElement)
QN_DEFINE_ELEMENT_CLASS(TElement_TestFlag, TVisualElement)
QN_DEFINE_ELEMENT_CLASS(TElement_TestCache, TVisualElement)
QN_DEFINE_ELEMENT_CLASS(TElement_Box, TElement_TestRoot)
QN_DEFINE_ELEMENT_CLASS(TElement_Note, TVisualElement)
QN_DEFINE_ELEMENT_CLASS(TElement_TestPanel, TPanelElement)

void TElement_TestPanel::Paint(TCustomSheetCanvas &canvas, TPaintFlags flags) {
  // Counts every paint so tests can check whether a repaint happened.
  ++Paints;
  if (Fill != clNone)
    canvas.FillRect(ClientRect(), Fill);
  if (Skin)
    canvas.DrawSkin(TSheetThemeElement::Element, ClientRect(), Tint);
}

// Each key is logged before the check. Setting key to zero marks Return as taken by this panel.
void TElement_TestPanel::KeyDown(int &key, Qt::KeyboardModifiers shift) {
  Input.append(QStringLiteral("down %1").arg(key));
  // Enter is this kind's own key.
  if (key == Qt::Key_Return)
    key = 0;
}

void TElement_TestPanel::KeyPress(char16_t &ch) { Input.append(QStringLiteral("press %1").arg(int(ch))); }

void TElement_TestPanel::SetFocus(TNavigation direction, const QString &focusData, TVisualElement *fromChild,
                                  const QPoint *point) {
  // The focus data is recorded before the base class handles the focus change.
  ReceivedFocusData = focusData;
  TPanelElement::SetFocus(direction, focusData, fromChild, point);
}

TElement_TestPanel *AddTestPanel(TScheme *scheme, TVisualElement *owner, int left, int top, int width, int height,
                                 TColor fill) {
  auto *panel = CreateElement<TElement_TestPanel>(scheme, owner);
  panel->Fill = fill;
  // Only the position and size change; the panel keeps its own descent.
  panel->SetBounds({.Left = left, .Top = top, .Width = width, .Height = height, .Descent = panel->Descent()});
  panel->SetVisualParent(owner);
  return panel;
}

// Incremented by each TElement_Note::CheckValue, so tests can count validations.
int GTestKindChecks = 0;

int TestBlocksGroup() {
  // The static initialiser runs once, so the group is added and its two classes registered only on
  // the first call.
  static const int group = [] {
    TClassesGroups &groups = TClassesGroups::Instance();
    const int g = groups.AddGroup();
    groups.Register(g, TElement_Box::Class());
    groups.Register(g, TElement_Note::Class());
    return g;
  }();
  return group;
}

std::unique_ptr<TScheme> NewTestScheme() {
  return std::make_unique<TScheme>(&TElement_TestRoot::Class(), QStringLiteral("Quillnote"));
}

void BuildTestDocument(TScheme &scheme, int elementCount) {
  TElement *root = scheme.Root();
  TElement *owner = root;
  // Each box accounts for ten elements (itself, three parts and six notes) after the root. For
  // example, elementCount 101 gives (100 + 9) / 10 = 10 boxes.
  const int boxes = (elementCount - 1 + 9) / 10;
  for (int i = 0; i < boxes; ++i) {
    // Every twentieth box starts a new chain at the root; otherwise each box is nested in the one
    // before, so chains are at most twenty deep.
    if (i % 20 == 0)
      owner = root;
    auto *box = CreateElement<TElement_Box>(&scheme, owner);
    box->Title = QStringLiteral("Box %1").arg(i);
    box->Caption->Text = QStringLiteral("Caption of box %1 with a few words").arg(i);
    box->Flag->Flag = i % 2 == 1;
    box->Cache->Cache = i;
    for (int n = 0; n < 6; ++n) {
      auto *note = CreateElement<TElement_Note>(&scheme, box);
      note->Text = QStringLiteral("Note %1.%2: some text & \"quotes\" <kept>").arg(i).arg(n);
      // Notes sit 17 pixels apart horizontally, and their top is i % 1000.
      note->SetBounds(note->Box().MovedTo(n * 17, i % 1000));
      note->SetDisabled((i + n) % 7 == 0);
    }
    owner = box;
  }
}

QString TestDocumentText(int elementCount) {
  // This uses the same box count and the same every-twentieth restart as BuildTestDocument, so the
  // text nests boxes as the built tree does.
  const int boxes = (elementCount - 1 + 9) / 10;
  QString text;
  text.reserve(qsizetype(boxes) * 700);
  text += QStringLiteral("<Quillnote FormatVersion=\"1.1\">\r\n");
  auto indent = [&](int level) { text += QString(level, QLatin1Char('\t')); };
  int level = 0;  // nesting of the current chain of boxes
  auto closeChain = [&] {
    for (; level > 0; --level) {
      indent(level);
      text += QStringLiteral("</Box>\r\n");
    }
  };
  for (int i = 0; i < boxes; ++i) {
    if (i % 20 == 0)
      closeChain();
    ++level;
    indent(level);
    // The Flag attribute appears only for odd boxes, matching TElement_TestFlag::Save, which
    // writes Flag only when it is true.
    text += i % 2 == 1 ? QStringLiteral("<Box Flag=\"1\" Title=\"Box %1\">\r\n").arg(i)
                       : QStringLiteral("<Box Title=\"Box %1\">\r\n").arg(i);
    indent(level + 1);
    text += QStringLiteral("<Caption Text=\"Caption of box %1 with a few words\"/>\r\n").arg(i);
    for (int n = 0; n < 6; ++n) {
      indent(level + 1);
      text += QStringLiteral("<Note ");
      // Uses the same (i + n) % 7 rule as BuildTestDocument's SetDisabled.
      if ((i + n) % 7 == 0)
        text += QStringLiteral("Disabled=\"1\" ");
      // The note text here is the escaped form of the text that BuildTestDocument assigns.
      text += QStringLiteral("Left=\"%1\" Top=\"%2\" Text=\"Note %3.%4: some text &amp; &quot;quotes&quot; &lt;kept&gt;\"/>\r\n")
                  .arg(n * 17)
                  .arg(i % 1000)
                  .arg(i)
                  .arg(n);
    }
  }
  // Closes the last chain, which the loop leaves open.
  closeChain();
  text += QStringLiteral("</Quillnote>\r\n");
  return text;
}

// ---------------------------------------------------------------------------------------------------------
// TElement_TestRoot

void TElement_TestRoot::GetAcceptedClasses(TElementClassList &list) {
  TClassesGroups::Instance().AddGroupClasses(TestBlocksGroup(), list);
}

void TElement_TestRoot::LoadFreeChildren(TSchemeLoader &filer, TKnot &knot, const QStringList &skip) {
  TAcceptedClasses accepted;
  // The parts' knots are left alone here: a second one of the same name is reported as not read.
  for (TKnot *child = knot.FirstKnot(); child; child = child->NextKnot())
    if (!skip.contains(child->Name()))
      LoadChild(filer, *child, nullptr, accepted);
}

void TElement_TestRoot::SaveFreeChildren(TSchemeSaver &filer, TKnot &knot) {
  // Parts are skipped here because they are filed through their own knots.
  for (TElement *c = FirstChildElement(); c; c = c->NextElement())
    if (!c->IsPart())
      SaveChild(filer, static_cast<TVisualElement *>(c), knot);
}

void TElement_TestRoot::Load(TSchemeLoader &filer, TKnot &knot) {
  TVisualElement::Load(filer, knot);
  Title = knot.ReadStr(QStringLiteral("Title"), QString());
  LoadFreeChildren(filer, knot, {});
}

void TElement_TestRoot::Save(TSchemeSaver &filer, TKnot &knot) {
  TVisualElement::Save(filer, knot);
  if (!Title.isEmpty())
    knot.WriteStr(QStringLiteral("Title"), Title);
  SaveFreeChildren(filer, knot);
}

// ---------------------------------------------------------------------------------------------------------
// Parts

void TElement_TestCaption::Load(TSchemeLoader &filer, TKnot &knot) {
  TVisualElement::Load(filer, knot);
  Text = knot.ReadStr(QStringLiteral("Text"), QString());
}

void TElement_TestCaption::Save(TSchemeSaver &filer, TKnot &knot) {
  TVisualElement::Save(filer, knot);
  if (!Text.isEmpty())
    knot.WriteStr(QStringLiteral("Text"), Text);
}

void TElement_TestFlag::Load(TSchemeLoader &filer, TKnot &knot) {
  TVisualElement::Load(filer, knot);
  Flag = knot.ReadBool(QStringLiteral("Flag"), false);
}

void TElement_TestFlag::Save(TSchemeSaver &filer, TKnot &knot) {
  TVisualElement::Save(filer, knot);
  if (Flag)
    knot.WriteBool(QStringLiteral("Flag"), true);
}

void TElement_TestCache::Load(TSchemeLoader &filer, TKnot &knot) {
  TVisualElement::Load(filer, knot);
  // The stored Cache value is read back into the part's field.
  Cache = knot.ReadInt(QStringLiteral("Cache"), 0, 0, 0);
}

void TElement_TestCache::Save(TSchemeSaver &filer, TKnot &knot) {
  TVisualElement::Save(filer, knot);
  // Cache is written even when zero, unlike the caption text and the flag.
  knot.WriteInt(QStringLiteral("Cache"), Cache);
}

// ---------------------------------------------------------------------------------------------------------
// TElement_Box

TElement_Box::TElement_Box() {
  InitOptions(TElementOption::Checked);
  InitVisualOptions(TVisualOption::CanDisable);
}

void TElement_Box::Create() {
  Caption = CreatePart<TElement_TestCaption>(this);
  Flag = CreatePart<TElement_TestFlag>(this);
  Cache = CreatePart<TElement_TestCache>(this);
}

void TElement_Box::GetPartKnotName(TElement *part, TFilerMode mode, QString &name) {
  if (part == Caption)
    name = QStringLiteral("Caption");
  else if (part == Flag)  // filed in its own knot only in snapshots
    name = QStringLiteral("Flag");
  else if (part == Cache)
    name = QStringLiteral("Cache");
  else
    TElement_TestRoot::GetPartKnotName(part, mode, name);
}

void TElement_Box::Load(TSchemeLoader &filer, TKnot &knot) {
  TVisualElement::Load(filer, knot);
  Title = knot.ReadStr(QStringLiteral("Title"), QString());
  // The part knot names are skipped, so the free-children loader does not treat them as child
  // elements.
  LoadFreeChildren(filer, knot, {QStringLiteral("Caption"), QStringLiteral("Flag"), QStringLiteral("Cache")});
  // Validate runs only after Title and the children are loaded.
  Validate();
}

void TElement_Box::Save(TSchemeSaver &filer, TKnot &knot) {
  TVisualElement::Save(filer, knot);
  if (!Title.isEmpty())
    knot.WriteStr(QStringLiteral("Title"), Title);
  SaveFreeChildren(filer, knot);
}

// ---------------------------------------------------------------------------------------------------------
// TElement_Note

TElement_Note::TElement_Note() {
  InitOptions(TElementOption::Checked);
  InitVisualOptions(TVisualOption::CanDisable | TVisualOption::Floating);
}

void TElement_Note::CheckValue() {
  ++GTestKindChecks;
  // Only the exact text "bad" raises an error message, tagged with the note's ID.
  if (Text == QLatin1String("bad"))
    GetMessages().AddElementMessage(TElementMessageKind::Error, QStringLiteral("A [bad] note"), QString::number(ID()));
}

void TElement_Note::Load(TSchemeLoader &filer, TKnot &knot) {
  TVisualElement::Load(filer, knot);
  Text = knot.ReadStr(QStringLiteral("Text"), QString());
  Validate();
}

void TElement_Note::Save(TSchemeSaver &filer, TKnot &knot) {
  TVisualElement::Save(filer, knot);
  // Text is always written, even when empty.
  knot.WriteStr(QStringLiteral("Text"), Text);
}
