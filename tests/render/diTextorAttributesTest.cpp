/*
 * Checks that text and paragraph attributes are shared through a registry. SharedOf takes a
 * changeable temporary and returns a registered instance that is Equal to it, making one only when
 * none is found. TAttributesRef counts references to that instance, and the last release takes it
 * out of the registry. Registered instances refuse every change. The tests also cover which fields
 * take part in equality, that classes never match, which entry a lookup picks among several Equal
 * ones, the defaults, the derived hyperlink attributes, and the font metrics.
 */
#include "diTextorAttributes.h"

#include "cuClasses.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Text attributes of another class with the same fields.
class TOtherTextAttributes : public TRichTextAttributes {
public:
  // Create returns this class, so the instance that SharedOf registers for it keeps this dynamic
  // type, as the dynamic_cast in ClassesAreNeverEqual requires.
  std::unique_ptr<TAttributes> Create() const override { return std::make_unique<TOtherTextAttributes>(); }
};

// Equal when the numbers differ by at most 1, so one query can be Equal to two registered instances that
// are not Equal to each other. The hash is the class's alone.
class TNearAttributes : public TParagraphAttributes {
public:
  // The only field added to the paragraph fields. Equality within one makes the relation not
  // transitive: 0 and 1 are Equal, 1 and 2 are Equal, but 0 and 2 are not.
  int N = 0;
  std::unique_ptr<TAttributes> Create() const override { return std::make_unique<TNearAttributes>(); }
  // N has to be copied as well, or a copy made by Assign would keep N at 0 and compare differently
  // from its source.
  void Assign(const TAttributes &source) override {
    TParagraphAttributes::Assign(source);
    N = static_cast<const TNearAttributes &>(source).N;
  }
  bool Equals(const TAttributes &other) const override {
    return TParagraphAttributes::Equals(other) && std::abs(N - static_cast<const TNearAttributes &>(other).N) <= 1;
  }
};

// Holds one reference for the test's duration.
template <class T> TAttributesRef<T> Held(T *a) { return TAttributesRef<T>(a); }

} // namespace

TEST(TextorAttributes, EqualTemporariesShareOneInstance) {
  TRichTextAttributes a, b;
  a.SetFontName(QStringLiteral("Liberation Sans"));
  b.SetFontName(QStringLiteral("Liberation Sans"));
  const int before = TAttributes::RegisteredCount();
  // Registers a new instance holding a's values; a stays a temporary, and the registry grows by
  // one.
  auto sa = Held(SharedOf(a));
  EXPECT_TRUE(sa->Registered());
  EXPECT_FALSE(a.Registered());
  EXPECT_EQ(TAttributes::RegisteredCount(), before + 1);
  // b's values match a's, so the lookup returns the instance already held and adds no entry.
  // RefCount stays 1, so SharedOf adds no reference either.
  EXPECT_EQ(SharedOf(b), sa.Get());
  EXPECT_EQ(sa->Shared(), sa.Get());  // a registered instance is its own shared one
  EXPECT_EQ(sa->RefCount(), 1);       // Shared adds no reference
  EXPECT_EQ(TAttributes::RegisteredCount(), before + 1);

  // b is still a temporary, so it can change. Its new size needs a new instance, which keeps the
  // font name that did not change.
  b.SetSize(9);
  auto sb = Held(SharedOf(b));
  EXPECT_NE(sb.Get(), sa.Get());
  EXPECT_EQ(sb->Size(), 9);
  EXPECT_EQ(sb->FontName(), QStringLiteral("Liberation Sans"));
}

