/*
 * Interns attribute values. A caller fills a temporary, and Shared hashes its class and fields,
 * then returns the newest registered Equal instance or registers a fresh copy made by Create and
 * Assign. Registered instances cannot change, because every setter and Assign first calls
 * CheckChangeable. They leave the registry and are deleted when Release drops their last
 * reference. The rich text level measures and draws through a font looked up lazily from face,
 * size, style and pitch. The rich paragraph level draws its background and its bullet through the
 * paragraph's text attributes. The two process-wide defaults are held by the registry, which
 * releases them before freeing whatever remains at exit.
 */
#include "diTextorAttributes.h"

#include "cuClasses.h"
#include "diCanvas.h"

#include <QHashFunctions>

#include <algorithm>
#include <typeinfo>
#include <vector>

// The registry: every registered instance of every attribute class, in buckets by value hash chained
// through the instances themselves (a hyperlink's instance is one of thousands in a long text, so the
// registry adds no allocation of its own per instance). Of the Equal instances it holds, lookup answers the
// newest, as a walk of all of them from the newest would.
struct TAttributesRegistry {
  // The bucket of a hash is its low bits, hash & (size - 1), which covers every bucket only while
  // the size stays a power of two; Grow keeps it one by doubling.
  std::vector<TAttributes *> Buckets = std::vector<TAttributes *>(64, nullptr);  // a power of two
  // Starts at 1 and only grows, so every registered instance gets a distinct sequence and a later
  // registration always compares as newer.
  std::uint64_t NextSequence = 1;
  // Instances currently linked into the buckets; Insert grows the table once this reaches the
  // bucket count, so there is at most one instance per bucket on average.
  int Count = 0;
  // The process-wide defaults, each holding one reference.
  TRichParagraphAttributes *DefaultParagraph = nullptr;
  TRichTextAttributes *DefaultText = nullptr;

  // A function-local static: built on the first call that needs the registry and destroyed at
  // program exit.
  static TAttributesRegistry &Instance() {
    static TAttributesRegistry registry;
    return registry;
  }

  // The defaults are released, then whatever is left is freed.
  ~TAttributesRegistry() {
    // Releasing the defaults first lets a default whose count drops to zero unlink itself through
    // Remove while the buckets are still intact; the loop below then deletes every instance still
    // linked, whatever its reference count.
    if (DefaultParagraph)
      DefaultParagraph->Release();
    if (DefaultText)
      DefaultText->Release();
    for (TAttributes *&head : Buckets)
      while (TAttributes *a = head) {
        // The head advances past the instance before it is deleted, so the walk never reads freed
        // memory.
        head = a->FRegistryNext;
        a->FRegistered = false;
        delete a;
      }
  }

  // Example: with 64 buckets, a hash of 69 lands in bucket 69 & 63 = 5.
  TAttributes *&Bucket(size_t hash) { return Buckets[hash & (Buckets.size() - 1)]; }

  // Of the registered instances Equal to `query`, the newest.
  TAttributes *Find(const TAttributes &query, size_t hash) {
    // The whole chain is walked rather than stopping at the first match, because Grow reverses
    // each chain's order and position no longer tells age. The cheap hash and sequence tests run
    // before the virtual Equals.
    TAttributes *found = nullptr;
    for (TAttributes *a = Bucket(hash); a; a = a->FRegistryNext)
      if (a->FHash == hash && (!found || a->FSequence > found->FSequence) && a->Equals(query))
        found = a;
    return found;
  }

  void Insert(TAttributes *a, size_t hash) {
    // Growing before linking keeps Count no greater than the bucket count; for example, the 65th
    // insertion into 64 buckets first doubles them to 128.
    if (Count >= int(Buckets.size()))
      Grow();
    a->FRegistered = true;
    a->FHash = hash;
    // The hash is stored so that Remove and Grow can find the bucket again without calling the
    // virtual ValueHash.
    a->FSequence = NextSequence++;
    TAttributes *&head = Bucket(hash);
    // Prepended at the head, so linking needs no walk.
    a->FRegistryNext = head;
    head = a;
    ++Count;
  }

  void Remove(TAttributes *a) {
    // Walking the addresses of the links lets the bucket head and an inner FRegistryNext be
    // rewritten the same way.
    for (TAttributes **link = &Bucket(a->FHash); *link; link = &(*link)->FRegistryNext)
      if (*link == a) {
        *link = a->FRegistryNext;
        break;
      }
    a->FRegistryNext = nullptr;
    a->FRegistered = false;
    --Count;
  }

