// Filing of element trees into knot trees and back: the filers that carry mode, options and knot, the file
// envelope with its "FormatVersion", and the problems a load reports.
#pragma once

#include "diClasses.h"

#include "cuKnot.h"

#include <functional>
#include <memory>
#include <utility>
#include <vector>

// The version this program writes ("1.1") and the number above which a file is of a newer format.
constexpr int FormatVersionMajor = 1;
constexpr int FormatVersionMinor = 100;
constexpr int FormatVersionNumberWritten = FormatVersionMajor * 1000 + FormatVersionMinor;
// Major, a dot, the minor number in decimal with trailing zeros removed while more than one digit remains.
QString FormatVersionText();
// The major part (up to the first dot, default 1) times 1000 plus the part after the dot (default 0):
// no attribute gives 1000, "1.1" gives 1001, "1.101" 1101. A decimal part too large to hold counts as the
// largest number (the smallest when negative), so that such a version is newer than any.
int FormatVersionNumber(const QString &text);

class TSchemeFiler {
public:
  // Uses `knot` when given (not owned); otherwise makes an empty knot of its own.
  TSchemeFiler(TFilerMode mode, TFilerOptions options, TKnot *knot);
  TSchemeFiler(const TSchemeFiler &) = delete;
  TSchemeFiler &operator=(const TSchemeFiler &) = delete;
  virtual ~TSchemeFiler();

  TFilerMode Mode() const { return FMode; }
  TFilerOptions FilerOptions() const { return FOptions; }
  bool HasOption(TFilerOption option) const { return FOptions.testFlag(option); }
  TKnot &Knot() const { return *FKnot; }

private:
  TFilerMode FMode;
  TFilerOptions FOptions;
  TNodePtr<TKnot> FOwnedKnot;
  TKnot *FKnot;
};

// The bulk of an element's content that a save copies now and turns into knots later, perhaps on another
// thread: the text of a long note, whose knots would hold up the interface thread. Capture copies the content
// (text by sharing, never by value) in slices while the document stays unchanged between the first slice and
// the last; Fill then writes into the element's knot exactly the knots a direct save would have appended.
class TDeferredContent {
public:
  virtual ~TDeferredContent() = default;
  // Copies up to about `budget` paragraphs, counting them off `budget`; answers true once the copy is complete.
  // Inline elements met on the way are saved through `filer` at once (and may defer content of their own).
  virtual bool Capture(TSchemeSaver &filer, int &budget) = 0;
  // Runs once, after the capture completed, on any thread: touches nothing but the copy and the knots it fills.
  virtual void Fill() = 0;
};

class TSchemeSaver : public TSchemeFiler {
public:
  TSchemeSaver(TFilerMode mode, TKnot *knot, TFilerOptions options) : TSchemeFiler(mode, options, knot) {}
  // Sets "FormatVersion" on the saver's knot.
  void WriteFormatVersion();

  // A saver given a list takes deferred content there (TDocumentSnapshot); others save everything at once.
  void CollectDeferred(std::vector<std::unique_ptr<TDeferredContent>> *list) { FDeferred = list; }
  bool DefersContent() const { return FDeferred != nullptr; }
  void Defer(std::unique_ptr<TDeferredContent> content) { FDeferred->push_back(std::move(content)); }

private:
  std::vector<std::unique_ptr<TDeferredContent>> *FDeferred = nullptr;
};

// A document's knot tree for a write on another thread, copied in slices between events: the start saves the
// root with its bulk deferred, Continue captures that bulk, and Writer, once complete, gives the write. The
// saved bytes are those of TScheme::SaveToFile at the start, provided the document does not change before the
// capture completes: whoever changes it drops the snapshot (its slices may hold the text's paragraphs).
class TDocumentSnapshot {
public:
  explicit TDocumentSnapshot(TScheme &scheme);
  TDocumentSnapshot(const TDocumentSnapshot &) = delete;
  TDocumentSnapshot &operator=(const TDocumentSnapshot &) = delete;
  ~TDocumentSnapshot();

  // Captures up to about `budget` paragraphs more; answers Complete().
  bool Continue(int budget);
  // The capture is complete (and the writer not taken yet).
  bool Complete() const { return FDeferred && FNext == FDeferred->size(); }
  // The write, only once Complete: it fills the copy and writes it to `fileName` as TScheme::SaveToFile does,
  // raising EException on failure; it touches nothing but the copy, which it owns from now on.
  std::function<void()> Writer(const QString &fileName);

private:
  std::shared_ptr<TKnot> FTree;
  std::shared_ptr<std::vector<std::unique_ptr<TDeferredContent>>> FDeferred;
  TSchemeSaver FSaver;
  std::size_t FNext = 0;  // the deferred content being captured
};

// A load into a scheme. Creating it reads the version, opens the scheme's load (checks wait until the last
// loader finishes) and reports a damaged text and a newer format. Finish ends the load: the scheme's
// deferred checks run and, outside snapshot mode, every knot and attribute that nothing read is reported.
// A loader destroyed without Finish (its load raised) only closes the scheme's load.
class TSchemeLoader : public TSchemeFiler {
public:
  // Elements nested deeper than this below the loaded element load as unaccepted elements. Deep enough
  // for a chain of 2,000 logic frames; loading, laying out and painting that chain stay well within the
  // stack, also in the instrumented test build.
  static constexpr int MaxNesting = 2048;

  TSchemeLoader(TScheme &scheme, TElementMessages *messages, TKnot *knot, TFilerOptions options, TFilerMode mode);
  ~TSchemeLoader() override;
  void Finish();

  TScheme &Scheme() const { return FScheme; }
  TElementMessages *Messages() const { return FMessages; }
  int Version() const { return FVersion; }
  // Records (stored ID, new ID) when they differ; for elements with TElementOption::KeepsId.
  void RecordIdPair(std::int32_t storedId, std::int32_t newId);
  const std::vector<std::pair<std::int32_t, std::int32_t>> &IdMap() const { return FIdMap; }
  // How many LoadChild calls are open.
  int Nesting() const { return FNesting; }
  TLoadFindings Findings() const { return FFindings; }
  // For the data file: reports (and records as foreign) a top knot not named `rootName`.
  void CheckTopName(const QString &rootName);
  // Leaves out what the writer could not write back (TKnot::DropUnwritableNames) below `knot`, reporting
  // each path; an element kind that keeps knots as text calls it before taking the text.
  void DropUnwritableNames(TKnot &knot);
  // Reports `knot`, whose own name cannot be written, as left out; it is marked read.
  void LeaveOut(TKnot &knot);

private:
  friend class TVisualElement;
  // A warning in the message sink: the text of `stringId`, or with its %1 filled by the cleaned argument.
  void Warn(int stringId);
  void Warn(int stringId, const QString &argument);

  TScheme &FScheme;
  TElementMessages *FMessages;
  int FVersion;
  std::vector<std::pair<std::int32_t, std::int32_t>> FIdMap;
  int FNesting = 0;
  TLoadFindings FFindings;
  bool FFinished = false;
};
