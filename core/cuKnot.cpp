/*
 * Provides the conversions for stored values, pooled allocation of knots and their parameters, and
 * the operations of the TKnot tree. Knots are TNode children of knots, and each keeps a singly
 * linked parameter list from FFirstParam to FLastParam. The finders mark every knot they answer as
 * accessed, and the readers mark their parameter. CollectUnaccessed can then list what no code
 * looked at. Writes append a parameter or, under koUniqueParams, overwrite the first one with the
 * name. Text and files go through KnotText, KnotUtf8, AtomicWriteFile and ReadWholeFile.
 */
#include "cuKnot.h"

#include "cuCodeWriters.h"
#include "cuLocalization.h"
#include "cuSlotPool.h"

#include <QIODevice>

#include <algorithm>
#include <cstring>
#include <limits>
#include <thread>
#include <typeinfo>

// ---------------------------------------------------------------------------------------------------------
// Conversions

bool KnotStrToInt(QStringView text, int &value) {
  // Accepts leading spaces, an optional sign, a hex prefix ("$", "x", "X" or "0x"), then digits
  // only. Trailing spaces, other characters, or nothing after the prefix all fail.
  const qsizetype n = text.size();
  qsizetype i = 0;
  while (i < n && text[i] == u' ')
    ++i;
  bool negative = false;
  if (i < n && (text[i] == u'-' || text[i] == u'+'))
    negative = text[i++] == u'-';
  bool hex = false;
  if (i < n && (text[i] == u'$' || text[i] == u'x' || text[i] == u'X')) {
    hex = true;
    ++i;
  } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
    hex = true;
    i += 2;
  }
  if (i >= n)
    return false;
  uint64_t magnitude = 0;
  for (; i < n; ++i) {
    char16_t c = text[i].unicode();
    int digit;
    if (c >= u'0' && c <= u'9')
      digit = c - u'0';
    else if (hex && c >= u'a' && c <= u'f')
      digit = c - u'a' + 10;
    else if (hex && c >= u'A' && c <= u'F')
      digit = c - u'A' + 10;
    else
      return false;
    magnitude = magnitude * (hex ? 16 : 10) + uint64_t(digit);
    // Checking after each digit keeps the 64-bit magnitude from overflowing; "$100000000" fails
    // here.
    if (magnitude > 0xFFFFFFFFull)
      return false;
  }
  if (hex) {
    // Hexadecimal is a 32-bit pattern, so that colours such as $FF000000 read as written.
    uint32_t bits = uint32_t(magnitude);
    // The pattern is taken as is: "$FF000000" gives -16777216, and a sign negates modulo 2^32, so
    // "-$1" gives -1.
    value = int32_t(negative ? 0u - bits : bits);
    return true;
  }
  // A negative decimal may reach 2147483648, so "-2147483648" is accepted while "2147483648"
  // fails.
  if (magnitude > (negative ? 0x80000000ull : 0x7FFFFFFFull))
    return false;
  // Negation is done in unsigned arithmetic, which avoids the signed overflow of negating
  // 2147483648.
  value = negative ? int32_t(0u - uint32_t(magnitude)) : int32_t(magnitude);
  return true;
}

bool IsWritableKnotName(QStringView name, TKnotLevel level) {
  // An empty name is never writable. At the top level a leading '?' is refused too, while a child
  // name may start with it.
  if (name.isEmpty() || (level == TKnotLevel::Top && name.front() == u'?'))
    return false;
  const qsizetype n = name.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t c = name[i].unicode();
    switch (c) {
      case u'\t': case u'\n': case u'\r': case u' ': case u'"': case u'/': case u'<': case u'=': case u'>':
        return false;
      default:
        break;
    }
    if (c >= 0xD800 && c < 0xDC00) {
      // A high surrogate needs a low one right after it, which is then skipped.
      if (i + 1 >= n || name[i + 1].unicode() < 0xDC00 || name[i + 1].unicode() >= 0xE000)
        return false;
      ++i;
    } else if (c >= 0xDC00 && c < 0xE000) {
      return false;
    }
  }
  return true;
}

