/*
 * Builds and keeps a list of messages. Every new message goes through Add: OnAccept may refuse it
 * before it is stored, and OnAdd sees it once it is stored. Clear frees all messages and then
 * tells OnClear. AddElementMessage splits a text at its first bracket pair into plain and link
 * parts, and CleanArgument keeps an inserted value from adding brackets of its own.
 */
#include "diMessages.h"

TElementMessage *TElementMessages::Add(std::unique_ptr<TElementMessage> message) {
  // Starts true, so a list without OnAccept keeps every message.
  bool accept = true;
  if (OnAccept)
    OnAccept(*this, *message, accept);
  if (!accept)
    return nullptr;
  FItems.push_back(std::move(message));
  // Taken after the move: the vector holds pointers, so growing it moves them and not the
  // messages, and the address stays valid while the list holds the message.
  TElementMessage *added = FItems.back().get();
  if (OnAdd)
    OnAdd(*this, *added);
  return added;
}

TElementMessage *TElementMessages::AddText(TElementMessageKind kind, const QString &text) {
  auto message = std::make_unique<TElementMessage>(kind);
  message->Parts.push_back({TMessagePart::Text, text, {}});
  return Add(std::move(message));
}

TElementMessage *TElementMessages::AddElementMessage(TElementMessageKind kind, const QString &text,
                                                     const QString &elementIdText) {
  auto message = std::make_unique<TElementMessage>(kind);
  // "Element [Name] is empty" gives "Element ", the link "Name" and " is empty"; "a [b" gives "a "
  // and the link "b".
  const qsizetype open = text.indexOf(QLatin1Char('['));
  QString before, inside, after;
  if (open < 0) {
    inside = text;
  } else {
    before = text.left(open);
    const qsizetype close = text.indexOf(QLatin1Char(']'), open + 1);
    if (close < 0) {
      inside = text.mid(open + 1);
    } else {
      inside = text.mid(open + 1, close - open - 1);
      after = text.mid(close + 1);
    }
  }
  if (!before.isEmpty())
    message->Parts.push_back({TMessagePart::Text, before, {}});
  message->Parts.push_back({TMessagePart::Element, inside, elementIdText});
  if (!after.isEmpty())
    message->Parts.push_back({TMessagePart::Text, after, {}});
  return Add(std::move(message));
}

void TElementMessages::Clear() {
  FItems.clear();
  if (OnClear)
    OnClear(*this);
}

void TElementMessages::BeginUpdate() {
  // Only the outermost level clears, and EndUpdate never goes below zero.
  if (FUpdateCount == 0)
    Clear();
  ++FUpdateCount;
}

void TElementMessages::EndUpdate() {
  if (FUpdateCount > 0)
    --FUpdateCount;
}

bool TElementMessages::HasKind(TElementMessageKinds kinds) const {
  for (const auto &m : FItems)
    if (kinds.Contains(m->Kind))
      return true;
  return false;
}

int TElementMessages::Level() const {
  // Checked first, so a list holding both kind 3 and an error answers 3.
  if (HasKind(TElementMessageKind::Highest))
    return 3;
  if (HasKind({TElementMessageKind::Warning, TElementMessageKind::Required, TElementMessageKind::Error}))
    return 2;
  if (HasKind(TElementMessageKind::Hint))
    return 1;
  return 0;
}

void TElementMessages::ReplaceElementReference(const QString &oldIdText, const QString &newIdText) {
  for (const auto &m : FItems)
    for (TElementMessagePart &part : m->Parts)
      if (part.PartKind == TMessagePart::Element && part.Data == oldIdText)
        part.Data = newIdText;
}

QString TElementMessages::MessageText(const TElementMessage &message) {
  QString text;
  for (const TElementMessagePart &part : message.Parts)
    text += part.Text;
  return text;
}

QString TElementMessages::CleanArgument(const QString &text) {
  // A 250-character text becomes 197 characters plus "...", 200 in all; a text of exactly 200 is
  // kept whole.
  QString result = text.size() > 200 ? text.left(197) + QStringLiteral("...") : text;
  for (QChar &c : result) {
    if (c.unicode() < 32)
      c = QChar(QChar::ReplacementCharacter);
    // Brackets mark the link of a message text, so an argument must not carry them. Knot paths
    // number their items in brackets ("Chars[4]"); parentheses keep such a path readable, where a
    // replacement character would look like a damaged text.
    else if (c == QLatin1Char('['))
      c = QLatin1Char('(');
    else if (c == QLatin1Char(']'))
      c = QLatin1Char(')');
  }
  return result;
}
