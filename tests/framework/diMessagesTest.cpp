/*
 * Exercises TElementMessages, the list of messages attached to elements. AddElementMessage splits
 * a message's text into plain text parts and one element part: the bracketed span becomes the
 * element part and carries the given id. CleanArgument shortens and neutralises a value before it
 * is formatted into such a text, so the value cannot move that link. Level, HasKind and Count
 * follow the kinds that have been added. OnAccept can refuse a message, and OnAdd and OnClear
 * report changes. Nested BeginUpdate/EndUpdate calls clear the list once, and
 * ReplaceElementReference rewrites ids in element parts only.
 */
#include "diMessages.h"

#include "cuLocalization.h"

#include <gtest/gtest.h>

namespace {

// In every case, Parts shows only the first bracket pair becoming the element part. With no
// brackets the whole text is the element; a stray later "]" stays in a text part; an unclosed "["
// links everything to the end.
TEST(ElementMessages, BracketsBecomeTheLinkToTheElement) {
  struct TCase {
    QString Text;
    std::vector<TElementMessagePart> Parts;
  };
  // Only element parts carry the id in Data; every text part expects an empty Data.
  const QString id = QStringLiteral("17");
  const TMessagePart text = TMessagePart::Text, element = TMessagePart::Element;
  // The localized text keeps its non-breaking space inside the text part, and its bracketed word
  // becomes the link.
  const TCase cases[] = {
      {LoadString(sidValueRequired),
       {{text, QStringLiteral("The value must\u00A0be "), {}}, {element, QStringLiteral("set"), id}}},
      {QStringLiteral("no brackets"), {{element, QStringLiteral("no brackets"), id}}},
      {QStringLiteral("[Unsupported] element"),
       {{element, QStringLiteral("Unsupported"), id}, {text, QStringLiteral(" element"), {}}}},
      {QStringLiteral("a [b] c ] d"),
       {{text, QStringLiteral("a "), {}}, {element, QStringLiteral("b"), id}, {text, QStringLiteral(" c ] d"), {}}}},
      {QStringLiteral("open [only"), {{text, QStringLiteral("open "), {}}, {element, QStringLiteral("only"), id}}},
  };
  for (const TCase &c : cases) {
    SCOPED_TRACE(c.Text.toStdString());
    // A fresh list per case, so each message is the only one checked.
    TElementMessages list;
    TElementMessage *m = list.AddElementMessage(TElementMessageKind::Required, c.Text, id);
    // ASSERT rather than EXPECT, because m is dereferenced on the following lines.
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Kind, TElementMessageKind::Required);
    // The size is asserted first so the index loop cannot read past m->Parts.
    ASSERT_EQ(m->Parts.size(), c.Parts.size());
    for (size_t i = 0; i < c.Parts.size(); ++i) {
      EXPECT_EQ(m->Parts[i].PartKind, c.Parts[i].PartKind) << i;
      EXPECT_EQ(m->Parts[i].Text, c.Parts[i].Text) << i;
      EXPECT_EQ(m->Parts[i].Data, c.Parts[i].Data) << i;
    }
  }
}

// The result is capped at 200 characters with the "..." counted inside them: a 250-character name
// keeps 197 characters followed by three dots.
TEST(ElementMessages, CleanArgumentCutsLongValuesAndNeutralisesBracketsAndControls) {
  const QString longName(250, QLatin1Char('n'));
  const QString cleaned = TElementMessages::CleanArgument(longName);
  EXPECT_EQ(cleaned.size(), 200);
  EXPECT_TRUE(cleaned.endsWith(QStringLiteral("n...")));
  // Square brackets become round ones, and tab and \x01 each become U+FFFD.
  const QChar fffd(QChar::ReplacementCharacter);
  EXPECT_EQ(TElementMessages::CleanArgument(QStringLiteral("a[b]\tc\x01")),
            QStringLiteral("a(b)") + fffd + QStringLiteral("c") + fffd);
  EXPECT_EQ(TElementMessages::CleanArgument(QStringLiteral("Quillnote.Chars[4].Va")), QStringLiteral("Quillnote.Chars(4).Va"));
  // A cleaned argument cannot move the link of the text it goes into.
  TElementMessages list;
  // "x]y[z" is cleaned to "x)y(z" before formatting, so the template's own brackets still form the
  // only link.
  TElementMessage *m = list.AddElementMessage(
      TElementMessageKind::Error,
      FormatString(sidUnsupportedElement, {TElementMessages::CleanArgument(QStringLiteral("x]y[z"))}),
      QStringLiteral("3"));
  // Two parts, with the link first, show that the argument added no part of its own and did not
  // split the link.
  ASSERT_EQ(m->Parts.size(), 2u);
  EXPECT_EQ(m->Parts[0].Text, QStringLiteral("Unsupported"));
}

