#!/usr/bin/env python3
"""End-to-end tests of the window of decayfit --open in a real X server.

Usage: measurements_test.py DECAYFIT_BINARY ARTEFACT_FOLDER [TEST...]

On the end-to-end tests' harness (e2e_test.py: its own Xvfb, xdotool, a
D-Bus session with AT-SPI of its own): the real program is started with
--open on a sample file and driven by keys only, and what a screen reader
gets is read through AT-SPI (accessible_tree.py): the line to quote from the
panel «Результат для отчёта», before and after a cell is changed by keys;
then a save, the graph exported as PNG (through the menus, by Alt) and as
SVG (its shortcut), and a close with an unsaved edit that is cancelled.
Screenshots at scale 1 and 2 go to the artefact folder.
"""

import json
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import e2e_test as e2e  # noqa: E402

WINDOW = "Свои измерения"
RESULT = "Результат для отчёта"
QUOTE_START = "для отчёта: "
BOX_TITLE = "Свои измерения"
DESKTOP_ENTRY = Path(__file__).resolve().parents[2] / "packaging" / "org.example.decayfit.desktop"

# Counts of a half-life near 83, as samples/input_ba.txt holds them.
SAMPLES = "25\n" + "".join("%d,%d\n" % (10 * k, n) for k, n in enumerate(
    (3182, 2875, 2716, 2445, 2281, 2106, 1959, 1769, 1618, 1438, 1365, 1259, 1186, 1133, 988,
     917, 858, 735, 764, 671, 606, 565, 494, 442, 417)))


def title(name, modified=False):
    return "%s%s — %s" % (name, "*" if modified else "", WINDOW)


def fit_quote(folder, text):
    """The line to quote that decayfit --fit gives for these samples."""
    path = Path(folder) / "fit_check.txt"
    path.write_text(text)
    result = subprocess.run([str(e2e.BINARY), "--fit", path.name], cwd=folder,
                            capture_output=True, timeout=e2e.REACT_TIMEOUT)
    path.unlink()
    lines = [l for l in result.stdout.decode().split("\n") if l.startswith(QUOTE_START)]
    if len(lines) != 1:
        raise e2e.Failure("--fit gave no line to quote: %s" % result.stderr.decode())
    return lines[0][len(QUOTE_START):]


def find_named(node, name):
    found = [node] if node["name"] == name else []
    for child in node["children"]:
        found += find_named(child, name)
    return found


def quote_in(tree):
    """The text of the panel's line, as a screen reader gets it."""
    panels = find_named(tree, RESULT)
    labels = [n for p in panels for n in e2e.find_nodes(p, "label")]
    return labels[0]["name"] if labels else None


