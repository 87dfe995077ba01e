/*
 * Holds the runtime description of element classes, element creation and identity numbering, the
 * validation and notification behaviour of TElement, and TScheme, which owns a root element and
 * indexes every registered element by identity. Creation goes CreateElement or CreatePart, then
 * Construct, which registers the element with its scheme (assigning a registration number and a
 * fresh identity), creates it and places it under its owner. The scheme keeps the identity index
 * as blocks of per-slot chains and a list of elements whose checks wait for the outermost EndLoad.
 * TClassesGroups is a process-wide registry of class lists used to fill accepted-class lists.
 */
#include "diClasses.h"

#include "cuLocalization.h"
#include "cuUndoRedo.h"
#include "diElementOperations.h"

#include <atomic>

// ---------------------------------------------------------------------------------------------------------
// Element classes

TElementClass::TElementClass(const char *className, const TElementClass *base, TFactory factory,
                             TAcceptsOwner acceptsOwner)
    : FClassName(QString::fromLatin1(className)), FTypeName(FClassName.mid(9)), FBase(base), FFactory(factory),
      FAcceptsOwner(acceptsOwner) {}

bool TElementClass::InheritsFrom(const TElementClass &other) const {
  // The walk starts at this class itself, so every class inherits from itself.
  for (const TElementClass *c = this; c; c = c->FBase)
    if (c == &other)
      return true;
  return false;
}

TElement *TElementClass::NewInstance() const {
  // A class registered without a factory is abstract and cannot be instantiated.
  if (!FFactory)
    throw EException(QStringLiteral("Cannot create an element of the abstract class %1").arg(FClassName));
  return FFactory();
}

void AddAcceptedClass(TElementClassList &list, const TElementClass *elementClass) {
  // Linear search by pointer keeps the list free of duplicates while preserving the order of first
  // insertion.
  for (const TElementClass *c : list)
    if (c == elementClass)
      return;
  list.push_back(elementClass);
}

namespace {
// Shared by all schemes, so identities are unique across the process until the counter wraps.
std::atomic<std::int32_t> GElementIdCounter{0};

TElement *Construct(TElement *element, TScheme *scheme, TElement *owner, TElement *before) {
  // The element is not in any tree until the end, so a failure frees it alone.
  try {
    if (scheme)
      scheme->RegisterElement(element);
    element->Create();
    if (owner)
      element->MoveTo(owner, before);
  } catch (...) {
    // Free runs on an element that is not yet in any tree, so only this element is released before
    // the exception goes on.
    element->Free();
    throw;
  }
  return element;
}
}  // namespace

std::int32_t NextElementId() {
  // A restored identity near the top of the range makes the counter wrap; 0 (no identity) is skipped.
  std::int32_t id;
  do
    id = std::int32_t(std::uint32_t(GElementIdCounter.fetch_add(1)) + 1u);
  while (id == 0);
  return id;
}

void RaiseElementIdCounter(std::int32_t id) {
  std::int32_t current = GElementIdCounter.load();
  // Only raises the counter: a smaller or equal id leaves it alone, and a failed exchange reloads
  // `current` for another try.
  while (current < id && !GElementIdCounter.compare_exchange_weak(current, id)) {
  }
}

TElement *CreateElement(const TElementClass &elementClass, TScheme *scheme, TElement *owner, TElement *before) {
  return Construct(elementClass.NewInstance(), scheme, owner, before);
}

TElement *CreatePart(const TElementClass &elementClass, TElement *owner, TElement *before) {
  TElement *element = elementClass.NewInstance();
  // The part flag is set before construction, so Create and the owner checks during MoveTo already
  // see a part.
  element->FOptions |= static_cast<std::uint8_t>(TElementOption::Part);
  // A part joins its owner's scheme; without an owner it belongs to no scheme.
  return Construct(element, owner ? owner->Scheme() : nullptr, owner, before);
}

// ---------------------------------------------------------------------------------------------------------
// TElement

