#!/usr/bin/env python3
"""Makes the options and exit statuses of korvalin-search, as --help shows
them and as its manual page tells them, from one text (help_sections.txt,
whose head describes its form).

  generate_help.py help TEXTS SHARED_TEXTS_H MATCHING_LINES_H OUT.cpp
      the --help sections as C++ constants (cli/help_sections.h), with
      checks that the values read from the two headers are the program's
  generate_help.py man TEXTS SHARED_TEXTS_H MATCHING_LINES_H TEMPLATE VERSION OUT
      the manual page: TEMPLATE with @PROJECT_VERSION@ replaced and each
      line @SECTION_NAME@ (say @EXIT_STATUS@) replaced by that section

Any text it cannot read ends it with a message and status 1.
"""
import re
import sys
import textwrap

HELP_WIDTH = 78  # --help lines stay within this many characters

# A literal, a placeholder, or an option name standing alone.
MARK = re.compile(r'"([^"]*)"|<([A-Z]+)>|(?<![\w-])(--?[A-Za-z0-9][\w-]*)')


def fail(message):
    sys.exit("generate_help.py: " + message)


def read_sections(path):
    """[(name, column, [(heading, text)])] in the order of the file."""
    sections = []
    with open(path, encoding="utf-8") as source:
        for number, line in enumerate(source, 1):
            line = line.rstrip("\n")
            where = "%s:%d" % (path, number)
            if not line.strip() or line.startswith("#"):
                continue
            header = re.fullmatch(r"\[(.+) (\d+)\]", line)
            if header:
                sections.append((header.group(1), int(header.group(2)), []))
            elif not sections:
                fail(where + ": text before the first section")
            elif line.startswith("    "):
                items = sections[-1][2]
                if not items:
                    fail(where + ": text before the first heading")
                heading, text = items[-1]
                items[-1] = (heading, (text + " " + line.strip()).strip())
            elif line.startswith(" "):
                fail(where + ": a text line is indented by four blanks")
            else:
                sections[-1][2].append((line, ""))
    for name, _, items in sections:
        for heading, text in items:
            if not text:
                fail("%s: %s has no text" % (name, heading))
    return sections


def read_values(shared_texts, matching_lines):
    """The values of the {NAME}s in the texts, read from the headers that
    define them for the program."""
    found = {}
    for name, path, pattern in (
        ("MASKS", shared_texts, r'kDefaultMasks\s*=\s*"([^"\\]*)"'),
        ("MAX_LINES", matching_lines, r"kMaxKeptLines\s*=\s*(\d+)"),
        ("LINES_MIB", matching_lines, r"kPageLinesBudget\s*=\s*std::size_t\{(\d+)\}\s*<<\s*20"),
    ):
        with open(path, encoding="utf-8") as header:
            match = re.search(pattern, header.read())
        if not match:
            fail("%s: no value for {%s}" % (path, name))
        found[name] = match.group(1)
    return found


def fill(text, values):
    def value(match):
        if match.group(1) not in values:
            fail("unknown value {%s}" % match.group(1))
        return values[match.group(1)]

    return re.sub(r"\{([A-Z_]+)\}", value, text)


# --help

def plain(text):
    """The text as --help shows it: literals in quotes, placeholders bare."""
    return MARK.sub(lambda m: m.group(0) if m.group(2) is None else m.group(2), text)


def help_section(column, items, long_only_indent):
    lines = []
    for heading, text in items:
        head = "  " + ("    " if long_only_indent and heading.startswith("--") else "")
        head += plain(heading)
        # Blanks inside a literal ("*.htm; *.html") never break a line.
        body = MARK.sub(lambda m: m.group(0).replace(" ", "\0"), text)
        wrapped = textwrap.wrap(plain(body), HELP_WIDTH - column, break_on_hyphens=False,
                                break_long_words=False)
        wrapped = [line.replace("\0", " ") for line in wrapped]
        if len(head) < column - 1:
            lines.append(head.ljust(column) + wrapped.pop(0))
        else:
            lines.append(head)
        lines += [" " * column + line for line in wrapped]
    for line in lines:
        if len(line) > HELP_WIDTH:
            fail("a --help line is too long: " + line)
    return "".join(line + "\n" for line in lines)


def c_string(text):
    out = []
    for line in text.splitlines(keepends=True):
        escaped = ""
        for byte in line.encode("utf-8"):
            char = chr(byte)
            if char in '"\\':
                escaped += "\\" + char
            elif char == "\n":
                escaped += "\\n"
            elif 32 <= byte < 127:
                escaped += char
            else:
                escaped += "\\%03o" % byte
        out.append('    "%s"' % escaped)
    return "\n".join(out)


