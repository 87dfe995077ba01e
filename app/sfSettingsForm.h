// The settings dialog: a page tree on the left (General, Palette, Editor, Sounds, Print), the selected
// page on the right, and OK, Cancel and Apply. The pages show and edit the associations of one
// TSettingsBindings; nothing reaches the settings before OK or Apply.
#pragma once

#include "sfSettingsBindings.h"

#include <QDialog>

#include <cstdint>
#include <memory>

class QStackedWidget;
class QTreeWidget;
class TFormPlace;
class TSessionFile;
class TSettings;

class TSettingsForm : public QDialog {
  Q_OBJECT

public:
  // The result with which the dialog closes after an Apply that changed the language: it is then made
  // again, in the new language.
  static constexpr int RecreateResult = 2;
  // The pages in the order of the tree; the numbers are their rows.
  enum class TPage : std::uint8_t { General, Palette, Editor, Sounds, Print };

  // Builds the pages from `settings` on page `page`; the placement is kept in `sessionFile` (may be null)
  // under "SettingsForm". Without a stored placement the dialog opens centred on `parent`.
  TSettingsForm(QWidget *parent, TSettings &settings, TSettingsSources sources, TSessionFile *sessionFile,
                TPage page);
  ~TSettingsForm() override;

  TSettingsBindings &Bindings() { return FBindings; }
  TPage CurrentPage() const;
  // OK: every control written back, then closed. Apply: the same under the wait cursor, and the dialog
  // closes with RecreateResult when the language changed.
  void Ok();
  void Apply();

  void done(int result) override;

private:
  class TGeometry;

  TSettingsBindings FBindings;
  std::unique_ptr<TGeometry> FGeometry;
  std::unique_ptr<TFormPlace> FPlace;
  QTreeWidget *FTree = nullptr;  // children of the dialog: Qt's parent ownership
  QStackedWidget *FPages = nullptr;
};

// Shows the settings dialog modally over `mainWindow` and makes it again in the new language as long as
// Apply changes the language (then on the General page). The page selected when it closes is selected at
// the next opening during this run; the first opening shows General.
void ShowSettings(QWidget *mainWindow, TSettings &settings, const TSettingsSources &sources,
                  TSessionFile *sessionFile);