  // Twice the buckets, each instance moved to its new one.
  void Grow() {
    // The doubled, empty table is swapped in first, so Bucket indexes the new size while the old
    // chains are drained from the local vector.
    std::vector<TAttributes *> old(Buckets.size() * 2, nullptr);
    old.swap(Buckets);
    for (TAttributes *head : old)
      while (TAttributes *a = head) {
        head = a->FRegistryNext;
        TAttributes *&bucket = Bucket(a->FHash);
        a->FRegistryNext = bucket;
        bucket = a;
      }
  }
};

// ---------------------------------------------------------------------------------------------------------

TAttributes::~TAttributes() = default;

// Every override calls this first, so assigning into a registered instance throws before any of
// its fields change.
void TAttributes::Assign(const TAttributes &) { CheckChangeable(); }

// Compares dynamic types, so instances of different classes are never Equal whatever their common
// fields hold; this check is also what makes the derived overrides' static_cast of other valid.
bool TAttributes::Equals(const TAttributes &other) const { return typeid(*this) == typeid(other); }

// The class alone; each derived override mixes its own fields into this, so Equal instances, which
// share a class, share this part too.
size_t TAttributes::ValueHash() const { return typeid(*this).hash_code(); }

void TAttributes::CheckChangeable() const {
  if (FRegistered)
    throw EException(QStringLiteral("Shared attributes cannot be changed"));
}

TAttributes *TAttributes::Shared() {
  // An instance that is already registered is its own shared value: nothing is searched or copied.
  if (FRegistered)
    return this;
  TAttributesRegistry &registry = TAttributesRegistry::Instance();
  // Hashed once and used for both lookup and insertion; the copy that Insert registers has the
  // same hash, because Assign copies every field the hash reads.
  const size_t hash = ValueHash();
  if (TAttributes *found = registry.Find(*this, hash))
    return found;
  // The registered copy is a new heap object, so the temporary stays with its maker and can be
  // changed or destroyed afterwards. Insert runs only after Create and Assign have succeeded, so a
  // throw leaves the registry unchanged and the unique_ptr frees the copy.
  std::unique_ptr<TAttributes> fresh = Create();
  fresh->Assign(*this);
  TAttributes *result = fresh.release();
  registry.Insert(result, hash);
  // The new instance has no references yet; it stays registered until a reference added to it is
  // dropped or the registry is destroyed.
  return result;
}

void TAttributes::Release() {
  Q_ASSERT(FRefCount > 0);
  // A temporary whose count reaches zero is left alone: its owner frees it, and it may live on the
  // stack.
  if (--FRefCount == 0 && FRegistered) {
    TAttributesRegistry::Instance().Remove(this);
    delete this;
  }
}

int TAttributes::RegisteredCount() { return TAttributesRegistry::Instance().Count; }

// ---------------------------------------------------------------------------------------------------------

void TTextAttributes::Assign(const TAttributes &source) {
  TAttributes::Assign(source);
  // A dynamic_cast: a source of any TTextAttributes class gives up its text-level fields, and any
  // other source changes nothing after the changeability check. HyperlinkAttributes, for instance,
  // assigns its base into a rich temporary: a rich base passes every field, while another text
  // class passes only its data and link fields.
  if (auto *s = dynamic_cast<const TTextAttributes *>(&source)) {
    FData = s->FData;
    FLinkKind = s->FLinkKind;
    FLinkTarget = s->FLinkTarget;
  }
}

bool TTextAttributes::Equals(const TAttributes &other) const {
  if (!TAttributes::Equals(other))
    return false;
  // Valid because the base check proved that other has exactly this dynamic class.
  const auto &o = static_cast<const TTextAttributes &>(other);
  return FData == o.FData && FLinkKind == o.FLinkKind && FLinkTarget == o.FLinkTarget;
}

// Mixes the same three fields that Equals compares, so Equal instances hash alike.
size_t TTextAttributes::ValueHash() const { return qHashMulti(TAttributes::ValueHash(), FData, Index(FLinkKind), FLinkTarget); }

void TTextAttributes::SetData(const QString &data) {
  // Each setter checks first, so a registered instance throws and keeps its value.
  CheckChangeable();
  FData = data;
}

void TTextAttributes::SetLinkKind(TLinkKind kind) {
  CheckChangeable();
  FLinkKind = kind;
}

void TTextAttributes::SetLinkTarget(const QString &target) {
  CheckChangeable();
  FLinkTarget = target;
}

// ---------------------------------------------------------------------------------------------------------

void TParagraphAttributes::Assign(const TAttributes &source) {
  TAttributes::Assign(source);
  if (auto *s = dynamic_cast<const TParagraphAttributes *>(&source))
    FAlignment = s->FAlignment;
}

