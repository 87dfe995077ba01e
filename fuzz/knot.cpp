// Arbitrary bytes through the knot reader exactly as files arrive (encoding detection, decoding, parsing),
// in both value styles; the tree is then written as text and as bytes (which must agree), read back and
// written again. In the data files' style (no options) the round trip must be exact: once the names that
// cannot be written are left out (as the element loader leaves them out, and as the document's top knot
// gets the scheme's name), the written bytes and the written text each read back to the same tree.
#include "cuKnot.h"

#include <cstddef>
#include <cstdint>

namespace {

int ChildCount(const TKnot &k) {
  int n = 0;
  for (const TKnot *c = k.FirstKnot(); c; c = c->NextKnot())
    ++n;
  return n;
}

bool SameParams(const TKnot &a, const TKnot &b) {
  const TKnotParam *p = a.FirstParam(), *q = b.FirstParam();
  for (; p && q; p = p->Next(), q = q->Next())
    if (p->Name() != q->Name() || p->Kind() != q->Kind() || p->Text() != q->Text() || p->Bytes() != q->Bytes())
      return false;
  return !p && !q;
}

// Pre-order over both trees at once, without recursion (the reader allows thousands of levels); names and
// child counts in pre-order fix the shape.
bool SameTree(const TKnot &a, const TKnot &b) {
  const TNode *m = &a, *n = &b;
  for (; m && n; m = m->NextInTree(&a), n = n->NextInTree(&b)) {
    const TKnot &k = static_cast<const TKnot &>(*m), &l = static_cast<const TKnot &>(*n);
    if (k.Name() != l.Name() || !SameParams(k, l) || ChildCount(k) != ChildCount(l))
      return false;
  }
  return !m && !n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
  for (uint16_t options : {uint16_t(0), koSettingsFileOptions}) {
    auto knot = MakeNode<TKnot>();
    knot->SetInheritedOptions(options);
    knot->LoadFromBytes(bytes);
    const QByteArray written = knot->ToBytes(TTextEncoding::Utf8Bom);
    // The two writers (UTF-16 text and UTF-8 bytes) must agree.
    if (written.sliced(3) != knot->GetText().toUtf8())
      __builtin_trap();
    auto again = MakeNode<TKnot>();
    again->SetInheritedOptions(options);
    again->LoadFromBytes(written);
    again->GetText();
    if (options != 0)
      continue;
    // Parse, write, parse again, compare.
    knot->DropUnwritableNames([](const QString &) {});
    if (!IsWritableKnotName(knot->Name(), TKnotLevel::Top))
      knot->SetName(QStringLiteral("Top"));
    auto fromBytes = MakeNode<TKnot>();
    fromBytes->LoadFromBytes(knot->ToBytes(TTextEncoding::Utf8Bom));
    auto fromText = MakeNode<TKnot>();
    fromText->ParseString(knot->GetText());
    if (!SameTree(*knot, *fromBytes) || fromBytes->HasParseError() || !SameTree(*knot, *fromText) ||
        fromText->HasParseError())
      __builtin_trap();
  }
  return 0;
}