struct TElement::IdLinks {
  // These link traits let TBidirectionalList thread one element through the identity chains and,
  // separately, through the pending-check list, each on its own pair of pointers.
  static TElement *Next(const TElement *e) { return e->FIdNext; }
  static TElement *Previous(const TElement *e) { return e->FIdPrevious; }
  static void SetNext(TElement *e, TElement *v) { e->FIdNext = v; }
  static void SetPrevious(TElement *e, TElement *v) { e->FIdPrevious = v; }
};
struct TElement::PendingLinks {
  static TElement *Next(const TElement *e) { return e->FPendingNext; }
  static TElement *Previous(const TElement *e) { return e->FPendingPrevious; }
  static void SetNext(TElement *e, TElement *v) { e->FPendingNext = v; }
  static void SetPrevious(TElement *e, TElement *v) { e->FPendingPrevious = v; }
};

const TElementClass &TElement::Class() {
  // The root of the class hierarchy: no base, a factory and the base owner test.
  static const TElementClass descriptor("TElement", nullptr, []() -> TElement * { return new TElement; },
                                        &TElement::AcceptsOwner);
  return descriptor;
}

TElement::~TElement() = default;

void TElement::SetID(std::int32_t id) {
  if (id == FID)
    return;
  // The index is keyed by FID, so the element must leave it under the old identity before FID
  // changes and re-enter under the new one.
  if (FScheme)
    FScheme->UnindexId(this);
  FID = id;
  if (FScheme)
    FScheme->IndexId(this);
}

void TElement::SetStateFlag(TElementState flag, bool on) {
  FState = static_cast<std::uint8_t>(State().setFlag(flag, on).toInt());
}

TElement *TElement::OwnerElementOfParts() {
  TElement *e = this;
  // Climbs past parts to the first owner that is not a part, or to null when every owner up the
  // chain is one.
  while (e && e->IsPart())
    e = e->OwnerElement();
  return e;
}

void TElement::Validate() {
  // Order matters: Check reads the filled state that UpdateFilled has just stored.
  UpdateFilled();
  UpdateEmpty();
  Check();
}

void TElement::UpdateFilled() {
  if (IsDestroying())
    return;
  const bool filled = IsFilled();
  // The hook runs only when the stored flag actually flips.
  if (filled == IsFilledState())
    return;
  SetStateFlag(TElementState::Filled, filled);
  FilledChanged();
}

void TElement::UpdateEmpty() {
  if (IsDestroying())
    return;
  const bool empty = IsEmpty();
  if (empty == IsEmptyState())
    return;
  // Stored inverted as NotEmpty, so the flag is set for an element with content.
  SetStateFlag(TElementState::NotEmpty, !empty);
  EmptyChanged();
}

void TElement::Check() {
  if (IsDestroying())
    return;
  // While the scheme is loading, the check is queued and run again from EndLoad.
  if (FScheme && FScheme->UpdateCount() > 0) {
    FScheme->DeferCheck(this);
    return;
  }
  const bool hadNoProblems = HasNoProblems();
  if (FMessages)
    FMessages->Clear();
  if (CanCheck()) {
    if (IsFilledState())
      CheckValue();
    else if (IsRequired())
      GetMessages().AddElementMessage(TElementMessageKind::Required, LoadString(sidValueRequired),
                                      QString::number(FID));
  }
  // An empty message set is dropped, so a missing FMessages means no messages.
  if (FMessages && FMessages->Count() == 0)
    FMessages.reset();
  // Listeners hear only when the element moves between having and not having problems.
  if (HasNoProblems() != hadNoProblems)
    MessagesChanged();
}

TElementMessages &TElement::GetMessages() {
  if (!FMessages)
    FMessages = std::make_unique<TElementMessages>();
  return *FMessages;
}

void TElement::SetOptions(TElementOptions options) {
  if (options == Options())
    return;
  const TElementOptions old = Options();
  FOptions = static_cast<std::uint8_t>(options.toInt());
  OptionsChanged(old);
}

void TElement::OptionsChanged(TElementOptions oldOptions) {
  // Validation reruns only when Checked or Required changed and Checked is on afterwards;
  // switching Checked off never validates.
  if (((oldOptions ^ Options()) & (TElementOption::Checked | TElementOption::Required)) &&
      (Options() & TElementOption::Checked))
    Validate();
}

