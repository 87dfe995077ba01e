// Property trees: typed settings values held in a tree of nodes, loaded from and saved to knot trees.
//
// A group node has child properties; a leaf (TOneValueProperty) holds one value with a default. Every
// property is stored as its own knot, named after the property, under its owner's knot; a leaf's value is
// the parameter "Value" of its knot, written only when it differs from the default. Loading never fails:
// a missing knot keeps the current value, an unreadable or out-of-range value gives the default.
//
// Changes: when a value changed, Changed() tells the leaf and every ancestor, the leaf first; a load or an
// assignment of a node tells the node once it finished. A node told of a change first follows it
// (FollowChange) and then calls its clients (TPropertyClient) with itself, unless it is locked (while it
// loads or assigns its children, which it reports once at the end).
#pragma once

#include "cuClasses.h"
#include "cuObservers.h"

#include <QString>
#include <QStringList>

class TKnot;
class TProperty;

// What follows a property node: the node's own value, or a value below it, changed, or a load or an
// assignment of the node finished. `property` is the node the client was added to.
class TPropertyClient {
public:
  virtual void PropertyChanged(TProperty &property) = 0;

protected:
  ~TPropertyClient() = default;
};

class TProperty : public TNode {
public:
  // Creates the property as the last child of `owner` (nullptr for a root or a detached node).
  // Children are stored in the order of their creation.
  TProperty(TProperty *owner, QString name);

  const QString &Name() const { return FName; }

  // Clients are not owned: each removes itself before it goes (TObservers).
  void AddClient(TPropertyClient &client) { FClients.Add(client); }
  void RemoveClient(TPropertyClient &client) { FClients.Remove(client); }
  int ClientCount() const { return FClients.Count(); }

  // Finds the child knot of `parentKnot` named Name() and loads from it; without one nothing changes.
  virtual void LoadFrom(TKnot &parentKnot);
  // Saves into the child knot of `parentKnot` named Name(), created when missing.
  virtual void SaveTo(TKnot &parentKnot);
  // Loads the children from `knot` (the property's own knot, or the file's root knot for a root
  // property), then notifies once.
  virtual void LoadFromKnot(TKnot &knot);
  virtual void SaveToKnot(TKnot &knot);
  // Copies the values of `source`, a tree of the same shape: every child from the child at the same
  // position, then notifies once. Raises EException when a leaf meets a leaf of another kind.
  virtual void Assign(const TProperty &source);

  // Tells the node and its ancestors, in that order, that this property's value changed.
  void Changed();
  // Calls ResettingToDefaults on every node of the subtree, a node before its children, first child first.
  void ResetToDefaults();

protected:
  // The node hears of a change, before its clients and also while it is locked: a node that keeps what
  // it derives from its children brings that up to date here.
  virtual void FollowChange() {}
  // The tree is being reset to its defaults: a group whose default must be computed at run time sets it.
  virtual void ResettingToDefaults() {}

  // Locks the node's notifications for its lifetime (also when an exception leaves the scope).
  class TLock {
  public:
    explicit TLock(TProperty &p) : FProperty(p) { ++FProperty.FLockCount; }
    ~TLock() { --FProperty.FLockCount; }
    TLock(const TLock &) = delete;
    TLock &operator=(const TLock &) = delete;

  private:
    TProperty &FProperty;
  };

private:
  // FollowChange, then the clients unless the node is locked.
  void Tell();

  QString FName;
  TObservers<TPropertyClient> FClients;
  std::int32_t FLockCount = 0;
};

// The process-wide node of one settings unit, behind its accessor (SheetFormSettings() and the like). The
// node has one owner at a time: the tree it hangs in (the application's settings tree attaches it with
// SetOwner and frees it with itself), or, while it hangs in none, this slot, until process end. Get's
// pointer is a view: it is cleared when the node is freed, and the next Get makes a new node with its
// default values.
template <class T> class TGlobalSettings {
public:
  static T &Get() {
    if (!FCurrent) {
      auto *node = new TSlotNode();
      FDetached.reset(node);
      FCurrent = node;
    }
    return *FCurrent;
  }

private:
  class TSlotNode final : public T {
  public:
    TSlotNode() : T(nullptr) {}

  protected:
    void Freeing() override {
      FFreeing = true;
      FCurrent = nullptr;
      T::Freeing();
    }
    // Attached: the tree owns the node; detached again (not while freed): the slot does.
    void OwnerChanged() override {
      T::OwnerChanged();
      if (FFreeing)
        return;
      if (this->Owner())
        (void)FDetached.release();
      else
        FDetached.reset(this);
    }

  private:
    bool FFreeing = false;
  };

  static inline T *FCurrent = nullptr;
  static inline TNodePtr<T> FDetached;
};

