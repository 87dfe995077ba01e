/*
 * Implements the string tables and the process-wide localization object. ParseStringTable turns a
 * table's UTF-8 text into a hash from id to text. TLocalization::Table reads a language's resource
 * through it on first use and caches the result in FTables, so later lookups only search the hash.
 * LoadString asks the current language's table and then the fallback's, and FormatString adds
 * placeholder substitution. SetLanguage and SetFallbackLanguage notify the registered clients only
 * when the value really changes, and the Languages array fixes the order AvailableLanguages
 * reports.
 */
#include "cuLocalization.h"

#include <QFile>
#include <QStringDecoder>
#include <QtDebug>

#include <array>

namespace {

struct TLanguageEntry {
  const char *Code;
  TLanguageId Id;
  QLocale::Language Locale;
};

// The interface languages in ascending order of identifier. The code names the language's table and is
// what the settings store; the locale language decides the first start's choice.
constexpr std::array<TLanguageEntry, 11> Languages{{
    {"DEU", 1031, QLocale::German},
    {"ENU", 1033, QLocale::English},
    {"ESP", 1034, QLocale::Spanish},
    {"FRA", 1036, QLocale::French},
    {"ITA", 1040, QLocale::Italian},
    {"JPN", 1041, QLocale::Japanese},
    {"NLD", 1043, QLocale::Dutch},
    {"PLK", 1045, QLocale::Polish},
    {"PTB", 1046, QLocale::Portuguese},
    {"RUS", 1049, QLocale::Russian},
    {"CHS", 2052, QLocale::Chinese},
}};

// A linear search of the eleven entries; an identifier not in the list, 0 included, gives nullptr,
// and Table then caches an empty table for it.
const TLanguageEntry *EntryOf(TLanguageId id) {
  for (const TLanguageEntry &e : Languages)
    if (e.Id == id)
      return &e;
  return nullptr;
}

// Decodes the escapes of one text; false when it holds an unknown escape or ends in a lone backslash
// (the text then keeps those characters as they are).
bool Unescape(QStringView raw, QString &text) {
  bool ok = true;
  text.clear();
  text.reserve(raw.size());
  for (qsizetype i = 0; i < raw.size(); ++i) {
    const QChar c = raw[i];
    if (c != u'\\') {
      text += c;
      continue;
    }
    // A backslash at the end has no next character; the null QChar falls to the default case like
    // an unknown escape.
    const QChar next = i + 1 < raw.size() ? raw[i + 1] : QChar();
    switch (next.unicode()) {
    case 'n': text += u'\n'; break;
    case 'r': text += u'\r'; break;
    case 't': text += u'\t'; break;
    case '\\': text += u'\\'; break;
    // Only the backslash is kept and consumed: continue skips the ++i below, so the next round
    // copies the following character, e.g. "a\qb" stays "a\qb" and the result is false.
    default:
      ok = false;
      text += c;
      continue;
    }
    // Steps over the escape's second character, already decoded.
    ++i;
  }
  return ok;
}

}  // namespace

TStringTable ParseStringTable(const QByteArray &utf8, QStringList *errors) {
  auto report = [errors](int line, const QString &what) {
    if (errors)
      errors->append(QStringLiteral("line %1: %2").arg(line).arg(what));
  };
  QStringDecoder decoder(QStringDecoder::Utf8);
  const QString all = decoder.decode(utf8);
  if (decoder.hasError())
    report(0, QStringLiteral("the text is not valid UTF-8"));

  TStringTable table;
  // Counts every line, empty and comment lines included, so reported numbers match the file.
  int lineNumber = 0;
  for (QStringView line : QStringView(all).split(u'\n')) {
    ++lineNumber;
    if (line.endsWith(u'\r'))
      line.chop(1);
    if (line.isEmpty() || line.startsWith(u'#'))
      continue;
    const qsizetype tab = line.indexOf(u'\t');
    if (tab < 0) {
      report(lineNumber, QStringLiteral("no TAB after the id"));
      continue;
    }
    const QStringView digits = line.first(tab);
    // At most nine digits, so toInt cannot overflow (999999999 fits in an int); a sign, a space or
    // an empty id fails.
    bool isNumber = !digits.isEmpty() && digits.size() <= 9;
    for (QChar c : digits)
      isNumber = isNumber && c >= u'0' && c <= u'9';
    if (!isNumber) {
      report(lineNumber, QStringLiteral("the id is not a non-negative decimal number"));
      continue;
    }
    const int id = digits.toInt();
    QString text;
    // A bad escape is reported, but the entry is still kept with its characters as they stand.
    if (!Unescape(line.sliced(tab + 1), text))
      report(lineNumber, QStringLiteral("unknown escape (only \\n, \\r, \\t and \\\\ exist)"));
    // Checked after the escape, so a repeated line with a bad escape gets both reports; the first
    // text stays.
    if (table.contains(id)) {
      report(lineNumber, QStringLiteral("id %1 appears again").arg(id));
      continue;
    }
    table.insert(id, text);
  }
  return table;
}