char16_t Windows1252ToUnicode(uint8_t byte) {
  static const char16_t high[32] = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  // Only bytes 0x80 to 0x9F go through the 32-entry table; every other byte keeps its value as a
  // code unit.
  return byte >= 0x80 && byte < 0xA0 ? high[byte - 0x80] : char16_t(byte);
}

bool IsValidUtf8(QByteArrayView bytes) {
  // Rejects truncated sequences, stray continuation bytes, overlong forms, surrogates and values
  // above U+10FFFF.
  const uint8_t *s = reinterpret_cast<const uint8_t *>(bytes.data());
  const uint8_t *end = s + bytes.size();
  while (s < end) {
    // ASCII runs eight bytes at a time.
    while (end - s >= 8) {
      uint64_t word;
      // memcpy reads the eight bytes without an alignment requirement; a set high bit in any byte
      // leaves the fast loop for the byte-wise check.
      std::memcpy(&word, s, 8);
      if (word & 0x8080808080808080ull)
        break;
      s += 8;
    }
    if (s >= end)
      break;
    uint8_t c = *s;
    if (c < 0x80) {
      ++s;
      continue;
    }
    int more;
    uint32_t min;
    uint32_t cp;
    // 0xC0, 0xC1 and 0xF5 to 0xFF can only start overlong or out-of-range sequences, and bare
    // continuation bytes 0x80 to 0xBF start none, so the else refuses them all.
    if (c >= 0xC2 && c <= 0xDF) {
      more = 1, min = 0x80, cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      more = 2, min = 0x800, cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      more = 3, min = 0x10000, cp = c & 0x07;
    } else {
      return false;
    }
    // end - s counts the lead byte as well, so a lead E2 followed by only one byte gives 2 <= 2
    // and fails.
    if (end - s <= more)
      return false;
    for (int k = 1; k <= more; ++k) {
      if ((s[k] & 0xC0) != 0x80)
        return false;
      cp = (cp << 6) | (s[k] & 0x3F);
    }
    // min catches overlong forms: E0 80 80 decodes to 0, below 0x800.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000))
      return false;
    s += more + 1;
  }
  return true;
}

