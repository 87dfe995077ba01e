/*
 * Implements the property tree: each TProperty is a node whose children are properties, loaded
 * from and saved to TKnot trees by name, copied by Assign and reset recursively. A change calls
 * Changed, which walks from the property up through its owners and has each TProperty among them
 * Tell its clients. While FLockCount is above zero, as in the lock scopes of LoadFromKnot and
 * Assign, Tell still runs FollowChange but notifies nobody, and the single Tell after the scope
 * reports the whole batch. TOneValueProperty stores a "Value" parameter before its children, and
 * the boolean, integer, string and enumeration leaves each keep a value and a default.
 */
#include "cuProps.h"

#include "cuKnot.h"

#include <algorithm>

namespace {

// The parameter name every one-value property reads and writes.
const QString ValueParam = QStringLiteral("Value");

bool EqualIgnoringAsciiCase(const QString &a, const QString &b) {
  if (a.size() != b.size())
    return false;
  // Only A to Z are folded, so "Left" equals "LEFT" but other letters must match exactly.
  auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c; };
  for (qsizetype i = 0; i < a.size(); ++i)
    if (lower(a[i].unicode()) != lower(b[i].unicode()))
      return false;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// TProperty

TProperty::TProperty(TProperty *owner, QString name) : FName(std::move(name)) {
  if (owner)
    SetOwner(owner);
}

void TProperty::Tell() {
  // FollowChange runs even while locked; only the clients' calls are held back.
  FollowChange();
  if (FLockCount > 0)
    return;
  FClients.Notify([this](TPropertyClient &client) { client.PropertyChanged(*this); });
}

void TProperty::Changed() {
  // Every ancestor that is a TProperty is told as well, so a leaf's change reaches the clients of
  // each group above it; other nodes in the chain are passed over.
  for (TNode *n = this; n; n = n->Owner())
    if (auto *property = dynamic_cast<TProperty *>(n))
      property->Tell();
}

void TProperty::ResetToDefaults() {
  ResettingToDefaults();
  // Every child is taken to be a TProperty.
  for (TNode *child = FirstChild(); child; child = child->Next())
    static_cast<TProperty *>(child)->ResetToDefaults();
}

void TProperty::LoadFrom(TKnot &parentKnot) {
  // Without a knot of this name the property and its children keep their values; no defaults are
  // applied.
  if (TKnot *knot = parentKnot.FindChild(FName))
    LoadFromKnot(*knot);
}

void TProperty::SaveTo(TKnot &parentKnot) { SaveToKnot(*parentKnot.GetKnot(FName)); }

void TProperty::LoadFromKnot(TKnot &knot) {
  {
    // Holds back this property's notifications caused by the children's loading, so its clients
    // get one call after the scope.
    TLock lock(*this);
    for (TNode *child = FirstChild(); child; child = child->Next())
      static_cast<TProperty *>(child)->LoadFrom(knot);
  }
  Tell();
}

void TProperty::SaveToKnot(TKnot &knot) {
  for (TNode *child = FirstChild(); child; child = child->Next())
    static_cast<TProperty *>(child)->SaveTo(knot);
}

void TProperty::Assign(const TProperty &source) {
  {
    TLock lock(*this);
    const TNode *from = source.FirstChild();
    // Children are paired by position, not by name; the walk stops at the end of the shorter list.
    for (TNode *child = FirstChild(); child && from; child = child->Next(), from = from->Next())
      static_cast<TProperty *>(child)->Assign(*static_cast<const TProperty *>(from));
  }
  Tell();
}

// ---------------------------------------------------------------------------------------------------------
// TOneValueProperty

void TOneValueProperty::SaveTo(TKnot &parentKnot) {
  // At the default nothing is written, the children included, since their saving goes through
  // TProperty::SaveTo.
  if (!IsDefault())
    TProperty::SaveTo(parentKnot);
}

void TOneValueProperty::LoadFromKnot(TKnot &knot) {
  // The value is read directly, without Changed; the Tell in TProperty::LoadFromKnot reports it
  // after the children.
  ReadValue(knot, ValueParam);
  TProperty::LoadFromKnot(knot);
}

void TOneValueProperty::SaveToKnot(TKnot &knot) {
  WriteValue(knot, ValueParam);
  TProperty::SaveToKnot(knot);
}

template <class T> const T &TOneValueProperty::SameKind(const TProperty &self, const TProperty &source) {
  if (const T *same = dynamic_cast<const T *>(&source))
    return *same;
  // A source of another kind throws and leaves the target unchanged.
  throw EException(QStringLiteral("The property \"%1\" cannot take the value of \"%2\", which is of another kind")
                       .arg(self.Name(), source.Name()));
}

// ---------------------------------------------------------------------------------------------------------
// Leaves

TBooleanProperty::TBooleanProperty(TProperty *owner, QString name, bool defaultValue)
    : TOneValueProperty(owner, std::move(name)), FValue(defaultValue), FDefault(defaultValue) {}

void TBooleanProperty::SetValue(bool value) {
  if (value == FValue)
    return;
  FValue = value;
  Changed();
}

void TBooleanProperty::Assign(const TProperty &source) { SetValue(SameKind<TBooleanProperty>(*this, source).Value()); }

void TBooleanProperty::ReadValue(TKnot &knot, const QString &paramName) {
  // Set directly; the Tell that ends LoadFromKnot notifies.
  FValue = knot.ReadBool(paramName, FDefault);
}

void TBooleanProperty::WriteValue(TKnot &knot, const QString &paramName) const { knot.WriteBool(paramName, FValue); }

TIntegerProperty::TIntegerProperty(TProperty *owner, QString name, std::int32_t defaultValue, std::int32_t min,
                                   std::int32_t max)
    : TOneValueProperty(owner, std::move(name)), FValue(defaultValue), FDefault(defaultValue), FMin(min), FMax(max) {}

void TIntegerProperty::SetValue(std::int32_t value) {
  // Example: range 0 to 10, SetValue(15) stores 10, and nothing is told when the value already was
  // 10.
  if (HasRange()) {
    if (value > FMax)
      value = FMax;
    if (value < FMin)
      value = FMin;
  }
  if (value == FValue)
    return;
  FValue = value;
  Changed();
}

void TIntegerProperty::Assign(const TProperty &source) { SetValue(SameKind<TIntegerProperty>(*this, source).Value()); }

void TIntegerProperty::ReadValue(TKnot &knot, const QString &paramName) {
  FValue = knot.ReadInt(paramName, FDefault, FMin, FMax);
}

void TIntegerProperty::WriteValue(TKnot &knot, const QString &paramName) const { knot.WriteInt(paramName, FValue); }

TStringProperty::TStringProperty(TProperty *owner, QString name, QString defaultValue)
    : TOneValueProperty(owner, std::move(name)), FValue(defaultValue), FDefault(std::move(defaultValue)) {}

void TStringProperty::SetValue(const QString &value) {
  if (value == FValue)
    return;
  FValue = value;
  Changed();
}

void TStringProperty::Assign(const TProperty &source) { SetValue(SameKind<TStringProperty>(*this, source).Value()); }

void TStringProperty::ReadValue(TKnot &knot, const QString &paramName) {
  FValue = knot.ReadStr(paramName, FDefault);
}

void TStringProperty::WriteValue(TKnot &knot, const QString &paramName) const { knot.WriteStr(paramName, FValue); }

TEnumProperty::TEnumProperty(TProperty *owner, QString name, QStringList names)
    : TOneValueProperty(owner, std::move(name)), FNames(std::move(names)) {
  // An empty list gets one empty name, so every index range has at least index 0.
  if (FNames.isEmpty())
    FNames.append(QString());
  // The default is the index of the first empty name, or 0 when there is none; {"Left", "",
  // "Right"} gives 1.
  FDefault = std::max(0, int(FNames.indexOf(QString())));
  FValue = FDefault;
}

void TEnumProperty::SetValue(int value) {
  // Out-of-range values are pulled in, e.g. -3 becomes 0.
  value = std::clamp(value, 0, int(FNames.size()) - 1);
  if (value == FValue)
    return;
  FValue = value;
  Changed();
}

void TEnumProperty::Assign(const TProperty &source) { SetValue(SameKind<TEnumProperty>(*this, source).Value()); }

void TEnumProperty::ReadValue(TKnot &knot, const QString &paramName) {
  const QString text = knot.ReadStr(paramName, QString());
  // Empty or unmatched text leaves the default; the first name equal to the text, ignoring ASCII
  // case, wins.
  FValue = FDefault;
  if (text.isEmpty())
    return;
  for (int i = 0; i < FNames.size(); ++i)
    if (EqualIgnoringAsciiCase(FNames[i], text)) {
      FValue = i;
      return;
    }
}

void TEnumProperty::WriteValue(TKnot &knot, const QString &paramName) const { knot.WriteStr(paramName, Text()); }
