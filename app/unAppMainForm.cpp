#include "unAppMainForm.h"

#include "unGlobal.h"
#include "unSettings.h"
#include "unShutdown.h"
#include "unWelcome.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace {

// The local files among the dropped items; each name is taken whole, however long.
QStringList LocalFiles(const QMimeData *data) {
  QStringList names;
  if (data)
    for (const QUrl &url : data->urls())
      if (url.isLocalFile())
        names.append(url.toLocalFile());
  return names;
}

}  // namespace

TAppMainForm::TAppMainForm(TGlobal &global) : TMainForm(global) { setAcceptDrops(true); }

std::unique_ptr<TTrayAppDocument> TAppMainForm::CreateDocument() {
  TGlobal &global = Global();
  auto document = std::make_unique<TPlainDocument>(global.Settings().Sheet(), [&global] {
    return TDataFiles{global.DataFileName(), global.BackupFileName(), RecoveryFilePattern(global.Layout().BaseName)};
  });
  // A first start explains the program with the welcome note, in the interface language.
  document->SetFirstStartContent([] { return WelcomeDocument(CurrentLanguageCode()); });
  return document;
}

// Dropped files are only read, never taken away: the drag is offered a copy whatever its source proposed,
// so that a source asked to move them cannot delete its files, and a drop nothing took is refused.
void TAppMainForm::dragEnterEvent(QDragEnterEvent *event) {
  if (LocalFiles(event->mimeData()).isEmpty())
    return;
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void TAppMainForm::dragMoveEvent(QDragMoveEvent *event) {
  if (LocalFiles(event->mimeData()).isEmpty())
    return;
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void TAppMainForm::dropEvent(QDropEvent *event) {
  if (FilesDropped(LocalFiles(event->mimeData()))) {
    event->setDropAction(Qt::CopyAction);
    event->accept();
  } else {
    event->ignore();
  }
}