namespace {

constexpr int SmallNumberCount = 1024;

// Exact comparison of names, inline: names are short, and the lookups of knots and parameters by name
// compare many of them.
bool SameName(const QString &a, QStringView b) {
  // Compares UTF-16 code units exactly, with no case folding or normalization.
  return a.size() == b.size() && std::memcmp(a.constData(), b.data(), size_t(b.size()) * sizeof(QChar)) == 0;
}

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9')
    return c - u'0';
  if (c >= u'a' && c <= u'f')
    return c - u'a' + 10;
  if (c >= u'A' && c <= u'F')
    return c - u'A' + 10;
  return -1;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Allocation

namespace {

// The thread that made the process's first knot: the interface thread. (The sanitizer build takes knots from
// the general allocator and never asks.)
[[maybe_unused]] bool OnFirstKnotThread() {
  // The static is initialized on the first call only, so the thread making that call becomes the
  // interface thread.
  static const std::thread::id first = std::this_thread::get_id();
  return std::this_thread::get_id() == first;
}

// The interface thread takes its knots from pools of its own and every other thread from a second set, so
// that a thread building or freeing a large tree (the background save's) never holds a lock that a
// keystroke waits for; a knot freed on the other side goes back to the pool it came from. The pools live
// until the process ends, since knots may still be freed while it exits.
template <class T> TSlotPool &PoolOf() {
  // Each T has two pools, created together on the first call for T; the calling thread picks which
  // one serves.
  static TSlotPool *const first = new TSlotPool(sizeof(T));
  static TSlotPool *const others = new TSlotPool(sizeof(T));
  return OnFirstKnotThread() ? *first : *others;
}

// Objects of exactly type T come from T's pool, except in the sanitizer build; anything else (a size of a
// class derived from T) from the general allocator.
template <class T> void *AllocateObject(std::size_t size) {
  static_assert(alignof(T) <= alignof(void *), "pool slots are aligned like pointers");
  // In the sanitizer build every size goes to the general allocator, and the pools are never
  // touched.
  if constexpr (!AddressSanitizerBuild)
    if (size == sizeof(T))
      return PoolOf<T>().Allocate();
  return ::operator new(size);
}

template <class T> void ReleaseObject(void *object, std::size_t size) {
  if constexpr (!AddressSanitizerBuild)
    if (size == sizeof(T)) {
      PoolOf<T>().Release(object);
      return;
    }
  ::operator delete(object);
}

}  // namespace

void *TKnotParam::operator new(std::size_t size) { return AllocateObject<TKnotParam>(size); }
void TKnotParam::operator delete(void *object, std::size_t size) { ReleaseObject<TKnotParam>(object, size); }
void *TKnot::operator new(std::size_t size) { return AllocateObject<TKnot>(size); }
void TKnot::operator delete(void *object, std::size_t size) { ReleaseObject<TKnot>(object, size); }

// ---------------------------------------------------------------------------------------------------------
// TKnotParam

const QString &TKnotParam::Text() const {
  // The static empty string gives a reference to answer when the value is no text.
  static const QString none;
  const QString *text = std::get_if<QString>(&FValue);
  return text ? *text : none;
}

const QByteArray &TKnotParam::Bytes() const {
  static const QByteArray none;
  if (const QByteArray *bytes = std::get_if<QByteArray>(&FValue))
    return *bytes;
  // A BinaryRef holds only a pointer, so the referenced array must stay alive while the parameter
  // can be read.
  if (const QByteArray *const *ref = std::get_if<const QByteArray *>(&FValue))
    return **ref;
  return none;
}

QString TKnotParam::TextValue() const {
  switch (Kind()) {
    case TKnotParamKind::Text:
      return std::get<QString>(FValue);
    case TKnotParamKind::Binary:
    case TKnotParamKind::BinaryRef:
      // Bytes show as uppercase hex with two digits each, so {0x0A, 0xFF} gives "0AFF". ReadBinary
      // reads this form back.
      return QString::fromLatin1(Bytes().toHex().toUpper());
    case TKnotParamKind::None:
      break;
  }
  return QString();
}

// Appends the parameter's name to its knot's path, as in "Root.Window.Left".
QString TKnotParam::Path() const { return FKnot->Path() + QLatin1Char('.') + FName; }

// ---------------------------------------------------------------------------------------------------------
// TKnot: structure

namespace {

// The typeid comparison answers plain knots without a dynamic_cast; the cast catches classes
// derived from TKnot.
bool IsKnot(const TNode *node) { return typeid(*node) == typeid(TKnot) || dynamic_cast<const TKnot *>(node); }

// The node after `n`'s subtree in pre-order, staying below `stop`.
TNode *NextAfterSubtree(TNode *n, const TNode *stop) {
  // Climbs the owners until one has a next sibling. It stops at stop, so the walk never leaves
  // stop's subtree, and it answers nullptr once that subtree is done.
  for (; n && n != stop; n = n->Owner())
    if (n->Next())
      return n->Next();
  return nullptr;
}

}  // namespace

TKnot::~TKnot() { ClearParams(); }

void TKnot::OwnerChanged() {
  // A knot placed under a knot takes that owner's inherited options for its whole subtree; under
  // another node, or with no owner, it keeps its own.
  TNode *owner = TNode::Owner();
  if (owner && IsKnot(owner))
    SetInheritedOptions(static_cast<TKnot *>(owner)->FInheritedOptions);
}

void TKnot::ChildInserting(TNode *child, TNode *before) {
  // The check keeps every child of a knot a knot, which the static_casts to TKnot elsewhere in
  // this file rely on.
  if (!IsKnot(child))
    throw EException(QStringLiteral("A knot can hold only knots"));
}

void TKnot::SetInheritedOptions(uint16_t options) {
  // Every knot of the subtree, this one included, gets the value, so afterwards all of them carry
  // the same options.
  if (FInheritedOptions == options)
    return;
  for (TNode *n = this; n; n = n->NextInTree(this))
    static_cast<TKnot *>(n)->FInheritedOptions = options;
}

void TKnot::SetAccessed(bool accessed) {
  if (accessed)
    FState |= ksAccessed;
  else
    FState &= uint8_t(~ksAccessed);
}

void TKnot::SetAccessedDeep(bool accessed) {
  for (TNode *n = this; n; n = n->NextInTree(this)) {
    TKnot *k = static_cast<TKnot *>(n);
    // Sets the flag on each knot of the subtree and on every parameter of each.
    k->SetAccessed(accessed);
    for (TKnotParam *p = k->FFirstParam; p; p = p->FNext)
      p->FAccessed = accessed;
  }
}

TKnot *TKnot::AddChild(const QString &name) {
  TKnot *child = new TKnot(name);
  child->SetOwner(this);
  return child;
}

TKnot *TKnot::GetKnot(const QString &name) {
  TKnot *k = FindChild(name);
  // A knot created by a lookup is marked accessed too, so reading code that makes one does not get
  // it reported as unaccessed.
  return k ? k : AddChild(name)->MarkAccessed();
}

TKnot *TKnot::FindChild(const QString &name) { return FindChildAfter(name, nullptr); }

TKnot *TKnot::FindChildAfter(const QString &name, const TKnot *after) {
  // Passing the previous match as after walks all children of one name in order; nullptr starts at
  // the first child.
  for (TKnot *k = after ? after->NextKnot() : FirstKnot(); k; k = k->NextKnot())
    if (SameName(k->FName, name))
      return k->MarkAccessed();
  return nullptr;
}

TKnot *TKnot::FindNextNamed(const QString &name) {
  for (TKnot *k = NextKnot(); k; k = k->NextKnot())
    if (SameName(k->FName, name))
      return k->MarkAccessed();
  return nullptr;
}

TKnot *TKnot::FindPath(const QString &path, TPathLookup lookup) {
  const bool create = lookup == TPathLookup::Create;
  TKnot *k = this;
  // "a.b.c" walks three levels. Create mode makes missing knots, while the other mode answers
  // nullptr at the first one missing. An empty segment looks up a child named "".
  for (QStringView name : QStringView(path).split(u'.')) {
    const QString n = name.toString();
    k = create ? k->GetKnot(n) : k->FindChild(n);
    if (!k)
      return nullptr;
  }
  return k;
}

TKnot *TKnot::FirstChild() {
  TKnot *k = FirstKnot();
  return k ? k->MarkAccessed() : nullptr;
}

TKnot *TKnot::LastChild() {
  // The cast needs no check, because ChildInserting admits only knots.
  TKnot *k = static_cast<TKnot *>(TNode::LastChild());
  return k ? k->MarkAccessed() : nullptr;
}

TKnot *TKnot::NextSibling() {
  TKnot *k = NextKnot();
  return k ? k->MarkAccessed() : nullptr;
}

TKnot *TKnot::Owner() {
  TNode *o = TNode::Owner();
  // A top knot, or one under a node that is no knot, answers nullptr.
  return o && IsKnot(o) ? static_cast<TKnot *>(o)->MarkAccessed() : nullptr;
}

void TKnot::Clear() {
  // FInheritedOptions comes from the owner and survives; the name, own options, parameters,
  // children and state are reset.
  FName.clear();
  FAddedOptions = FRemovedOptions = 0;
  ClearParams();
  ClearChildren();
  FState = 0;
}

void TKnot::ClearParams() {
  TKnotParam *p = FFirstParam;
  // Head and tail are cleared first; then the detached chain is deleted, with each next link read
  // before its node goes.
  FFirstParam = FLastParam = nullptr;
  while (p) {
    TKnotParam *next = p->FNext;
    delete p;
    p = next;
  }
}

void TKnot::CopyFrom(const TKnot &source) {
  // Pre-order over the source with the path of (source, copy) pairs from the top to the current knot.
  std::vector<std::pair<const TNode *, TKnot *>> path;
  for (const TNode *n = &source; n; n = n->NextInTree(&source)) {
    const TKnot *s = static_cast<const TKnot *>(n);
    TKnot *d = this;
    if (n != &source) {
      // In pre-order, n's owner is still on the stack. After copying a, a.b and a.b.c, visiting
      // a.d pops c's and b's pairs.
      while (path.back().first != n->Owner())
        path.pop_back();
      // AddChild hangs the new knot under the owner's copy, and its SetOwner gives it that copy's
      // inherited options.
      d = path.back().second->AddChild(s->FName);
    } else {
      d->FName = s->FName;
    }
    d->FAddedOptions = s->FAddedOptions;
    d->FRemovedOptions = s->FRemovedOptions;
    for (const TKnotParam *p = s->FFirstParam; p; p = p->FNext)
      d->AppendParam(p->FName)->FValue = p->FValue;
    path.emplace_back(n, d);
  }
}

void TKnot::Assign(const TKnot &source) {
  if (&source == this)
    return;
  // Copy first: the source may lie inside this knot's own subtree.
  TNodePtr<TKnot> copy(new TKnot);
  // The copy first takes this knot's inherited options, so its children already carry the ones
  // they will have once moved under this knot.
  copy->FInheritedOptions = FInheritedOptions;
  copy->CopyFrom(source);
  Clear();
  FName = copy->FName;
  FAddedOptions = copy->FAddedOptions;
  FRemovedOptions = copy->FRemovedOptions;
  FFirstParam = std::exchange(copy->FFirstParam, nullptr);
  FLastParam = std::exchange(copy->FLastParam, nullptr);
  // The moved parameters still name the copy as their knot until they are repointed here.
  for (TKnotParam *p = FFirstParam; p; p = p->FNext)
    p->FKnot = this;
  // Each SetOwner takes the child out of the copy, so the loop ends once the copy has no first
  // child left.
  while (TNode *child = copy->TNode::FirstChild())
    child->SetOwner(this);
}

bool TKnot::IsEmpty() const {
  // Empty when no knot of the subtree has parameters, and none of them holds children under
  // koPositionalChildren.
  for (const TNode *n = this; n; n = n->NextInTree(this)) {
    const TKnot *k = static_cast<const TKnot *>(n);
    // A subtree of knots with no parameters counts as empty, unless a knot with children has
    // koPositionalChildren among its options.
    if (k->FFirstParam || (k->HasChildren() && (k->Options() & koPositionalChildren)))
      return false;
  }
  return true;
}

QString TKnot::Path() const {
  // Collected from this knot up to the top, then built from the top down. Under an owner with
  // koPositionalChildren a 1-based index follows the name, as in "Root.Rows.Row[3]".
  std::vector<const TKnot *> chain;
  for (const TKnot *k = this; k; k = k->OwnerKnot())
    chain.push_back(k);
  QString path = chain.back()->FName;
  for (auto it = chain.rbegin() + 1; it != chain.rend(); ++it) {
    const TKnot *k = *it;
    path += QLatin1Char('.') + k->FName;
    if (k->OwnerKnot()->Options() & koPositionalChildren)
      path += QLatin1Char('[') + QString::number(k->IndexInOwner() + 1) + QLatin1Char(']');
  }
  return path;
}

bool TKnot::CollectUnaccessed(std::vector<TKnot *> &knots, std::vector<TKnotParam *> &params,
                              TUnaccessedScope scope) {
  const bool testSelf = scope == TUnaccessedScope::WithSelf;
  const size_t before = knots.size() + params.size();
  TNode *n = this;
  while (n) {
    TKnot *k = static_cast<TKnot *>(n);
    // An unaccessed knot is listed once and its subtree skipped, so none of its own parameters or
    // children are listed. Without WithSelf the start knot is never listed, but its parameters are
    // checked.
    if ((n != this || testSelf) && !k->IsAccessed()) {
      knots.push_back(k);
      n = n == this ? nullptr : NextAfterSubtree(n, this);
      continue;
    }
    for (TKnotParam *p = k->FFirstParam; p; p = p->FNext)
      if (!p->FAccessed)
        params.push_back(p);
    n = n->NextInTree(this);
  }
  // Answers whether this call added anything, so lists that already hold entries can be passed in
  // again.
  return knots.size() + params.size() > before;
}

void TKnot::DropUnwritableNames(const std::function<void(const QString &path)> &dropped) {
  // Doomed knots are freed only after the walk, which therefore never reads a freed node. Their
  // subtrees are skipped, so nothing below them is reported separately.
  std::vector<TKnot *> doomed;
  TNode *n = this;
  while (n) {
    TKnot *k = static_cast<TKnot *>(n);
    // The start knot's own name is not checked, but its parameters are.
    if (n != this && !IsWritableKnotName(k->FName, TKnotLevel::Child)) {
      dropped(k->Path());
      doomed.push_back(k);
      n = NextAfterSubtree(n, this);
      continue;
    }
    // One pass relinks the kept parameters.
    TKnotParam *kept = nullptr, *last = nullptr;
    for (TKnotParam *p = k->FFirstParam; p;) {
      TKnotParam *next = p->FNext;
      if (IsWritableKnotName(p->FName, TKnotLevel::Child)) {
        // Kept parameters are relinked into a new chain in their original order.
        last = TKnotParam::List::Append(kept, last, p);
      } else {
        // The path is taken before the delete, because it reads the parameter's name and knot.
        dropped(p->Path());
        delete p;
      }
      p = next;
    }
    k->FFirstParam = kept;
    k->FLastParam = last;
    n = n->NextInTree(this);
  }
  for (TKnot *k : doomed)
    k->Free();
}

// ---------------------------------------------------------------------------------------------------------
// TKnot: parameters

TKnotParam *TKnot::AppendParam(const QString &name) {
  TKnotParam *p = new TKnotParam(this, name);
  FLastParam = TKnotParam::List::Append(FFirstParam, FLastParam, p);
  return p;
}

// Always appends, even under koUniqueParams, which only ParamForWrite honours.
TKnotParam *TKnot::AddParam(const QString &name) { return AppendParam(name); }

int TKnot::ParamCount() const {
  int n = 0;
  for (TKnotParam *p = FFirstParam; p; p = p->FNext)
    ++n;
  return n;
}

// Answers the first parameter with the name, and marks nothing accessed; HasParam and the Read
// methods do the marking.
TKnotParam *TKnot::FindParam(QStringView name) const {
  for (TKnotParam *p = FFirstParam; p; p = p->FNext)
    if (SameName(p->FName, name))
      return p;
  return nullptr;
}

bool TKnot::HasParam(QStringView name) {
  TKnotParam *p = FindParam(name);
  if (p)
    p->FAccessed = true;
  return p;
}

TKnotParam *TKnot::ParamForWrite(const QString &name) {
  // Under koUniqueParams the first parameter with the name is overwritten; otherwise each write
  // appends, so a name can appear several times.
  if (Options() & koUniqueParams)
    if (TKnotParam *p = FindParam(name))
      return p;
  return AppendParam(name);
}

QString TKnot::ReadStr(QStringView name, const QString &defaultValue) {
  TKnotParam *p = FindParam(name);
  if (!p)
    return defaultValue;
  p->FAccessed = true;
  // A binary value reads as its hex digits.
  return p->TextValue();
}

int TKnot::ReadInt(QStringView name, int defaultValue, int min, int max) {
  TKnotParam *p = FindParam(name);
  if (!p)
    return defaultValue;
  p->FAccessed = true;
  int value;
  // A text is converted where it lies; only the binary kinds need their digits made.
  if (!(p->Kind() == TKnotParamKind::Text ? KnotStrToInt(p->Text(), value) : KnotStrToInt(p->TextValue(), value)))
    return defaultValue;
  // min == max turns the range check off; RestorePlacement passes (0, 0) for that. Out of range
  // gives the default, not a clamped value: with default 5 and range 1 to 10, "12" gives 5.
  if (min != max && (value < min || value > max))
    return defaultValue;
  return value;
}

bool TKnot::ReadBool(QStringView name, bool defaultValue) {
  TKnotParam *p = FindParam(name);
  if (!p)
    return defaultValue;
  p->FAccessed = true;
  // Only a text can be "1" or "0": no value gives "", and binary values give an even number of digits.
  if (p->Kind() != TKnotParamKind::Text)
    return defaultValue;
  const QString &text = p->Text();
  if (text == u"1")
    return true;
  if (text == u"0")
    return false;
  return defaultValue;
}

bool TKnot::ReadBinary(QStringView name, QByteArray &bytes) {
  TKnotParam *p = FindParam(name);
  // A missing parameter, or one without a value, answers true and leaves bytes as the caller set
  // them.
  if (!p)
    return true;
  p->FAccessed = true;
  switch (p->Kind()) {
    case TKnotParamKind::None:
      return true;
    case TKnotParamKind::Binary:
    case TKnotParamKind::BinaryRef:
      bytes = p->Bytes();
      return true;
    case TKnotParamKind::Text:
      break;
  }
  const QString &text = std::get<QString>(p->FValue);
  // An odd length fails with bytes unchanged. A bad digit further on clears bytes and fails.
  if (text.size() % 2)
    return false;
  bytes.resize(text.size() / 2);
  const char16_t *s = reinterpret_cast<const char16_t *>(text.constData());
  char *d = bytes.data();
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    int high = HexDigit(s[2 * i]), low = HexDigit(s[2 * i + 1]);
    if (high < 0 || low < 0) {
      bytes.clear();
      return false;
    }
    // Two digits make one byte: "0AFF" gives 0x0A and 0xFF.
    d[i] = char(high << 4 | low);
  }
  return true;
}

