// The main window of this program: its document is a plain document, and it takes files dropped on it.
#pragma once

#include "unMainForm.h"

class TAppMainForm : public TMainForm {
  Q_OBJECT

protected:
  friend class TMainForm;
  explicit TAppMainForm(TGlobal &global);

  std::unique_ptr<TTrayAppDocument> CreateDocument() override;
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dragMoveEvent(QDragMoveEvent *event) override;
  void dropEvent(QDropEvent *event) override;
};