QString SubstitutePlaceholders(QString text, const QStringList &arguments) {
  // Example: "%1 of %2" with {"%2", "5"}: k=1 gives "%2 of %2", then k=2 replaces the first "%2",
  // giving "5 of %2".
  for (qsizetype k = 1; k <= arguments.size(); ++k) {
    const QString placeholder = QLatin1Char('%') + QString::number(k);
    const qsizetype at = text.indexOf(placeholder);
    if (at >= 0)
      text.replace(at, placeholder.size(), arguments[k - 1]);
  }
  return text;
}

QString WithoutAccelerator(const QString &caption) {
  QString plain;
  plain.reserve(caption.size());
  for (qsizetype i = 0; i < caption.size(); ++i) {
    const QChar c = caption[i];
    // Drops "(&X)" for any single X but "&": i += 3 and the loop's ++i skip all four characters.
    // The ")" must lie inside the caption.
    if (c == u'(' && i + 3 < caption.size() && caption[i + 1] == u'&' && caption[i + 2] != u'&' &&
        caption[i + 3] == u')') {
      i += 3;
      continue;
    }
    // A lone "&" is dropped and the character after it copied unchecked, so "&&" yields one "&"; a
    // trailing "&" is dropped by the break.
    if (c == u'&') {
      if (++i >= caption.size())
        break;
    }
    plain += caption[i];
  }
  return plain;
}

TLocalization::TLocalization() {
  // The tables live in the core library's resources; a static library's resources are linked in only
  // when something refers to them, which this call does.
  Q_INIT_RESOURCE(cuLanguages);
}

TLocalization &TLocalization::Instance() {
  // A function-local static, so it is built on the first call.
  static TLocalization instance;
  return instance;
}

void TLocalization::SetLanguage(TLanguageId language) {
  // An unchanged value notifies nobody.
  if (language == FLanguage)
    return;
  FLanguage = language;
  Changed();
}

void TLocalization::SetFallbackLanguage(TLanguageId language) {
  if (language == FFallbackLanguage)
    return;
  FFallbackLanguage = language;
  Changed();
}

void TLocalization::Changed() {
  FClients.Notify([](TLanguageClient &client) { client.LanguageChanged(); });
}

// Each language is parsed once and cached in the mutable FTables, even when empty. An unknown
// identifier, a missing resource or a failed open all cache an empty table, so the file is not
// tried again. The reference points into FTables, which a later insert may rehash, so LoadStringIn
// copies the value at once.
const TStringTable &TLocalization::Table(TLanguageId language) const {
  auto found = FTables.constFind(language);
  if (found != FTables.cend())
    return *found;
  TStringTable table;
  if (const TLanguageEntry *entry = EntryOf(language)) {
    QFile file(QStringLiteral(":/lang/%1.txt").arg(QLatin1StringView(entry->Code)));
    if (file.open(QIODevice::ReadOnly)) {
      QStringList errors;
      table = ParseStringTable(file.readAll(), &errors);
      // Parse problems are only logged; the lines that were read still form the table.
      for (const QString &e : errors)
        qWarning("string table %s, %s", entry->Code, qPrintable(e));
    }
  }
  return *FTables.insert(language, std::move(table));
}

QString TLocalization::LoadStringIn(int id, TLanguageId language) const {
  return Table(language).value(id);
}

QString TLocalization::LoadString(int id) const {
  QString text = LoadStringIn(id, FLanguage);
  // An empty text counts as missing. Example: current 1031 lacks id 5, fallback 1033 has it, so
  // the English text is returned.
  if (text.isEmpty() && FFallbackLanguage != 0 && FFallbackLanguage != FLanguage)
    text = LoadStringIn(id, FFallbackLanguage);
  return text;
}

QString TLocalization::FormatString(int id, const QStringList &arguments) const {
  return SubstitutePlaceholders(LoadString(id), arguments);
}

std::optional<TLanguageId> TLocalization::LanguageCodeToId(const QString &code) {
  // Compares exactly, so "deu" gives nothing.
  for (const TLanguageEntry &e : Languages)
    if (code == QLatin1StringView(e.Code))
      return e.Id;
  return std::nullopt;
}

QStringList TLocalization::AvailableLanguages() const {
  QStringList codes;
  for (const TLanguageEntry &e : Languages) {
    // A table not loaded yet is read for the answer but not kept: the start asks this of every language
    // and then needs one or two of them.
    const auto found = FTables.constFind(e.Id);
    bool named = false;
    if (found != FTables.cend()) {
      // A cached table answers without reading the file again.
      named = !found->value(sidLanguageName).isEmpty();
    } else {
      QFile file(QStringLiteral(":/lang/%1.txt").arg(QLatin1StringView(e.Code)));
      // No error list is passed, so this pass logs nothing, and the parsed table is dropped.
      named = file.open(QIODevice::ReadOnly) &&
              !ParseStringTable(file.readAll(), nullptr).value(sidLanguageName).isEmpty();
    }
    if (named)
      codes.append(QLatin1StringView(e.Code));
  }
  return codes;
}

QString TLocalization::DefaultLanguageCodeFor(const QLocale &locale) const {
  const QStringList available = AvailableLanguages();
  // With only one language the locale is ignored.
  if (available.size() == 1)
    return available.first();
  // Only the locale's language is compared, so any Portuguese locale gives "PTB", even when that
  // table is not available.
  for (const TLanguageEntry &e : Languages)
    if (e.Locale == locale.language())
      return QLatin1StringView(e.Code);
  return QStringLiteral("ENU");
}
