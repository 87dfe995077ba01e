// quillnote-uihost DOCUMENT STATE [THEME]: a small window that hosts the edit form over a real document until
// the main window does, for the end-to-end window tests. It shows DOCUMENT (a data file; a missing one is an
// empty document) with THEME (default: the built-in one) and rewrites STATE every 100 ms with what a test
// checks: the document's text and signs, the logic frames' states, the undo stacks, the surface, the log
// pane, the selection, the focused element, the palette's buttons and shortcut labels and the message
// boxes, which are recorded instead of shown so that nothing blocks.
#include "cuDesktop.h"
#include "cuKnot.h"
#include "cuLocalization.h"
#include "diCommonElements.h"
#include "diEditForm.h"
#include "diFindDialogs.h"
#include "diPaletteForm.h"
#include "diSheetForm.h"
#include "diTextorElement.h"
#include "pfPlatform.h"
#include "uiTestDocument.h"

#include <QApplication>
#include <QMainWindow>
#include <QSaveFile>
#include <QScrollBar>
#include <QTimer>

namespace {

// Records the boxes and beeps and answers OK; the wait and drag cursors are the desktop's own.
class TRecordingUserInterface : public TUserInterface {
public:
  // The desktop's own implementation, for the wait cursor; owned from here on.
  void SetDesktop(std::unique_ptr<TUserInterface> desktop) { FDesktop = std::move(desktop); }
  TMessageAnswer MessageBox(const QString &text, const QString &, const TMessageBoxStyle &) override {
    Boxes.append(text);
    return TMessageAnswer::Ok;
  }
  void SetWaitCursor(bool waiting) override { FDesktop->SetWaitCursor(waiting); }
  void SetDragCursor(const TPointerCursor &cursor) override { FDesktop->SetDragCursor(cursor); }
  void ClearDragCursor() override { FDesktop->ClearDragCursor(); }
  void Beep() override { ++Beeps; }