void TKnot::WriteStr(const QString &name, const QString &text) { ParamForWrite(name)->SetText(text); }
namespace {
// Small numbers (positions, counts, flags) are most of what documents store; their texts are made once and
// shared, so that writing one costs no allocation. Larger values are formatted each time.
const QString &SmallNumberText(int value) {
  // The table is built once, on the first call, and then shared.
  static const std::vector<QString> texts = [] {
    std::vector<QString> t(SmallNumberCount);
    for (int i = 0; i < SmallNumberCount; ++i)
      t[size_t(i)] = QString::number(i);
    return t;
  }();
  // value must lie in 0 to SmallNumberCount - 1; WriteInt checks that before calling.
  return texts[size_t(value)];
}
}  // namespace

void TKnot::WriteInt(const QString &name, int value) {
  // 7 takes the shared text, while -1 and 1024 are formatted anew.
  ParamForWrite(name)->SetText(value >= 0 && value < SmallNumberCount ? SmallNumberText(value)
                                                                     : QString::number(value));
}
void TKnot::WriteBool(const QString &name, bool value) {
  ParamForWrite(name)->SetText(value ? QStringLiteral("1") : QStringLiteral("0"));
}
void TKnot::WriteBinary(const QString &name, const QByteArray &bytes) { ParamForWrite(name)->SetBinary(bytes); }
void TKnot::WriteBinaryRef(const QString &name, const QByteArray &bytes) {
  ParamForWrite(name)->SetBinaryRef(bytes);
}