class MeasurementsCase(e2e.ProgramCase):

    def start_window(self, files, args, name=None, session=None, env=None):
        bus = e2e.AccessibilityBus()
        self.addCleanup(bus.stop)
        program = self.start(files, name=name, session=session, args=["--open", *args],
                             env=dict(env or {}, DBUS_SESSION_BUS_ADDRESS=bus.address,
                                      QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1"))
        program.bus = bus
        return program

    def wait_window(self, program, caption):
        program.window = program.wait_window(caption)
        (program.session or e2e.SESSION).xdotool("windowfocus", "--sync", str(program.window))
        return program.window

    def tree(self, program, until):
        return e2e.AccessibilityTest.tree(self, program, until)

    def wait_quote(self, program, differs_from=None):
        tree = self.tree(program, lambda t: quote_in(t) and quote_in(t).startswith("T = ")
                         and quote_in(t) != differs_from)
        return quote_in(tree), tree

    def keys(self, program, *keys):
        program.focus()
        program.session.xdotool("key", "--delay", "40", *keys)

    def type_text(self, program, text):
        program.focus()
        program.session.xdotool("type", "--delay", "40", text)

    def write_through_dialog(self, program, dialog_title, path):
        """Types the path into the file dialog that shows and accepts it."""
        dialog = program.wait_window(dialog_title)
        program.focus(dialog)
        program.session.xdotool("key", "ctrl+a")
        program.session.xdotool("type", "--delay", "20", str(path))
        program.session.xdotool("key", "Return")
        end = e2e.deadline(e2e.REACT_TIMEOUT)
        while program.find_windows(dialog_title):
            if time.monotonic() > end:
                program.screenshot("%s_dialog_left_open.png" % program.name, dialog)
                raise e2e.Failure("%s: the dialog %r stays open" % (program.name, dialog_title))
            time.sleep(0.05)

    def wait_file(self, path, check):
        end = e2e.deadline(e2e.REACT_TIMEOUT)
        while not (path.exists() and check(path.read_bytes())):
            if time.monotonic() > end:
                raise e2e.Failure("%s was not written as expected" % path)
            time.sleep(0.05)


class MeasurementsWindowTest(MeasurementsCase):

    def test_edit_save_export_and_close(self):
        program = self.start_window({"lab.txt": SAMPLES}, ["lab.txt"])
        self.wait_window(program, title("lab.txt"))
        quote, tree = self.wait_quote(program)
        self.assertEqual(quote, fit_quote(program.workdir, SAMPLES), "the quote of the file")
        for name in ("Отсчёты", "График", RESULT):
            nodes = find_named(tree, name)
            self.assertEqual(len(nodes), 1, "one control named %s" % name)
            self.assertTrue(nodes[0]["description"], "the description of %s" % name)
        program.screenshot("measurements_opened.png")

        # The fourth intensity, by keys: the table has the focus on its first cell.
        self.keys(program, "Down", "Down", "Down", "Right")
        self.type_text(program, "2600")
        self.keys(program, "Return")
        edited = SAMPLES.replace("30,2445\n", "30,2600\n")
        new_quote, _ = self.wait_quote(program, differs_from=quote)
        self.assertEqual(new_quote, fit_quote(program.workdir, edited), "the quote after the edit")
        self.wait_window(program, title("lab.txt", modified=True))

        self.keys(program, "ctrl+s")
        self.wait_window(program, title("lab.txt"))
        saved = "25\n" + "".join(l + "\n" for l in edited.split("\n")[1:-1])
        self.assertEqual((program.workdir / "lab.txt").read_text(), saved, "the saved file")

        # The graph through the menus (Alt, then the keys), and by its shortcut.
        png = program.workdir / "graph.png"
        self.keys(program, "Alt_L")
        self.keys(program, "Return", *["Down"] * 5, "Return")
        self.write_through_dialog(program, "Экспорт графика", png)
        self.wait_file(png, lambda b: b.startswith(b"\x89PNG\r\n\x1a\n"))
        svg = program.workdir / "graph.svg"
        self.keys(program, "ctrl+e")
        self.write_through_dialog(program, "Экспорт графика", svg)
        self.wait_file(svg, lambda b: b"<svg" in b and b"lab.txt" in b)

        # An unsaved edit: closing asks, and Escape (Отмена) keeps the window.
        self.keys(program, "Down", "Down")
        self.type_text(program, "100")
        self.keys(program, "Return")
        self.wait_window(program, title("lab.txt", modified=True))
        program.request_close()
        box = program.wait_window(BOX_TITLE)
        program.screenshot("measurements_unsaved_question.png", box)
        program.focus(box)
        program.session.xdotool("key", "Escape")
        self.wait_window(program, title("lab.txt", modified=True))
        self.assertTrue(program.running(), "the window stays after Отмена")
        self.assertEqual((program.workdir / "lab.txt").read_text(), saved, "lab.txt after Отмена")

        # Undone, the table is as saved: closing asks nothing.
        self.keys(program, "ctrl+z")
        self.wait_window(program, title("lab.txt"))
        program.request_close()
        self.assertEqual(program.wait_exit(), 0, "exit status")
        self.assertEqual(sorted(p.name for p in program.workdir.iterdir()),
                         ["graph.png", "graph.svg", "lab.txt"],
                         "the folder's files (no res.txt, nothing left behind)")

    def test_a_file_that_cannot_be_read_opens_with_its_error(self):
        program = self.start_window({"bad.txt": "3\n0,100\n1,1O\n2,50\n"}, ["bad.txt"])
        self.wait_window(program, title("bad.txt"))
        error = "Ошибка 13: в файле «bad.txt» элемент 5 («1O») — не число (строка 3)"
        self.tree(program, lambda t: quote_in(t) == error)
        program.screenshot("measurements_file_error.png")
        program.request_close()
        self.assertEqual(program.wait_exit(), 0)

    def test_one_window_for_each_file_and_an_empty_one(self):
        program = self.start_window({"a.txt": SAMPLES, "b.txt": SAMPLES}, ["a.txt", "b.txt"])
        first = program.wait_window(title("a.txt"))
        second = program.wait_window(title("b.txt"))
        self.assertNotEqual(first, second)
        # The menu entry's action, started as a desktop starts it; the entry
        # itself stays the seed window's.
        entry = DESKTOP_ENTRY.read_text()
        self.assertIn("\nExec=decayfit --user-folder\n", entry)
        action = entry.split("[Desktop Action own-measurements]")[1]
        self.assertIn("\nName=Свои измерения\n", action)
        exec_line = [l for l in action.split("\n") if l.startswith("Exec=")][0]
        command = exec_line[len("Exec="):].split()
        self.assertEqual(command[0], "decayfit")
        self.assertEqual(command[1:], ["--open"])
        empty = self.start_window({}, [], name="empty_table")
        self.wait_window(empty, title("Новая таблица"))
        tree = self.tree(empty, lambda t: find_named(t, RESULT))
        self.assertIn("Таблица пуста", json.dumps(find_named(tree, RESULT), ensure_ascii=False))
        for window in (first, second):
            program.session.x.request_close(window)
        self.assertEqual(program.wait_exit(), 0)
        empty.request_close()
        self.assertEqual(empty.wait_exit(), 0)


class StartTest(e2e.ProgramCase):

    def test_without_a_display_it_says_so(self):
        folder = tempfile.TemporaryDirectory(prefix="decayfit-e2e-")
        self.addCleanup(folder.cleanup)
        env = {k: v for k, v in e2e.SESSION.program_env.items() if k != "DISPLAY"}
        result = subprocess.run([str(e2e.BINARY), "--open"], cwd=folder.name, env=env,
                                capture_output=True, timeout=e2e.REACT_TIMEOUT)
        self.assertEqual(result.returncode, 1, result.stderr.decode())
        self.assertIn("окно «Свои измерения» показать нельзя: нет дисплея",
                      result.stderr.decode())
        self.assertEqual(list(Path(folder.name).iterdir()), [])


class ScaleTest(MeasurementsCase):
    """Screenshots to look at: the window at scale 1 and 2, inside its screen."""

    def test_screenshots_at_scale_1_and_2(self):
        for scale, screen in ((1, e2e.SCREEN), (2, (2560, 1600)), (2, e2e.SCREEN)):
            with self.subTest(scale=scale, screen=screen):
                session = e2e.SESSION if screen == e2e.SCREEN and scale == 1 else \
                    e2e.Session(screen=screen, name="xvfb_%dx%d" % screen)
                if session is not e2e.SESSION:
                    self.addCleanup(session.close)
                name = "measurements_scale_%d_%dx%d" % (scale, *screen)
                program = self.start_window({"lab.txt": SAMPLES}, ["lab.txt"], name=name,
                                            session=session,
                                            env={"QT_SCALE_FACTOR": str(scale)})
                self.wait_window(program, title("lab.txt"))
                self.wait_quote(program)
                geometry = session.geometry(program.window)
                self.assertLessEqual(geometry["X"] + geometry["WIDTH"], screen[0], "inside the screen")
                self.assertLessEqual(geometry["Y"] + geometry["HEIGHT"], screen[1], "inside the screen")
                time.sleep(0.3)
                program.screenshot(name + ".png")
                program.request_close()
                self.assertEqual(program.wait_exit(), 0)


def main():
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    e2e.BINARY = Path(sys.argv[1]).resolve()
    e2e.ARTEFACTS = Path(sys.argv[2]).resolve()
    e2e.ARTEFACTS.mkdir(parents=True, exist_ok=True)
    e2e.setUpModule()
    try:
        result = unittest.main(argv=[sys.argv[0], "-v"] + sys.argv[3:], exit=False).result
    finally:
        e2e.tearDownModule()
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main())