TEST(TextorAttributes, EveryValueFieldTakesPartAndCachesDoNot) {
  using TChange = std::function<void(TRichTextAttributes &)>;
  const TChange textChanges[] = {
      [](auto &a) { a.SetData(QStringLiteral("d")); },
      [](auto &a) { a.SetLinkKind(TLinkKind::Hyperlink); },
      [](auto &a) { a.SetLinkTarget(QStringLiteral("x")); },
      [](auto &a) { a.SetBackgroundColor(clBlue); },
      [](auto &a) { a.SetFontName(QStringLiteral("tahoma")); },  // names compare exactly
      [](auto &a) { a.SetCharset(0); },
      [](auto &a) { a.SetColor(clBlue); },
      [](auto &a) { a.SetPitch(TFontPitch::Fixed); },
      [](auto &a) { a.SetSize(9); },
      [](auto &a) { a.SetStyle(TFontStyle::Bold); },
  };
  TRichTextAttributes plain;
  // Font fills a cache. Equality ignores it, so this measured temporary still maps to the default
  // instance.
  plain.Font();  // a measured temporary equals an unmeasured one
  auto base = Held(SharedOf(plain));
  EXPECT_EQ(base.Get(), &DefaultTextAttributes());
  // Each change is made alone on a fresh temporary, so a failure at index i points to a single
  // field that Equals or the hash leaves out.
  for (std::size_t i = 0; i < std::size(textChanges); ++i) {
    TRichTextAttributes a;
    textChanges[i](a);
    EXPECT_FALSE(a.Equals(*base.Get())) << i;
    EXPECT_NE(SharedOf(a), base.Get()) << i;
  }

  using TParagraphChange = std::function<void(TRichParagraphAttributes &)>;
  const TParagraphChange paragraphChanges[] = {
      [](auto &a) { a.SetAlignment(TParagraphAlignment::Center); },      [](auto &a) { a.SetBackgroundColor(clBlue); },
      [](auto &a) { a.SetFirstIndent(1); },           [](auto &a) { a.SetLeftIndent(1); },
      [](auto &a) { a.SetRightIndent(1); },           [](auto &a) { a.SetBullet(true); },
      [](auto &a) { a.SetExtra(0, 1); },              [](auto &a) { a.SetExtra(1, 1); },
      [](auto &a) { a.SetExtra(2, 1); },
  };
  TRichParagraphAttributes fresh;
  auto paragraphBase = Held(SharedOf(fresh));
  EXPECT_EQ(paragraphBase.Get(), &DefaultParagraphAttributes());
  // Each changed paragraph must leave the default, and a copy made by Assign must reach the same
  // instance. So Assign carries every field, including each of the three Extra slots.
  for (std::size_t i = 0; i < std::size(paragraphChanges); ++i) {
    TRichParagraphAttributes a;
    paragraphChanges[i](a);
    EXPECT_NE(SharedOf(a), paragraphBase.Get()) << i;
    TRichParagraphAttributes copy;
    copy.Assign(a);
    EXPECT_EQ(SharedOf(copy), SharedOf(a)) << i;
  }
}

// The two text classes have the same fields, but Equals still fails in both directions and they
// get two registered instances. A paragraph never equals text.
TEST(TextorAttributes, ClassesAreNeverEqual) {
  TRichTextAttributes rich;
  TOtherTextAttributes other;
  EXPECT_FALSE(rich.Equals(other));
  EXPECT_FALSE(other.Equals(rich));
  auto a = Held(SharedOf(rich));
  auto b = Held(SharedOf(other));
  EXPECT_NE(static_cast<TAttributes *>(a.Get()), static_cast<TAttributes *>(b.Get()));
  EXPECT_NE(dynamic_cast<TOtherTextAttributes *>(b.Get()), nullptr);
  TRichParagraphAttributes paragraph;
  EXPECT_FALSE(paragraph.Equals(rich));
}

TEST(TextorAttributes, LastReleaseLeavesTheRegistry) {
  TRichTextAttributes temporary;
  temporary.SetData(QStringLiteral("only here"));
  const int before = TAttributes::RegisteredCount();
  {
    TAttributesRef<TRichTextAttributes> first(SharedOf(temporary));
    TAttributesRef<TRichTextAttributes> second = first;
    EXPECT_EQ(first->RefCount(), 2);
    // Assign returns whether the held pointer changed. Giving it the pointer it already holds
    // changes nothing, and the count stays 2.
    EXPECT_FALSE(second.Assign(first.Get()));  // the same instance: no change
    EXPECT_EQ(first->RefCount(), 2);
    // Assigning null releases second's reference, so the count falls from 2 to 1 while first still
    // keeps the entry registered.
    EXPECT_TRUE(second.Assign(nullptr));
    EXPECT_EQ(first->RefCount(), 1);
    EXPECT_EQ(TAttributes::RegisteredCount(), before + 1);
  }
  // Leaving the block drops first, the last reference, so the entry leaves the registry.
  EXPECT_EQ(TAttributes::RegisteredCount(), before);
  // Made again on the next request.
  TAttributesRef<TRichTextAttributes> again(SharedOf(temporary));
  EXPECT_EQ(again->RefCount(), 1);
  EXPECT_EQ(TAttributes::RegisteredCount(), before + 1);
  // A temporary is never freed by Release.
  temporary.AddRef();
  temporary.Release();
  EXPECT_EQ(temporary.RefCount(), 0);
}

