// Validation and load messages: a kind and a sequence of parts, of which one may refer to an element by its
// identity number; the lists that elements own while they have problems and that a scheme reports into.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

// Message kinds. The values are fixed: a log sign files its message's kind as "Kind".
enum class TElementMessageKind : std::uint8_t {
  Information = 0,
  Hint = 1,
  Warning = 2,
  Highest = 3,
  Required = 4,  // a required value is missing
  Error = 5,
};

// A set of message kinds, bit (1 << kind) for each kind in it. A single kind converts to the set of it.
class TElementMessageKinds {
public:
  constexpr TElementMessageKinds() = default;
  constexpr TElementMessageKinds(TElementMessageKind kind) : FMask(Bit(kind)) {}
  constexpr TElementMessageKinds(std::initializer_list<TElementMessageKind> kinds) {
    for (const TElementMessageKind kind : kinds)
      FMask |= Bit(kind);
  }
  // False for a value outside the kinds a set can hold (8 and above).
  constexpr bool Contains(TElementMessageKind kind) const { return FMask & Bit(kind); }
  constexpr std::uint8_t Mask() const { return FMask; }

private:
  static constexpr std::uint8_t Bit(TElementMessageKind kind) {
    return std::uint8_t(kind) < 8 ? std::uint8_t(1u << std::uint8_t(kind)) : 0;
  }
  std::uint8_t FMask = 0;
};

// The kinds that are problems (TElement::HasNoProblems): 2 to 5.
inline constexpr TElementMessageKinds kProblemMessageKinds{TElementMessageKind::Warning, TElementMessageKind::Highest,
                                                           TElementMessageKind::Required, TElementMessageKind::Error};
static_assert(kProblemMessageKinds.Mask() == 0x3C);

enum class TMessagePart : std::uint8_t {
  Text = 0,
  Element = 1,  // a link to an element; Data is its ID in decimal
};

struct TElementMessagePart {
  TMessagePart PartKind = TMessagePart::Text;
  QString Text;
  QString Data;
};

class TElementMessage {
public:
  explicit TElementMessage(TElementMessageKind kind) : Kind(kind) {}
  TElementMessageKind Kind;
  std::vector<TElementMessagePart> Parts;
};

class TElementMessages {
public:
  TElementMessages() = default;
  TElementMessages(const TElementMessages &) = delete;
  TElementMessages &operator=(const TElementMessages &) = delete;

  // Events; only the log's list sets them.
  std::function<void(TElementMessages &list)> OnClear;
  std::function<void(TElementMessages &list, TElementMessage &message)> OnAdd;
  std::function<void(TElementMessages &list, TElementMessage &message, bool &accept)> OnAccept;

  // Appends the message unless OnAccept refuses it (then it is freed); answers the stored message or null.
  TElementMessage *Add(std::unique_ptr<TElementMessage> message);
  // A message of one plain part.
  TElementMessage *AddText(TElementMessageKind kind, const QString &text);
  // A message whose bracketed phrase links to the element: the text before the first "[" (when not empty),
  // the phrase up to the first "]" as a reference with `elementIdText` as its data (always present), the
  // text after it (when not empty). A text without "[" becomes one reference part.
  TElementMessage *AddElementMessage(TElementMessageKind kind, const QString &text, const QString &elementIdText);

  // Frees every message, then OnClear.
  void Clear();
  // The outermost BeginUpdate clears the list first.
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }

  int Count() const { return int(FItems.size()); }
  TElementMessage *Items(int index) const { return FItems[size_t(index)].get(); }
  // True when some message's kind is in `kinds`.
  bool HasKind(TElementMessageKinds kinds) const;
  // 3 with a message of kind 3; else 2 with one of kinds 2, 4 or 5; else 1 with a hint; else 0.
  int Level() const;
  // Points every element reference whose data is `oldIdText` at `newIdText`.
  void ReplaceElementReference(const QString &oldIdText, const QString &newIdText);

  // The concatenated texts of the message's parts.
  static QString MessageText(const TElementMessage &message);
  // Prepares a value inserted into a message text: cut to 197 characters and "..." when longer than 200,
  // then every control character (0 to 31) replaced by U+FFFD and "[" "]" by "(" ")", so that a value can
  // never break the bracket structure of the text it goes into.
  static QString CleanArgument(const QString &text);

private:
  std::vector<std::unique_ptr<TElementMessage>> FItems;
  int FUpdateCount = 0;
};