  QStringList Boxes;
  int Beeps = 0;

private:
  std::unique_ptr<TUserInterface> FDesktop;
};

QString Escaped(QString text) {
  return text.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\r'), QLatin1String("\\r"))
      .replace(QLatin1Char('\n'), QLatin1String("\\n"));
}

// The stars in the document.
int Stars(TElement &root) {
  int stars = 0;
  for (TNode *n = root.FirstChild(); n; n = n->NextInTree(&root))
    if (auto *e = dynamic_cast<TElement *>(n); e && &e->GetClass() == &TElement_Star::Class())
      ++stars;
  return stars;
}

// The sheet's focused element: its class name and, for a text, its text ("TElement_Comment:note").
QString FocusedElement(TSheet &sheet) {
  TVisualElement *focused = sheet.Focused();
  if (!focused)
    return {};
  QString text = focused->GetClass().ClassName();
  if (auto *textor = dynamic_cast<TTextorElement *>(focused))
    text += QLatin1Char(':') + Escaped(textor->Textor().Text());
  return text;
}

QString Rect(const QRect &r) { return QStringLiteral("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()); }

}  // namespace

int main(int argc, char **argv) {
  QApplication application(argc, argv);
  const QStringList args = application.arguments();
  if (args.size() < 3) {
    std::fprintf(stderr, "usage: quillnote-uihost DOCUMENT STATE [THEME]\n");
    return 2;
  }
  TPlatformServices platform;
  auto owned = std::make_unique<TRecordingUserInterface>();
  TRecordingUserInterface *recording = owned.get();
  recording->SetDesktop(InstallUserInterface(std::move(owned)));
  CommonElements();
  // QN_HOST_LANGUAGE: the interface language by its code ("DEU"), as the settings choose it.
  if (const std::optional<TLanguageId> language =
          TLocalization::LanguageCodeToId(qEnvironmentVariable("QN_HOST_LANGUAGE")))
    Localization().SetLanguage(*language);
  TNodePtr<TSheetSettings> settings(new TSheetSettings(nullptr, QStringLiteral("Sheet")));
  if (args.size() > 3)
    settings->Theme().SetValue(args[3]);
  TShownDocument document(args[1], *settings);

  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Quillnote test host"));
  auto *form = new TEditForm(&window);
  // QN_HOST_PALETTE_POINTS: the palette in a font of that size, as a desktop with large fonts gives it.
  if (const double points = qEnvironmentVariable("QN_HOST_PALETTE_POINTS").toDouble(); points > 0) {
    QFont font = form->PaletteWindow()->font();
    font.setPointSizeF(points);
    form->PaletteWindow()->setFont(font);
  }
  window.setCentralWidget(form);
  form->Connect(document.Scheme(), document.Sheet.get(), document.LogSheet.get(), document.LogScheme());
  TNodePtr<TKnot> session = MakeNode<TKnot>(QStringLiteral("Session"));
  // The palette shows, as after F4 on the first run.
  session->GetKnot(QStringLiteral("Palette"))->WriteBool(QStringLiteral("Visible"), true);
  form->LoadViewState(*session);
  window.resize(800, 600);
  window.show();
  form->MainSheetForm()->setFocus();

  const QString statePath = args[2];
  QTimer stateTimer;
  QObject::connect(&stateTimer, &QTimer::timeout, [&] {
    TSheetForm &main = *form->MainSheetForm();
    QString selection;
    document.Schemes.Root().GetFocusData(selection);
    QStringList lines;
    QString frames;  // "+" for an expanded, "-" for a collapsed logic frame, in document order
    for (TElement_LogicFrame *frame : LogicFramesOf(*document.Scheme()))
      frames += frame->Expanded() ? u'+' : u'-';
    QString allText;  // the text of every element, comments and frames included
    document.Schemes.Root().GetText(allText);
    lines << QStringLiteral("text=") + Escaped(document.Schemes.Root().Textor().Text())
          << QStringLiteral("alltext=") + Escaped(allText)
          << QStringLiteral("frames=") + frames
          << QStringLiteral("undo=%1").arg(document.UndoRedo.UndoCount())
          << QStringLiteral("redo=%1").arg(document.UndoRedo.RedoCount())
          << QStringLiteral("log=%1").arg(form->LogShown())
          << QStringLiteral("logbutton=%1").arg(Rect(QRect(form->LogButton()->mapToGlobal(QPoint(0, 0)),
                                                           form->LogButton()->size())))
          << QStringLiteral("vbar=%1,%2").arg(main.verticalScrollBar()->isVisible()).arg(main.verticalScrollBar()->isEnabled())
          << QStringLiteral("hbar=%1").arg(main.horizontalScrollBar()->isVisible())
          << QStringLiteral("scroll=%1,%2").arg(main.ScrollPosition().x()).arg(main.ScrollPosition().y())
          << QStringLiteral("client=%1,%2").arg(main.ClientSize().width()).arg(main.ClientSize().height())
          << QStringLiteral("extent=%1,%2").arg(main.Extent().width()).arg(main.Extent().height())
          << QStringLiteral("surface=") + Rect(QRect(main.viewport()->mapToGlobal(QPoint(0, 0)), main.ClientSize()))
          << QStringLiteral("caret=") + Rect(main.CaretRect())
          << QStringLiteral("focus=%1").arg(main.hasFocus())
          << QStringLiteral("focused=") + FocusedElement(*document.Sheet)
          << QStringLiteral("selection=") + selection
          << QStringLiteral("finddialog=%1").arg(form->FindDialog()->isVisible())
          << QStringLiteral("replacedialog=%1").arg(form->ReplaceDialog()->isVisible())
          << QStringLiteral("findnote=") + form->FindDialog()->Note()
          << QStringLiteral("keyboard=%1/%2")
                 .arg(QApplication::activeWindow() ? QApplication::activeWindow()->objectName() : QString(),
                      QApplication::focusWidget() ? QString::fromLatin1(QApplication::focusWidget()->metaObject()->className())
                                                  : QString())
          << QStringLiteral("replacenote=") + form->ReplaceDialog()->Note()
          << QStringLiteral("findframe=") + Rect(form->FindDialog()->frameGeometry())
          << QStringLiteral("replaceframe=") + Rect(form->ReplaceDialog()->frameGeometry())
          << QStringLiteral("caretscreen=") +
                 Rect(QRect(main.ContentToScreen(main.CaretRect()), main.CaretRect().size()))
          << QStringLiteral("beeps=%1").arg(recording->Beeps)
          << QStringLiteral("stars=%1").arg(Stars(document.Schemes.Root()))
          << QStringLiteral("labels=") + form->PaletteWindow()->ShownLabels().join(QLatin1Char(','));
    // One line per palette button: its name, shortcut, enabled state and screen rectangle.
    for (TPaletteButton *button : form->PaletteWindow()->Buttons())
      lines << QStringLiteral("button.%1=%2,%3,")
                       .arg(button->accessibleName(), button->Shortcut())
                       .arg(button->isEnabled()) +
                   Rect(QRect(button->mapToGlobal(QPoint(0, 0)), button->size()));
    lines
          << QStringLiteral("boxes=") + Escaped(recording->Boxes.join(QLatin1Char('|')));
    QSaveFile file(statePath);
    if (file.open(QIODevice::WriteOnly)) {
      file.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
      file.commit();
    }
  });
  stateTimer.start(100);
  const int result = application.exec();
  form->Connect(nullptr, nullptr, nullptr, nullptr);
  return result;
}