bool TParagraphAttributes::Equals(const TAttributes &other) const {
  return TAttributes::Equals(other) && FAlignment == static_cast<const TParagraphAttributes &>(other).FAlignment;
}

size_t TParagraphAttributes::ValueHash() const { return qHashMulti(TAttributes::ValueHash(), Index(FAlignment)); }

void TParagraphAttributes::SetAlignment(TParagraphAlignment alignment) {
  CheckChangeable();
  FAlignment = alignment;
}

// The base level draws nothing; TRichParagraphAttributes overrides it.
void TParagraphAttributes::DrawDecoration(TCustomSheetCanvas &, TPaintFlags, int, int, const TTextAttributes &,
                                          const QRect &) const {}

// ---------------------------------------------------------------------------------------------------------

void TRichTextAttributes::Assign(const TAttributes &source) {
  TTextAttributes::Assign(source);
  if (auto *s = dynamic_cast<const TRichTextAttributes *>(&source)) {
    FBackgroundColor = s->FBackgroundColor;
    FFontName = s->FFontName;
    FCharset = s->FCharset;
    FColor = s->FColor;
    FPitch = s->FPitch;
    FSize = s->FSize;
    FStyle = s->FStyle;
    // Copying the cached font pointer is consistent, because the four fields it was looked up by
    // were copied with it.
    FFont = s->FFont;  // the same face, size, style and pitch
  }
}

bool TRichTextAttributes::Equals(const TAttributes &other) const {
  if (!TTextAttributes::Equals(other))
    return false;
  const auto &o = static_cast<const TRichTextAttributes &>(other);
  // FFont is not compared: it only mirrors face, size, style and pitch, and may simply not have
  // been looked up yet.
  return FBackgroundColor == o.FBackgroundColor && FFontName == o.FFontName && FCharset == o.FCharset &&
         FColor == o.FColor && FPitch == o.FPitch && FSize == o.FSize && FStyle == o.FStyle;
}

size_t TRichTextAttributes::ValueHash() const {
  // FStyle.toInt gives the flag set as a plain integer for hashing; the cached font is left out,
  // as in Equals.
  return qHashMulti(TTextAttributes::ValueHash(), FBackgroundColor, FFontName, FCharset, FColor, Index(FPitch), FSize,
                    FStyle.toInt());
}

void TRichTextAttributes::SetBackgroundColor(TColor color) {
  CheckChangeable();
  FBackgroundColor = color;
}

void TRichTextAttributes::SetFontName(const QString &name) {
  CheckChangeable();
  // The cached font is dropped only when the value really changes. The background, charset and
  // colour setters keep it, because the font lookup does not read them.
  if (name != FFontName)
    FFont = nullptr;
  FFontName = name;
}

void TRichTextAttributes::SetCharset(int charset) {
  CheckChangeable();
  FCharset = charset;
}

void TRichTextAttributes::SetColor(TColor color) {
  CheckChangeable();
  FColor = color;
}

void TRichTextAttributes::SetPitch(TFontPitch pitch) {
  CheckChangeable();
  if (pitch != FPitch)
    FFont = nullptr;
  FPitch = pitch;
}

void TRichTextAttributes::SetSize(int size) {
  CheckChangeable();
  if (size != FSize)
    FFont = nullptr;
  FSize = size;
}

void TRichTextAttributes::SetStyle(TFontStyles style) {
  CheckChangeable();
  if (style != FStyle)
    FFont = nullptr;
  FStyle = style;
}

const TLogicalFont &TRichTextAttributes::Font() const {
  // The first call after construction, or after a face, size, style or pitch change, looks the
  // font up; later calls reuse the pointer. FFont is mutable so that const measuring and drawing
  // can fill it.
  if (!FFont)
    FFont = &LogicalFont(FFontName, FSize, FStyle, FPitch);
  return *FFont;
}

int TRichTextAttributes::TextWidth(QStringView text, TSpan span) const {
  // Returns 0 without touching the font, so an empty span never triggers a font lookup.
  if (span.Count <= 0)
    return 0;
  return Font().TextWidth(text, span);
}

void TRichTextAttributes::FillBackground(TCustomSheetCanvas &canvas, TPaintFlags, TTextDrawFlags,
                                         const QRect &rect) const {
  // clNone means the run has no background of its own, and whatever lies beneath shows through.
  if (FBackgroundColor != clNone)
    canvas.FillRect(rect, FBackgroundColor);
}

