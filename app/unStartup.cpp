#include "unStartup.h"

#include "unAppMainForm.h"
#include "unFileLayout.h"
#include "unGlobal.h"
#include "unShutdown.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QSessionManager>

namespace {

// The program's icon (window and notification area): a yellow note with ruled lines and a quill.
QIcon ProgramIcon() {
  QIcon icon;
  for (int size : {16, 22, 24, 32, 48, 64}) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal u = size / 16.0;
    painter.setPen(QPen(QColor(0x8a, 0x6d, 0x00), u * 0.8));
    painter.setBrush(QColor(0xff, 0xd8, 0x4a));
    painter.drawRoundedRect(QRectF(1.5 * u, 1.5 * u, 12 * u, 13 * u), 1.5 * u, 1.5 * u);
    painter.setPen(QPen(QColor(0x8a, 0x6d, 0x00), u * 0.7));
    for (int line = 0; line < 3; ++line)
      painter.drawLine(QPointF(3.5 * u, (5 + 3 * line) * u), QPointF(9 * u, (5 + 3 * line) * u));
    QPainterPath quill;
    quill.moveTo(15 * u, 1 * u);
    quill.quadTo(9 * u, 4 * u, 8 * u, 12 * u);
    quill.quadTo(12 * u, 8 * u, 15 * u, 1 * u);
    painter.setPen(QPen(QColor(0x1f, 0x3a, 0x93), u * 0.6));
    painter.setBrush(QColor(0x3d, 0x6b, 0xd6));
    painter.drawPath(quill);
    icon.addPixmap(pixmap);
  }
  return icon;
}

}  // namespace

int RunProgram(const QString &programFileName) {
  // The entry point may have set the program's icon already (an installed icon theme's); the tray icon
  // needs one in any case.
  if (QApplication::windowIcon().isNull())
    QApplication::setWindowIcon(ProgramIcon());
  const TFileLayout layout = DecideFileLayout(programFileName);
  KeepToolkitSettingsWith(layout);
  auto global = std::make_unique<TGlobal>(layout);
  if (FindRunningInstance(layout))
    return 0;
  std::unique_ptr<TAppMainForm> form = TMainForm::Create<TAppMainForm>(*global);
  TShutdownSignals caught([&form](int) {
    if (form)
      form->RequestShutdown();
  });
  // The display going away (a logout, a desktop that crashed) ends the program at once: what is pending
  // is written first, without the window system.
  TDisplayLossGuard displayLoss([&form] {
    if (form)
      form->SaveForSessionEnd();
  });
  // The session manager asks to save before the session ends; the end itself may follow (a signal, the
  // display going away) or the logout may be cancelled, so the program goes on.
  QObject::connect(qApp, &QGuiApplication::commitDataRequest, form.get(),
                   [&form](QSessionManager &) { form->SaveForSessionEnd(); });
  // Its die message at the end of the session ends the program as a signal does.
  TQuitRequests quitRequests([&form] {
    if (form)
      form->RequestShutdown();
  });
  form->ShowAtStart();
  const int code = QApplication::exec();
  // The window goes first (it lets go of the settings and the document), the data module after it.
  form.reset();
  global.reset();
  return code;
}