TEST(TextorAttributes, RegisteredInstancesNeverChange) {
  TRichTextAttributes temporary;
  TRichTextAttributes *shared = SharedOf(temporary);
  // Each setter and Assign throws EException on a registered instance, and the size stays at the
  // default 8.
  EXPECT_THROW(shared->SetSize(12), EException);
  EXPECT_THROW(shared->SetLinkTarget(QStringLiteral("x")), EException);
  EXPECT_THROW(shared->Assign(temporary), EException);
  EXPECT_EQ(shared->Size(), 8);
}

// Lookup goes by a hash of the values, with the answer a walk of the registry from its newest entry
// would give.
TEST(TextorAttributes, LookupFindsWhatALinearWalkFindsFirst) {
  TNearAttributes zero, two, one;
  two.N = 2;
  one.N = 1;
  auto a = Held(SharedOf(zero));
  auto b = Held(SharedOf(two));
  ASSERT_NE(a.Get(), b.Get());  // 0 and 2 are not near
  // one is Equal to both zero and two. The lookup returns two, the newer entry, as a walk from the
  // newest entry would.
  EXPECT_EQ(SharedOf(one), b.Get());  // near both: the newer one
  // two is not near zero, so zero maps back to its own first instance.
  auto c = Held(SharedOf(zero));
  EXPECT_EQ(c.Get(), a.Get());
}

TEST(TextorAttributes, DefaultsAndDerivedAttributes) {
  TRichTextAttributes &text = DefaultTextAttributes();
  EXPECT_EQ(&text, &DefaultTextAttributes());
  EXPECT_TRUE(text.Registered());
  // At least one reference exists even though this test holds none.
  EXPECT_GE(text.RefCount(), 1);
  EXPECT_EQ(text.FontName(), QStringLiteral("Tahoma"));
  EXPECT_EQ(text.Size(), 8);
  EXPECT_EQ(text.Color(), clWindowText);
  EXPECT_EQ(text.BackgroundColor(), clNone);
  EXPECT_EQ(text.Style(), TFontStyles());
  EXPECT_EQ(text.Pitch(), TFontPitch::Default);
  EXPECT_EQ(text.Charset(), kDefaultCharset);
  EXPECT_EQ(text.LinkKind(), TLinkKind::Plain);
  TRichParagraphAttributes &paragraph = DefaultParagraphAttributes();
  EXPECT_TRUE(paragraph.Registered());
  EXPECT_EQ(paragraph.Alignment(), TParagraphAlignment::Left);
  EXPECT_EQ(paragraph.BackgroundColor(), clNone);

  TRichTextAttributes *font = FontAttributes(QStringLiteral("Liberation Sans"), 10, clRed, TFontStyle::Italic);
  auto held = Held(font);
  EXPECT_EQ(font->FontName(), QStringLiteral("Liberation Sans"));
  EXPECT_EQ(font->Size(), 10);
  EXPECT_EQ(font->Color(), clRed);
  EXPECT_EQ(font->Style(), TFontStyle::Italic);

  // Every hyperlink has its own instance, all of them share one font.
  auto link1 = Held(HyperlinkAttributes(*font, QStringLiteral("http://a.example")));
  // The link target is part of the value, so two targets give two instances, and asking again for
  // the first target returns link1.
  auto link2 = Held(HyperlinkAttributes(*font, QStringLiteral("http://b.example")));
  EXPECT_NE(link1.Get(), link2.Get());
  EXPECT_EQ(HyperlinkAttributes(*font, QStringLiteral("http://a.example")), link1.Get());
  // Hyperlink attributes take blue and add Underline to the font's Italic. The font depends only
  // on name, size and style, so both links share one LogicalFont.
  EXPECT_EQ(link1->Color(), clBlue);
  EXPECT_EQ(link1->Style(), TFontStyle::Italic | TFontStyle::Underline);
  EXPECT_EQ(link1->LinkKind(), TLinkKind::Hyperlink);
  EXPECT_EQ(link1->LinkTarget(), QStringLiteral("http://a.example"));
  EXPECT_EQ(link1->Size(), 10);
  EXPECT_EQ(&link1->Font(), &link2->Font());
  EXPECT_EQ(&link1->Font(),
            &LogicalFont(QStringLiteral("Liberation Sans"), 10, TFontStyle::Italic | TFontStyle::Underline));
}

