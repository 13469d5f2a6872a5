#!/usr/bin/python3
"""The page (quorvel.html) in headless Chromium, opened as a file from disk
as a user opens it: pictures dropped on it through a real, trusted drag
(the DevTools protocol's Input.dispatchDragEvent) or picked with its file
input, its databases downloaded and compared byte for byte with the
command-line tool's, its lines with the tool's lines, its previews with the
tool's previews; nothing may leave the page.

    page_test.py QUORVEL QUORVEL_HTML    (from make test-web)

It leaves a screenshot of the page after a drop in the page's folder
(page-after-drop.png).
"""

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

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pictures  # noqa: E402
from pictures import describe_difference  # noqa: E402
from browser import Browser  # noqa: E402

TOOL = None
PAGE = None
SCREENSHOT = None

PIXELS_OFFSET = 104  # the database's layout, convert/palm_format.h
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


class Page:
    """The page open in the browser, with a download folder of its own."""

    def __init__(self, browser, scratch, url=None):
        self.browser = browser
        self.downloads = tempfile.mkdtemp(prefix="downloads-", dir=scratch)
        browser.save_downloads_in(self.downloads)
        browser.open(url or "file://" + PAGE)

    def set_options(self, fit, background, dither):
        """As a user sets them: each change redoes every picture dropped so far."""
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
        return self.browser.wait_until_finished(self.browser.run("return page.files.length"))

    def links(self):
        """Each database's offer: (download attribute, link text), in order."""
        return [(link.get_attribute("download"), link.text) for link in self.browser.elements("#pictures a")]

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


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="quorvel-page-test-")
        cls.browser = Browser()

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def folder(self):
        return tempfile.mkdtemp(prefix=self._testMethodName[:40] + "-", dir=self.scratch)

    def assertSameDatabases(self, page_databases, tool_databases, what):
        self.assertEqual(sorted(page_databases), sorted(tool_databases), what)
        differences = [describe_difference(name, page_databases[name], tool_databases[name])
                       for name in sorted(tool_databases) if page_databases[name] != tool_databases[name]]
        self.assertFalse(differences, "%s:\n  %s" % (what, "\n  ".join(differences)))

    # ---- the databases ----

    def test_databases_are_the_tools_byte_for_byte_for_every_option(self):
        folder = self.folder()
        paths = pictures.same_bytes_pictures(folder)
        paths.append(pictures.partly_transparent(os.path.join(folder, "partly-transparent.png"), 160, 160, 1))
        paths.append(pictures.partly_transparent(os.path.join(folder, "partly-transparent-large.png"), 500, 380, 2))
        page = Page(self.browser, self.scratch)
        page.convert(paths)
        for tool_options, page_options in OPTION_SETS:
            # Dropped once; each new setting redoes every picture.
            page.set_options(**page_options)
            lines = self.browser.wait_until_finished(len(paths))
            tool_lines, tool_databases, _ = run_tool(paths, tool_options)
            self.assertEqual(lines, tool_lines, " ".join(tool_options))
            self.assertSameDatabases(page.databases(), tool_databases, " ".join(tool_options))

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
        for link in self.browser.elements("#pictures a"):
            link.click()
        downloaded = self.browser.wait_for_downloads(page.downloads, sorted(tool_databases))
        self.assertSameDatabases(downloaded, tool_databases, "downloads")
        entries = page.download_zip()
        self.assertIsNone(page.zip_test)
        self.assertSameDatabases({name: data for name, (data, _) in entries.items()}, tool_databases, "the zip")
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
            pixels = databases[name][PIXELS_OFFSET:]
            for (x, y), colour in corners.items():
                self.assertEqual(palette[pixels[y * SIDE + x]], colour, "%s at (%d, %d)" % (name, x, y))
        # The browser's JPEG decoder is not the tool's: the same within the odd pixel.
        for name in ("phone.pdb", "upright.pdb"):
            differing = sum(1 for a, b in zip(databases[name][PIXELS_OFFSET:], tool_databases[name][PIXELS_OFFSET:])
                            if a != b)
            self.assertLess(differing, SIDE * SIDE // 100, describe_difference(name, databases[name],
                                                                               tool_databases[name]))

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
        # 160 × 160, so each pixel is its colour's nearest palette entry:
        # colours a level or two apart differ only where the nearest entry
        # changes between them, a few pixels in a hundred; read without the
        # profile, most of them would.
        def agreement(other):
            pixels = zip(database[PIXELS_OFFSET:], tool_databases[other][PIXELS_OFFSET:])
            return sum(1 for a, b in pixels if a == b) / (SIDE * SIDE)
        self.assertGreater(agreement("adobe-rgb.pdb"), 0.97, describe_difference(
            "adobe-rgb.pdb", database, tool_databases["adobe-rgb.pdb"]))
        self.assertLess(agreement("untagged.pdb"), 0.6)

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
        self.assertSameDatabases(page.databases(), tool_databases, "lossless WebP")
        page = Page(self.browser, self.scratch)
        page.set_options(**OPTION_SETS[2][1])
        self.assertEqual(page.convert([avif]), ["○ wave.avif 終了。"])
        database, tool = page.databases()["wave.pdb"], tool_databases["wave.pdb"]
        # Lossy: a fifth of the pixels take a neighbouring palette colour.
        self.assertLess(mean_colour_difference(database, tool), 8, describe_difference("wave.pdb", database, tool))

    # ---- lines ----

    def test_files_that_are_no_pictures_or_too_large_get_the_tools_line_and_no_download(self):
        folder = self.folder()
        jpeg = read(pictures.quadrants_jpeg(os.path.join(folder, "whole.jpg"), orientation_6=False))
        good = pictures.save_png(pictures.plasma(120, 90, 12), os.path.join(folder, "good.png"))
        png = read(good)
        gif = read([path for path in pictures.same_bytes_pictures(self.folder()) if path.endswith(".gif")][0])
        pictures.plasma(90, 60, 13).save(os.path.join(folder, "whole.bmp"), "BMP")
        bmp = read(os.path.join(folder, "whole.bmp"))
        named_like_a_picture = os.path.join(folder, "folder.jpg")
        os.mkdir(named_like_a_picture)
        vast = os.path.join(folder, "vast.bmp")
        with open(vast, "wb") as out:
            out.truncate(600 << 20)  # beyond the tool's 512 MB, sparse
        paths = [
            pictures.write(os.path.join(folder, "notes.jpg"), b"Shopping: milk, eggs.\n"),
            pictures.write(os.path.join(folder, "empty.png"), b""),
            pictures.write(os.path.join(folder, "cut.jpg"), jpeg[:len(jpeg) // 2]),
            # Cut short: a browser may show what there is (Firefox does for
            # all four, Chromium for the PNG without its last bytes).
            pictures.write(os.path.join(folder, "cut.png"), png[:len(png) // 2]),
            pictures.write(os.path.join(folder, "cut-end.png"), png[:-2]),
            pictures.write(os.path.join(folder, "cut.gif"), gif[:len(gif) * 2 // 3]),
            pictures.write(os.path.join(folder, "cut.bmp"), bmp[:-100]),
            pictures.png_claiming(os.path.join(folder, "huge.png"), 100000, 100000),
            pictures.png_claiming(os.path.join(folder, "wide.png"), 40000, 10),
            vast,
            named_like_a_picture,
            good,
        ]
        page = Page(self.browser, self.scratch)
        lines = page.convert(paths)
        self.assertEqual(lines, [
            "× %s -> notes.jpg" % NOT_A_BITMAP,
            "× %s -> empty.png" % NOT_A_BITMAP,
            "× %s -> cut.jpg" % NOT_A_BITMAP,
            "× %s -> cut.png" % NOT_A_BITMAP,
            "× %s -> cut-end.png" % NOT_A_BITMAP,
            "× %s -> cut.gif" % NOT_A_BITMAP,
            "× %s -> cut.bmp" % NOT_A_BITMAP,
            "× %s -> huge.png" % BAD_SIZE,
            "× %s -> wide.png" % BAD_SIZE,
            "× %s -> vast.bmp" % BAD_SIZE,
            "× 開けない -> folder.jpg",
            "○ good.png 終了。",
        ])
        tool_lines, _, _ = run_tool(paths, ["--fit", "--dither"])
        self.assertEqual(lines, tool_lines)
        self.assertEqual(page.links(), [("good.pdb", "Download good.pdb")])
        # And the page goes on converting.
        self.assertEqual(page.convert([good]), lines + ["○ good.png 終了。"])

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
        self.assertIn("Converting: 0 of 50 done", progress)
        self.assertEqual(progress[-1], "50 converted.")
        counts = [int(text.split()[1]) for text in progress if text.startswith("Converting")]
        self.assertEqual(counts, sorted(counts), "the count never goes back")

    # ---- the page ----

    def test_previews_are_the_database_through_the_palm_palette(self):
        folder = self.folder()
        paths = [pictures.save_png(pictures.plasma(300, 200, 21), os.path.join(folder, "wide.png")),
                 pictures.partly_transparent(os.path.join(folder, "glass.png"), 200, 200, 3)]
        page = Page(self.browser, self.scratch)
        page.convert(paths, drop=False)
        databases = page.databases()
        _, tool_databases, tool_previews = run_tool(paths, ["--fit", "--dither"], preview=True)
        self.assertSameDatabases(databases, tool_databases, "--fit --dither")
        shown = self.browser.run(
            "return Array.from(document.querySelectorAll('#pictures canvas'), (canvas) => ["
            " Array.from(canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data),"
            " canvas.width, canvas.height, canvas.getBoundingClientRect().width,"
            " getComputedStyle(canvas).imageRendering])")
        self.assertEqual(len(shown), 2 * len(paths))
        for index, path in enumerate(paths):
            name = stem(path) + ".pdb"
            with Image.open(tool_previews[name]) as preview:
                expected = [value for pixel in preview.convert("RGB").getdata() for value in pixel + (255,)]
            actual, enlarged = shown[2 * index], shown[2 * index + 1]
            self.assertEqual(actual[0], expected, "%s at its real size" % name)
            self.assertEqual(actual[1:4], [SIDE, SIDE, SIDE])
            self.assertEqual(enlarged[0], expected, "%s enlarged" % name)
            self.assertEqual(enlarged[1:], [SIDE, SIDE, 2 * SIDE, "pixelated"])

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
            for link in self.browser.elements("#pictures a"):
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
            self.assertSameDatabases(page.databases(), tool_databases, "over HTTP")
            self.assertEqual(self.browser.violations(), [])
        finally:
            server.shutdown()
            server.server_close()

    def test_the_file_input_and_the_options_are_reached_by_keyboard(self):
        Page(self.browser, self.scratch)
        from selenium.webdriver.common.action_chains import ActionChains
        from selenium.webdriver.common.keys import Keys
        self.browser.run("document.activeElement.blur()")
        reached = []
        for _ in range(12):
            ActionChains(self.browser.driver).send_keys(Keys.TAB).perform()
            element = self.browser.run("const e = document.activeElement; return e.id || e.name || e.value || e.tagName")
            reached.append(element)
        for expected in ("language", "files", "fit", "background", "dither"):
            self.assertIn(expected, reached)
        self.assertEqual(self.browser.run("const input = document.getElementById('files');"
                                          " return [input.type, input.multiple, input.accept]"),
                         ["file", True, "image/*"])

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
                " document.querySelector('#pictures a') && document.querySelector('#pictures a').textContent]")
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
        self.browser.screenshot(SCREENSHOT)
        with Image.open(SCREENSHOT) as shot:
            self.assertGreater(shot.size[1], 600)


def mean_colour_difference(database, other):
    """The mean difference, in levels of 255 per component, between the
    colours two databases show."""
    total = 0
    for a, b in zip(database[PIXELS_OFFSET:], other[PIXELS_OFFSET:]):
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
    for needed in (TOOL, PAGE):
        if not os.path.exists(needed):
            sys.exit("page_test.py: %s is missing (make native web makes it)" % needed)
    unittest.main(argv=[sys.argv[0]] + sys.argv[3:], verbosity=2)
