"""What pytest shows of a test: its captured output as text with its control characters escaped
(a log keeps no raw escape sequence, NUL or carriage return), and in the short summary a reason
that the id leaves too little room on its line on a line of its own, so that an 80-column log
shows it and the id stays whole, to paste back into a command."""

import re

import pytest
from _pytest import terminal

# Shown as \xNN: C0 controls but tab and newline, DEL and C1 controls.
CONTROL = re.compile(r"[\x00-\x08\x0b-\x1f\x7f-\x9f]")
# The least of a reason that the summary line must hold; less goes to the next line.
SHORTEST_REASON = 20


def escaped(text):
    return CONTROL.sub(lambda found: f"\\x{ord(found.group()):02x}", text)


@pytest.hookimpl(wrapper=True)
def pytest_runtest_makereport(item, call):
    report = yield
    report.sections = [(title, escaped(content)) for title, content in report.sections]
    return report


def summary_line(config, rep, tw, word_markup):
    """pytest's short summary line of the report, with the reason on the next line (indented,
    cut to the width) where the line would cut it below SHORTEST_REASON characters."""
    line = _pytest_summary_line(config, rep, tw, word_markup)
    reason = getattr(getattr(rep.longrepr, "reprcrash", None), "message", None)
    if not reason or terminal.running_on_ci() or config.option.verbose >= 2 or " - " + reason[:SHORTEST_REASON] \
            in line:
        return line
    head = line.split(" - ", 1)[0] if line.endswith("...") else line
    first = reason.splitlines()[0]
    room = max(tw.fullwidth - 4, SHORTEST_REASON + 3)
    return f"{head}\n    {first if len(first) <= room else first[:room - 3] + '...'}"


_pytest_summary_line = terminal._get_line_with_reprcrash_message


def install():
    """Puts summary_line in the place of pytest's own (a function of its terminal module)."""
    terminal._get_line_with_reprcrash_message = summary_line