void TElement::BroadcastDown(TElementNotification notice, TNotifyArg a) {
  // NextInTree bounded by this walks the subtree in order, starting with this element itself.
  for (TNode *n = this; n; n = n->NextInTree(this))
    n->Dispatch(int(notice), a);
}

void TElement::BroadcastSchemeEvent(TNotifyArg p) { BroadcastDown(TElementNotification::SchemeEvent, p); }

void TElement::CollectAcceptedClasses(TElementClassList &list) {
  GetAcceptedClasses(list);
  // Walking backwards keeps the indexes still to visit valid while entries are erased.
  for (size_t i = list.size(); i-- > 0;)
    if (!list[i]->AcceptsOwner(*this))
      list.erase(list.begin() + std::ptrdiff_t(i));
}

void TElement::GetAcceptedClasses(TElementClassList &list) {
  // A part asks its owner; an element that is not a part adds nothing in this base version.
  if (IsPart() && OwnerElement())
    OwnerElement()->GetPartAcceptedClasses(this, list);
}

void TElement::GetPartAcceptedClasses(TElement *part, TElementClassList &list) {
  // The request climbs past owning parts until an owner that is not a part answers; that owner, in
  // this base version, adds nothing.
  if (IsPart() && OwnerElement())
    OwnerElement()->GetPartAcceptedClasses(part, list);
}

void TElement::GetPartHint(TElement *part, QString &text) {
  if (IsPart() && OwnerElement())
    OwnerElement()->GetPartHint(part, text);
}

void TElement::GetPartPaletteItems(TElement *part, TPaletteItemList &list) {
  if (IsPart() && OwnerElement())
    OwnerElement()->GetPartPaletteItems(part, list);
}

void TElement::TunePartPaletteItem(TElement *part, TPaletteItem &item, TPaletteItemTune &tune) {
  if (IsPart() && OwnerElement())
    OwnerElement()->TunePartPaletteItem(part, item, tune);
}

void TElement::GetPartKnotName(TElement *part, TFilerMode mode, QString &name) {
  if (IsPart() && OwnerElement())
    OwnerElement()->GetPartKnotName(part, mode, name);
  else
    name.clear();
}

void TElement::GetKnotName(TFilerMode mode, QString &name) {
  if (TElement *owner = OwnerElement())
    owner->GetPartKnotName(this, mode, name);
  else
    name.clear();
}

void TElement::IdChanged(std::int32_t oldId) {
  if (FMessages)
    FMessages->ReplaceElementReference(QString::number(oldId), QString::number(FID));
}

void TElement::Changed() {
  Validate();
  if (!IsDestroying())
    Notify(TElementNotification::Changed);
}

void TElement::GetText(QString &builder) {
  for (TElement *c = FirstChildElement(); c; c = c->NextElement())
    if (c->IsPart())
      c->GetText(builder);
}

bool TElement::Notification(int code, TNotifyArg a, TNotifyArg b) {
  // The owner gets the first chance to handle a child's notification; if it does, the element's
  // own handling is skipped.
  if (TElement *owner = OwnerElement(); owner && owner->ChildNotification(this, code, b, a))
    return true;
  switch (TElementNotification(code)) {
    case TElementNotification::OwnerChainChanged:
      OwnerChainChanged();
      return true;
    case TElementNotification::Destroying:
      // Setting the flag makes validation, checks and owner-chain updates skip this element from
      // now on.
      FState |= static_cast<std::uint8_t>(TElementState::Destroying);
      return true;
    case TElementNotification::SchemeEvent:
      SchemeEvent(a);
      return true;
    default:
      return false;
  }
}

void TElement::OwnerChanged() {
  // A subtree that is being freed has nothing left to recompute; skipping it keeps freeing linear.
  if (!IsDestroying())
    BroadcastDown(TElementNotification::OwnerChainChanged, 0);
}

const void *TElement::ElementFamily() {
  // The address of this static is a tag unique to elements, compared by OwnerChanging.
  static const char tag = 0;
  return &tag;
}

