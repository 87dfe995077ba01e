// quillnote-cli COMMAND [ARGS...]
#include "cliCommands.h"
#include "cuClasses.h"
#include "cuDesktop.h"

#include <QGuiApplication>

#include <cstdio>
#include <memory>

std::map<QString, TCliCommand> &CliCommands() {
  static std::map<QString, TCliCommand> commands;
  return commands;
}

namespace {
// Without a window: a message box goes to standard error and is answered OK; there is no cursor to
// change and no sound to make.
class TCliUserInterface : public TUserInterface {
public:
  TMessageAnswer MessageBox(const QString &text, const QString &caption, const TMessageBoxStyle &) override {
    std::fprintf(stderr, "%s: %s\n", qPrintable(caption), qPrintable(text));
    return TMessageAnswer::Ok;
  }
  void SetWaitCursor(bool) override {}
  void SetDragCursor(const TPointerCursor &) override {}
  void ClearDragCursor() override {}
  void Beep() override {}
};
}  // namespace

static void PrintUsage(QTextStream &to) {
  to << "usage: quillnote-cli COMMAND [ARGS...]\n\ncommands:\n";
  for (const auto &[name, command] : CliCommands())
    to << "  " << name << ' ' << command.Usage << "\n      " << command.Help << '\n';
}

// Standard error carries the command's own messages only: the toolkit's debug output, notes and warnings
// (such as the one about a missing runtime folder under cron or as root) would be taken by a script for
// the command's. Critical and fatal messages still go out, the fatal ones ending the process.
static QtMessageHandler toolkitHandler = nullptr;
static void ToolkitMessages(QtMsgType type, const QMessageLogContext &context, const QString &message) {
  if (type == QtCriticalMsg || type == QtFatalMsg)
    toolkitHandler(type, context, message);
}

int main(int argc, char **argv) {
  toolkitHandler = qInstallMessageHandler(ToolkitMessages);  // Qt's own handler (it answers that, not null)
  // Runs without a display unless the user chose a platform.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  InstallUserInterface(std::make_unique<TCliUserInterface>());

  QTextStream out(stdout), err(stderr);
  QStringList args = application.arguments().mid(1);
  if (args.isEmpty() || args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h")) {
    PrintUsage(args.isEmpty() ? err : out);
    return int(args.isEmpty() ? TCliStatus::Usage : TCliStatus::Ok);
  }
  auto it = CliCommands().find(args[0]);
  if (it == CliCommands().end()) {
    err << "quillnote-cli: unknown command '" << args[0] << "'\n";
    PrintUsage(err);
    return int(TCliStatus::Usage);
  }
  TCliContext context{args.mid(1), out, err};
  try {
    return int(it->second.Run(context));
  } catch (const EException &e) {
    err << e.Message() << '\n';
    return int(TCliStatus::Failed);
  }
}
