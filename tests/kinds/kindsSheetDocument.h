// The fixture of the element kinds' tests that drive a whole document: a plain document opened from a data
// file of its own, on a sheet, with an undo engine. The document is taken off the sheet before the sheet
// goes.
#pragma once

#include "cuKnot.h"
#include "cuUndoRedo.h"
#include "diSheet.h"
#include "diSheetSettings.h"
#include "plElements.h"
#include "testFakes.h"
#include "testSheetKeys.h"
#include "testSupport.h"

#include <QByteArray>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

class TSheetDocumentTest : public ::testing::Test {
protected:
  ~TSheetDocumentTest() override {
    if (FDocument.Document)
      Root().SetVisualParent(nullptr);
  }

  // Writes `bytes` as the data file and opens it on the sheet, laid out `width` pixels wide.
  void OpenFile(const QByteArray &bytes, int width = 640) {
    const QString path = FDir.filePath(QStringLiteral("doc.qnt"));
    WriteFileBytes(path, bytes);
    FDocument = OpenPlainDocument(path, &FUndo);
    FSheet.SetLimits(width, 0);
    Root().SetVisualParent(FSheet.RootElement());
  }
  // Document content, as the children of the top knot.
  void OpenContent(const QByteArray &content, int width = 640) {
    OpenFile(QByteArray("<Quillnote FormatVersion=\"1.1\">") + content + "</Quillnote>", width);
  }
  TPlainRoot &Root() const { return FDocument.Root(); }
  // The document as its save writes it.
  QByteArray Saved() const {
    TNodePtr<TKnot> knot = MakeNode<TKnot>();
    FDocument.Document->SaveToKnot(Root(), TFilerMode::Document, *knot, TFilerOption::DocumentSave);
    return knot->ToBytes(TTextEncoding::Utf8Bom);
  }
  // The texts of the log's messages, in order.
  QStringList LogTexts() const {
    QStringList texts;
    TElementMessages &log = FDocument.LogRoot().Messages();
    for (int i = 0; i < log.Count(); ++i)
      texts.append(TElementMessages::MessageText(*log.Items(i)));
    return texts;
  }
  bool Key(int key, Qt::KeyboardModifiers modifiers = {}) { return PressKey(FSheet, key, modifiers); }
  void Type(const QString &text) { TypeKeys(FSheet, text); }

  TFakeDesktop FDesktop;
  QTemporaryDir FDir;
  TUndoRedo FUndo;
  TNodePtr<TSheetSettings> FSettings{new TSheetSettings(nullptr, QStringLiteral("Sheet"))};
  TSheet FSheet{*FSettings};
  TPlainDocumentSchemes FDocument;
};