TEST(TextorAttributes, MetricsAndMeasurement) {
  TRichTextAttributes temporary;
  temporary.SetFontName(QStringLiteral("Liberation Sans"));
  temporary.SetSize(10);
  const TLogicalFont &font = LogicalFont(QStringLiteral("Liberation Sans"), 10);
  EXPECT_EQ(temporary.Ascent(), font.Ascent());
  EXPECT_EQ(temporary.Descent(), font.Descent());
  EXPECT_EQ(temporary.Height(), font.Height());
  // The metrics come from the LogicalFont for the name and size. The tab width is 8 average
  // character widths.
  EXPECT_EQ(temporary.TabWidth(), 8 * font.AveCharWidth());
  // A size change drops the font.
  temporary.SetSize(20);
  // The size change dropped the cached font, so the next Font call looks up the 20-point one. A
  // colour change leaves it cached.
  EXPECT_EQ(&temporary.Font(), &LogicalFont(QStringLiteral("Liberation Sans"), 20));
  EXPECT_GT(temporary.Ascent(), font.Ascent());
  temporary.SetColor(clBlue);  // keeps the font
  EXPECT_EQ(&temporary.Font(), &LogicalFont(QStringLiteral("Liberation Sans"), 20));

  temporary.SetSize(10);
  const QString text = QStringLiteral("a\tb\nc");
  // The tab and the newline are each measured as the advance of U+FFFD, so the width is the widths
  // of a, b and c plus two such advances.
  EXPECT_EQ(temporary.TextWidth(text), font.TextWidth(QStringLiteral("a")) + font.TextWidth(QStringLiteral("b")) +
                                           font.TextWidth(QStringLiteral("c")) + 2 * font.GlyphOf(0xFFFD).Advance);
  EXPECT_EQ(text, QStringLiteral("a\tb\nc"));  // the caller's text is not changed
  EXPECT_EQ(temporary.TextWidth(text, {.Index = 1, .Count = 0}), 0);
  // A count of 0 gives width 0, and widths over adjacent ranges (0 to 2 and 2 to 5) add up to the
  // whole.
  EXPECT_EQ(temporary.TextWidth(text, {.Index = 0, .Count = 2}) + temporary.TextWidth(text, {.Index = 2, .Count = 3}),
            temporary.TextWidth(text));

  // Indents: a bullet adds a tab width to the left indent.
  TRichParagraphAttributes p;
  p.SetLeftIndent(5);
  p.SetFirstIndent(7);
  p.SetRightIndent(3);
  EXPECT_EQ(p.LeftIndent(temporary), 5);
  p.SetBullet(true);
  // With a bullet, the left indent grows by the text attributes' tab width, 5 + TabWidth. The
  // first and right indents are unaffected.
  EXPECT_EQ(p.LeftIndent(temporary), 5 + temporary.TabWidth());
  EXPECT_EQ(p.FirstIndent(), 7);
  EXPECT_EQ(p.RightIndent(), 3);
  TParagraphAttributes &abstract = p;
  // The same value comes back through a reference to the base class.
  EXPECT_EQ(abstract.FirstIndent(), 7);
}
