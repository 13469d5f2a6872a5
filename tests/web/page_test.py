#!/usr/bin/python3
"""The page (quorvel.html) in headless Chromium, opened as a file from disk
as a user opens it: pictures dropped on it through a real, trusted drag
(the DevTools protocol's Input.dispatchDragEvent), picked with its file
input or pasted, its databases downloaded and compared byte for byte with
the command-line tool's, its lines with the tool's lines, its results read
off the screen at several device pixel ratios; its cards, their order and
their squares, what a change redoes and what it cancels, its names, what it
remembers, its Workers, axe-core's accessibility rules; nothing may leave
the page.

    page_test.py QUORVEL QUORVEL_HTML    (from make test-web)

It leaves a screenshot of the page after a drop in the page's folder
(page-after-drop.png).
"""

import base64
import http.server
import io
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import unittest
import zipfile

from PIL import Image, ImageChops
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.keys import Keys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pictures  # noqa: E402
from pictures import DATABASE_PIXELS_OFFSET, assert_same_databases, describe_difference  # noqa: E402
from browser import Browser, wait_until  # noqa: E402

TOOL = None
PAGE = None
SCREENSHOT = None
AXE = None  # axe-core's script, from npm beside the page's build

DATABASE_SIZE = 25704
SIDE = 160

NOT_A_BITMAP = "ビットマップでない"
BAD_SIZE = "サイズ不良"

# The tool's options and the page's settings for the same conversion.
OPTION_SETS = [
    (["--fit", "--dither"], {"fit": "crop", "background": "#ffffff", "dither": True}),
    (["--fit=pad", "--dither", "--background=#204060"], {"fit": "pad", "background": "#204060", "dither": True}),
    (["--fit"], {"fit": "crop", "background": "#ffffff", "dither": False}),
    (["--fit=pad", "--background=#ffcc00"], {"fit": "pad", "background": "#ffcc00", "dither": False}),
]


def read(path):
    with open(path, "rb") as source:
        return source.read()


def stem(path):
    name = os.path.basename(path)
    return name.rsplit(".", 1)[0] if "." in name else name


def run_tool(paths, options, preview=False):
    """The tool on copies of the pictures under their names: its lines, with
    each path shown as the bare name (the page has only names), and
    {database name: bytes}, and {database name: preview PNG path} with preview."""
    folder = tempfile.mkdtemp(prefix="quorvel-tool-")
    copies = []
    for path in paths:
        copy = os.path.join(folder, os.path.basename(path))
        if os.path.isdir(path):
            os.mkdir(copy)
        else:
            shutil.copyfile(path, copy)
        copies.append(copy)
    arguments = [TOOL] + options + (["--preview"] if preview else []) + ["--"] + copies
    done = subprocess.run(arguments, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=120)
    assert done.returncode in (0, 1), "quorvel failed: %s" % done.stderr
    lines = [line.replace(folder + "/", "") for line in done.stdout.splitlines()]
    databases, previews = {}, {}
    for name in os.listdir(folder):
        if name.endswith(".pdb"):
            databases[name] = read(os.path.join(folder, name))
        elif name.endswith(".palm.png"):
            previews[name[:-len(".palm.png")] + ".pdb"] = os.path.join(folder, name)
    return lines, databases, previews


# The page's states of a card (cards.js) and its reasons (texts.js), as a user reads them.
REASONS = {
    "not-a-picture": "not a picture this page reads",
    "too-large": "over 32,768 pixels a side or 100 megapixels",
    "too-many-bytes": "over 512 MiB",
    "cut-short": "cut short",
    "browser-could-not-read": "the browser could not read it",
    "cannot-open": "cannot be opened (the file is gone, or a folder)",
}


class Page:
    """The page open in the browser, with a download folder of its own and
    nothing remembered from an earlier test."""

    def __init__(self, browser, scratch, url=None, processors=4):
        self.browser = browser
        self.url = url or "file://" + PAGE
        self.downloads = tempfile.mkdtemp(prefix="downloads-", dir=scratch)
        browser.save_downloads_in(self.downloads)
        # The page starts a Worker per processor the browser reports, at most four.
        browser.driver.execute_cdp_cmd("Emulation.setHardwareConcurrencyOverride", {"hardwareConcurrency": processors})
        browser.open(self.url)
        if browser.run("const kept = localStorage.length; localStorage.clear(); return kept"):
            browser.open(self.url)

    def set_options(self, fit, background, dither):
        """As a user sets them."""
        browser = self.browser
        radio = browser.element('input[name="fit"][value="%s"]' % fit)
        if not radio.is_selected():
            radio.click()
        if browser.run("return document.getElementById('background').value") != background:
            # A colour input's picker is the system's; its change is what the page hears.
            browser.run("const input = document.getElementById('background'); input.value = arguments[0];"
                        " input.dispatchEvent(new Event('change', {bubbles: true}));", background)
        box = browser.element("#dither")
        if box.is_selected() != dither:
            box.click()

    def convert(self, paths, drop=True):
        if drop:
            self.browser.drop(paths)
        else:
            self.browser.choose(paths)
        return self.finish()

    def finish(self, timeout=60):
        return self.browser.wait_until_finished(len(self.cards()), timeout)

    def cards(self):
        """Each card as it reads: name, state, line, reason, the square it
        shows, what its result was made with, its download's name."""
        return self.browser.run("""return Array.from(document.querySelectorAll('#pictures > li'), (card) => {
            const shown = (selector) => { const e = card.querySelector(selector); return e && !e.hidden ? e : null; };
            const text = (selector) => shown(selector) && shown(selector).textContent;
            const link = shown('a[download]');
            return {name: text('.file-name'), state: card.dataset.state, line: text('.line'),
                    reason: text('.reason'), square: shown('.square') && shown('.square').dataset.square,
                    shows: card.dataset.shows || null, download: link && link.getAttribute('download')};
          });""")

    def counts(self):
        return self.browser.run("return Object.assign({}, page.counts)")

    def workers(self):
        """The page's Workers that are running, as the DevTools protocol lists them."""
        targets = self.browser.driver.execute_cdp_cmd("Target.getTargets", {})["targetInfos"]
        return {target["targetId"] for target in targets if target["type"] == "worker"}

    def wait_for_workers_ended(self, workers, what):
        """Waits for some of `workers` to be ended, well within the time
        after which idle Workers end by themselves (pool.js)."""
        wait_until(lambda: workers - self.workers(), 1.5, what)

    def links(self):
        """Each database's offer: (download attribute, link text), in order."""
        return [(link.get_attribute("download"), link.text) for link in self.browser.elements("#pictures a[download]")]

    def summary(self):
        return self.browser.run("return document.getElementById('progress').textContent")

    def download_zip(self):
        """The zip of every database: {entry name: (bytes, general purpose flags)}."""
        for name in os.listdir(self.downloads):
            os.remove(os.path.join(self.downloads, name))
        self.browser.element("#download-all").click()
        data = self.browser.wait_for_downloads(self.downloads, ["quorvel.zip"])["quorvel.zip"]
        with zipfile.ZipFile(io.BytesIO(data)) as archive:
            self.zip_test = archive.testzip()
            return {entry.filename: (archive.read(entry), entry.flag_bits) for entry in archive.infolist()}

    def databases(self):
        return {name: data for name, (data, flags) in self.download_zip().items()}

    def shown_databases(self):
        """Each card's database as the page holds it, in the list's order."""
        return [bytes(database) if database else None for database in self.browser.run(
            "return page.cards.map((card) => card.database && Array.from(card.database))")]

    def wait_for_state(self, index, state, timeout=30):
        wait_until(lambda: len(self.cards()) > index and self.cards()[index]["state"] == state, timeout,
                   "card %d to be %s" % (index, state))

    def remove(self, index):
        self.browser.elements("#pictures > li .remove")[index].click()

    def record(self, attribute, script):
        """Starts a MutationObserver over the cards that runs `script` (with
        `card`, the card's element) at each change of a card's `attribute`;
        what it pushes to window.seen is returned by seen()."""
        self.browser.run("if (window.recorder) recorder.disconnect(); window.seen = [];"
                         " window.recorder = new MutationObserver((changes) => { for (const change of changes) {"
                         " const card = change.target; " + script + " } });"
                         " recorder.observe(document.getElementById('pictures'), {attributes: true, subtree: true,"
                         " attributeFilter: [arguments[0]]});", attribute)

    def seen(self):
        return self.browser.run("return window.seen")