// ---------------------------------------------------------------------------------------------------------
// TKnot: window placement

namespace {
bool HasSizeableBorder(TFormBorderStyle style) { return style == TFormBorderStyle::Sizeable; }
bool StoresSize(TFormBorderStyle style) {
  return style == TFormBorderStyle::None || style == TFormBorderStyle::Sizeable || style == TFormBorderStyle::SizeToolWin;
}
int ClampToInt(qint64 v) {
  return int(std::clamp<qint64>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
}  // namespace

void TKnot::SavePlacement(const TFormGeometry &form) {
  const TFormBorderStyle style = form.BorderStyle();
  // Maximized is stored only for a sizeable window with a maximize button, the same condition
  // under which RestorePlacement reads it.
  if (HasSizeableBorder(style) && form.HasMaximizeButton())
    WriteBool(QStringLiteral("Maximized"), form.IsMaximized());
  // A maximized window keeps the normal bounds stored before.
  if (form.IsMaximized())
    return;
  // Left and Top are always stored; Width and Height only for border styles with a free size.
  const QRect bounds = form.Bounds();
  WriteInt(QStringLiteral("Left"), bounds.left());
  WriteInt(QStringLiteral("Top"), bounds.top());
  if (StoresSize(style)) {
    WriteInt(QStringLiteral("Width"), bounds.width());
    WriteInt(QStringLiteral("Height"), bounds.height());
  }
}

// A stored position that does not keep the window inside the virtual desktop is ignored (not clamped);
// the ranges start at the desktop's own left and top, which are negative when monitors lie left of or
// above the primary one.
void TKnot::RestorePlacement(TFormGeometry &form) {
  const TFormBorderStyle style = form.BorderStyle();
  if (HasSizeableBorder(style) && form.HasMaximizeButton() && ReadBool(u"Maximized", false)) {
    form.Maximize();
    return;
  }
  if (!HasParam(u"Left"))
    return;
  const QRect bounds = form.Bounds();
  int width = bounds.width(), height = bounds.height();
  if (StoresSize(style)) {
    // Sizes that would carry the window's edges out of the coordinate range keep the current ones.
    constexpr int maxExtent = 1 << 30;
    // The (0, 0) range accepts any int; the extent check below limits it.
    width = ReadInt(u"Width", width, 0, 0);
    height = ReadInt(u"Height", height, 0, 0);
    if (width < -maxExtent || width > maxExtent)
      width = bounds.width();
    if (height < -maxExtent || height > maxExtent)
      height = bounds.height();
  }
  const QRect desktop = form.VirtualDesktop();
  // The highest left is the desktop's right edge minus the width, computed in 64 bits and clamped.
  // With a desktop left of -1920, width 3840 and a window width of 800, left must lie in
  // -1920..1120; a stored 1500 keeps the current left.
  const int left = ReadInt(u"Left", bounds.left(), desktop.left(),
                           ClampToInt(qint64(desktop.left()) + desktop.width() - width));
  const int top = ReadInt(u"Top", bounds.top(), desktop.top(),
                          ClampToInt(qint64(desktop.top()) + desktop.height() - height));
  // Each of left and top falls back to the current value separately, while the size is applied as
  // read.
  form.SetBounds(QRect(left, top, width, height));
}

// ---------------------------------------------------------------------------------------------------------
// TKnot: text

QString TKnot::GetText() const { return KnotText(*this); }

QByteArray TKnot::ToBytes(TTextEncoding encoding) const {
  return KnotUtf8(*this, encoding);
}

void TKnot::SaveToStream(QIODevice &stream, TTextEncoding encoding) const {
  const QByteArray bytes = ToBytes(encoding);
  // The text is built whole before writing, and a short write raises with the device's error text.
  if (stream.write(bytes) != bytes.size())
    throw EException(stream.errorString());
}

void TKnot::SaveToFile(const QString &fileName, TTextEncoding encoding, const TTempFileNamer &namer) const {
  // No access is passed, so a replaced file keeps its former permission bits.
  AtomicWriteFile(fileName, ToBytes(encoding), namer);
}

void TKnot::LoadFromStream(QIODevice &stream) {
  const QByteArray bytes = stream.readAll();
  LoadFromBytes(bytes);
}

// ReadWholeFile raises for a missing or unreadable file before any parsing starts.
void TKnot::LoadFromFile(const QString &fileName) { LoadFromBytes(ReadWholeFile(fileName)); }
