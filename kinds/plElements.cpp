#include "plElements.h"

#include "diCommonElements.h"
#include "diDataElement.h"
#include "diTableElement.h"
#include "diCanvas.h"
#include "diSheet.h"
#include "cuKnot.h"
#include "cuUtils.h"

#include <QFileInfo>

// ---------------------------------------------------------------------------------------------------------
// TPlainRoot

QN_DEFINE_ELEMENT_CLASS(TPlainRoot, TTextorElement)

TPlainRoot::TPlainRoot() {
  SetTextorOptions(TextorOptions() | TTextorOption::InlineElements | TTextorOption::Hyperlinks |
                   TTextorOption::FixedFont | TTextorOption::IncreaseWorkspaceHeight | TTextorOption::ParentWidth |
                   TTextorOption::ParentHeight);
  SetContentSet(TContentFlag::All);
}

void TPlainRoot::GetAcceptedClasses(TElementClassList &list) {
  TClassesGroups::Instance().AddGroupClasses(CommonElements().SignsGroup, list);
  TClassesGroups::Instance().AddGroupClasses(DataElements().DataGroup, list);
  TTextorElement::GetAcceptedClasses(list);
}

bool TPlainRoot::Notification(int code, TNotifyArg a, TNotifyArg b) {
  if (TTextorElement::Notification(code, a, b))
    return true;
  if (code == tenImageClass && a) {
    TImageClassNotice::Answer(a, TElement_Image::Class());
    return true;
  }
  return false;
}

void TPlainRoot::GetPadding(QMargins &padding) {
  padding = Sheet() ? Sheet()->Canvas().SkinPadding(TSheetThemeElement::Sheet) : QMargins();
}

// ---------------------------------------------------------------------------------------------------------
// Opening a document

TLogRoot &TPlainDocumentSchemes::LogRoot() const { return static_cast<TLogRoot &>(*Log->Root()); }

TPlainRoot &TPlainDocumentSchemes::Root() const { return static_cast<TPlainRoot &>(*Document->Root()); }

std::unique_ptr<TScheme> CreatePlainScheme() {
  return std::make_unique<TScheme>(&TPlainRoot::Class(), QStringLiteral("Quillnote"));
}

TPlainDocumentSchemes OpenPlainDocument(const QString &fileName, TUndoRedo *undoRedo) {
  // The kinds register their classes, groups and images before the first element is made.
  CommonElements();
  DataElements();
  TableElements();
  TPlainDocumentSchemes schemes;
  schemes.Log = std::make_unique<TScheme>(&TLogRoot::Class(), QString());
  schemes.Log->SetReadOnly(true);
  schemes.Document = CreatePlainScheme();
  schemes.Document->SetMessages(&schemes.LogRoot().Messages());
  schemes.Document->SetUndoRedo(undoRedo);
  // Only a file that is not there starts an empty document. The test comes first, so that no other
  // failure (of the wait cursor, say) is ever taken for a missing file; a file that goes away while it
  // is read fails like an unreadable one, and is then not overwritten either.
  if (QFileInfo::exists(fileName))
    schemes.Findings = schemes.Document->LoadFromFile(fileName);
  else
    schemes.Document->SetFileName(fileName);
  return schemes;
}