void TRichTextAttributes::DrawBlank(TCustomSheetCanvas &canvas, TPaintFlags paintState, TTextDrawFlags flags, int width,
                                    const QRect &rowRect, int x) const {
  // Spans the full row height from x, like the rectangle DrawText fills for text on the same row.
  const QRect rect(x, rowRect.top(), width, rowRect.height());
  FillBackground(canvas, paintState, flags, rect);
  // The selection goes over the background; SecondSelectColor picks the inactive look.
  if (flags & TTextDrawFlag::Selected)
    canvas.DrawSelection(rect,
                        flags & TTextDrawFlag::SecondSelectColor ? TSelectionLook::Inactive : TSelectionLook::Active);
}

int TRichTextAttributes::DrawText(TCustomSheetCanvas &canvas, TPaintFlags paintState, TTextDrawFlags flags,
                                  QStringView text, TSpan span, int x, int baseline, const QRect &rowRect) const {
  if (span.Count <= 0)
    return 0;
  const TLogicalFont &font = Font();
  // Measured once and used for the fill rectangle, the visibility test and the return value.
  const int width = font.TextWidth(text, span);
  const QRect rect(x, rowRect.top(), width, rowRect.height());
  FillBackground(canvas, paintState, flags, rect);
  // The selection tints the background, under the glyphs: blended over them, the inactive colour would
  // wash the text out to a pale grey, and the text keeps the contrast the theme gives it.
  if (flags & TTextDrawFlag::Selected)
    canvas.DrawSelection(rect,
                        flags & TTextDrawFlag::SecondSelectColor ? TSelectionLook::Inactive : TSelectionLook::Active);
  // On paper a row that a page break passes beside its text (next to a tall inline element) is painted on
  // both pages; its glyphs go only to the page they stand on, so that the PDF's text holds them once.
  if (canvas.PaintingVector() && !canvas.IsVisible(QRect(x, baseline - font.Ascent(), std::max(width, 1), font.Height())))
    return width;
  // Hyperlinks draw with the Link use, so TextColor turns the LinkStandIn colour that
  // HyperlinkAttributes stores into the theme's link colour.
  const TSheetTheme::TTextUse use = LinkKind() == TLinkKind::Hyperlink ? TSheetTheme::TTextUse::Link : TSheetTheme::TTextUse::Plain;
  // What the glyphs stand on: the background just filled, or the page; a selection tints it anew.
  const std::optional<QRgb> underlay =
      flags & TTextDrawFlag::Selected ? std::nullopt
      : FBackgroundColor != clNone   ? std::optional<QRgb>(QColorFromPlatform(FBackgroundColor).rgba())
                                     : std::optional<QRgb>(canvas.TextUnderlay());
  // The text colour is resolved by the canvas's theme at draw time, so window-text and link
  // colours follow the theme in use.
  font.DrawText(canvas.DeviceContext(font.TextArea(x, baseline, width)), x, baseline, text, span,
                canvas.Theme().TextColor(FColor, use), underlay);
  // The same width is returned whether or not the glyphs were drawn, so the caller's pen advances
  // identically on every page.
  return width;
}

// ---------------------------------------------------------------------------------------------------------

void TRichParagraphAttributes::Assign(const TAttributes &source) {
  TParagraphAttributes::Assign(source);
  if (auto *s = dynamic_cast<const TRichParagraphAttributes *>(&source)) {
    FBackgroundColor = s->FBackgroundColor;
    FFirstIndent = s->FFirstIndent;
    FLeftIndent = s->FLeftIndent;
    // FExtra is a plain array, copied element by element.
    std::copy(std::begin(s->FExtra), std::end(s->FExtra), std::begin(FExtra));
    FBullet = s->FBullet;
    FRightIndent = s->FRightIndent;
  }
}

bool TRichParagraphAttributes::Equals(const TAttributes &other) const {
  if (!TParagraphAttributes::Equals(other))
    return false;
  const auto &o = static_cast<const TRichParagraphAttributes &>(other);
  return FBackgroundColor == o.FBackgroundColor && FFirstIndent == o.FFirstIndent && FLeftIndent == o.FLeftIndent &&
         std::equal(std::begin(FExtra), std::end(FExtra), std::begin(o.FExtra)) && FBullet == o.FBullet &&
         FRightIndent == o.FRightIndent;
}

size_t TRichParagraphAttributes::ValueHash() const {
  // Each of the three extras is mixed in separately, matching the element-wise comparison in
  // Equals.
  return qHashMulti(TParagraphAttributes::ValueHash(), FBackgroundColor, FFirstIndent, FLeftIndent, FExtra[0],
                    FExtra[1], FExtra[2], FBullet, FRightIndent);
}

void TRichParagraphAttributes::SetBackgroundColor(TColor color) {
  CheckChangeable();
  FBackgroundColor = color;
}

