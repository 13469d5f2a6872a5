#!/usr/bin/python3
"""End-to-end tests of the real Quorvel.exe under Wine on a virtual X screen:
started as a user starts it, files dropped on it through the X drag-and-drop
protocol (which Wine turns into WM_DROPFILES, as the shell's drop does on
Windows), its window looked at and driven from outside by quorvel_probe.exe.

Run through tests/wine/with-wine.sh --display, which provides the Wine prefix
with the Japanese locale and the X screen (make test-gui does this).
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bitmaps  # noqa: E402
from quorvel_wine import BUILD, ROOT, Quorvel, wait_until, windows_path, wine_command  # noqa: E402

NATIVE_QUORVEL = os.path.join(ROOT, "build", "native", "quorvel")
SCREENSHOT = os.path.join(ROOT, "build", "wine-gui", "after-drop.png")

# What the pane holds at start, as the user reads it.
INTRO = [
    " ここにビットマップをドラッグ＆ドロップ。\r\n",
    " 同じフォルダに同じ名前で Palm用 データを作成。\r\n",
    " ただし、以下の制限有り。\r\n",
    " ① 160×160ピクセルに限定。\r\n",
    " ② 256色又は216色（WEBカラー）に限定。\r\n",
    " ③ 日本語ファイル名は無保証。\r\n",
    " 詳細は readme を、、、\r\n",
    "（変換結果ログは以下に表示）\r\n",
]
INTRO_TEXT = "".join(INTRO)

NOT_A_BITMAP = "ビットマップでない"
BAD_SIZE = "サイズ不良"
BAD_COLOURS = "色数不良"
CANNOT_OPEN = "開けない"


def cp932(text):
    return text.encode("cp932")


# The pane (child 500) tells the main window of each change of its text with
# WM_COMMAND, EN_CHANGE (0x0300) in the high word; Wine 8's +msg trace shows
# each as the message reaches the window procedure.
EN_CHANGE_TRACE = re.compile(rb"msg=WM_COMMAND,wp=%08x," % ((0x0300 << 16) | 500))


def changes_told(trace):
    with open(trace, "rb") as lines:
        return len(EN_CHANGE_TRACE.findall(lines.read()))


def path_of_length(folder, length, extension):
    """A path in `folder` whose Windows form is `length` bytes of code page 932."""
    room = length - len(cp932(windows_path(folder))) - 1 - len(extension)
    return os.path.join(folder, "n" * room + extension)


def done_line(path):
    return "○ %s 終了。\r\n" % windows_path(path)


def failure_line(reason, path):
    return "× %s -> %s\r\n" % (reason, windows_path(path))


def pdb_name(name):
    return name[:-4] + ".pdb"


def read_bytes(path):
    with open(path, "rb") as source:
        return source.read()


def give_to_wine_user(path):
    """Quorvel runs as the user as-user.sh picks; it must be able to write
    beside the dropped files."""
    if os.geteuid() == 0:
        subprocess.run(["chown", "-R", "nobody:nogroup", path], check=True)


def native_outputs(inputs):
    """What the command-line tool writes for copies of the inputs under the
    same names: name -> .pdb bytes, or None where it wrote none. The tool shares the conversion with the
    Windows program but none of the Windows side."""
    folder = tempfile.mkdtemp(prefix="quorvel-native.")
    try:
        for name, data in inputs.items():
            bitmaps.write(os.path.join(folder, name), data)
        done = subprocess.run([NATIVE_QUORVEL] + sorted(inputs), cwd=folder, stdout=subprocess.DEVNULL, timeout=60)
        assert done.returncode in (0, 1), "quorvel failed with %d" % done.returncode
        outputs = {}
        for name in inputs:
            path = os.path.join(folder, pdb_name(name))
            outputs[name] = read_bytes(path) if os.path.exists(path) else None
        return outputs
    finally:
        shutil.rmtree(folder)


class QuorvelUnderWine(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="quorvel-gui.")
        self.quorvel = None

    def tearDown(self):
        if self.quorvel:
            self.quorvel.close()
        shutil.rmtree(self.folder)

    def start(self, **options):
        self.quorvel = Quorvel(**options)
        return self.quorvel

    def folder_with(self, files, subfolder=""):
        """Writes name -> bytes (None for a folder) into a new folder and
        returns the paths in the given order."""
        folder = os.path.join(self.folder, subfolder) if subfolder else self.folder
        os.makedirs(folder, exist_ok=True)
        paths = []
        for name, data in files:
            path = os.path.join(folder, name)
            if data is None:
                os.mkdir(path)
            else:
                bitmaps.write(path, data)
            paths.append(path)
        give_to_wine_user(self.folder)
        return paths

    def assertPaneText(self, quorvel, expected):
        """Byte for byte; a difference is shown as the first line that differs."""
        actual, wanted = quorvel.text(), cp932(expected)
        if actual == wanted:
            return
        actual_lines, wanted_lines = actual.split(b"\r\n"), wanted.split(b"\r\n")
        first = next((i for i, (a, w) in enumerate(zip(actual_lines, wanted_lines)) if a != w),
                     min(len(actual_lines), len(wanted_lines)))
        def shown(lines):
            return lines[first].decode("cp932", "backslashreplace") if first < len(lines) else "(no such line)"

        self.fail("the pane has %d lines where %d were expected; line %d differs:\n  expected %r\n  got      %r"
                  % (len(actual_lines) - 1, len(wanted_lines) - 1, first + 1, shown(wanted_lines), shown(actual_lines)))

    def assertCaretAtEnd(self, state, text):
        self.assertEqual(int(state["characters"]), len(text))
        self.assertEqual(state["selection"], "%d %d" % (len(text), len(text)))

    def test_pane_starts_with_the_eight_intro_texts_and_the_caret_after_them(self):
        quorvel = self.start()
        self.assertPaneText(quorvel, INTRO_TEXT)
        self.assertCaretAtEnd(quorvel.state(), INTRO_TEXT)

    def test_one_drop_of_three_files_gives_three_lines_in_drop_order_and_the_files(self):
        inputs = [("zebra.bmp", bitmaps.bitmap(seed=1)), ("colour 24.bmp", bitmaps.bitmap(bits=24)),
                  ("apple.bmp", bitmaps.bitmap(seed=2))]
        zebra, colour24, apple = self.folder_with(inputs)
        quorvel = self.start()
        quorvel.drop([zebra, colour24, apple])

        lines = done_line(zebra) + failure_line(BAD_COLOURS, colour24) + done_line(apple)
        self.assertPaneText(quorvel, INTRO_TEXT + lines)
        self.assertEqual(sorted(os.listdir(self.folder)),
                         sorted(["zebra.bmp", "zebra.pdb", "colour 24.bmp", "apple.bmp", "apple.pdb"]))
        expected = native_outputs(dict(inputs))
        for name in ("zebra.bmp", "apple.bmp"):
            self.assertEqual(read_bytes(os.path.join(self.folder, pdb_name(name))), expected[name], name)

    def test_each_text_is_inserted_by_itself_eight_at_start_then_one_per_file(self):
        paths = self.folder_with([("one.bmp", bitmaps.bitmap(seed=5)), ("two.txt", b"text"),
                                  ("three.bmp", bitmaps.bitmap(bits=24))])
        trace = os.path.join(self.folder, "messages.log")
        quorvel = self.start(message_trace=trace)
        self.assertEqual(changes_told(trace), 8, "EN_CHANGE at start, one per intro text")
        quorvel.drop(paths)
        self.assertEqual(changes_told(trace), 8 + len(paths), "EN_CHANGE after a drop, one per file")
        self.assertPaneText(quorvel, INTRO_TEXT + done_line(paths[0]) + failure_line(NOT_A_BITMAP, paths[1])
                            + failure_line(BAD_COLOURS, paths[2]))

    def test_paths_longer_than_259_bytes_are_checked_whole_and_not_opened(self):
        # Japanese folder names make the code page 932 form shorter than the
        # UTF-8 one: the limit is on what the program gets.
        folder = os.path.join(self.folder, "長い名前の写真フォルダ" + "d" * 100)
        os.makedirs(folder)
        longest, too_long = path_of_length(folder, 259, ".bmp"), path_of_length(folder, 260, ".bmp")
        long_bitmap, long_text = path_of_length(folder, 300, ".bmp"), path_of_length(folder, 300, ".txt")
        for path in (longest, too_long, long_bitmap):
            bitmaps.write(path, bitmaps.bitmap(seed=6))
        bitmaps.write(long_text, b"text")
        give_to_wine_user(self.folder)
        quorvel = self.start()
        quorvel.drop([too_long, long_text, longest, long_bitmap])

        self.assertPaneText(quorvel, INTRO_TEXT + failure_line(CANNOT_OPEN, too_long)
                            + failure_line(NOT_A_BITMAP, long_text) + done_line(longest)
                            + failure_line(CANNOT_OPEN, long_bitmap))
        names = [os.path.basename(path) for path in (longest, too_long, long_bitmap, long_text)]
        self.assertEqual(sorted(os.listdir(folder)), sorted(names + [pdb_name(names[0])]))

    def test_a_line_lands_at_the_end_while_text_in_the_middle_is_selected(self):
        (path,) = self.folder_with([("one.bmp", bitmaps.bitmap(seed=3))])
        quorvel = self.start()
        quorvel.probe("select", "30", "90")
        self.assertEqual(quorvel.state()["selection"], "30 90")
        quorvel.drop([path])

        text = INTRO_TEXT + done_line(path)
        self.assertPaneText(quorvel, text)
        self.assertCaretAtEnd(quorvel.state(), text)

    def test_japanese_names_with_spaces_come_through_the_drop(self):
        folder = "写真 フォルダ"
        picture, memo = self.folder_with([("猫 の絵.bmp", bitmaps.bitmap(seed=4)), ("メモ 帳.txt", b"memo")], folder)
        for name in (folder, "猫 の絵"):
            # A second byte 0x5C would stop the conversion's search for the
            # folder separator and make this a test of something else.
            self.assertNotIn(b"\\", cp932(name)[1:], name)
        quorvel = self.start()
        quorvel.drop([picture, memo])

        self.assertPaneText(quorvel, INTRO_TEXT + done_line(picture) + failure_line(NOT_A_BITMAP, memo))
        self.assertEqual(sorted(os.listdir(os.path.dirname(picture))), sorted(["猫 の絵.bmp", "猫 の絵.pdb", "メモ 帳.txt"]))
        written = read_bytes(os.path.join(os.path.dirname(picture), "猫 の絵.pdb"))
        # The database name is the stem as the program sees it, code page 932;
        # everything after it is what the conversion makes of the pixels.
        native = native_outputs({"猫 の絵.bmp": bitmaps.bitmap(seed=4)})["猫 の絵.bmp"]
        self.assertEqual(written[:32], cp932("猫 の絵").ljust(32, b"\0"))
        self.assertEqual(written[32:], native[32:])

        os.makedirs(os.path.dirname(SCREENSHOT), exist_ok=True)
        quorvel.screenshot(SCREENSHOT)
        print("\nscreenshot of the window after a drop: %s" % SCREENSHOT, file=sys.stderr)

    def test_pane_fills_the_client_area_after_each_resize(self):
        quorvel = self.start()
        for width, height in ((640, 400), (300, 150)):
            quorvel.resize(width, height)
            state = wait_until(lambda: (lambda s: s if s["client"].split()[2] == str(width) else None)(quorvel.state()),
                               10, "a client area %d wide" % width)
            self.assertEqual(state["pane"], state["client"], "window %d x %d" % (width, height))

    def test_activating_the_window_puts_the_focus_in_the_pane(self):
        quorvel = self.start()
        outcome = dict(line.split("=", 1) for line in quorvel.probe("refocus").decode("ascii").splitlines())
        self.assertEqual(outcome["taken"], "yes", "the probe's window did not take the foreground")
        self.assertEqual(outcome["focus_while_away"], "none")
        self.assertEqual(outcome["given_back"], "yes", "Quorvel's window did not come back to the front")
        self.assertEqual(outcome["focus_after"], "pane")

    def test_file_exit_and_the_title_bar_close_each_end_the_program_with_0(self):
        for command in ("exit", "close"):
            with self.subTest(command):
                self.quorvel = Quorvel()
                self.quorvel.probe(command)
                self.assertEqual(self.quorvel.wait_for_exit(), 0)
                self.quorvel = None

    def test_one_drop_of_a_thousand_files_gives_every_line_and_file(self):
        inputs, lines, converted = [], [], {}
        folder = os.path.join(self.folder, "thousand")
        for i in range(1000):
            kind = i % 10
            if kind < 7:
                name, data, reason = "p%04d.bmp" % i, bitmaps.bitmap(seed=i), None
                converted[name] = data
            elif kind == 7:
                name, data, reason = "p%04d.bmp" % i, bitmaps.bitmap(bits=24), BAD_COLOURS
            elif kind == 8:
                name, data, reason = "p%04d.bmp" % i, bitmaps.bitmap(height=161, seed=i), BAD_SIZE
            elif i % 30 == 9:
                name, data, reason = "p%04d.txt" % i, b"not a picture", NOT_A_BITMAP
            elif i % 30 == 19:
                name, data, reason = "p%04d.bmp" % i, bitmaps.bitmap(seed=i, signature=b"PK"), NOT_A_BITMAP
            else:
                name, data, reason = "p%04d.bmp" % i, None, CANNOT_OPEN  # a folder
            inputs.append((name, data))
            path = os.path.join(folder, name)
            lines.append(done_line(path) if reason is None else failure_line(reason, path))
        paths = self.folder_with(inputs, "thousand")
        quorvel = self.start()
        quorvel.drop(paths, timeout=300)

        text = INTRO_TEXT + "".join(lines)
        self.assertPaneText(quorvel, text)
        state = quorvel.state()
        self.assertCaretAtEnd(state, text)
        self.assertEqual(state["newest_line_visible"], "yes")
        self.assertGreater(int(state["first_visible"]), 0)
        self.assertEqual(sorted(os.listdir(folder)), sorted([name for name, _ in inputs] +
                                                            [pdb_name(name) for name in converted]))
        expected = native_outputs(converted)
        for name in converted:
            self.assertEqual(read_bytes(os.path.join(folder, pdb_name(name))), expected[name], name)


if __name__ == "__main__":
    for name in ("WINEPREFIX", "DISPLAY"):
        if not os.environ.get(name):
            sys.exit("gui_test.py: %s is not set; run it through tests/wine/with-wine.sh --display" % name)
    unittest.main(verbosity=2)