// Hint, Required and Highest give levels 1, 2 and 3, and an empty list is at 0. OnAccept refuses
// Information, so the refused message is neither stored nor counted.
TEST(ElementMessages, LevelsKindsAndEvents) {
  TElementMessages list;
  std::vector<std::string> events;
  // int(m.Kind) prints the kind's value; Warning is recorded as "add 2".
  list.OnAdd = [&](TElementMessages &, TElementMessage &m) { events.push_back("add " + std::to_string(int(m.Kind))); };
  list.OnClear = [&](TElementMessages &) { events.push_back("clear"); };
  list.OnAccept = [&](TElementMessages &, TElementMessage &m, bool &accept) {
    accept = m.Kind != TElementMessageKind::Information;
  };
  EXPECT_EQ(list.Level(), 0);
  EXPECT_EQ(list.AddText(TElementMessageKind::Information, QStringLiteral("refused")), nullptr);
  list.AddText(TElementMessageKind::Hint, QStringLiteral("h"));
  EXPECT_EQ(list.Level(), 1);
  list.AddText(TElementMessageKind::Required, QStringLiteral("r"));
  EXPECT_EQ(list.Level(), 2);
  // True because a kind added so far belongs to kProblemMessageKinds, although no Error was added.
  EXPECT_TRUE(list.HasKind(kProblemMessageKinds));
  EXPECT_FALSE(list.HasKind(TElementMessageKind::Error));
  list.AddText(TElementMessageKind::Highest, QStringLiteral("x"));
  EXPECT_EQ(list.Level(), 3);
  EXPECT_EQ(list.Count(), 3);

  // Nested updates clear once, at the outermost start.
  events.clear();
  // Only the outermost BeginUpdate clears the list, so the three earlier messages go and "clear"
  // comes before the add.
  list.BeginUpdate();
  list.AddText(TElementMessageKind::Warning, QStringLiteral("w"));
  list.BeginUpdate();
  list.EndUpdate();
  list.EndUpdate();
  EXPECT_EQ(events, (std::vector<std::string>{"clear", "add 2"}));
  EXPECT_EQ(list.Count(), 1);
  // A message added through AddText reads back with its text unchanged.
  EXPECT_EQ(TElementMessages::MessageText(*list.Items(0)), QStringLiteral("w"));
}

// Only element parts holding the old id change; text parts and element parts with other ids keep
// their Data.
TEST(ElementMessages, ReferencesFollowAChangedIdentity) {
  TElementMessages list;
  list.AddElementMessage(TElementMessageKind::Error, QStringLiteral("[a] b"), QStringLiteral("5"));
  list.AddElementMessage(TElementMessageKind::Error, QStringLiteral("[c]"), QStringLiteral("6"));
  list.ReplaceElementReference(QStringLiteral("5"), QStringLiteral("50"));
  EXPECT_EQ(list.Items(0)->Parts[0].Data, QStringLiteral("50"));
  EXPECT_EQ(list.Items(0)->Parts[1].Data, QString());
  EXPECT_EQ(list.Items(1)->Parts[0].Data, QStringLiteral("6"));
}

}  // namespace
