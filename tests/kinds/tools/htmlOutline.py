#!/usr/bin/python3
"""Reads HTML (or, with --markdown, Markdown rendered by cmark-gfm as GitHub renders it) on standard input
and prints its outline as a reader sees it: one line per block, nested blocks indented by two spaces.

  t: "text"         a paragraph (or a run of inline content) with its exact text as a JSON string; a picture
                    (an img, or an element with the role img) stands as {alt}, a line break as \\n, a link as [text](href), an inline comment as (text)
  details open      a collapsible block (open or closed), followed by its summary line and its blocks
  summary: "text"
  UNSAFE ...        (first) an element or attribute that could run a script in a browser
  quote             an aside or a block quote, followed by its blocks

With --strict the HTML must parse without a single error (html5lib's strict parser); the first error is
printed on standard error and the status is 1. Markdown is always parsed leniently (a renderer's output is
a fragment). Exit status 2: the input could not be read or rendered.
"""
import json
import subprocess
import sys

import html5lib
from html5lib.constants import namespaces

HTML = "{%s}" % namespaces["html"]
BLOCKS = {"p", "div", "aside", "blockquote", "details", "summary", "body", "html"}


def local(element):
    tag = element.tag
    return tag[len(HTML):] if isinstance(tag, str) and tag.startswith(HTML) else tag


def inline_one(child):
    """One inline element (without its tail) as a reader sees it."""
    name = local(child)
    if name == "img":
        return "{%s}" % child.get("alt", "")
    if child.get("role") == "img":
        return "{%s}" % child.get("aria-label", "")
    if name == "br":
        return "\n"
    if name == "a":
        return "[%s](%s)" % (inline_text(child), child.get("href", ""))
    if name == "span" and "comment" in (child.get("class") or ""):
        return "(%s)" % inline_text(child)
    return inline_text(child)


def inline_text(element):
    """The text of an inline subtree as a reader sees it."""
    out = [element.text or ""]
    for child in element:
        out.append(inline_one(child))
        out.append(child.tail or "")
    return "".join(out)


def outline(element, depth, lines):
    pad = "  " * depth
    run = []

    def flush():
        text = "".join(run)
        if text.strip():
            lines.append(pad + "t: " + json.dumps(text, ensure_ascii=False))
        run.clear()

    run.append(element.text or "")
    for child in element:
        name = local(child)
        if name in BLOCKS:
            flush()
            if name == "p":
                lines.append(pad + "t: " + json.dumps(inline_text(child), ensure_ascii=False))
            elif name == "details":
                lines.append(pad + ("details open" if child.get("open") is not None else "details"))
                outline(child, depth + 1, lines)
            elif name == "summary":
                lines.append(pad + "summary: " + json.dumps(inline_text(child), ensure_ascii=False))
            elif name in ("aside", "blockquote"):
                lines.append(pad + "quote")
                outline(child, depth + 1, lines)
            else:
                outline(child, depth, lines)
        elif name in ("style", "title", "meta", "head", "script"):
            pass
        else:
            run.append(inline_one(child))
        run.append(child.tail or "")
    flush()


def main():
    args = sys.argv[1:]
    data = sys.stdin.buffer.read()
    if "--markdown" in args:
        rendered = subprocess.run(
            ["cmark-gfm", "--unsafe", "-e", "table", "-e", "strikethrough", "-e", "autolink", "-e", "tagfilter"],
            input=data, capture_output=True, check=False)
        if rendered.returncode != 0:
            sys.stderr.write(rendered.stderr.decode("utf-8", "replace"))
            return 2
        data = rendered.stdout
    strict = "--strict" in args and "--markdown" not in args
    parser = html5lib.HTMLParser(strict=strict, namespaceHTMLElements=True)
    try:
        if "--markdown" in args:
            root = parser.parseFragment(data.decode("utf-8"), container="body")
        else:
            root = parser.parse(data)
    except html5lib.html5parser.ParseError as error:
        sys.stderr.write("parse error: %s\n" % error)
        return 1
    if "--markdown" not in args:
        root = root.find(HTML + "body")
    lines = []
    # Anything that could run in a browser is reported first, whatever the outline says.
    for element in root.iter():
        if local(element) in ("script", "iframe", "object", "embed"):
            lines.append("UNSAFE element " + local(element))
        for name, value in element.attrib.items():
            if name.lower().startswith("on") or value.strip().lower().startswith(("javascript:", "vbscript:")):
                lines.append("UNSAFE attribute %s=%s" % (name, value))
    outline(root, 0, lines)
    sys.stdout.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