def names_inside(databases):
    """The database name each file holds (its first 32 bytes, code page 932)."""
    return {file: data[:32].rstrip(b"\0").decode("cp932") for file, data in databases.items()}


def palm_image(database, per_pixel):
    """The database's picture through the Palm palette, each pixel a square
    of per_pixel × per_pixel: what the screen must show."""
    image = Image.new("RGB", (SIDE, SIDE))
    image.putdata([PALM_PALETTE[index] for index in database[DATABASE_PIXELS_OFFSET:]])
    return image.resize((SIDE * per_pixel, SIDE * per_pixel), Image.Resampling.NEAREST)


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="quorvel-page-test-")
        cls.browser = Browser()
        # A slow picture: 48 megapixels to decode and fit (about a second),
        # next to which the tests' small ones take next to nothing.
        cls.large = os.path.join(cls.scratch, "large.png")
        gradient = Image.linear_gradient("L").resize((8000, 6000))
        rings = Image.radial_gradient("L").resize((8000, 6000))
        Image.merge("RGB", (gradient, rings, gradient.transpose(Image.Transpose.FLIP_LEFT_RIGHT))).save(
            cls.large, compress_level=1)

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def folder(self):
        return tempfile.mkdtemp(prefix=self._testMethodName[:40] + "-", dir=self.scratch)

    def small_pictures(self, count, seed=0, folder=None):
        folder = folder or self.folder()
        return [pictures.save_png(pictures.plasma(120 + 10 * i, 90 + 7 * i, seed + i), os.path.join(folder, "p%d.png" % i))
                for i in range(count)]

    # ---- the databases ----

    def test_databases_are_the_tools_byte_for_byte_for_every_option(self):
        folder = self.folder()
        paths = pictures.same_bytes_pictures(folder)
        paths.append(pictures.partly_transparent(os.path.join(folder, "partly-transparent.png"), 160, 160, 1))
        paths.append(pictures.partly_transparent(os.path.join(folder, "partly-transparent-large.png"), 500, 380, 2))
        page = Page(self.browser, self.scratch)
        page.convert(paths)
        for tool_options, page_options in OPTION_SETS:
            # Dropped once; each new setting redoes what it changes.
            page.set_options(**page_options)
            lines = page.finish()
            tool_lines, tool_databases, _ = run_tool(paths, tool_options)
            self.assertEqual(lines, tool_lines, " ".join(tool_options))
            assert_same_databases(self, page.databases(), tool_databases, " ".join(tool_options))

    def test_japanese_and_odd_names_are_the_tools_names(self):
        folder = self.folder()
        source = pictures.save_png(pictures.plasma(200, 150, 11), os.path.join(folder, "source.png"))
        names = [
            "写真.png",                                    # stays 写真
            "日本語のとても長いファイル名の写真です.png",  # 31 bytes of whole characters
            "猫😀犬.png",                                  # no code page 932 form: ?
            "～波ダッシュ－と∥①髙.png",                    # Windows' and NEC's characters
            "ﾊﾝｶｸ.PNG",                                    # one byte each
            "two.dots.png",                                # the last extension goes
        ]
        paths = []
        for name in names:
            paths.append(os.path.join(folder, name))
            shutil.copyfile(source, paths[-1])
        page = Page(self.browser, self.scratch)
        page.set_options(**OPTION_SETS[2][1])
        lines = page.convert(paths)
        tool_lines, tool_databases, _ = run_tool(paths, OPTION_SETS[2][0])
        self.assertEqual(lines, tool_lines)
        self.assertEqual(page.links(), [(stem(path) + ".pdb", "Download %s.pdb" % stem(path)) for path in paths])
        self.assertEqual(tool_databases["写真.pdb"][:32], "写真".encode("cp932").ljust(32, b"\0"))
        # Each offered database downloads under its name (the zip is below).
        for link in self.browser.elements("#pictures a[download]"):
            link.click()
        downloaded = self.browser.wait_for_downloads(page.downloads, sorted(tool_databases))
        assert_same_databases(self, downloaded, tool_databases, "downloads")
        entries = page.download_zip()
        self.assertIsNone(page.zip_test)
        assert_same_databases(self, {name: data for name, (data, _) in entries.items()}, tool_databases, "the zip")
        for name, (data, flags) in entries.items():
            # Names beyond ASCII are UTF-8 with the zip's flag for it (bit 11).
            self.assertEqual(bool(flags & 0x800), not name.isascii(), name)
    def test_a_phone_picture_turned_by_its_exif_orientation_comes_out_upright(self):
        folder = self.folder()
        turned = pictures.quadrants_jpeg(os.path.join(folder, "phone.jpg"), orientation_6=True)
        upright = pictures.quadrants_jpeg(os.path.join(folder, "upright.jpg"), orientation_6=False)
        page = Page(self.browser, self.scratch)
        page.set_options(**OPTION_SETS[2][1])
        page.convert([turned, upright])
        databases = page.databases()
        _, tool_databases, _ = run_tool([turned, upright], OPTION_SETS[2][0])
        palette = PALM_PALETTE
        # The centred square of 300 × 400 upright: the quarters' colours in
        # the corners, wherever the file stored them.
        corners = {(40, 40): (255, 0, 0), (120, 40): (0, 255, 0), (40, 120): (0, 0, 255), (120, 120): (255, 255, 0)}
        for name in ("phone.pdb", "upright.pdb"):
            pixels = databases[name][DATABASE_PIXELS_OFFSET:]
            for (x, y), colour in corners.items():
                self.assertEqual(palette[pixels[y * SIDE + x]], colour, "%s at (%d, %d)" % (name, x, y))
        # The tool's own decoder, in the module: the tool's databases.
        assert_same_databases(self, databases, tool_databases, "EXIF orientation")

    def test_an_adobe_rgb_picture_gets_the_tools_colours(self):
        folder = self.folder()
        tagged = pictures.adobe_rgb_gradients(os.path.join(folder, "adobe-rgb.png"))
        untagged = os.path.join(folder, "untagged.png")
        with Image.open(tagged) as image:
            image.info.pop("icc_profile")
            image.save(untagged, "PNG")  # the same samples without the profile
        page = Page(self.browser, self.scratch)
        page.set_options(**OPTION_SETS[2][1])
        page.convert([tagged])
        database = page.databases()["adobe-rgb.pdb"]
        _, tool_databases, _ = run_tool([tagged, untagged], OPTION_SETS[2][0])
        # The tool's profile conversion (Little CMS, in the module): the tool's
        # database; read without the profile, 160 × 160 nearest colours
        # would mostly differ.
        self.assertEqual(database, tool_databases["adobe-rgb.pdb"],
                         describe_difference("adobe-rgb.pdb", database, tool_databases["adobe-rgb.pdb"]))
        untagged = tool_databases["untagged.pdb"]
        agreeing = sum(1 for a, b in zip(database[DATABASE_PIXELS_OFFSET:], untagged[DATABASE_PIXELS_OFFSET:]) if a == b)
        self.assertLess(agreeing, 0.6 * SIDE * SIDE)

    # The tool takes neither; the page takes what the browser decodes. A
    # lossless WebP holds the PNG's very pixels, so its database is the tool's
    # of the PNG; a lossy AVIF's is near it.
    def test_webp_and_avif_pictures_are_taken(self):
        folder = self.folder()
        png = pictures.save_png(pictures.plasma(320, 240, 71), os.path.join(folder, "wave.png"))
        webp = os.path.join(self.folder(), "wave.webp")
        avif = os.path.join(self.folder(), "wave.avif")
        subprocess.run(["convert", png, "-define", "webp:lossless=true", webp], check=True)
        subprocess.run(["convert", png, "-quality", "90", avif], check=True)
        page = Page(self.browser, self.scratch)
        page.set_options(**OPTION_SETS[2][1])
        self.assertEqual(page.convert([webp]), ["○ wave.webp 終了。"])
        _, tool_databases, _ = run_tool([png], OPTION_SETS[2][0])
        assert_same_databases(self, page.databases(), tool_databases, "lossless WebP")
        page = Page(self.browser, self.scratch)
        page.set_options(**OPTION_SETS[2][1])
        self.assertEqual(page.convert([avif]), ["○ wave.avif 終了。"])
        database, tool = page.databases()["wave.pdb"], tool_databases["wave.pdb"]
        # Lossy: a fifth of the pixels take a neighbouring palette colour.
        self.assertLess(mean_colour_difference(database, tool), 8, describe_difference("wave.pdb", database, tool))

    # ---- lines, reasons and the summary ----

    def test_each_failure_has_the_tools_line_a_reason_and_no_download(self):
        folder = self.folder()
        jpeg = read(pictures.quadrants_jpeg(os.path.join(folder, "whole.jpg"), orientation_6=False))
        good = pictures.save_png(pictures.plasma(120, 90, 12), os.path.join(folder, "good.png"))
        png = read(good)
        gif = read([path for path in pictures.same_bytes_pictures(self.folder()) if path.endswith(".gif")][0])
        pictures.plasma(90, 60, 13).save(os.path.join(folder, "whole.bmp"), "BMP")
        bmp = read(os.path.join(folder, "whole.bmp"))
        webp = os.path.join(folder, "whole.webp")
        subprocess.run(["convert", good, webp], check=True)
        named_like_a_picture = os.path.join(folder, "folder.jpg")
        os.mkdir(named_like_a_picture)
        vast = os.path.join(folder, "vast.bmp")
        with open(vast, "wb") as out:
            out.truncate(600 << 20)  # beyond the tool's 512 MiB, sparse
        # (file, the tool's line after "× ", the page's reason); the lines are the tool's too.
        table = [
            (pictures.write(os.path.join(folder, "notes.jpg"), b"Shopping: milk, eggs.\n"), NOT_A_BITMAP, "not-a-picture"),
            (pictures.write(os.path.join(folder, "empty.png"), b""), NOT_A_BITMAP, "not-a-picture"),
            (pictures.write(os.path.join(folder, "cut.jpg"), jpeg[:len(jpeg) // 2]), NOT_A_BITMAP, "cut-short"),
            # Cut short: a browser may show what there is (Firefox does for
            # all four, Chromium for the PNG without its last bytes).
            (pictures.write(os.path.join(folder, "cut.png"), png[:len(png) // 2]), NOT_A_BITMAP, "cut-short"),
            (pictures.write(os.path.join(folder, "cut-end.png"), png[:-2]), NOT_A_BITMAP, "cut-short"),
            (pictures.write(os.path.join(folder, "cut.gif"), gif[:len(gif) * 2 // 3]), NOT_A_BITMAP, "cut-short"),
            (pictures.write(os.path.join(folder, "cut.bmp"), bmp[:-100]), NOT_A_BITMAP, "cut-short"),
            # The tool takes no WebP; the browser's decoder fails on this one.
            (pictures.write(os.path.join(folder, "broken.webp"), read(webp)[:40] + bytes(200)), NOT_A_BITMAP,
             "browser-could-not-read"),
            (pictures.png_claiming(os.path.join(folder, "huge.png"), 100000, 100000), BAD_SIZE, "too-large"),
            (pictures.png_claiming(os.path.join(folder, "wide.png"), 40000, 10), BAD_SIZE, "too-large"),
            (vast, BAD_SIZE, "too-many-bytes"),
            (named_like_a_picture, "開けない", "cannot-open"),
        ]
        paths = [path for path, _, _ in table] + [good]
        page = Page(self.browser, self.scratch)
        lines = page.convert(paths)
        expected_lines = ["× %s -> %s" % (line, os.path.basename(path)) for path, line, _ in table]
        self.assertEqual(lines, expected_lines + ["○ good.png 終了。"])
        tool_lines, _, _ = run_tool(paths, ["--fit", "--dither"])
        self.assertEqual(lines, tool_lines)
        cards = page.cards()
        for (path, line, reason), card in zip(table, cards):
            self.assertEqual((card["state"], card["reason"], card["download"]), ("failed", REASONS[reason], None),
                             os.path.basename(path))
        self.assertEqual((cards[-1]["state"], cards[-1]["reason"]), ("done", None))
        self.assertEqual(page.links(), [("good.pdb", "Download good.pdb")])
        self.assertEqual(page.summary(), "1 converted, 12 failed.")
        # And the page goes on converting.
        self.assertEqual(page.convert([good]), lines + ["○ good.png 終了。"])
        self.assertEqual(page.summary(), "2 converted, 12 failed.")

    # ---- order, stages, cancelling ----

    def test_cards_are_there_from_the_drop_in_its_order_and_each_is_filled_when_done(self):
        paths = [self.large] + self.small_pictures(5)
        page = Page(self.browser, self.scratch)
        page.record("data-state", "const name = card.querySelector('.file-name').textContent;"
                    " if (card.dataset.state === 'done' && !seen.includes(name)) seen.push(name);")
        self.browser.drop(paths)
        cards = page.cards()
        names = [os.path.basename(path) for path in paths]
        self.assertEqual([card["name"] for card in cards], names)
        self.assertIn(cards[0]["state"], ("waiting", "working"))
        lines = page.finish()
        # The small pictures were done and shown while the large one, first, was still at work.
        self.assertEqual(page.seen()[-1], "large.png")
        self.assertEqual(sorted(page.seen()[:-1]), sorted(names[1:]))
        self.assertEqual(lines, ["○ %s 終了。" % name for name in names])

    def test_fifty_pictures_in_one_drop_are_shown_in_drop_order(self):
        folder = self.folder()
        paths = []
        for i in range(50):
            # The first ones largest, so that later ones finish first.
            side = 900 - 16 * i
            path = os.path.join(folder, "p%02d.png" % i)
            pictures.save_png(pictures.plasma(side, side * 3 // 4, 100 + i), path)
            paths.append(path)
        page = Page(self.browser, self.scratch)
        self.browser.run("window.progressTexts = []; new MutationObserver(() => progressTexts.push("
                         "document.getElementById('progress').textContent)).observe("
                         "document.getElementById('progress'), {childList: true, characterData: true, subtree: true});")
        lines = page.convert(paths)
        self.assertEqual(lines, ["○ p%02d.png 終了。" % i for i in range(50)])
        self.assertEqual([name for name, _ in page.links()], ["p%02d.pdb" % i for i in range(50)])
        progress = self.browser.run("return progressTexts")
        self.assertIn("0 converted, 50 to go…", progress)
        self.assertEqual(progress[-1], "50 converted.")
        counts = [int(text.split()[0]) for text in progress]
        self.assertEqual(counts, sorted(counts), "the count never goes back")

    def test_a_dither_switch_maps_again_without_fitting(self):
        folder = self.folder()
        paths = self.small_pictures(3, seed=60, folder=folder) + [
            pictures.write(os.path.join(folder, "notes.png"), b"not a picture")]
        page = Page(self.browser, self.scratch)
        page.convert(paths)
        before = page.counts()
        page.set_options(**OPTION_SETS[2][1])  # the same crop, without the dither
        page.finish()
        after = page.counts()
        self.assertEqual((after["fits"], after["maps"]), (before["fits"], before["maps"] + 3))
        _, tool_databases, _ = run_tool(paths, OPTION_SETS[2][0])
        assert_same_databases(self, page.databases(), tool_databases, "without the dither")
        self.assertEqual({card["shows"] for card in page.cards()[:3]}, {"crop #ffffff nearest"})

    def test_a_change_mid_drop_gives_the_results_of_the_new_options_only(self):
        paths = [self.large] + self.small_pictures(4, seed=70)
        page = Page(self.browser, self.scratch, processors=2)
        self.browser.drop(paths)
        page.wait_for_state(0, "working")
        busy = page.workers()
        page.record("data-shows", "seen.push(card.dataset.shows);")
        page.set_options(**OPTION_SETS[1][1])  # pad on a background of its own
        # The Worker fitting the large picture for the crop is ended, not waited for.
        page.wait_for_workers_ended(busy, "the Worker fitting for the crop to be ended")
        page.finish()
        self.assertEqual(set(page.seen()), {"pad #204060 dither"})
        _, tool_databases, _ = run_tool(paths, OPTION_SETS[1][0])
        assert_same_databases(self, page.databases(), tool_databases, " ".join(OPTION_SETS[1][0]))
        # Two changes at once: the dither's mappings, given to the idle
        # Workers, are let finish but not shown once the crop comes back.
        page.record("data-shows", "seen.push(card.dataset.shows);")
        self.browser.run("const dither = document.getElementById('dither'); dither.checked = false;"
                         " dither.dispatchEvent(new Event('change', {bubbles: true}));"
                         " const crop = document.querySelector('input[name=fit][value=crop]'); crop.checked = true;"
                         " crop.dispatchEvent(new Event('change', {bubbles: true}));")
        page.finish()
        self.assertEqual(set(page.seen()), {"crop #204060 nearest"})

    def test_cards_can_be_removed_and_the_list_cleared(self):
        folder = self.folder()
        first, second = self.small_pictures(2, seed=80, folder=folder)
        notes = pictures.write(os.path.join(folder, "notes.txt"), b"not a picture")
        page = Page(self.browser, self.scratch)
        page.convert([first, second, notes])
        page.remove(1)
        self.assertEqual([card["name"] for card in page.cards()], ["p0.png", "notes.txt"])
        self.assertEqual(self.browser.lines(), ["○ p0.png 終了。", "× %s -> notes.txt" % NOT_A_BITMAP])
        self.assertEqual(page.summary(), "1 converted, 1 failed.")
        self.assertEqual(sorted(page.databases()), ["p0.pdb"])
        # A card removed while its picture is being fitted: that work is ended.
        self.browser.drop([self.large])
        page.wait_for_state(2, "working")
        busy = page.workers()
        page.remove(2)
        page.wait_for_workers_ended(busy, "the Worker fitting the removed picture to be ended")
        self.assertEqual(page.finish(), ["○ p0.png 終了。", "× %s -> notes.txt" % NOT_A_BITMAP])
        self.browser.element("#clear").click()
        self.assertEqual((page.cards(), self.browser.lines(), page.summary()), ([], [], ""))
        self.assertEqual(self.browser.run("return [document.getElementById('download-all').disabled,"
                                          " document.getElementById('clear').disabled]"), [True, True])

    def test_workers_are_at_most_four_and_end_when_idle(self):
        page = Page(self.browser, self.scratch, processors=8)
        page.convert(self.small_pictures(10, seed=90))
        self.assertEqual(page.counts()["mostWorkers"], 4)
        # Ended after their idle time (pool.js), their memory given back.
        wait_until(lambda: self.browser.run("return pool.workers.length") == 0, 20, "the Workers to end")
        # And started again for new work.
        self.assertEqual(page.convert(self.small_pictures(1, seed=99))[-1], "○ p0.png 終了。")

    def test_files_of_many_bytes_are_fitted_a_few_at_a_time(self):
        # Each holds its bytes in a Worker while it is fitted (page.js,
        # kFittingBytes): three of 70 MiB go two at a time, the small ones
        # beside them as ever.
        folder = self.folder()
        paths = [pictures.padded_png(os.path.join(folder, "large-%d.png" % i), pictures.plasma(160, 120, 190 + i),
                                     70 << 20) for i in range(3)]
        paths += self.small_pictures(3, seed=195)
        page = Page(self.browser, self.scratch)
        page.convert(paths)
        most = page.counts()["mostFittingBytes"]
        self.assertGreater(most, 2 * (70 << 20))
        self.assertLessEqual(most, 160 << 20)
        self.assertEqual(self.browser.lines(), ["○ %s 終了。" % os.path.basename(path) for path in paths])
        _, tool_databases, _ = run_tool(paths, ["--fit", "--dither"])
        assert_same_databases(self, page.databases(), tool_databases, "the padded PNGs")

    # ---- remembered, pasted, named ----

    def test_the_options_and_the_language_are_remembered(self):
        page = Page(self.browser, self.scratch)
        page.set_options(fit="pad", background="#204060", dither=False)
        self.browser.element("#language").click()
        self.browser.open(page.url)
        self.assertEqual(self.browser.run(
            "return [document.querySelector('input[name=fit]:checked').value,"
            " document.getElementById('background').value, document.getElementById('dither').checked,"
            " document.documentElement.lang]"), ["pad", "#204060", False, "ja"])
        path = pictures.save_png(pictures.plasma(200, 120, 100), os.path.join(self.folder(), "kept.png"))
        page.convert([path])
        _, tool_databases, _ = run_tool([path], ["--fit=pad", "--background=#204060"])
        assert_same_databases(self, page.databases(), tool_databases, "the remembered options")

    def test_a_pasted_picture_is_converted_under_a_name_of_its_own(self):
        folder = self.folder()
        source = pictures.save_png(pictures.plasma(180, 140, 110), os.path.join(folder, "source.png"))
        page = Page(self.browser, self.scratch)
        self.browser.driver.execute_cdp_cmd("Browser.grantPermissions",
                                            {"permissions": ["clipboardReadWrite", "clipboardSanitizedWrite"]})
        written = self.browser.run_async(
            "const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));"
            "await navigator.clipboard.write([new ClipboardItem({'image/png': new Blob([bytes], {type: 'image/png'})})]);"
            "return true;", base64.b64encode(read(source)).decode("ascii"))
        self.assertTrue(written)
        self.browser.element("h1").click()
        for _ in range(2):  # a real Ctrl+V, which the page hears as a trusted paste
            ActionChains(self.browser.driver).key_down(Keys.CONTROL).send_keys("v").key_up(Keys.CONTROL).perform()
            wait_until(lambda: len(page.cards()) == _ + 1, 10, "the paste")
        self.assertEqual(page.finish(), ["○ pasted.png 終了。", "○ pasted 2.png 終了。"])
        databases = page.databases()
        self.assertEqual(names_inside(databases), {"pasted.pdb": "pasted", "pasted 2.pdb": "pasted 2"})
        copy = os.path.join(folder, "pasted.png")
        shutil.copyfile(source, copy)
        _, tool_databases, _ = run_tool([copy], ["--fit", "--dither"])
        self.assertEqual(databases["pasted.pdb"], tool_databases["pasted.pdb"])

    def test_files_of_the_same_stem_get_names_of_their_own(self):
        folder = self.folder()
        paths = []
        for where, seed in (("one", 120), ("two", 121)):
            os.mkdir(os.path.join(folder, where))
            paths.append(pictures.save_png(pictures.plasma(150, 150, seed), os.path.join(folder, where, "photo.png")))
        pictures.plasma(130, 100, 122).save(os.path.join(folder, "photo.gif"), "GIF")
        paths.append(os.path.join(folder, "photo.gif"))
        paths.append(pictures.save_png(pictures.plasma(100, 100, 123), os.path.join(folder, "photo 2.png")))
        page = Page(self.browser, self.scratch)
        # The file input keeps each file's own name (a drag through the
        # DevTools protocol renames the second photo.png "photo (1).png").
        page.convert(paths, drop=False)
        names = ["photo.pdb", "photo 2.pdb", "photo 3.pdb", "photo 2 2.pdb"]
        self.assertEqual([name for name, _ in page.links()], names)
        databases = page.databases()
        self.assertEqual(names_inside(databases), {name: name[:-4] for name in names})
        # Each is its own file's database but for the name.
        for path, name in zip(paths, names):
            _, tool_databases, _ = run_tool([path], ["--fit", "--dither"])
            self.assertEqual(databases[name][32:], tool_databases[stem(path) + ".pdb"][32:], name)
        # A removed card frees its name; the others keep theirs.
        page.remove(1)
        again = os.path.join(folder, "three", "photo.png")
        os.mkdir(os.path.dirname(again))
        shutil.copyfile(paths[1], again)
        page.convert([again], drop=False)
        self.assertEqual([name for name, _ in page.links()], ["photo.pdb", "photo 3.pdb", "photo 2 2.pdb", "photo 2.pdb"])

    # ---- drawing ----

    def test_results_are_drawn_pixel_for_pixel_at_every_device_pixel_ratio(self):
        folder = self.folder()
        path = pictures.save_png(pictures.plasma(300, 200, 130), os.path.join(folder, "wide.png"))
        page = Page(self.browser, self.scratch)
        page.convert([path])
        database = page.shown_databases()[0]
        _, tool_databases, _ = run_tool([path], ["--fit", "--dither"])
        self.assertEqual(database, tool_databases["wide.pdb"])
        driver = self.browser.driver
        try:
            # On the same page, the ratio changed under it, as when the window
            # moves to another screen: each is sized again.
            for ratio, actual in ((1, 1), (1.25, 1), (1.5, 2), (1.75, 2), (2, 2), (3, 3)):
                driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
                driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                       {"width": 1000, "height": 900, "deviceScaleFactor": ratio, "mobile": False})
                wait_until(lambda: self.browser.run(
                    "const canvas = document.querySelector('.result canvas');"
                    " return devicePixelRatio === arguments[0]"
                    " && Math.abs(canvas.getBoundingClientRect().width * arguments[0] - 160 * arguments[1]) < 0.1",
                    ratio, actual), 10, "the results drawn at %g" % ratio)
                for index, per_pixel in enumerate((actual, 2 * actual)):
                    self.assertShown(index, palm_image(database, per_pixel), ratio)
        finally:
            driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})

    def assertShown(self, index, expected, ratio):
        """The result canvas `index` shows `expected` on the screen, every
        device pixel its colour, found within a few device pixels of where
        its box lies."""
        left, top = self.browser.run(
            "const canvas = document.querySelectorAll('.result canvas')[arguments[0]];"
            " canvas.scrollIntoView({block: 'center'}); const box = canvas.getBoundingClientRect();"
            " return [box.left, box.top]", index)
        shot = self.browser.driver.execute_cdp_cmd("Page.captureScreenshot", {"format": "png"})
        with Image.open(io.BytesIO(base64.b64decode(shot["data"]))) as screen:
            screen = screen.convert("RGB")
            x, y = round(left * ratio), round(top * ratio)
            side = expected.size[0]
            for dx, dy in sorted(((dx, dy) for dx in range(-3, 4) for dy in range(-3, 4)),
                                 key=lambda d: abs(d[0]) + abs(d[1])):
                region = screen.crop((x + dx, y + dy, x + dx + side, y + dy + side))
                if ImageChops.difference(region, expected).getbbox() is None:
                    return
            region = screen.crop((x, y, x + side, y + side))
            wrong = sum(1 for a, b in zip(region.getdata(), expected.getdata()) if a != b)
            self.fail("result %d at a ratio of %g: %d of %d device pixels differ" % (index, ratio, wrong, side * side))
    # ---- the square ----

    def test_the_square_chosen_by_keyboard_gives_the_tools_square_database(self):
        folder = self.folder()
        path = pictures.save_png(pictures.plasma(400, 300, 140), os.path.join(folder, "landscape.png"))
        page = Page(self.browser, self.scratch)
        page.convert([path])
        self.assertEqual(page.cards()[0]["square"], "50,0,300")  # the centred square
        square = self.browser.element(".square")
        self.assertEqual((square.get_attribute("role"), square.get_attribute("aria-label"),
                          square.get_attribute("aria-valuetext")),
                         ("slider", "The square taken from landscape.png", "left 50, top 0, 300 pixels a side"))
        # Tab to the square from the card's remove button, then: ten steps
        # smaller (3 pixels each way a step), two left, one down, one up
        # with Shift (ten steps).
        self.browser.run("document.querySelector('#pictures .remove').focus()")
        keys = ActionChains(self.browser.driver)
        keys.send_keys(Keys.TAB).perform()
        self.assertEqual(self.browser.run("return document.activeElement.className"), "square")
        for key in ["-"] * 10 + [Keys.ARROW_LEFT] * 2 + [Keys.ARROW_DOWN]:
            ActionChains(self.browser.driver).send_keys(key).perform()
        ActionChains(self.browser.driver).key_down(Keys.SHIFT).send_keys(Keys.ARROW_UP).key_up(Keys.SHIFT).perform()
        page.finish()
        # 300 - 10 × 6 = 240, centred: 80, 30; left 2 × 3, down 3, up 30.
        self.assertEqual(page.cards()[0]["square"], "74,3,240")
        for tool_options, page_options in (OPTION_SETS[0], OPTION_SETS[2]):
            page.set_options(**page_options)
            page.finish()
            _, tool_databases, _ = run_tool([path], tool_options + ["--square=74,3,240"])
            assert_same_databases(self, page.databases(), tool_databases, "--square=74,3,240 " + " ".join(tool_options))
        # Home gives the centred square back.
        square.send_keys(Keys.HOME)
        page.finish()
        self.assertEqual(page.cards()[0]["square"], "50,0,300")

    def test_the_square_follows_the_mouse_and_the_finger(self):
        folder = self.folder()
        path = pictures.save_png(pictures.plasma(300, 450, 150), os.path.join(folder, "tall.png"))
        page = Page(self.browser, self.scratch)
        page.convert([path])
        self.assertEqual(page.cards()[0]["square"], "0,75,300")
        frame = self.browser.element(".frame")
        scale = 450 / frame.size["height"]  # picture pixels to a CSS pixel
        handle = self.browser.element(".square .handle")
        # The corner dragged up and left: a smaller square, its top left kept;
        # then the square dragged down.
        ActionChains(self.browser.driver).click_and_hold(handle).move_by_offset(-40, -40).release().perform()
        side = 300 - round(40 * scale)
        self.assertEqual(page.cards()[0]["square"], "0,75,%d" % side)
        body = self.browser.element(".square")
        ActionChains(self.browser.driver).click_and_hold(body).move_by_offset(0, 30).release().perform()
        left, top, side = map(int, page.cards()[0]["square"].split(","))
        self.assertEqual((left, side), (0, 300 - round(40 * scale)))
        self.assertAlmostEqual(top, 75 + 30 * scale, delta=scale)
        # A finger drags it back up (touch events, as a phone sends them).
        x, y = self.browser.run("const box = document.querySelector('.square').getBoundingClientRect();"
                                " return [box.left + box.width / 2, box.top + box.height / 2]")
        touch = lambda kind, points: self.browser.driver.execute_cdp_cmd(  # noqa: E731
            "Input.dispatchTouchEvent", {"type": kind, "touchPoints": points})
        self.browser.driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": True})
        try:
            touch("touchStart", [{"x": x, "y": y}])
            for step in range(1, 6):
                touch("touchMove", [{"x": x, "y": y - 4 * step}])
            touch("touchEnd", [])
        finally:
            self.browser.driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": False})
        moved_top = int(page.cards()[0]["square"].split(",")[1])
        self.assertAlmostEqual(moved_top, top - 20 * scale, delta=scale)
        top = moved_top
        page.finish()
        _, tool_databases, _ = run_tool([path], ["--fit", "--dither", "--square=%d,%d,%d" % (left, top, side)])
        assert_same_databases(self, page.databases(), tool_databases, "the dragged square")

    # ---- accessibility ----

    def test_axe_finds_nothing_in_either_language_before_and_after_a_drop(self):
        with open(AXE, encoding="utf-8") as source:
            axe = source.read()
        folder = self.folder()
        paths = [pictures.save_png(pictures.plasma(200, 150, 160), os.path.join(folder, "写真.png")),
                 pictures.write(os.path.join(folder, "notes.jpg"), b"not a picture")]
        page = Page(self.browser, self.scratch)

        def violations(when):
            self.browser.run(axe)  # injected: the page's own policy allows no other script
            found = self.browser.run_async(
                "const result = await axe.run(document);"
                " return result.violations.map((v) => v.id + ': ' + v.nodes.map((n) => n.target.join(' ')).join(', '));")
            self.assertEqual(found, [], when)

        violations("English, before a drop")
        self.browser.element("#language").click()
        violations("Japanese, before a drop")
        page.convert(paths)
        violations("Japanese, after a drop")
        self.browser.element("#language").click()
        violations("English, after a drop")
        # Japanese text in the English page is marked as Japanese: the
        # tool's lines, a Japanese file name, the language button.
        unmarked = self.browser.run(
            "const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT); const found = [];"
            " for (let node; (node = walker.nextNode());) {"
            "   if (node.parentElement.closest('script')) continue;"
            "   if (/[\\u3000-\\u30ff\\u4e00-\\u9fff\\uff00-\\uffef]/.test(node.textContent)"
            "       && node.parentElement.closest('[lang]').lang !== 'ja') found.push(node.textContent); }"
            " return found;")
        self.assertEqual(unmarked, [])

    def test_nothing_scrolls_sideways_on_a_narrow_or_middling_screen(self):
        folder = self.folder()
        long_name = "Holiday_photographs_from_the_summer_of_2026_at_the_seaside_with_everyone_" * 2 + "final.png"
        paths = [pictures.save_png(pictures.plasma(400, 300, 170), os.path.join(folder, long_name)),
                 pictures.write(os.path.join(folder, long_name.replace(".png", ".jpg")), b"not a picture")]
        page = Page(self.browser, self.scratch)
        page.convert(paths)
        driver = self.browser.driver
        try:
            for width, ratio in ((360, 1), (360, 3), (800, 1), (800, 1.25)):
                driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
                driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                       {"width": width, "height": 800, "deviceScaleFactor": ratio, "mobile": False})
                wait_until(lambda: self.browser.run("return [innerWidth, devicePixelRatio]") == [width, ratio], 10,
                           "a width of %d at %g" % (width, ratio))
                overflow = self.browser.run("const root = document.documentElement;"
                                            " return [root.scrollWidth, root.clientWidth]")
                self.assertLessEqual(overflow[0], overflow[1], "%d px wide at %g" % (width, ratio))
        finally:
            driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})

    def test_the_file_input_the_options_and_each_card_are_reached_by_keyboard(self):
        page = Page(self.browser, self.scratch)
        self.browser.run("document.activeElement.blur()")

        def tab_through(count):
            reached = []
            for _ in range(count):
                ActionChains(self.browser.driver).send_keys(Keys.TAB).perform()
                reached.append(self.browser.run(
                    "const e = document.activeElement; return e.id || e.name || e.className || e.tagName"))
            return reached

        reached = tab_through(12)
        for expected in ("language", "files", "fit", "background", "dither"):
            self.assertIn(expected, reached)
        self.assertEqual(self.browser.run("const input = document.getElementById('files');"
                                          " return [input.type, input.multiple, input.accept]"),
                         ["file", True, "image/*"])
        page.convert(self.small_pictures(1, seed=180))
        self.browser.run("document.getElementById('clear').focus()")
        self.assertEqual(tab_through(3), ["remove", "square", "download"])
    # ---- the page ----

    def test_nothing_leaves_the_page(self):
        hits = []

        class Counting(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                hits.append(self.path)
                self.send_response(204)
                self.end_headers()

            def log_message(self, *arguments):
                pass

        server = http.server.HTTPServer(("127.0.0.1", 0), Counting)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        try:
            folder = self.folder()
            paths = [pictures.save_png(pictures.plasma(200, 200, 31), os.path.join(folder, "one.png")),
                     pictures.partly_transparent(os.path.join(folder, "two.png"), 100, 100, 4)]
            page = Page(self.browser, self.scratch)
            page.convert(paths)
            for link in self.browser.elements("#pictures a[download]"):
                link.click()
            self.browser.wait_for_downloads(page.downloads, ["one.pdb", "two.pdb"])
            page.download_zip()
            self.assertEqual(self.browser.violations(), [])
            requests = self.browser.requests()
            self.assertTrue(requests)
            self.assertEqual([url for url in requests if not url.startswith(("file:", "blob:"))], [])
            # The policy forbids what the page never does: asking a server.
            where = "http://127.0.0.1:%d/" % server.server_port
            refused = self.browser.run_async(
                "try { await fetch(arguments[0] + 'fetch'); return false; } catch (error) { return true; }", where)
            self.browser.run("const image = new Image(); image.src = arguments[0] + 'image';"
                             " document.body.append(image);", where)
            self.assertTrue(refused)
            violated = self.browser.violations()
            self.assertEqual(sorted(v.split()[0] for v in violated), ["connect-src", "img-src"])
            self.assertEqual(hits, [])
        finally:
            server.shutdown()
            server.server_close()

    def test_served_from_a_web_server_it_works_the_same(self):
        folder = self.folder()
        served = os.path.dirname(PAGE)

        class Quiet(http.server.SimpleHTTPRequestHandler):
            def __init__(self, *arguments, **keywords):
                super().__init__(*arguments, directory=served, **keywords)

            def log_message(self, *arguments):
                pass

        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Quiet)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        try:
            path = pictures.save_png(pictures.plasma(240, 320, 41), os.path.join(folder, "served.png"))
            url = "http://127.0.0.1:%d/%s" % (server.server_port, os.path.basename(PAGE))
            page = Page(self.browser, self.scratch, url=url)
            self.assertEqual(page.convert([path]), ["○ served.png 終了。"])
            _, tool_databases, _ = run_tool([path], OPTION_SETS[0][0])
            assert_same_databases(self, page.databases(), tool_databases, "over HTTP")
            self.assertEqual(self.browser.violations(), [])
        finally:
            server.shutdown()
            server.server_close()

    def test_its_words_follow_the_browsers_language_and_the_switch(self):
        Page(self.browser, self.scratch)  # this browser's language is English
        english = self.browser.run("return [document.documentElement.lang, document.querySelector('h1').textContent]")
        self.assertEqual(english, ["en", "Quorvel: pictures into Palm databases"])
        japanese_browser = Browser(language="ja")
        try:
            folder = self.folder()
            path = pictures.save_png(pictures.plasma(100, 100, 51), os.path.join(folder, "犬.png"))
            page = Page(japanese_browser, self.scratch)
            texts = lambda: japanese_browser.run(  # noqa: E731
                "return [document.documentElement.lang, document.querySelector('h1').textContent,"
                " document.querySelector('#pictures a[download]') && document.querySelector('#pictures a[download]').textContent]")
            page.convert([path])
            self.assertEqual(texts(), ["ja", "Quorvel: 画像を Palm のデータベースに", "犬.pdb をダウンロード"])
            japanese_browser.element("#language").click()
            self.assertEqual(texts(), ["en", "Quorvel: pictures into Palm databases", "Download 犬.pdb"])
            self.assertEqual(japanese_browser.lines(), ["○ 犬.png 終了。"])  # the tool's words either way
            japanese_browser.element("#language").click()
            self.assertEqual(texts()[0], "ja")
        finally:
            japanese_browser.close()

    def test_zz_screenshot_after_a_drop(self):
        folder = self.folder()
        paths = [pictures.save_png(pictures.sunset(800, 600), os.path.join(folder, "夕焼け.png")),
                 pictures.save_png(pictures.badge(400), os.path.join(folder, "badge.png")),
                 pictures.write(os.path.join(folder, "notes.jpg"), b"not a picture\n")]
        page = Page(self.browser, self.scratch)
        page.convert(paths)
        # The sunset's square chosen a little smaller and to the right, as a user would.
        square = self.browser.element(".square")
        square.send_keys(*(["-"] * 8 + [Keys.ARROW_RIGHT] * 12))
        page.finish()
        self.browser.run("document.activeElement.blur()")
        self.browser.screenshot(SCREENSHOT)
        with Image.open(SCREENSHOT) as shot:
            self.assertGreater(shot.size[1], 600)


def mean_colour_difference(database, other):
    """The mean difference, in levels of 255 per component, between the
    colours two databases show."""
    total = 0
    for a, b in zip(database[DATABASE_PIXELS_OFFSET:], other[DATABASE_PIXELS_OFFSET:]):
        total += sum(abs(x - y) for x, y in zip(PALM_PALETTE[a], PALM_PALETTE[b]))
    return total / (3 * SIDE * SIDE)


def build_palm_palette():
    """The Palm OS 8-bit system palette, written out here from its
    definition rather than taken from the code under test: the 6 × 6 × 6
    cube (green fastest, blue split in two halves, then red, from 255 down in
    steps of 51), ten greys and four dark colours, then black."""
    palette = [(0, 0, 0)] * 256
    levels = [255, 204, 153, 102, 51, 0]
    for red in range(6):
        for green in range(6):
            for blue in range(6):
                palette[108 * (blue // 3) + 18 * red + 6 * (blue % 3) + green] = (levels[red], levels[green], levels[blue])
    extras = [(34, 34, 34), (68, 68, 68), (85, 85, 85), (119, 119, 119), (136, 136, 136), (170, 170, 170),
              (187, 187, 187), (221, 221, 221), (238, 238, 238), (192, 192, 192), (128, 0, 0), (128, 0, 128),
              (0, 128, 0), (0, 128, 128)]
    palette[216:230] = extras
    return palette


PALM_PALETTE = build_palm_palette()


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit("usage: page_test.py QUORVEL QUORVEL_HTML [unittest arguments]")
    TOOL = os.path.abspath(sys.argv[1])
    PAGE = os.path.abspath(sys.argv[2])
    SCREENSHOT = os.path.join(os.path.dirname(PAGE), "page-after-drop.png")
    AXE = os.path.join(os.path.dirname(PAGE), "npm", "node_modules", "axe-core", "axe.min.js")
    for needed in (TOOL, PAGE, AXE):
        if not os.path.exists(needed):
            sys.exit("page_test.py: %s is missing (make native web makes it)" % needed)
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