void TElement::OwnerChanging(TNode *newOwner, TNode *before) {
  // Only nodes of the element family may own an element.
  if (newOwner && newOwner->Family() != ElementFamily())
    throw EException(QStringLiteral("An element can only be placed inside an element"));
  TNode::OwnerChanging(newOwner, before);
  if (newOwner && IsPart())
    static_cast<TElement *>(newOwner)->SetStateFlag(TElementState::HadPart, true);
}

void TElement::Freeing() {
  // An element already flagged received the broadcast from an ancestor, as did its subtree, so it
  // is not repeated.
  if (!IsDestroying())
    BroadcastDown(TElementNotification::Destroying, 0);
  if (FScheme)
    FScheme->UnregisterElement(this);
  FMessages.reset();
}

// ---------------------------------------------------------------------------------------------------------
// TScheme

TScheme::TScheme(const TElementClass *rootClass, QString rootName)
    : FRootClass(rootClass), FRootName(std::move(rootName)) {
  // The root is registered with this scheme but has no owner.
  if (rootClass)
    FRoot.reset(CreateElement(*rootClass, this, nullptr, nullptr));
}

TScheme::~TScheme() {
  FRoot.reset();
  // Elements of this scheme that live outside the root's tree (held detached by their creator) must not
  // reach back into a scheme that is gone.
  for (const auto &[key, block] : FIds)
    for (const TIdChain &chain : block->Chains)
      for (TElement *e = chain.First; e; e = e->FIdNext)
        e->FScheme = nullptr;
  // Each pending element is unlinked before its scheme pointer is cleared.
  while (FPendingFirst) {
    TElement *e = FPendingFirst;
    RemovePending(e);
    e->FScheme = nullptr;
  }
}

void TScheme::SetFileName(const QString &name) {
  if (name == FFileName)
    return;
  FFileName = name;
  // Clients are notified only on a real change; the same holds for the read-only state.
  FClients.Notify([](TSchemeClient &client) { client.SchemeFileNameChanged(); });
}

void TScheme::SetReadOnly(bool readOnly) {
  if (readOnly == FReadOnly)
    return;
  FReadOnly = readOnly;
  FClients.Notify([](TSchemeClient &client) { client.SchemeReadOnlyChanged(); });
}

std::int32_t TScheme::RegisterElement(TElement *element) {
  element->FScheme = this;
  // The registration number orders elements that share an identity.
  element->FRegistration = ++FRegistrations;
  // Any identity the element had is replaced by a fresh one.
  element->FID = NextElementId();
  IndexId(element);
  ++FElementCount;
  return element->FID;
}

void TScheme::UnregisterElement(TElement *element) {
  if (element->FScheme != this)
    return;
  UnindexId(element);
  RemovePending(element);
  element->FScheme = nullptr;
  --FElementCount;
}

void TScheme::IndexId(TElement *element) {
  if (element->FID == 0)
    return;
  const std::uint32_t key = IdBlockKey(element->FID);
  TIdBlock *block = FLastIdBlock;
  // The last block used is cached, since consecutive identities usually share a block.
  if (!block || FLastIdBlockKey != key) {
    std::unique_ptr<TIdBlock> &slot = FIds[key];
    if (!slot)
      slot = std::make_unique<TIdBlock>();
    block = slot.get();
    FLastIdBlock = block;
    FLastIdBlockKey = key;
  }
  TIdChain &chain = block->Chains[IdSlot(element->FID)];
  // Used counts the non-empty chains of a block, so only an empty chain gaining its first element
  // increments it.
  if (!chain.First)
    ++block->Used;
  // Kept in registration order, so that the first of the chain is the one a search in creation order
  // would find; a new element usually goes last.
  TElement *before = nullptr;
  // For chain registrations 3, 7 and 9 and a new element registered 5, the walk passes 9 and 7 and
  // the element goes before 7.
  for (TElement *e = chain.Last; e && e->FRegistration > element->FRegistration; e = e->FIdPrevious)
    before = e;
  TBidirectionalList<TElement, TElement::IdLinks>::InsertBefore(chain.First, chain.Last, element, before);
}