// A leaf with one value stored as the parameter "Value" of its own knot.
class TOneValueProperty : public TProperty {
public:
  using TProperty::TProperty;

  // Nothing when the value is the default.
  void SaveTo(TKnot &parentKnot) override;
  void LoadFromKnot(TKnot &knot) override;
  void SaveToKnot(TKnot &knot) override;

  virtual bool IsDefault() const = 0;

protected:
  // Sets the value from the parameter without notifying (the surrounding load notifies once).
  virtual void ReadValue(TKnot &knot, const QString &paramName) = 0;
  virtual void WriteValue(TKnot &knot, const QString &paramName) const = 0;
  // The source as the same kind as this leaf; raises EException for another kind.
  template <class T> static const T &SameKind(const TProperty &self, const TProperty &source);
};

// Stored as "1" or "0".
class TBooleanProperty : public TOneValueProperty {
public:
  TBooleanProperty(TProperty *owner, QString name, bool defaultValue);

  bool Value() const { return FValue; }
  bool Default() const { return FDefault; }
  void SetValue(bool value);

  bool IsDefault() const override { return FValue == FDefault; }
  void Assign(const TProperty &source) override;

protected:
  void ReadValue(TKnot &knot, const QString &paramName) override;
  void WriteValue(TKnot &knot, const QString &paramName) const override;

private:
  bool FValue, FDefault;
};

// A signed 32-bit value, stored in decimal; when `min` differs from `max` it is kept in that range.
class TIntegerProperty : public TOneValueProperty {
public:
  TIntegerProperty(TProperty *owner, QString name, std::int32_t defaultValue, std::int32_t min, std::int32_t max);

  std::int32_t Value() const { return FValue; }
  std::int32_t Default() const { return FDefault; }
  std::int32_t Min() const { return FMin; }
  std::int32_t Max() const { return FMax; }
  bool HasRange() const { return FMin != FMax; }
  // Brings the value into the range (above Max gives Max, then below Min gives Min).
  void SetValue(std::int32_t value);

  bool IsDefault() const override { return FValue == FDefault; }
  void Assign(const TProperty &source) override;

protected:
  // An unreadable or out-of-range text gives the default, not the nearest bound.
  void ReadValue(TKnot &knot, const QString &paramName) override;
  void WriteValue(TKnot &knot, const QString &paramName) const override;

private:
  std::int32_t FValue, FDefault, FMin, FMax;
};

class TStringProperty : public TOneValueProperty {
public:
  TStringProperty(TProperty *owner, QString name, QString defaultValue);

  const QString &Value() const { return FValue; }
  const QString &Default() const { return FDefault; }
  // Changes the default only (for defaults known after the tree was built); the value stays.
  void SetDefault(QString defaultValue) { FDefault = std::move(defaultValue); }
  void SetValue(const QString &value);

  // Exact, case-sensitive comparison.
  bool IsDefault() const override { return FValue == FDefault; }
  void Assign(const TProperty &source) override;

protected:
  void ReadValue(TKnot &knot, const QString &paramName) override;
  void WriteValue(TKnot &knot, const QString &paramName) const override;

private:
  QString FValue, FDefault;
};

// An index into a fixed list of names; the value is stored as the name. The default is the first empty
// name (every enumeration of the program starts with one), so the default is never written; an empty list
// stands for the list of the empty name alone.
class TEnumProperty : public TOneValueProperty {
public:
  TEnumProperty(TProperty *owner, QString name, QStringList names);

  int Value() const { return FValue; }
  int Default() const { return FDefault; }
  const QStringList &Names() const { return FNames; }
  // The name of the current value.
  const QString &Text() const { return FNames[FValue]; }
  // An index below 0 gives 0, one past the last name the last index.
  void SetValue(int value);

  // The current name is empty.
  bool IsDefault() const override { return Text().isEmpty(); }
  void Assign(const TProperty &source) override;

protected:
  // The first name equal to the stored text ignoring ASCII letter case; an empty or unknown text gives
  // the default.
  void ReadValue(TKnot &knot, const QString &paramName) override;
  void WriteValue(TKnot &knot, const QString &paramName) const override;

private:
  QStringList FNames;
  int FValue, FDefault;
};
