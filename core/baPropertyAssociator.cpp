/*
 * Integer clamping, the two list constructors, which check their texts against the property and
 * pick the starting item, and the write-back loop.
 */
#include "baPropertyAssociator.h"

#include "cuClasses.h"

#include <algorithm>

void TIntegerAssociation::SetValue(int value) {
  // Without a range the value is kept as given; with range 0..10, 15 becomes 10 and -3 becomes 0.
  FValue = FProperty.HasRange() ? std::clamp(value, FProperty.Min(), FProperty.Max()) : value;
}

TEnumAssociation::TEnumAssociation(TEnumProperty &property, QStringList texts)
    : TChoiceAssociation(std::move(texts)), FProperty(property) {
  if (Texts().size() != FProperty.Names().size())
    throw EException(QStringLiteral("An enumeration's list needs one text per value"));
  // A stored value outside the names' positions makes SetIndex select none.
  SetIndex(FProperty.Value());
}

TStringChoiceAssociation::TStringChoiceAssociation(TStringProperty &property, QStringList values, QStringList texts,
                                                   int fallback)
    : TChoiceAssociation(std::move(texts)), FProperty(property), FValues(std::move(values)) {
  if (Texts().size() != FValues.size())
    throw EException(QStringLiteral("A list needs one text per value"));
  const qsizetype at = FValues.indexOf(FProperty.Value());
  // Values {"a","b"} with stored "c" give -1 here, so `fallback` is used; a fallback outside the
  // list also selects none.
  SetIndex(at >= 0 ? int(at) : fallback);
}

void TPropertyAssociator::ApplyAll() {
  for (const std::unique_ptr<TPropertyAssociation> &association : FAssociations)
    association->Apply();
}
