// The string tables as the program ships them, for the tests of the tables themselves.
#pragma once

#include "cuLocalization.h"

#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

// Every interface language, in ascending order of language identifier.
inline const QStringList AllLanguageCodes = {u"DEU"_qs, u"ENU"_qs, u"ESP"_qs, u"FRA"_qs, u"ITA"_qs, u"JPN"_qs,
                                             u"NLD"_qs, u"PLK"_qs, u"PTB"_qs, u"RUS"_qs, u"CHS"_qs};

// The shipped table of a language code, read straight from the resources; its reading problems go to
// `errors` when given.
inline TStringTable ShippedTable(const QString &code, QStringList *errors) {
  Localization();  // registers the resources
  QFile f(QStringLiteral(":/lang/%1.txt").arg(code));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << code.toStdString();
  return ParseStringTable(f.readAll(), errors);
}
