/*
 * Runs HtmlToPlainText over a table of HTML fragments and their expected text, one quirk per row.
 * Block elements and br give line breaks, whitespace collapses except inside pre, and table cells
 * join with tabs and rows with line breaks. Named and numeric references decode, with invalid code
 * points becoming U+FFFD, while unknown or unterminated references stay literal. Script, style,
 * title, comments, declarations and an unclosed tag give nothing.
 */
#include "cuHtmlText.h"

#include <gtest/gtest.h>

TEST(HtmlTextTest, ReadableTextOfFragments) {
  struct Case {
    const char *html;
    const char16_t *text;
  } cases[] = {
      {"", u""},
      {"plain words", u"plain words"},
      {"<b>bold</b> and <i>it</i>alic", u"bold and italic"},
      {"<p>one</p><p>two</p>", u"one\ntwo"},
      {"<div>a<div>b</div>c</div>", u"a\nb\nc"},
      {"<ul>\n  <li>milk</li>\n  <li>bread</li>\n</ul>", u"milk\nbread"},
      {"line<br>next<br/><br>after", u"line\nnext\n\nafter"},
      {"  many   \n\t spaces  here ", u"many spaces here"},
      {"<pre>  keep\n    this</pre>", u"  keep\n    this"},
      {"<table><tr><td>a</td> <td>b</td></tr><tr><th>c</th><td>d</td></tr></table>", u"a\tb\nc\td"},
      {"&lt;tag&gt; &amp; &quot;q&quot; &apos;a&apos;", u"<tag> & \"q\" 'a'"},
      {"caf&eacute; &#233; &#xE9; &#XE9;", u"café é é é"},
      {"a&nbsp;b", u"a\u00A0b"},
      {"&#0; &#xD800; &#99999999;", u"\uFFFD \uFFFD \uFFFD"},
      {"&unknown; &amp &#; AT&T", u"&unknown; &amp &#; AT&T"},
      {"<script>alert('x<b>')</script>text<style>p{color:red}</style>", u"text"},
      {"<SCRIPT type=x>a</ScRiPt>b", u"b"},
      {"<script>never closed", u""},
      {"<title>Tab title</title><p>body</p>", u"body"},
      {"<!-- <p>hidden</p> -->shown<!DOCTYPE html><?xml x?>", u"shown"},
      {"<a href=\"x>y\" title='a>b'>link</a>", u"link"},
      {"<img src=\"http://example.org/p.png\" alt=\"picture\">after", u"after"},
      {"1 < 2 and 3 > 2", u"1 < 2 and 3 > 2"},
      {"<html><head><meta charset=\"utf-8\"></head><body><!--StartFragment--><h1>Title</h1>"
       "<p>Some <em>text</em>.</p><!--EndFragment--></body></html>",
       u"Title\nSome text."},
      {"unclosed <b", u"unclosed"},
  };
  // The HTML source is streamed with each failure so the failing row can be found.
  for (const Case &c : cases)
    EXPECT_EQ(HtmlToPlainText(QString::fromUtf8(c.html)), QString::fromUtf16(c.text)) << c.html;
}
