#include "pfClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>

namespace {

TEST(QtClipboard, AddedHtmlIsOfferedBesideTheContentAndTheNextContentDropsIt) {
  TQtClipboard clipboard;
  clipboard.SetRichContent(QStringLiteral("<LoomContent/>"), QStringLiteral("plain"));
  clipboard.AddHtml(QStringLiteral("<p>plain</p>"));
  const QMimeData *data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->html(), QStringLiteral("<p>plain</p>"));
  EXPECT_EQ(data->text(), QStringLiteral("plain"));
  EXPECT_EQ(clipboard.RichContent(), QStringLiteral("<LoomContent/>"));

  clipboard.SetText(QStringLiteral("next"));
  data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
  ASSERT_NE(data, nullptr);
  EXPECT_FALSE(data->hasHtml());
  EXPECT_EQ(clipboard.Text(), QStringLiteral("next"));
}

}  // namespace
