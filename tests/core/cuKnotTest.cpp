/*
 * Tests TKnot, a tree of named knots with named parameters, read from and written to an XML-like
 * text. The writer is checked against golden files and escape tables, and the reader against a
 * table of malformed inputs and byte encodings. Further tests cover typed accessors and their
 * fallbacks, access tracking, option inheritance, deep copies, files, window placement, and names
 * that can or cannot be written back. Dump gives a compact one-line picture of a tree, Parse reads
 * text under given inherited options, and SettingsTree builds a fixed example. Many tests require
 * that what is written reads back to the same Dump.
 */
#include "cuKnot.h"
#include "fakeForm.h"
#include "testSupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>

namespace {

// A compact picture of a tree: name(param param=value ...)[child child ...]; a value shows its control
// characters as \N.
QString Dump(const TKnot &k) {
  QString s = k.Name();
  if (const TKnotParam *p = k.FirstParam()) {
    s += u'(';
    for (; p; p = p->Next()) {
      s += p->Name();
      // A parameter of kind None prints by name alone, so a Dump tells a parameter without a value
      // from one with an empty value.
      if (p->Kind() != TKnotParamKind::None) {
        s += u"=\"";
        for (QChar c : p->TextValue())
          s += c.unicode() < 32 ? QStringLiteral("\\%1").arg(c.unicode()) : QString(c);
        s += u'"';
      }
      if (p->Next())
        s += u' ';
    }
    s += u')';
  }
  if (const TKnot *c = k.FirstKnot()) {
    s += u'[';
    for (; c; c = c->NextKnot())
      s += Dump(*c) + (c->NextKnot() ? QStringLiteral(" ") : QString());
    s += u']';
  }
  return s;
}

// The bytes of a literal that may hold NUL characters.
template <size_t N> QByteArray Bytes(const char (&literal)[N]) { return QByteArray(literal, N - 1); }

TNodePtr<TKnot> Parse(const QString &text, uint16_t inheritedOptions = 0) {
  auto k = MakeNode<TKnot>();
  // The options are set before ParseString, since they change how values are read, as the last
  // QuirksTable row shows.
  k->SetInheritedOptions(inheritedOptions);
  k->ParseString(text);
  return k;
}

// The settings tree of the examples: General with Language and ShowInTray, and an empty Sheet group.
TNodePtr<TKnot> SettingsTree(uint16_t options) {
  // The options go on the root before any child is made, so the caller's choice decides the
  // writer's style for the whole tree.
  auto root = MakeNode<TKnot>(QStringLiteral("QuillnotePortable"));
  root->SetInheritedOptions(options);
  TKnot *general = root->GetKnot(QStringLiteral("General"));
  // GetKnot makes a child when none has the name, which is how General, its two children and Sheet
  // come to exist.
  general->GetKnot(QStringLiteral("Language"))->WriteStr(QStringLiteral("Value"), QStringLiteral("DEU"));
  general->GetKnot(QStringLiteral("ShowInTray"))->WriteBool(QStringLiteral("Value"), false);
  root->GetKnot(QStringLiteral("Sheet"));
  return root;
}

TEST(KnotWriter, SettingsExampleIsByteExact) {
  // The same tree is built twice, once with the settings options and once with none, and each
  // result is compared byte for byte with its own golden file.
  EXPECT_EQ(SettingsTree(koSettingsFileOptions)->ToBytes(), ReadFileBytes(QN_FIXTURE("settings.golden")));
  EXPECT_EQ(SettingsTree(0)->ToBytes(), ReadFileBytes(QN_FIXTURE("settings-without-options.golden")));
}

TEST(KnotWriter, Utf8EncodingPutsTheByteOrderMarkFirst) {
  auto k = MakeNode<TKnot>(QStringLiteral("a"));
  k->WriteStr(QStringLiteral("v"), QStringLiteral("\u00E9\u20AC"));
  // The byte order mark is written only with Utf8Bom; the default encoding writes the same UTF-8
  // without it.
  EXPECT_EQ(k->ToBytes(TTextEncoding::Utf8Bom), QByteArray("\xEF\xBB\xBF<a v=\"\xC3\xA9\xE2\x82\xAC\"/>\r\n"));
  EXPECT_EQ(k->ToBytes(), QByteArray("<a v=\"\xC3\xA9\xE2\x82\xAC\"/>\r\n"));
}

struct TValueCase {
  const char16_t *Value;
  uint16_t Options;
  const char16_t *Written;
};

TEST(KnotWriter, EscapesAndQuotesValuesByStyle) {
  const uint16_t session = koSettingsFileOptions;
  // Beyond the rows' own notes: a lone high surrogate becomes a numeric reference in XML style and
  // a lone low surrogate becomes U+FFFD in raw style; raw style doubles quotes, keeps references
  // as typed, and quotes a value that holds a space, a tab or a slash.
  const TValueCase cases[] = {
      // XML style: references, quotes only for a space; the apostrophe and the character 0 stay.
      {u"a\tb\r\n\"&<>'", 0, u"<k v=\"a&#9;b&#13;&#10;&quot;&amp;&lt;&gt;'\"/>"},
      {u"two words", koBareValues, u"<k v=\"two words\"/>"},
      {u"bare", koBareValues, u"<k v=bare/>"},
      {u"", koBareValues, u"<k v=/>"},
      {u"", 0, u"<k v=\"\"/>"},
      {u"\xD800x", 0, u"<k v=\"&#55296;x\"/>"},
      {u"\U0001F600", 0, u"<k v=\"\U0001F600\"/>"},
      // Raw style with bare values, as in the session file.
      {u"C:\\Data\\notes.qnt", session, u"<k v=C:\\Data\\notes.qnt/>"},
      {u"C:\\My Data\\notes.qnt", session, u"<k v=\"C:\\My Data\\notes.qnt\"/>"},
      {u"/home/u/notes.qnt", session, u"<k v=\"/home/u/notes.qnt\"/>"},
      {u"a\tb", session, u"<k v=\"a\tb\"/>"},
      {u"say \"hi\"", session, u"<k v=\"say \"\"hi\"\"\"/>"},
      {u"R&amp;D<x>", session, u"<k v=\"R&amp;D<x>\"/>"},
      {u"R&D<x", session, u"<k v=R&D<x/>"},
      {u"lone\xDC00", session, u"<k v=lone\uFFFD/>"},
  };
  // Each value is written to parameter v of a fresh knot k, and GetText must equal the row plus
  // the CRLF that ends a top knot.
  for (const TValueCase &c : cases) {
    auto k = MakeNode<TKnot>(QStringLiteral("k"));
    k->SetInheritedOptions(c.Options);
    k->WriteStr(QStringLiteral("v"), QString::fromUtf16(c.Value));
    EXPECT_EQ(k->GetText(), QString::fromUtf16(c.Written) + QStringLiteral("\r\n")) << QString::fromUtf16(c.Written).toStdString();
    // At the default encoding ToBytes must be exactly GetText's UTF-8.
    EXPECT_EQ(k->ToBytes(), k->GetText().toUtf8());
  }
}

TEST(KnotWriter, TextAndBytesAgreeAndXmlStyleRestoresEveryValue) {
  // Values of every kind of character at every position, so that the eight-at-a-time paths meet each.
  const char16_t alphabet[] = {u'a', u'Z', u' ', u'\t', u'\r', u'\n', 0, 1, 31, u'"', u'&', u'<', u'>', u'/', u'\'',
                               0x7F, 0x80, 0xE9, 0x20AC, 0xFFFD, 0xD83D, 0xDE00, 0xDC00};
  // A fixed linear congruential sequence makes the values the same on every run.
  uint32_t seed = 1;
  for (uint16_t options : {uint16_t(0), koSettingsFileOptions}) {
    auto k = MakeNode<TKnot>(QStringLiteral("k"));
    k->SetInheritedOptions(options);
    std::vector<QString> values;
    for (int n = 0; n < 300; ++n) {
      QString v;
      // Lengths cycle from 0 to 40 through n % 41, so some values are empty and the long ones span
      // several blocks of eight units.
      for (int i = 0, len = n % 41; i < len; ++i) {
        seed = seed * 1103515245u + 12345u;
        // About two draws in three pick a lower-case letter and the rest a character of the
        // alphabet, so special characters land at every position.
        v += (seed >> 16) % 3 ? QChar(u'a' + (seed >> 8) % 26) : QChar(alphabet[(seed >> 16) % std::size(alphabet)]);
      }
      values.push_back(v);
      k->AddParam(QStringLiteral("v"))->SetText(v);
    }
    EXPECT_EQ(k->ToBytes(), k->GetText().toUtf8()) << options;
    // Only the XML style, options 0, is read back and compared value by value.
    if (options)
      continue;
    auto back = MakeNode<TKnot>();
    // With the byte order mark the reader takes UTF-8 by the mark instead of by checking the
    // bytes.
    back->LoadFromBytes(k->ToBytes(TTextEncoding::Utf8Bom));
    ASSERT_FALSE(back->HasParseError());
    size_t i = 0;
    for (const TKnotParam *p = back->FirstParam(); p; p = p->Next(), ++i)
      EXPECT_EQ(p->Text(), values[i]) << i;
    EXPECT_EQ(i, values.size());
  }
}

TEST(KnotWriter, LayoutOptionsAndBinaryValues) {
  auto root = MakeNode<TKnot>(QStringLiteral("r"));
  root->SetAddedOptions(koPositionalChildren);
  root->AddChild(QStringLiteral("Chars"))->WriteStr(QStringLiteral("Value"), QStringLiteral("x"));
  root->AddChild(QStringLiteral("Br"))->SetAddedOptions(koSameLine);
  TKnot *flat = root->AddChild(QStringLiteral("f"));
  flat->SetAddedOptions(koNoLineBreaks | koNoIndent);
  flat->AddChild(QStringLiteral("g"))->AddParam(QStringLiteral("flag"));
  const QByteArray bytes("\x00\xAB\x10", 3);
  root->AddChild(QStringLiteral("b"))->WriteBinaryRef(QStringLiteral("Data"), bytes);
  // Br, set to koSameLine, follows Chars on its line; f, with no indent and no line breaks, starts
  // at column 0 with g right after its start tag, and b follows f's end tag on the same line. A
  // parameter without a value is written bare, and the binary reference as upper-case hex digits.
  EXPECT_EQ(root->GetText(), QStringLiteral("<r>\r\n\t<Chars Value=\"x\"/><Br/>\r\n<f><g flag/>\r\n</f><b Data=\"00AB10\"/>\r\n"
                                            "</r>\r\n"));
  // A knot written on its own but attached to an owner ends with the line break that follows it there.
  EXPECT_EQ(root->FirstKnot()->GetText(), QStringLiteral("<Chars Value=\"x\"/>\r\n"));
}

TEST(KnotWriter, SkipsOnlyChildrenThatAreEmpty) {
  auto root = MakeNode<TKnot>(QStringLiteral("r"));
  root->SetInheritedOptions(koSkipEmptyChildren);
  root->AddChild(QStringLiteral("empty"))->AddChild(QStringLiteral("alsoEmpty"));
  TKnot *positional = root->AddChild(QStringLiteral("pos"));
  positional->SetAddedOptions(koPositionalChildren);
  positional->AddChild(QStringLiteral("e"));
  // empty holds only an empty child, so both are left out; pos, set to koPositionalChildren, is
  // written although its only child e is not.
  EXPECT_EQ(root->GetText(), QStringLiteral("<r>\r\n\t<pos>\r\n\t</pos>\r\n</r>\r\n"));
  positional->Free();
  // The root itself is still written, as a start and end tag pair rather than an empty tag, when
  // nothing below it is.
  EXPECT_EQ(root->GetText(), QStringLiteral("<r>\r\n</r>\r\n"));
}

struct TReadCase {
  const char16_t *Text;
  const char16_t *Tree;
  bool Damaged;
  uint16_t Options = 0;
};

TEST(KnotReader, QuirksTable) {
  // Each row gives the text, the Dump of what was read, and whether the parse was marked damaged.
  // Text inside a knot marks damage, and so does text after a self-closed top knot, but text after
  // an end tag does not. A doubled quote inside quotes stands for one quote, and references decode
  // only for known names and numbers in range. A wrong end tag ends the knot and leaves a child
  // with an empty name.
  const TReadCase cases[] = {
      {u"<a/>", u"a", false},
      {u"<a></a>", u"a", false},
      {u"<a>x</a>", u"a", true},
      {u"<a x=\"1\" y=2 z/>", u"a(x=\"1\" y=\"2\" z)", false},
      {u"<ElementFont Name=Seqoe,Arial Size=10 Color=26,0/>",
       u"ElementFont(Name=\"Seqoe,Arial\" Size=\"10\" Color=\"26,0\")", false},
      {u"<T>\r\n\r\n\t<A/>\r\n\r\n<B/>\r\n</T>", u"T[A B]", false},
      {u"<a v=\"say \"\"hi\"\"\"/>", u"a(v=\"say \"hi\"\")", false},
      {u"<a v=\"&lt;&amp;lt;&#65;&#0;\"/>", u"a(v=\"<&lt;A\\0\")", false},
      {u"<a v=\"&#x41;&#$42;&#0x43;&#-1;&#65536;&#;&;&apos;&nbsp;&LT;\"/>",
       u"a(v=\"ABC&#-1;&#65536;&#;&;&apos;&nbsp;&LT;\")", false},
      {u"<a v=\"&a&amp;\"/>", u"a(v=\"&a&\")", false},
      {u"<a><b/></A>", u"a[b ]", true},
      {u"<a/>x", u"a", true},
      {u"<a/> \t\r\n", u"a", false},
      {u"<a></a>ignored", u"a", false},
      {u"<a><b></b>ignored<c/></a>", u"a[b c]", false},
      {u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a/>", u"a", false},
      {u"<?xml version=\"1.0\"", u"", true},
      {u"", u"", true},
      {u" \r\n", u"", true},
      {u"x<a/>", u"", true},
      {u"<a x = \"1\"/>", u"a(x 1)", false},
      {u"<a x=\"1\"y=\"2\"/>", u"a(x=\"1\"y=\"2\")", false},
      {u"<a\"b/>", u"a(b)", false},
      {u"<a<b/>", u"a(b)", false},
      {u"<a v=\"open/>", u"a(v)", true},
      {u"<a v=/>", u"a(v)", false},
      {u"<a v=\"/>", u"a(v)", true},
      {u"<a v=1<2/>", u"a(v=\"1<2\")", false},
      {u"<a x=1 x=2/>", u"a(x=\"1\" x=\"2\")", false},
      {u"<a/ b/>", u"a", true},
      {u"<a><!-- note --></a>", u"a[!--(note --)[]]", true},
      {u"<a>", u"a", true},
      {u"<a", u"a", true},
      {u"<\u00E9t\u00E9 \u4E2D=\u6587/>", u"\u00E9t\u00E9(\u4E2D=\"\u6587\")", false},
      // Trees read with koRawValues decode no references: the raw writer never produces them.
      {u"<a v=\"R&amp;D\" w=\"a\"\"b\"/>", u"a(v=\"R&amp;D\" w=\"a\"b\")", false, koSettingsFileOptions},
  };
  for (const TReadCase &c : cases) {
    // Rows without options are parsed with 0.
    auto k = Parse(QString::fromUtf16(c.Text), c.Options);
    const std::string label = QString::fromUtf16(c.Text).toStdString();
    EXPECT_EQ(Dump(*k), QString::fromUtf16(c.Tree)) << label;
    EXPECT_EQ(k->HasParseError(), c.Damaged) << label;
  }
}

TEST(KnotReader, DecodesByByteOrderMarkOrByUtf8Validity) {
  struct TBytesCase {
    QByteArray Bytes;
    QString Value;
  };
  const TBytesCase cases[] = {
      {QByteArray("\xEF\xBB\xBF<a v=\"\xC3\xA9\"/>"), QStringLiteral("\u00E9")},
      // Without byte order mark: valid UTF-8 is UTF-8 ...
      {QByteArray("<a v=\"\xC3\xA9\xE2\x82\xAC\"/>"), QStringLiteral("\u00E9\u20AC")},
      // ... and anything else Windows-1252, the undefined bytes as the C1 controls of the same value.
      {QByteArray("<a v=\"\xE9\x80\x81\x8D\x8F\x90\x9D\x9F\"/>"), QStringLiteral("\u00E9\u20AC\u0081\u008D\u008F\u0090\u009D\u0178")},
      {QByteArray("<a v=\"\xED\xA0\x80\"/>"), QStringLiteral("\u00ED\u00A0\u20AC")},  // an encoded surrogate is not UTF-8
      {Bytes("\xFF\xFE<\0a\0 \0v\0=\0\xAC\x20/\0>\0"), QStringLiteral("\u20AC")},
      {Bytes("\xFE\xFF\0<\0a\0 \0v\0=\x20\xAC\0/\0>"), QStringLiteral("\u20AC")},
      // A byte order mark inside a value is a character of it.
      {QByteArray("<a v=\"\xEF\xBB\xBFx\"/>"), QStringLiteral("\uFEFFx")},
      {QByteArray("<a v=\"\xEF\xBB\xBF\xEF\xBB\xBF\xEF\xBB\xBF\"/>"), QStringLiteral("\uFEFF\uFEFF\uFEFF")},
  };
  for (const TBytesCase &c : cases) {
    auto k = MakeNode<TKnot>();
    // A leading byte order mark selects UTF-8 or UTF-16 of either byte order; without one the
    // bytes are taken as UTF-8 when valid and as Windows-1252 otherwise.
    k->LoadFromBytes(c.Bytes);
    EXPECT_FALSE(k->HasParseError()) << c.Bytes.toHex().toStdString();
    EXPECT_EQ(k->ReadStr(u"v"), c.Value) << c.Bytes.toHex().toStdString();
  }
}

TEST(KnotReader, RoundTripsWhatTheWriterWrites) {
  for (uint16_t options : {uint16_t(0), koSettingsFileOptions}) {
    auto k = MakeNode<TKnot>(QStringLiteral("r"));
    k->SetInheritedOptions(options);
    TKnot *c = k->AddChild(QStringLiteral("c"));
    const QString values[] = {QStringLiteral("plain"), QStringLiteral("two words"), QStringLiteral("q\"\"uote\""),
                              QStringLiteral("\"lead"), QStringLiteral("tab\tcr\rlf\nend"), QStringLiteral("a/b>c<d&e;"),
                              QStringLiteral("&amp;&#65;"), QStringLiteral(""), QStringLiteral("\"")};
    for (int i = 0; i < int(std::size(values)); ++i)
      c->WriteStr(QStringLiteral("v%1").arg(i), values[i]);
    // Read back with the options it was written with, since raw style reads references as typed.
    auto back = Parse(k->GetText(), options);
    ASSERT_FALSE(back->HasParseError()) << k->GetText().toStdString();
    TKnot *d = back->FindChild(QStringLiteral("c"));
    ASSERT_TRUE(d);
    for (int i = 0; i < int(std::size(values)); ++i)
      EXPECT_EQ(d->ReadStr(QStringLiteral("v%1").arg(i)), values[i]) << options << ' ' << i;
    // The raw style writes an empty value bare, which reads back as a parameter without value.
    if (!(options & koBareValues))
      EXPECT_EQ(back->GetText(), k->GetText());
  }
}

TEST(KnotReader, NestingCapMarksDamageAndDeepTreesSurviveEveryWalk) {
  auto nested = [](int depth) {
    QString text;
    for (int i = 0; i < depth; ++i)
      text += u"<k v=\"1\">";
    for (int i = 0; i < depth; ++i)
      text += u"</k>";
    return text;
  };
  // Exactly KnotMaxDepth levels read without damage, and one level more marks the parse as
  // damaged.
  auto atCap = Parse(nested(KnotMaxDepth));
  EXPECT_FALSE(atCap->HasParseError());
  auto beyond = Parse(nested(KnotMaxDepth + 1));
  EXPECT_TRUE(beyond->HasParseError());

  TKnot *deepest = atCap.get();
  while (TKnot *c = deepest->FirstKnot())
    deepest = c;
  // Depth counts from the root at 0, so the innermost of KnotMaxDepth knots has depth KnotMaxDepth
  // - 1.
  EXPECT_EQ(deepest->Depth(), KnotMaxDepth - 1);

  // Writing, re-reading, Assign and IsEmpty each walk all KnotMaxDepth levels and must finish with
  // the same text.
  const QString text = atCap->GetText();
  auto reread = Parse(text);
  EXPECT_FALSE(reread->HasParseError());
  EXPECT_EQ(reread->GetText(), text);

  auto copy = MakeNode<TKnot>();
  copy->Assign(*atCap);
  EXPECT_EQ(copy->GetText(), text);
  EXPECT_FALSE(copy->IsEmpty());

  std::vector<TKnot *> knots;
  std::vector<TKnotParam *> params;
  // The result is true because something unaccessed was found; nothing has been accessed since
  // parsing.
  EXPECT_TRUE(atCap->CollectUnaccessed(knots, params, TKnot::TUnaccessedScope::BelowOnly));
  EXPECT_EQ(knots.size(), 1u);  // the first child; its subtree is not looked at
  EXPECT_EQ(params.size(), 1u);
  // After SetAccessedDeep(true) nothing is reported even with the root included, and the result is
  // false.
  atCap->SetAccessedDeep(true);
  knots.clear();
  params.clear();
  EXPECT_FALSE(atCap->CollectUnaccessed(knots, params, TKnot::TUnaccessedScope::WithSelf));
  // Path joins names with dots, one dot for each level below the root.
  EXPECT_EQ(deepest->Path().count(u'.'), KnotMaxDepth - 1);
}

TEST(KnotReader, ArbitraryBytesNeitherCrashNorHang) {
  // Every prefix of a tricky text, so that every state meets the end of the text.
  const QByteArray text = "<?x?><a b=\"c\"\"d\" e=f&amp;g h><!-- <i/> --><j k=\"&#x41;\"/>t</A></a \t>";
  // n runs from 0 to the full length inclusive, so both the empty input and the whole text are
  // tried.
  for (qsizetype n = 0; n <= text.size(); ++n) {
    auto k = MakeNode<TKnot>();
    k->LoadFromBytes(QByteArrayView(text).first(n));
    // Even the whole text is damaged, since it has text inside a knot and a mismatched end tag.
    EXPECT_TRUE(k->HasParseError()) << n;
    // Whatever the reader built must write a text that the reader can take in again.
    Parse(k->GetText());
  }
}

TEST(KnotAccessors, ReadIntReplacesOutOfRangeAndUnreadableValues) {
  struct TIntCase {
    const char16_t *Text;
    int Default, Min, Max, Expected;
  };
  // Each row is text, default, min, max and expected. A value outside min to max, or one that
  // cannot be read, gives the default, while min and max both 0 turn the range check off, as -5
  // with 0, 0 shows. $, x and 0x mark hex; leading spaces pass but trailing ones fail. $FFFFFFFF
  // wraps to -1, while anything beyond 32 bits or past int's decimal range gives the default.
  const TIntCase cases[] = {
      {u"150", 10, 0, 100, 10},         {u"abc", 10, 0, 100, 10},          {u"-5", 10, 0, 100, 10},
      {u"100", 10, 0, 100, 100},        {u"-5", 10, 0, 0, -5},             {u"  42", 1, 0, 0, 42},
      {u"+7", 1, 0, 0, 7},              {u"42 ", 1, 0, 0, 1},              {u"", 1, 0, 0, 1},
      {u"$1F", 1, 0, 0, 31},            {u"x1f", 1, 0, 0, 31},             {u"0x10", 1, 0, 0, 16},
      {u"-$10", 1, 0, 0, -16},          {u"$FFFFFFFF", 1, 0, 0, -1},       {u"$100000000", 1, 0, 0, 1},
      {u"2147483647", 1, 0, 0, 2147483647}, {u"2147483648", 1, 0, 0, 1},   {u"-2147483648", 1, 0, 0, INT_MIN},
      {u"-2147483649", 1, 0, 0, 1},     {u"99999999999999999999", 1, 0, 0, 1}, {u"0x", 1, 0, 0, 1},
  };
  for (const TIntCase &c : cases) {
    auto k = MakeNode<TKnot>();
    k->WriteStr(QStringLiteral("Left"), QString::fromUtf16(c.Text));
    EXPECT_EQ(k->ReadInt(u"Left", c.Default, c.Min, c.Max), c.Expected) << QString::fromUtf16(c.Text).toStdString();
  }
  auto k = MakeNode<TKnot>();
  // An absent parameter gives the default.
  EXPECT_EQ(k->ReadInt(u"Missing", 9), 9);
}

TEST(KnotAccessors, UniqueParamsReplaceAndOthersAppend) {
  auto unique = MakeNode<TKnot>();
  unique->SetInheritedOptions(koUniqueParams);
  unique->WriteInt(QStringLiteral("Left"), 1);
  // With koUniqueParams a second write replaces the first; without it a second parameter of the
  // same name is appended and ReadInt finds the first, 1.
  unique->WriteInt(QStringLiteral("Left"), 2);
  EXPECT_EQ(unique->ParamCount(), 1);
  EXPECT_EQ(unique->ReadInt(u"Left", 0), 2);
  auto plain = MakeNode<TKnot>();
  plain->WriteInt(QStringLiteral("Left"), 1);
  plain->WriteInt(QStringLiteral("Left"), 2);
  EXPECT_EQ(plain->ParamCount(), 2);
  EXPECT_EQ(plain->ReadInt(u"Left", 0), 1);
}

TEST(KnotAccessors, BoolsStringsAndBinaries) {
  // e= has an empty value and n none at all; odd has an odd number of digits and bad has non-hex
  // digits.
  auto k = Parse(QStringLiteral("<a t=1 f=0 o=yes e= n h=00ab10 odd=00ab1 bad=00zz/>"));
  EXPECT_TRUE(k->ReadBool(u"t", false));
  EXPECT_FALSE(k->ReadBool(u"f", true));
  EXPECT_TRUE(k->ReadBool(u"o", true));
  // A parameter without a value reads as an empty string, not as the default.
  EXPECT_EQ(k->ReadStr(u"n", QStringLiteral("d")), QString());
  EXPECT_EQ(k->ReadStr(u"missing", QStringLiteral("d")), QStringLiteral("d"));

  QByteArray bytes("keep");
  // A parameter without a value counts as success and leaves the buffer as it was.
  EXPECT_TRUE(k->ReadBinary(u"n", bytes));
  EXPECT_EQ(bytes, QByteArray("keep"));
  EXPECT_TRUE(k->ReadBinary(u"h", bytes));
  EXPECT_EQ(bytes, QByteArray("\x00\xAB\x10", 3));
  // An odd digit count fails and keeps the buffer, while non-hex digits fail and empty it.
  EXPECT_FALSE(k->ReadBinary(u"odd", bytes));
  EXPECT_EQ(bytes, QByteArray("\x00\xAB\x10", 3));
  EXPECT_FALSE(k->ReadBinary(u"bad", bytes));
  EXPECT_TRUE(bytes.isEmpty());

  k->WriteBinary(QStringLiteral("b"), QByteArray("\x00\xAB\x10", 3));
  EXPECT_EQ(k->ReadStr(u"b"), QStringLiteral("00AB10"));
  // SetText turns a binary parameter into text and drops its bytes.
  k->FindParam(u"b")->SetText(QStringLiteral("now text"));
  EXPECT_EQ(k->FindParam(u"b")->Kind(), TKnotParamKind::Text);
  EXPECT_TRUE(k->FindParam(u"b")->Bytes().isEmpty());
}

TEST(KnotReader, LongRunsOfUpperCaseDigitsReadAsTheBytesTheyWrite) {
  QByteArray bytes(200, Qt::Uninitialized);
  for (int i = 0; i < bytes.size(); ++i)
    bytes[i] = char(i * 37 + 11);
  // Upper-case hex of 200 bytes gives 400 digits, enough to cover every row's length.
  const QString upper = QString::fromLatin1(bytes.toHex().toUpper());  // 400 digits
  struct TCase {
    QString Value;
    TKnotParamKind Kind;
    bool Digits;  // ReadBinary reads bytes
  };
  // 400 and 256 upper-case digits read as Binary while 254 stay Text, and any lower case, odd
  // length, non-digit, reference or unit above 255 keeps the value Text.
  const TCase cases[] = {
      {upper, TKnotParamKind::Binary, true},
      {upper.left(256), TKnotParamKind::Binary, true},
      {upper.left(254), TKnotParamKind::Text, true},  // short values stay text
      {upper.toLower(), TKnotParamKind::Text, true},  // lower case would not write back the same
      {upper.left(399), TKnotParamKind::Text, false},  // odd
      {upper.left(398) + QStringLiteral("G0"), TKnotParamKind::Text, false},  // a unit that is no digit, last
      {QStringLiteral("G0") + upper.left(398), TKnotParamKind::Text, false},  // first
      {upper.left(200) + QStringLiteral("&amp;") + upper.left(200), TKnotParamKind::Text, false},
      {upper.left(200) + QChar(0x0130) + u'0' + upper.left(200), TKnotParamKind::Text, false},  // a unit above 255
  };
  for (const TCase &c : cases) {
    const QString text = QStringLiteral("<a v=\"") + c.Value + QStringLiteral("\"/>");
    // The string parser and the UTF-8 byte loader must agree on the kind and the value.
    for (const bool utf8 : {false, true}) {
      auto k = MakeNode<TKnot>();
      if (utf8)
        k->LoadFromBytes(text.toUtf8());
      else
        k->ParseString(text);
      const TKnotParam *v = k->FindParam(u"v");
      ASSERT_TRUE(v);
      EXPECT_EQ(v->Kind(), c.Kind) << c.Value.left(8).toStdString() << ' ' << utf8;
      // Only the row holding &amp; reads as something other than its input, with the reference
      // decoded.
      const QString expected = c.Value.contains(u'&') ? QString(c.Value).replace(QStringLiteral("&amp;"), QStringLiteral("&")) : c.Value;
      EXPECT_EQ(v->TextValue(), expected);
      if (c.Kind == TKnotParamKind::Binary)  // written back as the same digits
        EXPECT_TRUE(k->GetText().contains(QStringLiteral("v=\"") + c.Value + u'"')) << utf8;
      QByteArray read;
      EXPECT_EQ(k->ReadBinary(u"v", read), c.Digits);
      if (c.Digits)
        EXPECT_EQ(read, bytes.left(c.Value.size() / 2));
    }
  }
}

TEST(KnotAccessors, NavigationMarksAccessAndCollectFindsTheRest) {
  auto k = Parse(QStringLiteral("<r a=1><x b=2><y/></x><x c=3/><z d=4/></r>"));
  // Parsing marks nothing accessed; FindChild marks the child it returns.
  EXPECT_FALSE(k->IsAccessed());
  TKnot *x = k->FindChild(QStringLiteral("x"));
  EXPECT_TRUE(x->IsAccessed());
  TKnot *x2 = k->FindChildAfter(QStringLiteral("x"), x);
  ASSERT_TRUE(x2);
  EXPECT_EQ(x2->ReadInt(u"c", 0), 3);
  EXPECT_EQ(x->FindNextNamed(QStringLiteral("x")), x2);
  EXPECT_EQ(x2->FindNextNamed(QStringLiteral("x")), nullptr);
  // FindPath splits on dots: Find gives nullptr when a step is absent, while Create makes n and m.
  EXPECT_EQ(k->FindPath(QStringLiteral("x.y"), TKnot::TPathLookup::Find), x->FirstKnot());
  EXPECT_EQ(k->FindPath(QStringLiteral("x.w"), TKnot::TPathLookup::Find), nullptr);
  TKnot *made = k->FindPath(QStringLiteral("n.m"), TKnot::TPathLookup::Create);
  EXPECT_EQ(made->Path(), QStringLiteral("r.n.m"));

  std::vector<TKnot *> knots;
  std::vector<TKnotParam *> params;
  // Not accessed are z and parameters a and b; y was reached through FindPath, c was read by
  // ReadInt, and d is not reported because its knot z is reported whole.
  EXPECT_TRUE(k->CollectUnaccessed(knots, params, TKnot::TUnaccessedScope::BelowOnly));
  ASSERT_EQ(knots.size(), 1u);
  EXPECT_EQ(knots[0]->Path(), QStringLiteral("r.z"));
  ASSERT_EQ(params.size(), 2u);
  EXPECT_EQ(params[0]->Path(), QStringLiteral("r.a"));
  EXPECT_EQ(params[1]->Path(), QStringLiteral("r.x.b"));

  // Once koPositionalChildren is set, Path adds a 1-based index among siblings of the same name,
  // also in paths of parameters collected earlier.
  k->SetAddedOptions(koPositionalChildren);
  EXPECT_EQ(x2->Path(), QStringLiteral("r.x[2]"));
  EXPECT_EQ(params[1]->Path(), QStringLiteral("r.x[1].b"));
}

TEST(KnotStructure, InheritedOptionsFlowFromTheOwnerAndClearKeepsThem) {
  auto root = MakeNode<TKnot>();
  root->SetInheritedOptions(koSettingsFileOptions);
  TKnot *child = root->AddChild(QStringLiteral("c"));
  child->SetAddedOptions(koPositionalChildren);
  TKnot *grand = child->AddChild(QStringLiteral("g"));
  // grand inherits the owner's options without child's added koPositionalChildren, while child's
  // own Options combine both.
  EXPECT_EQ(grand->InheritedOptions(), koSettingsFileOptions);
  EXPECT_EQ(child->Options(), koSettingsFileOptions | koPositionalChildren);
  auto other = MakeNode<TKnot>();
  child->SetOwner(other.get());
  // Moved under an owner that has no options, the subtree's inherited options become 0 at once.
  EXPECT_EQ(grand->InheritedOptions(), 0);
  root->ParseString(QStringLiteral("<a>"));
  EXPECT_TRUE(root->HasParseError());
  // Clear resets State to 0 after the parse error but keeps the inherited options.
  root->Clear();
  EXPECT_EQ(root->State(), 0);
  EXPECT_EQ(root->InheritedOptions(), koSettingsFileOptions);
}

TEST(KnotStructure, AssignCopiesDeepAndSharesBinaryReferences) {
  const QByteArray image("\x01\x02", 2);
  auto source = Parse(QStringLiteral("<s a=1><c b=2><d/></c></s>"));
  source->SetAddedOptions(koPositionalChildren);
  source->FirstKnot()->WriteBinaryRef(QStringLiteral("img"), image);
  auto target = Parse(QStringLiteral("<t old=1><gone/></t>"));
  // The target's name, parameters, children and added options all become deep copies of the
  // source's, and old and gone disappear.
  target->Assign(*source);
  EXPECT_EQ(Dump(*target), QStringLiteral("s(a=\"1\")[c(b=\"2\" img=\"0102\")[d]]"));
  EXPECT_EQ(target->AddedOptions(), koPositionalChildren);
  // The copy's binary reference is the very same QByteArray object as image, so image is not
  // copied.
  EXPECT_EQ(&target->FirstKnot()->FindParam(u"img")->Bytes(), &image);
  // Assigning a knot's own descendant to it.
  target->Assign(*target->FirstKnot());
  // The descendant's content replaces the target even though it lived inside the target.
  EXPECT_EQ(Dump(*target), QStringLiteral("c(b=\"2\" img=\"0102\")[d]"));
}

TEST(KnotStructure, TreesFreedInAnyOrderLeaveTheOthersWhole) {
  // Many trees built, cut, cleared, copied and freed in random order; after every step each remaining tree
  // still writes the text it had, so no two knots or parameters ever share memory.
  std::mt19937 draw(11);
  auto build = [&] {
    auto root = MakeNode<TKnot>(QStringLiteral("r"));
    std::vector<TKnot *> knots{root.get()};
    const int count = 1 + int(draw() % 200);
    for (int i = 0; i < count; ++i) {
      // Each new knot goes under a randomly chosen earlier one, so shapes range from chains to
      // flat lists.
      TKnot *k = knots[draw() % knots.size()]->AddChild(QStringLiteral("k%1").arg(i));
      for (unsigned n = draw() % 4; n > 0; --n)
        k->WriteInt(QStringLiteral("p%1").arg(n), int(draw() % 5000));
      knots.push_back(k);
    }
    return root;
  };
  auto anyKnot = [&](TKnot &root) {
    std::vector<TKnot *> all;
    root.CollectNodes(all, TNode::TDepth::Descendants);
    return all[draw() % all.size()];
  };
  std::vector<std::pair<TNodePtr<TKnot>, QString>> trees;
  for (int step = 0; step < 300; ++step) {
    // Below 5 trees the step always builds, and above 15 it never does; in between all six actions
    // are equally likely, 0 and 1 both building.
    const unsigned action = trees.size() < 5 ? 0 : trees.size() > 15 ? 2 + draw() % 4 : draw() % 6;
    if (action <= 1) {
      TNodePtr<TKnot> tree = build();
      // The text taken right after building is what this tree must keep writing until it is itself
      // changed.
      const QString text = tree->GetText();
      trees.emplace_back(std::move(tree), text);
    } else {
      const size_t t = draw() % trees.size();
      TKnot &root = *trees[t].first;
      TKnot *k = anyKnot(root);
      if (action == 2) {
        trees.erase(trees.begin() + std::ptrdiff_t(t));
      } else {
        // The root is never freed, since the list owns it through its pointer; a 3 drawn on the
        // root falls through to Assign.
        if (action == 3 && k != &root)
          k->Free();
        else if (action == 4)
          k->ClearParams();
        else
          anyKnot(root)->Assign(*k);
        // Only the tree just changed writes a new text.
        trees[t].second = root.GetText();
      }
    }
    // Every remaining tree is checked after every step, so a change that reached into another tree
    // is caught at the step that made it.
    for (const auto &[tree, text] : trees)
      ASSERT_EQ(tree->GetText(), text) << "step " << step;
  }
}

TEST(KnotFiles, MissingFileRaisesFileNotFound) {
  QTemporaryDir dir;
  const QString name = dir.filePath(QStringLiteral("absent.settings"));
  auto k = MakeNode<TKnot>();
  try {
    k->LoadFromFile(name);
    FAIL() << "no exception";
  } catch (const EException &e) {
    // The message is "File not found: " followed by the name as given.
    EXPECT_EQ(e.Message(), QStringLiteral("File not found: ") + name);
  }
}

TEST(KnotFiles, SaveAndLoadThroughFiles) {
  QTemporaryDir dir;
  const QString name = dir.filePath(QStringLiteral("x.session"));
  auto tree = SettingsTree(koSettingsFileOptions);
  tree->SaveToFile(name);
  // Saving to a file gives exactly the golden bytes, the same as ToBytes.
  EXPECT_EQ(ReadFileBytes(name), ReadFileBytes(QN_FIXTURE("settings.golden")));
  tree->SaveToFile(name, TTextEncoding::Utf8Bom);
  EXPECT_TRUE(ReadFileBytes(name).startsWith("\xEF\xBB\xBF<QuillnotePortable>"));
  auto back = MakeNode<TKnot>();
  back->SetInheritedOptions(koSettingsFileOptions);
  // The settings options are set before loading, so the tree read back writes the same text as the
  // one built.
  back->LoadFromFile(name);
  EXPECT_EQ(back->GetText(), SettingsTree(koSettingsFileOptions)->GetText());
  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  tree->SaveToStream(buffer);
  buffer.seek(0);
  auto fromStream = MakeNode<TKnot>();
  fromStream->LoadFromStream(buffer);
  // An absent parameter read without a default gives an empty string.
  EXPECT_EQ(fromStream->ReadStr(u"none"), QString());
  EXPECT_EQ(fromStream->FindPath(QStringLiteral("General.Language"), TKnot::TPathLookup::Find)->ReadStr(u"Value"), QStringLiteral("DEU"));
}

TEST(KnotPlacement, SavesWhatTheBorderAllows) {
  auto k = MakeNode<TKnot>(QStringLiteral("MainForm"));
  k->SetInheritedOptions(koSettingsFileOptions);
  TFakeForm form;
  k->SavePlacement(form);
  // TFakeForm starts at 100, 50 with a size of 400 by 300, not maximized; under the settings
  // options the numbers are written bare.
  EXPECT_EQ(k->GetText(), QStringLiteral("<MainForm Maximized=0 Left=100 Top=50 Width=400 Height=300/>\r\n"));
  form.Maximized = true;
  k->SavePlacement(form);
  EXPECT_EQ(k->GetText(), QStringLiteral("<MainForm Maximized=1 Left=100 Top=50 Width=400 Height=300/>\r\n"));

  auto dialog = MakeNode<TKnot>(QStringLiteral("SettingsForm"));
  TFakeForm settings;
  settings.Style = TFormBorderStyle::Dialog;
  settings.MaximizeButton = false;
  dialog->SavePlacement(settings);
  // A dialog border without a maximize button saves only its position, and without options the
  // values are quoted.
  EXPECT_EQ(dialog->GetText(), QStringLiteral("<SettingsForm Left=\"100\" Top=\"50\"/>\r\n"));
}

TEST(KnotPlacement, RestoreReplacesOutOfRangeValuesIndependently) {
  struct TPlaceCase {
    const char16_t *Knot;
    QRect Desktop;
    bool Maximized, BoundsSet;
    QRect Result;
  };
  const QRect screen(0, 0, 1366, 768);
  const QRect twoMonitors(-1920, -200, 3286, 1280);  // a monitor left of and above the primary one
  // Each row is the knot, the desktop, the expected maximized flag, whether bounds were set, and
  // the resulting rectangle. Left 1000 plus width 400 passes 1366, so only Left falls back to 100
  // while Top 10 stays. Left 966 with width 400 ends exactly at 1366 and is kept. A knot without
  // Left sets no bounds at all.
  const TPlaceCase cases[] = {
      {u"<f Maximized=1 Left=5 Top=5 Width=10 Height=10/>", screen, true, false, QRect(100, 50, 400, 300)},
      {u"<f Maximized=0 Left=683 Top=344 Width=683 Height=384/>", screen, false, true, QRect(683, 344, 683, 384)},
      {u"<f Left=1000 Top=10/>", screen, false, true, QRect(100, 10, 400, 300)},
      {u"<f Left=-1 Top=469/>", screen, false, true, QRect(100, 50, 400, 300)},
      {u"<f Left=966 Top=468/>", screen, false, true, QRect(966, 468, 400, 300)},
      {u"<f Top=10/>", screen, false, false, QRect(100, 50, 400, 300)},
      {u"<f Left=-1500 Top=-150/>", twoMonitors, false, true, QRect(-1500, -150, 400, 300)},
      {u"<f Left=-1921 Top=-201/>", twoMonitors, false, true, QRect(100, 50, 400, 300)},
      {u"<f Left=1 Width=2147483647/>", screen, false, true, QRect(1, 50, 400, 300)},
  };
  for (const TPlaceCase &c : cases) {
    auto k = Parse(QString::fromUtf16(c.Knot));
    TFakeForm form;
    form.Desktop = c.Desktop;
    // A maximized knot sets the flag but not the bounds, so the form keeps its own rectangle.
    k->RestorePlacement(form);
    const std::string label = QString::fromUtf16(c.Knot).toStdString();
    EXPECT_EQ(form.Maximized, c.Maximized) << label;
    EXPECT_EQ(form.BoundsSet, c.BoundsSet) << label;
    EXPECT_EQ(form.Rect, c.Result) << label;
  }
}

TEST(KnotNames, WritableNamesAreThoseTheWriterCanPutBack) {
  struct TCase {
    QString Name;
    bool Child, Top;
  };
  // Child names must be non-empty and hold no space, tab, slash, equals sign, angle bracket, quote
  // or unpaired surrogate; a top knot also may not be named ?xml.
  const TCase cases[] = {
      {QStringLiteral("Quillnote"), true, true},
      {QStringLiteral("!--"), true, true},
      {QStringLiteral("uillnote"), true, true},
      {QStringLiteral("?xml"), true, false},  // as the top knot it would read as a declaration
      {QString(), false, false},
      {QStringLiteral("a b"), false, false},
      {QStringLiteral("a\tb"), false, false},
      {QStringLiteral("a/b"), false, false},
      {QStringLiteral("a=b"), false, false},
      {QStringLiteral("a<b"), false, false},
      {QStringLiteral("a>b"), false, false},
      {QStringLiteral("a\"b"), false, false},
      {QString::fromUtf16(u"\u00e9t\u00e9\U0001F600"), true, true},  // a surrogate pair is a character
      {QString::fromUtf16(u"a") + QChar(0xD800), false, false},
      {QChar(0xDC00) + QStringLiteral("a"), false, false},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Name.toStdString());
    EXPECT_EQ(IsWritableKnotName(c.Name, TKnotLevel::Child), c.Child);
    EXPECT_EQ(IsWritableKnotName(c.Name, TKnotLevel::Top), c.Top);
  }
}

// Bytes as a file brings them: text written as UTF-16 LE with its byte order mark, so that lone surrogates
// can stand in names.
QByteArray Utf16File(const QString &text) {
  // The mark comes first, then each code unit's two bytes straight from the string's storage, lone
  // surrogates included.
  QByteArray bytes("\xFF\xFE", 2);
  bytes.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
  return bytes;
}

TEST(KnotRoundTrip, WhatTheReaderBuildsFromHostileTextWritesBackToTheSameTree) {
  struct TCase {
    const char *Label;
    QByteArray Bytes;
    QStringList Dropped;  // the paths of what cannot be written
  };
  // Dropped holds the paths reported, in order; a path ending in a dot belongs to a knot whose
  // name is empty.
  const TCase cases[] = {
      {"crossed end tags", "<Quillnote><A><B></A></B></Quillnote>",
       {QStringLiteral("Quillnote.A.B.")}},
      {"unterminated comment", "<Quillnote><Chars Value=\"x\"/><!-- a note that never ends", {}},
      {"end tag of the top knot inside a child", "<Quillnote><A></Quillnote>", {}},
      {"stray end tag", "<Quillnote></></Quillnote>", {QStringLiteral("Quillnote.")}},
      {"attributes without values and quotes", "<Q a b=\"\" c='1' d=\"x\"\"y\" e=&amp;&#9;/>", {}},
      {"lone surrogates in names",
       Utf16File(QStringLiteral("<Q><A") + QChar(0xD800) + QStringLiteral(" x=\"1\"/><B ") + QChar(0xDC00) +
                 QStringLiteral("=\"2\" c=\"3\"/></Q>")),
       {QStringLiteral("Q.A") + QChar(0xD800), QStringLiteral("Q.B.") + QChar(0xDC00)}},
      {"Windows-1252", "<Q \x80=\"\x9f\"><\xe9/></Q>", {}},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Label);
    auto tree = MakeNode<TKnot>();
    tree->LoadFromBytes(c.Bytes);
    QStringList dropped;
    // Each knot or parameter whose name cannot be written is removed and its path passed to the
    // callback.
    tree->DropUnwritableNames([&](const QString &path) { dropped.append(path); });
    EXPECT_EQ(dropped, c.Dropped);
    auto fromBytes = MakeNode<TKnot>();
    // After dropping, the tree must come back the same both through UTF-8 bytes and through text,
    // and no empty tag may be written.
    fromBytes->LoadFromBytes(tree->ToBytes(TTextEncoding::Utf8Bom));
    EXPECT_FALSE(fromBytes->HasParseError());
    EXPECT_EQ(Dump(*fromBytes), Dump(*tree));
    const QString text = tree->GetText();
    EXPECT_FALSE(text.contains(QStringLiteral("<>")) || text.contains(QStringLiteral("</>")));
    EXPECT_EQ(Dump(*Parse(text)), Dump(*tree));
  }
}

TEST(KnotRoundTrip, LeavingOutUnwritableNamesIsLinearInTheirNumber) {
  // Every other attribute of one knot has a name that cannot be written.
  auto knot = MakeNode<TKnot>(QStringLiteral("Q"));
  // 200000 parameters, half of them dropped, so a removal that cost a walk of the list per name
  // would make this slow.
  constexpr int kCount = 200000;
  for (int i = 0; i < kCount; ++i)
    knot->AddParam(i % 2 ? QStringLiteral("a") : QString(QChar(0xD800)))->SetText(QString::number(i));
  int dropped = 0;
  knot->DropUnwritableNames([&](const QString &) { ++dropped; });
  EXPECT_EQ(dropped, kCount / 2);
  ASSERT_EQ(knot->ParamCount(), kCount / 2);
  // Odd i keep the name a, so the first survivor holds the text 1.
  EXPECT_EQ(knot->FirstParam()->Text(), QStringLiteral("1"));
}

}  // namespace
