// A client of a sheet that keeps every call the sheet makes on it, in order, as notices. The test adds it
// to the sheet and removes it before either goes.
#pragma once

#include "diSheet.h"

#include <algorithm>
#include <functional>
#include <vector>

// Each Sheet callback below becomes one notice holding its code, plus the area or cause where the
// call carries one.
class TSheetRecorder : public TSheetClient {
public:
  // Kept in call order; nothing here removes notices, so they build up for as long as the recorder
  // is attached.
  std::vector<TSheetNotice> Notices;
  // Called with each notice as it comes, when set.
  std::function<void(const TSheetNotice &)> OnNotice;

  // Counts one code across the whole history, e.g. 2 after one SheetRepaint and one
  // SheetRepaintAll, since both record the Repaint code.
  int Count(TSheetNotification code) const {
    return int(std::count_if(Notices.begin(), Notices.end(), [code](const TSheetNotice &n) { return n.Code == code; }));
  }

  void SheetSizeChanged() override { Keep({.Code = TSheetNotification::SizeChanged}); }
  void SheetRepaint(const QRect &area) override { Keep({.Code = TSheetNotification::Repaint, .Area = area}); }
  // Records the same code as SheetRepaint but leaves Area at its default value.
  void SheetRepaintAll() override { Keep({.Code = TSheetNotification::Repaint}); }
  void SheetFocusChanged() override { Keep({.Code = TSheetNotification::FocusChanged}); }
  void SheetPaletteStateChanged() override { Keep({.Code = TSheetNotification::PaletteStateChanged}); }
  void SheetCursorChanged() override { Keep({.Code = TSheetNotification::CursorChanged}); }
  void SheetCaretChanged() override { Keep({.Code = TSheetNotification::CaretChanged}); }
  void SheetHotChanged() override { Keep({.Code = TSheetNotification::HotChanged}); }
  void SheetDropDownOpened() override { Keep({.Code = TSheetNotification::DropDownOpened}); }
  void SheetDropDownChanged() override { Keep({.Code = TSheetNotification::DropDownChanged}); }
  void SheetDropDownClosed() override { Keep({.Code = TSheetNotification::DropDownClosed}); }
  void SheetSelectionChanged() override { Keep({.Code = TSheetNotification::SelectionChanged}); }
  void SheetEditabilityChanged() override { Keep({.Code = TSheetNotification::EditabilityChanged}); }
  void SheetBringIntoView(TBringIntoViewCause cause) override {
    Keep({.Code = TSheetNotification::BringIntoView, .Cause = cause});
  }
  void SheetReadOnlyChanged() override { Keep({.Code = TSheetNotification::ReadOnlyChanged}); }
  void SheetActiveChanged() override { Keep({.Code = TSheetNotification::ActiveChanged}); }
  void SheetScreenPosChanged() override { Keep({.Code = TSheetNotification::ScreenPosChanged}); }

private:
  // The notice is stored before OnNotice runs, so the callback already finds it at the end of
  // Notices and in Count.
  void Keep(const TSheetNotice &notice) {
    Notices.push_back(notice);
    if (OnNotice)
      OnNotice(notice);
  }
};
