// What the document benchmarks share: a user interface that shows nothing, and our document on a sheet of
// a given width without a height limit, loaded from memory as the program loads its data file.
#pragma once

#include "benchSupport.h"
#include "cuDesktop.h"
#include "cuKnot.h"
#include "diSheet.h"
#include "diSheetSettings.h"
#include "plElements.h"

#include <memory>

struct TOurDocument {
  TNodePtr<TSheetSettings> Settings{new TSheetSettings(nullptr, QStringLiteral("Sheet"))};
  std::unique_ptr<TSheet> Sheet = std::make_unique<TSheet>(*Settings);
  TPlainDocumentSchemes Schemes = OpenPlainDocument(QString());

  explicit TOurDocument(int width) { Sheet->SetLimits(width, 0); }
  ~TOurDocument() { Schemes.Root().SetVisualParent(nullptr); }
  // Parse, build (the loader's checks run at its end), and with `layOut` lay out.
  void Load(const QByteArray &file, bool layOut = true) {
    TNodePtr<TKnot> tree = MakeNode<TKnot>();
    tree->LoadFromBytes(file);
    Schemes.Document->LoadFromKnot(Schemes.Root(), TFilerMode::Document, *tree);
    if (layOut)
      Schemes.Root().SetVisualParent(Sheet->RootElement());
  }
};
