/*
 * Checks the about box. The title and details text are built from fixed facts, while the facts
 * read from the running Qt are checked separately. The form's details label, copy button, logo and
 * OK button are exercised against a fake desktop that records clipboard text and shell calls.
 */
#include "cuAboutForm.h"

#include "cuLocalization.h"
#include "cuStrings.h"
#include "testFakes.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Fixed facts, so the expected details text does not depend on the machine running the test.
const TAboutFacts Facts{.QtVersion = QStringLiteral("6.4.2"), .WindowSystem = QStringLiteral("xcb"),
                        .DataFileName = QStringLiteral("/home/ann/Quillnote/QuillnotePortable.qnt")};

TEST(About, TitleAndDetailsNameTheVersionQtTheWindowSystemAndTheDataFile) {
  EXPECT_EQ(AboutTitle(), QStringLiteral("Quillnote " QN_VERSION " Portable"));
  EXPECT_EQ(AboutDetailsText(Facts), QStringLiteral("Quillnote " QN_VERSION " Portable\n"
                                                    "Qt version: 6.4.2\n"
                                                    "Windowing system: xcb\n"
                                                    "Data file: /home/ann/Quillnote/QuillnotePortable.qnt\n"));
  const TAboutFacts current = CurrentAboutFacts(QStringLiteral("/tmp/a.qnt"));
  EXPECT_EQ(current.QtVersion, QString::fromLatin1(qVersion()));
  // Only the first word is compared, so the window-system fact may carry more text after a space.
  EXPECT_EQ(current.WindowSystem.section(u' ', 0, 0), QGuiApplication::platformName());
}

TEST(About, TheBoxCopiesItsDetailsAndItsLogoOpensTheMakersAddress) {
  TFakeDesktop desktop;
  TAboutForm form(nullptr, Facts);
  EXPECT_EQ(form.windowTitle(), FormatString(sidAboutCaption, {LoadString(sidAppTitle)}));
  auto *details = form.findChild<QLabel *>(QStringLiteral("AboutDetails"));
  ASSERT_NE(details, nullptr);
  // The label holds the details without their first line, which is the title and already shown as
  // the caption, and without the final newline.
  EXPECT_EQ(details->text() + u'\n', AboutDetailsText(Facts).section(u'\n', 1));
  auto *copy = form.findChild<QPushButton *>(QStringLiteral("AboutCopyDetails"));
  ASSERT_NE(copy, nullptr);
  copy->click();
  EXPECT_EQ(desktop.Clipboard.PlainText, AboutDetailsText(Facts));
  auto *logo = form.findChild<QToolButton *>(QStringLiteral("AboutLogo"));
  ASSERT_NE(logo, nullptr);
  EXPECT_FALSE(logo->icon().isNull());
  logo->click();
  // The logo hands its tooltip to the shell as the address, and that address must be https.
  EXPECT_EQ(desktop.Shell.Calls, QStringList({QStringLiteral("address ") + logo->toolTip()}));
  EXPECT_TRUE(logo->toolTip().startsWith(QLatin1String("https://")));
  // OK closes the box as accepted.
  form.findChild<QPushButton *>(QStringLiteral("AboutOk"))->click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
}

}  // namespace