void TScheme::UnindexId(TElement *element) {
  if (element->FID == 0)
    return;
  auto it = FIds.find(IdBlockKey(element->FID));
  if (it == FIds.end())
    return;
  TIdBlock &block = *it->second;
  TIdChain &chain = block.Chains[IdSlot(element->FID)];
  if (!chain.First)
    return;
  TBidirectionalList<TElement, TElement::IdLinks>::Remove(chain.First, chain.Last, element);
  // Used drops only when the chain became empty; the block is erased once no chain in it is used.
  if (chain.First || --block.Used > 0)
    return;
  if (FLastIdBlock == &block)
    FLastIdBlock = nullptr;
  FIds.erase(it);
}

TElement *TScheme::FindElement(std::int32_t id) const {
  if (id == 0)
    return nullptr;
  auto it = FIds.find(IdBlockKey(id));
  // With several elements on one identity, the earliest registered is found.
  return it == FIds.end() ? nullptr : it->second->Chains[IdSlot(id)].First;
}

void TScheme::BeginMessagesUpdate() {
  if (FMessages)
    FMessages->BeginUpdate();
}

void TScheme::EndMessagesUpdate() {
  if (FMessages)
    FMessages->EndUpdate();
}

void TScheme::BeginGroup(const QString &caption) {
  if (!FUndoRedo)
    return;
  auto group = MakeNode<TSchemeGroupingOperation>(caption);
  // The message sink is left alone: its outermost update would clear the messages loaders reported.
  group->SetScheme(this, TMessageRefresh::None);
  // Without undo support, grouping does nothing and EndGroup is a no-op as well.
  FUndoRedo->BeginGroup(std::move(group));
}

void TScheme::EndGroup() {
  if (FUndoRedo)
    FUndoRedo->EndGroup();
}

void TScheme::DeferCheck(TElement *element) {
  // The CheckPending flag keeps an element in the list at most once; new ones go to the end.
  if (element->State() & TElementState::CheckPending)
    return;
  element->SetStateFlag(TElementState::CheckPending, true);
  TBidirectionalList<TElement, TElement::PendingLinks>::InsertBefore(FPendingFirst, FPendingLast, element, nullptr);
  ++FPendingCount;
}

void TScheme::RemovePending(TElement *element) {
  // An element not flagged as pending is left alone, so removal is safe to call for any element.
  if (!(element->State() & TElementState::CheckPending))
    return;
  element->SetStateFlag(TElementState::CheckPending, false);
  TBidirectionalList<TElement, TElement::PendingLinks>::Remove(FPendingFirst, FPendingLast, element);
  --FPendingCount;
}

void TScheme::BeginLoad() { ++FUpdateCount; }

void TScheme::EndLoad() {
  // Never goes below zero, so an extra EndLoad is harmless.
  if (FUpdateCount > 0)
    --FUpdateCount;
  // Pending checks run only after the outermost EndLoad and only when a root exists.
  if (FUpdateCount > 0 || !FRoot)
    return;
  // Taken one at a time from the front: a check may free other pending elements, which then leave the list.
  while (TElement *e = FPendingFirst) {
    RemovePending(e);
    e->Revalidate();
  }
}

// ---------------------------------------------------------------------------------------------------------
// TClassesGroups

TClassesGroups::TClassesGroups() : FGroups(4) {}

TClassesGroups &TClassesGroups::Instance() {
  static TClassesGroups instance;
  return instance;
}

int TClassesGroups::AddGroup() {
  // The constructor made four empty groups, so the first group added gets index 4.
  FGroups.emplace_back();
  return int(FGroups.size()) - 1;
}

void TClassesGroups::Register(int group, const TElementClass &elementClass) {
  // The group must be an existing index; a class registered twice stays listed once.
  AddAcceptedClass(FGroups[size_t(group)], &elementClass);
}

void TClassesGroups::AddGroupClasses(int group, TElementClassList &list) const {
  // Merges the group into the list, skipping classes already present.
  for (const TElementClass *c : FGroups[size_t(group)])
    AddAcceptedClass(list, c);
}