def symbol(name):
    return "k" + "".join(word.capitalize() for word in name.split()) + "Help"


def write_help(sections, values, out):
    parts = [
        "// Made by cli/generate_help.py from cli/help_sections.txt, which the",
        "// manual page is made from too; change that file, not this one.",
        '#include "cli/help_sections.h"',
        "",
        '#include "job/matching_lines.h"',
        '#include "job/shared_texts.h"',
        "",
        "namespace korvalin {",
        "namespace {",
        "",
        "constexpr bool sameText(const char* a, const char* b) {",
        "    while (*a != '\\0' && *a == *b) {",
        "        ++a;",
        "        ++b;",
        "    }",
        "    return *a == *b;",
        "}",
        "",
        "}  // namespace",
        "",
        "// The values the texts were filled with are the program's.",
        "static_assert(sameText(kDefaultMasks, %s), \"{MASKS} differs from kDefaultMasks\");"
        % c_string(values["MASKS"]).strip(),
        "static_assert(kMaxKeptLines == %s, \"{MAX_LINES} differs from kMaxKeptLines\");"
        % values["MAX_LINES"],
        "static_assert(kPageLinesBudget == (std::size_t{%s} << 20),"
        % values["LINES_MIB"],
        "              \"{LINES_MIB} differs from kPageLinesBudget\");",
        "",
    ]
    for name, column, items in sections:
        text = help_section(column, [(h, fill(t, values)) for h, t in items],
                            name == "Options")
        parts += ["const char %s[] =" % symbol(name), c_string(text) + ";", ""]
    parts += ["}  // namespace korvalin", ""]
    with open(out, "w", encoding="utf-8") as file:
        file.write("\n".join(parts))


# The manual page

def roff_escape(text):
    return text.replace("\\", "\\e")


def roff_option(name):
    return "\\fB" + name.replace("-", "\\-") + "\\fR"


def roff(text):
    """The text with its marks as fonts: literals bold, placeholders
    italic, option names bold."""
    def mark(match):
        literal, placeholder, option = match.groups()
        if literal is not None:
            # Typed as it stands: a minus sign, ASCII ^ and ~.
            typed = roff_escape(literal).replace("-", "\\-")
            typed = typed.replace("^", "\\(ha").replace("~", "\\(ti")
            return "\\fB" + typed + "\\fR"
        if placeholder is not None:
            return "\\fI" + placeholder + "\\fR"
        return roff_option(option)

    out = ""
    at = 0
    for match in MARK.finditer(text):
        out += roff_escape(text[at:match.start()]) + mark(match)
        at = match.end()
    return out + roff_escape(text[at:])


def roff_lines(text):
    """Source lines for filled text, none starting with a control
    character."""
    lines = textwrap.wrap(text, 78, break_on_hyphens=False, break_long_words=False)
    return ["\\&" + line if line[0] in ".'" else line for line in lines]


def man_section(items, values):
    lines = []
    for heading, text in items:
        lines.append(".TP")
        lines.append(".B " + heading if heading.isdigit() else roff(heading))
        sentence = fill(text, values)
        sentence = sentence[0].upper() + sentence[1:] + "."
        lines += roff_lines(roff(sentence))
    return lines


def write_man(sections, values, template, version, out):
    by_placeholder = {"@%s@" % name.upper().replace(" ", "_"): (name, items)
                      for name, _, items in sections}
    placed = set()
    lines = []
    with open(template, encoding="utf-8") as source:
        for line in source:
            line = line.rstrip("\n")
            if line in by_placeholder:
                name, items = by_placeholder[line]
                lines += man_section(items, values)
                placed.add(name)
                continue
            line = line.replace("@PROJECT_VERSION@", version)
            if re.search(r"@[A-Z_]+@", line):
                fail("%s: unknown placeholder in: %s" % (template, line))
            lines.append(line)
    for name, _, _ in sections:
        if name not in placed:
            fail("%s has no line @%s@" % (template, name.upper().replace(" ", "_")))
    with open(out, "w", encoding="utf-8") as file:
        file.write("".join(line + "\n" for line in lines))


def main(argv):
    if len(argv) == 6 and argv[1] == "help":
        sections = read_sections(argv[2])
        write_help(sections, read_values(argv[3], argv[4]), argv[5])
    elif len(argv) == 8 and argv[1] == "man":
        sections = read_sections(argv[2])
        write_man(sections, read_values(argv[3], argv[4]), argv[5], argv[6], argv[7])
    else:
        fail("usage: see the head of this file")


if __name__ == "__main__":
    main(sys.argv)
