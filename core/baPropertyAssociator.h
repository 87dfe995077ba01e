// Bindings between a dialog's controls and settings properties, kept apart from the widgets.
//
// Each association holds the value its control shows. It is filled from its property when it is made;
// the control then edits only the association, and nothing reaches the property until ApplyAll writes
// every association back with the property's SetValue, in the order the associations were made. A
// property notifies only when its value really changes, so n changed values give n notifications.
#pragma once

#include "cuProps.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class TPropertyAssociation {
public:
  virtual ~TPropertyAssociation() = default;
  // Writes the edited value into the property.
  virtual void Apply() = 0;
};

// A check box.
class TBooleanAssociation : public TPropertyAssociation {
public:
  explicit TBooleanAssociation(TBooleanProperty &property) : FProperty(property), FChecked(property.Value()) {}
  bool Checked() const { return FChecked; }
  void SetChecked(bool checked) { FChecked = checked; }
  void Apply() override { FProperty.SetValue(FChecked); }

private:
  TBooleanProperty &FProperty;
  bool FChecked;
};

// An integer field limited to the property's range (when it has one).
class TIntegerAssociation : public TPropertyAssociation {
public:
  explicit TIntegerAssociation(TIntegerProperty &property) : FProperty(property), FValue(property.Value()) {}
  int Value() const { return FValue; }
  // A value outside the range is brought into it, as the field limits typing.
  void SetValue(int value);
  int Min() const { return FProperty.Min(); }
  int Max() const { return FProperty.Max(); }
  void Apply() override { FProperty.SetValue(FValue); }

private:
  TIntegerProperty &FProperty;
  int FValue;
};

// A text field.
class TStringAssociation : public TPropertyAssociation {
public:
  explicit TStringAssociation(TStringProperty &property) : FProperty(property), FText(property.Value()) {}
  const QString &Text() const { return FText; }
  void SetText(const QString &text) { FText = text; }
  void Apply() override { FProperty.SetValue(FText); }

private:
  TStringProperty &FProperty;
  QString FText;
};

// A drop-down list: the texts it shows and the selected index (-1: none selected).
class TChoiceAssociation : public TPropertyAssociation {
public:
  const QStringList &Texts() const { return FTexts; }
  int Index() const { return FIndex; }
  // An index outside the list selects none.
  void SetIndex(int index) { FIndex = index >= 0 && index < FTexts.size() ? index : -1; }

protected:
  explicit TChoiceAssociation(QStringList texts) : FTexts(std::move(texts)) {}

private:
  QStringList FTexts;
  int FIndex = -1;
};

// A list of an enumeration's values, shown by `texts` (one per name of the enumeration, in its order).
// None selected applies the default.
class TEnumAssociation : public TChoiceAssociation {
public:
  TEnumAssociation(TEnumProperty &property, QStringList texts);
  void Apply() override { FProperty.SetValue(Index() < 0 ? FProperty.Default() : Index()); }

private:
  TEnumProperty &FProperty;
};

// A list of the string values `values`, shown by `texts` (one per value). A stored value that is not in
// the list shows the item `fallback`, so that applying stores that item's value; none selected applies
// the empty string.
class TStringChoiceAssociation : public TChoiceAssociation {
public:
  TStringChoiceAssociation(TStringProperty &property, QStringList values, QStringList texts, int fallback);
  const QStringList &Values() const { return FValues; }
  void Apply() override { FProperty.SetValue(Index() < 0 ? QString() : FValues[Index()]); }

private:
  TStringProperty &FProperty;
  QStringList FValues;
};

// The associations of one dialog, in the order they were made; it owns them.
class TPropertyAssociator {
public:
  template <class T, class... TArgs> T &Add(TArgs &&...args) {
    auto association = std::make_unique<T>(std::forward<TArgs>(args)...);
    T &result = *association;
    FAssociations.push_back(std::move(association));
    return result;
  }
  // Writes every association into its property, in the order they were made.
  void ApplyAll();

private:
  std::vector<std::unique_ptr<TPropertyAssociation>> FAssociations;
};
