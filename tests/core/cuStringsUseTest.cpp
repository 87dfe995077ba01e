// Every message fills its placeholders: each use of a string id whose text holds "%1", "%2", ... in the
// program's sources passes as many arguments as the text has placeholders (FormatString), or fills them
// itself right after loading the text (arg, replace); and in every language each text, given as many
// arguments as its English one takes, leaves no placeholder behind.
#include "cuLocalization.h"
#include "shippedTables.h"
#include "testSupport.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>

namespace {

const QRegularExpression Placeholder(QStringLiteral("%(\\d)"));

// The highest placeholder number of a text; 0 without any.
int PlaceholderCount(const QString &text) {
  int count = 0;
  for (const QRegularExpressionMatch &m : Placeholder.globalMatch(text))
    count = std::max(count, m.captured(1).toInt());
  return count;
}

// The named string ids of core/cuStrings.h.
std::map<QString, int> NamedIds() {
  QFile file(QStringLiteral(QN_SOURCE_DIR "/core/cuStrings.h"));
  EXPECT_TRUE(file.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(file.readAll());
  std::map<QString, int> ids;
  const QRegularExpression constant(QStringLiteral("constexpr int (sid\\w+) = (\\d+);"));
  for (const QRegularExpressionMatch &m : constant.globalMatch(text))
    ids[m.captured(1)] = m.captured(2).toInt();
  return ids;
}

// The number of top-level arguments of a braced list starting at text[at] == '{'; -1 when it is not one.
int BracedArguments(const QString &text, qsizetype at) {
  if (at >= text.size() || text[at] != u'{')
    return -1;
  int depth = 0, count = 0;
  bool any = false;
  for (qsizetype i = at; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == u'{' || c == u'(' || c == u'[')
      ++depth;
    else if (c == u'}' || c == u')' || c == u']') {
      if (--depth == 0)
        return any ? count + 1 : 0;
    } else if (c == u',' && depth == 1)
      ++count;
    else if (!c.isSpace())
      any = true;
  }
  return -1;
}

}  // namespace

TEST(StringsUse, EveryUseOfAMessageWithPlaceholdersFillsThemAll) {
  const std::map<QString, int> ids = NamedIds();
  ASSERT_GT(ids.size(), 100u);
  const TStringTable english = ShippedTable(QStringLiteral("ENU"), nullptr);
  std::map<QString, int> placeholders;  // id name -> count, for the texts that have any
  for (const auto &[name, id] : ids)
    if (const int n = PlaceholderCount(english.value(id)))
      placeholders[name] = n;
  ASSERT_FALSE(placeholders.empty());

  const QRegularExpression use(QStringLiteral("\\b(\\w+)\\(\\s*(sid\\w+)\\b"));
  int checked = 0;
  for (const char *folder : {"core", "render", "framework", "textor", "kinds", "ui", "app", "platform", "cli",
                             "program"}) {
    QDirIterator files(QStringLiteral(QN_SOURCE_DIR "/") + QLatin1String(folder), {"*.cpp", "*.h"}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
      const QString path = files.next();
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
      const QString source = QString::fromUtf8(file.readAll());
      for (const QRegularExpressionMatch &m : use.globalMatch(source)) {
        const auto found = placeholders.find(m.captured(2));
        if (found == placeholders.end())
          continue;
        ++checked;
        const QString where = path.mid(path.lastIndexOf(u'/') + 1) + u": "_qs + m.captured(0);
        // What follows the id: ", {args})" or ")" and a filling call.
        qsizetype after = m.capturedEnd(0);
        while (after < source.size() && source[after].isSpace())
          ++after;
        if (source.mid(after, 1) == u",") {
          qsizetype brace = after + 1;
          while (brace < source.size() && source[brace].isSpace())
            ++brace;
          const int arguments = BracedArguments(source, brace);
          // A single argument that is no braced list (the loader's Warn) fills %1.
          EXPECT_GE(arguments < 0 ? 1 : arguments, found->second) << where.toStdString();
        } else {
          const QString rest = source.mid(after, 12);
          EXPECT_TRUE(rest.startsWith(u").arg("_qs) || rest.startsWith(u").replace("_qs)) << where.toStdString();
        }
      }
    }
  }
  EXPECT_GT(checked, 10);
}

TEST(StringsUse, EveryLanguageFillsEveryPlaceholderOfEveryText) {
  const TStringTable english = ShippedTable(QStringLiteral("ENU"), nullptr);
  for (const QString &code : AllLanguageCodes) {
    const TStringTable table = ShippedTable(code, nullptr);
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
      const int n = PlaceholderCount(english.value(it.key()));
      QStringList arguments;
      for (int k = 1; k <= n; ++k)
        arguments << QStringLiteral("<arg%1>").arg(k);
      const QString filled = SubstitutePlaceholders(it.value(), arguments);
      EXPECT_FALSE(filled.contains(Placeholder)) << code.toStdString() << " " << it.key() << ": "
                                                 << filled.toStdString();
      for (const QString &argument : arguments)
        EXPECT_TRUE(filled.contains(argument)) << code.toStdString() << " " << it.key();
    }
  }
}