void TRichParagraphAttributes::SetFirstIndent(int pixels) {
  CheckChangeable();
  FFirstIndent = pixels;
}

void TRichParagraphAttributes::SetLeftIndent(int pixels) {
  CheckChangeable();
  FLeftIndent = pixels;
}

void TRichParagraphAttributes::SetRightIndent(int pixels) {
  CheckChangeable();
  FRightIndent = pixels;
}

void TRichParagraphAttributes::SetBullet(bool bullet) {
  CheckChangeable();
  FBullet = bullet;
}

void TRichParagraphAttributes::SetExtra(int i, int value) {
  CheckChangeable();
  FExtra[i] = value;
}

int TRichParagraphAttributes::LeftIndent(const TTextAttributes &text) const {
  // Example: a left indent of 20 with a bullet and a text tab width of 48 gives 68, which leaves
  // room for the bullet drawn half a tab width before the text.
  return FLeftIndent + (FBullet ? text.TabWidth() : 0);
}

void TRichParagraphAttributes::DrawDecoration(TCustomSheetCanvas &canvas, TPaintFlags paintState, int firstRowHeight,
                                              int firstRowLeft, const TTextAttributes &text,
                                              const QRect &paragraphRect) const {
  if (FBackgroundColor != clNone) {
    // Only the left and right indents narrow the fill, not the first-row indent. Example: a
    // 100-pixel-wide paragraph with indents of 30 and 80 leaves a width of -10, and nothing is
    // filled.
    const QRect narrowed = paragraphRect.adjusted(FLeftIndent, 0, -FRightIndent, 0);
    if (narrowed.width() > 0 && narrowed.height() > 0)
      canvas.FillRect(narrowed, FBackgroundColor);
  }
  if (FBullet) {
    // The single bullet character, built once.
    static const QString bullet(QChar(0x2022));
    // Half a tab width left of the first row's text, inside the space that LeftIndent reserves for
    // the bullet.
    const int x = firstRowLeft - text.TabWidth() / 2;
    const int top = paragraphRect.top();
    const QRect row(x, top, text.TextWidth(bullet), firstRowHeight);
    // The baseline is the bottom of the first row minus the text's descent; with no draw flags,
    // the bullet is never painted as selected.
    text.DrawText(canvas, paintState, {}, bullet, {.Index = 0, .Count = 1}, x, top + firstRowHeight - text.Descent(),
                  row);
  }
}

// ---------------------------------------------------------------------------------------------------------

TRichParagraphAttributes &DefaultParagraphAttributes() {
  TAttributesRegistry &registry = TAttributesRegistry::Instance();
  // The stack temporary only supplies values: SharedOf returns the registered copy, and AddRef
  // gives the registry the one reference its destructor releases.
  if (!registry.DefaultParagraph) {
    TRichParagraphAttributes fresh;
    registry.DefaultParagraph = SharedOf(fresh);
    registry.DefaultParagraph->AddRef();
  }
  return *registry.DefaultParagraph;
}

TRichTextAttributes &DefaultTextAttributes() {
  TAttributesRegistry &registry = TAttributesRegistry::Instance();
  if (!registry.DefaultText) {
    // Built the same way as the paragraph default, from the class's default field values.
    TRichTextAttributes fresh;
    registry.DefaultText = SharedOf(fresh);
    registry.DefaultText->AddRef();
  }
  return *registry.DefaultText;
}

TRichTextAttributes *FontAttributes(const QString &face, int size, TColor color, TFontStyles style) {
  // Only face, size, colour and style are set; every other field keeps TRichTextAttributes'
  // defaults.
  TRichTextAttributes temporary;
  temporary.SetFontName(face);
  temporary.SetSize(size);
  temporary.SetColor(color);
  temporary.SetStyle(style);
  // Returned without a reference: the caller adds one, for example through a TAttributesRef.
  return SharedOf(temporary);
}

TRichTextAttributes *HyperlinkAttributes(const TTextAttributes &base, const QString &linkText) {
  TRichTextAttributes temporary;
  // Assign is virtual on the temporary, so a rich base also passes its font, colours and data
  // before the link fields and the link look are overwritten.
  temporary.Assign(base);
  // The theme turns this colour into its link colour when DrawText draws the run as a link, so
  // links follow the theme in use.
  temporary.SetColor(TSheetTheme::LinkStandIn);
  // Underline is added to the base's style, keeping any bold or italic.
  temporary.SetStyle(temporary.Style() | TFontStyle::Underline);
  temporary.SetLinkKind(TLinkKind::Hyperlink);
  temporary.SetLinkTarget(linkText);
  return SharedOf(temporary);
}
