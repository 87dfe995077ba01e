// TUserInterface with Qt Widgets: message boxes, the override cursor and the desktop's beep.
#pragma once

#include "cuDesktop.h"

#include <optional>

class TQtUserInterface : public TUserInterface {
public:
  ~TQtUserInterface() override;
  TMessageAnswer MessageBox(const QString &text, const QString &caption, const TMessageBoxStyle &style) override;
  void SetWaitCursor(bool waiting) override;
  void SetDragCursor(const TPointerCursor &cursor) override;
  void ClearDragCursor() override;
  void Beep() override;

private:
  // Puts the one cursor wanted now (busy before drag) on Qt's override stack, which holds at most that one
  // entry of ours.
  void ApplyCursor();

  bool FWaiting = false;
  std::optional<TPointerCursor> FDragCursor;
  bool FOverridden = false;  // our entry is on Qt's override stack
};
