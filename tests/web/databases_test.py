#!/usr/bin/python3
"""The page's engine is the tool: its WebAssembly module, with the tool's
libraries compiled from Debian's sources, gives the tool's samples, lines
and databases.

    databases_test.py QUORVEL PICTURE_DUMP PICTURE_DUMP_JS WASM_FOLDER    (from make test-web)

- The decoders: the native picture_dump (the tool's decoders with Debian's
  libraries, their SIMD code among them) and its WebAssembly build under
  Node.js print the same samples, sample for sample, for every picture of
  the corpus, decoded whole and at the scales the fits choose.
- The databases: in headless Chromium, engine.js (fitFile, mapFitted) with
  the page's module, in a Worker as on the page, against `quorvel --fit
  --dither`, `--fit`, `--fit=pad` (with a background) and `--square`, byte
  for byte; the files the tool refuses get its lines and the engine's
  outcomes (cut short told apart); a file gone since it was chosen cannot
  be opened.

The engine runs in a page of the test's own (engine.js and the module's glue,
as make_page.py puts them into the page's Worker, and the module compiled
from its bytes), so that it is tested through its contract alone, whatever
the page around it does.
"""

import base64
import filecmp
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import picture_corpus  # noqa: E402
from pictures import assert_same_databases  # noqa: E402
from browser import Browser  # noqa: E402

TOOL = PICTURE_DUMP = PICTURE_DUMP_JS = WASM_FOLDER = None
ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))

SIDE = 160

# The tool's options, and the engine's for the same conversion: fitFile's
# options, then mapFitted's dither.
OPTION_SETS = [
    (["--fit", "--dither"], {"fit": "crop", "background": [255, 255, 255], "square": None}, True),
    (["--fit"], {"fit": "crop", "background": [255, 255, 255], "square": None}, False),
    (["--fit=pad", "--dither", "--background=#204060"], {"fit": "pad", "background": [0x20, 0x40, 0x60], "square": None},
     True),
    (["--fit=pad", "--background=#ffcc00"], {"fit": "pad", "background": [0xff, 0xcc, 0x00], "square": None}, False),
]


def run_tool(folder, names, options):
    """The tool in `folder` on `names`: its lines by name, and the databases it wrote by stem."""
    for name in os.listdir(folder):
        if name.endswith(".pdb"):
            os.remove(os.path.join(folder, name))
    done = subprocess.run([TOOL] + options + ["--"] + names, cwd=folder, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True, timeout=300)
    assert done.returncode in (0, 1), "quorvel failed: %s" % done.stderr
    lines = done.stdout.splitlines()
    assert len(lines) == len(names), done.stdout
    databases = {}
    for name in names:
        path = os.path.join(folder, name.rsplit(".", 1)[0] + ".pdb")
        if os.path.exists(path):
            with open(path, "rb") as database:
                databases[name] = database.read()
    return dict(zip(names, lines)), databases, done.stderr


# The corpus, made once for every test (picture_corpus.py).
FOLDER = PICTURES = REFUSED = None


def setUpModule():
    global FOLDER, PICTURES, REFUSED
    FOLDER = tempfile.mkdtemp(prefix="quorvel-databases-")
    PICTURES = picture_corpus.pictures(FOLDER)
    REFUSED = picture_corpus.refused(FOLDER)


def tearDownModule():
    shutil.rmtree(FOLDER, ignore_errors=True)


# ---- The decoders, natively and as WebAssembly

class DecodedSamplesTest(unittest.TestCase):
    def setUp(self):
        self.folder, self.pictures, self.refused = FOLDER, PICTURES, REFUSED

    def test_the_modules_decoders_give_the_native_samples(self):
        names = [name for name, _ in self.pictures] + [name for name, _ in self.refused if name != "vast.bmp"]
        native, wasm = os.path.join(self.folder, "native.dump"), os.path.join(self.folder, "wasm.dump")
        compared = 0
        for name in names:
            path = os.path.join(self.folder, name)
            for fit in ("none", "crop", "pad"):
                subprocess.run([PICTURE_DUMP, path, fit, native], check=True)
                subprocess.run(["node", PICTURE_DUMP_JS, path, fit, wasm], check=True)
                with open(native, "rb") as dump:
                    header = dump.readline().decode()
                self.assertTrue(filecmp.cmp(native, wasm, shallow=False),
                                "%s, %s: the module's samples are not the native ones (native: %s)"
                                % (name, fit, header.strip()))
                compared += 1
        # The scales the fits chose: the large photographs were decoded shrunk.
        subprocess.run([PICTURE_DUMP, os.path.join(self.folder, "photo-12mp.jpg"), "crop", native], check=True)
        with open(native, "rb") as dump:
            self.assertEqual(dump.readline().split()[5], b"1", "the 12-megapixel JPEG at 1/8")


# ---- The engine in Chromium

HARNESS_PAGE = """<!DOCTYPE html>
<meta charset="utf-8">
<title>engine.js</title>
<input type="file" id="files" multiple>
<script type="text/plain" id="worker">@WORKER@</script>
<script>
'use strict';
const source = document.getElementById('worker').textContent;
const engine = new Worker(URL.createObjectURL(new Blob([source], {type: 'text/javascript'})));
const waiting = new Map();
let next = 0;
engine.onmessage = (event) => {
  waiting.get(event.data.id)(event.data);
  waiting.delete(event.data.id);
};
window.ask = (message) => new Promise((resolve) => {
  const id = next++;
  waiting.set(id, resolve);
  engine.postMessage({...message, id});
});
</script>
"""

# The Worker's own part: fits one file for each of its jobs, in order, on the
# same Blob (so that the kept picture serves where it can), and maps each fit.
HARNESS_WORKER = """
const base64Of = (bytes) => btoa(Array.from(bytes, (byte) => String.fromCharCode(byte)).join(''));
// The module compiled here, as the page compiles it before it starts a Worker (pool.js).
const started = WebAssembly.compile(Uint8Array.from(atob(kModuleBase64), (char) => char.charCodeAt(0)))
  .then(startEngine);
onmessage = async (event) => {
  await started;
  const {id, file, fileName, jobs} = event.data;
  const results = [];
  for (const job of jobs) {
    const fitted = await fitFile(file, fileName, job.options);
    const maps = [];
    if (fitted.outcome === 'done') {
      for (const map of job.maps) {
        const mapped = await mapFitted(fitted.fitted, fileName, map.stem, map.dither);
        maps.push({outcome: mapped.outcome, line: mapped.line, downloadName: mapped.downloadName,
                   database: mapped.database && base64Of(mapped.database)});
      }
    }
    const original = fitted.original &&
        {width: fitted.original.width, height: fitted.original.height, length: fitted.original.rgba.length};
    results.push({outcome: fitted.outcome, line: fitted.line, upright: fitted.upright, square: fitted.square,
                  fittedLength: fitted.fitted && fitted.fitted.length, original, times: fitted.times, maps});
  }
  postMessage({id, results});
};
"""


def harness_page(folder):
    """The engine's page, from what make_page.py puts into the page's Worker."""
    with open(os.path.join(WASM_FOLDER, "quorvel_page.js"), encoding="utf-8") as glue:
        module = glue.read()
    with open(os.path.join(WASM_FOLDER, "quorvel_page.wasm"), "rb") as wasm:
        module_bytes = base64.b64encode(wasm.read()).decode("ascii")
    with open(os.path.join(ROOT, "web", "engine.js"), encoding="utf-8") as engine:
        engine_script = engine.read()
    worker = "\n".join([module, "const kModuleBase64 = '%s';" % module_bytes, engine_script, HARNESS_WORKER])
    path = os.path.join(folder, "engine.html")
    with open(path, "w", encoding="utf-8") as page:
        page.write(HARNESS_PAGE.replace("@WORKER@", worker.replace("</script", "<\\/script")))
    return path


class EngineTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder, cls.pictures, cls.refused = FOLDER, PICTURES, REFUSED
        cls.browser = Browser()
        cls.browser.driver.get("file://" + harness_page(cls.folder))

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()

    def engine(self, names, jobs):
        """Each file chosen as a user chooses it, then its jobs in the engine: [results of each job] by name."""
        browser = self.browser
        browser.run("document.getElementById('files').value = ''")
        browser.element("#files").send_keys("\n".join(os.path.join(self.folder, name) for name in names))
        found = {}
        for index, name in enumerate(names):
            found[name] = browser.run_async(
                "return (await ask({file: document.getElementById('files').files[arguments[0]], fileName: arguments[1],"
                " jobs: arguments[2]})).results;", index, name, jobs)
        return found

    def test_every_picture_gets_the_tools_database_for_every_option(self):
        names = [name for name, _ in self.pictures]
        # One Blob each, fitted for each option set in turn: the kept picture
        # serves the second fit of each kind, a JPEG is decoded again for pad.
        jobs = [{"options": options, "maps": [{"dither": dither, "stem": None}]} for _, options, dither in OPTION_SETS]
        results = self.engine(names, jobs)
        for index, (tool_options, _, _) in enumerate(OPTION_SETS):
            what = " ".join(tool_options)
            tool_lines, tool_databases, _ = run_tool(self.folder, names, tool_options)
            page_databases, page_lines = {}, {}
            for name in names:
                result = results[name][index]
                self.assertEqual(result["outcome"], "done", "%s, %s: %s" % (name, what, result["line"]))
                mapped = result["maps"][0]
                page_lines[name] = mapped["line"]
                page_databases[name] = base64.b64decode(mapped["database"])
                self.assertEqual(mapped["downloadName"], name.rsplit(".", 1)[0] + ".pdb")
            self.assertEqual(page_lines, tool_lines, what)
            assert_same_databases(self, page_databases, tool_databases, what)

    def test_what_the_engine_reports_of_the_picture(self):
        results = self.engine(["orientation-6.jpg", "photo-12mp.jpg", "rgb.png"],
                              [{"options": OPTION_SETS[0][1], "maps": []}, {"options": OPTION_SETS[2][1], "maps": []}])
        turned = results["orientation-6.jpg"][0]
        self.assertEqual(turned["upright"], {"width": 240, "height": 320})
        self.assertEqual(turned["square"], {"left": 0, "top": 40, "side": 240})
        self.assertEqual(turned["fittedLength"], SIDE * SIDE * 3)
        self.assertEqual(turned["original"], {"width": 240, "height": 320, "length": 240 * 320 * 4})
        self.assertIsNone(results["orientation-6.jpg"][1]["square"])  # padded: no square
        # Decoded at 1/8 for the crop, 500 x 375 samples: shown as they are.
        large = results["photo-12mp.jpg"][0]
        self.assertEqual(large["upright"], {"width": 4000, "height": 3000})
        self.assertEqual(large["original"], {"width": 500, "height": 375, "length": 500 * 375 * 4})
        self.assertEqual(large["square"], {"left": 500, "top": 0, "side": 3000})
        # The PNG's kept picture serves the padded fit: no decoding, no new original.
        self.assertIsNotNone(results["rgb.png"][0]["original"])
        self.assertIsNone(results["rgb.png"][1]["original"])
        self.assertNotIn("decode", results["rgb.png"][1]["times"])

    def test_a_square_gets_the_tools_database_of_that_square(self):
        # In the upright picture's pixels: on turned JPEGs (one decoded shrunk,
        # whose smaller squares need larger scales), a PNG, the centred square
        # given, and one outside the picture.
        rows = [
            ("orientation-6.jpg", [10, 20, 200]),
            ("orientation-8.jpg", [31, 7, 150]),
            ("orientation-6.jpg", [0, 40, 240]),   # the centred square, given
            ("photo-turned.jpg", [0, 0, 2000]),    # 1/4
            ("photo-turned.jpg", [1200, 1100, 700]),  # 1/2
            ("photo-turned.jpg", [900, 1500, 500]),   # whole
            ("photo-12mp.jpg", [3100, 2000, 900]),
            ("rgba.png", [100, 50, 300]),
            ("palette-trns.png", [200, 10, 160]),  # pixel for pixel
            ("rgb.png", [300, 100, 261]),          # 561 > 480: outside
        ]
        tool_lines, tool_databases, page_lines, page_databases = {}, {}, {}, {}
        for name, square in rows:
            key = "%s %s" % (name, square)
            option = "--square=%d,%d,%d" % tuple(square)
            lines, databases, messages = run_tool(self.folder, [name], ["--fit", "--dither", option])
            tool_lines[key], tool_databases[key] = lines[name], databases.get(name)
            job = {"options": {"fit": "crop", "background": [255, 255, 255],
                               "square": dict(zip(("left", "top", "side"), square))},
                   "maps": [{"dither": True, "stem": None}]}
            result = self.engine([name], [job])[name][0]
            if result["outcome"] == "done":
                self.assertEqual(result["square"], dict(zip(("left", "top", "side"), square)), key)
                page_lines[key] = result["maps"][0]["line"]
                page_databases[key] = base64.b64decode(result["maps"][0]["database"])
            else:
                self.assertEqual(result["outcome"], "square-outside", key)
                self.assertIn("does not lie inside the picture, 480 x 360 upright", messages)
                page_lines[key], page_databases[key] = result["line"], None
        self.assertEqual(page_lines, tool_lines)
        assert_same_databases(self, page_databases, tool_databases, "--fit --dither --square")

    def test_files_the_tool_refuses_get_its_lines_and_the_reasons(self):
        names = [name for name, _ in self.refused]
        results = self.engine(names, [{"options": OPTION_SETS[0][1], "maps": [{"dither": True, "stem": None}]}])
        tool_lines, tool_databases, _ = run_tool(self.folder, names, OPTION_SETS[0][0])
        self.assertEqual(tool_databases, {})
        for name, outcome in self.refused:
            result = results[name][0]
            self.assertEqual((result["outcome"], result["line"]), (outcome, tool_lines[name]), name)

    def test_a_file_gone_since_it_was_chosen_cannot_be_opened(self):
        path = os.path.join(self.folder, "gone.png")
        shutil.copyfile(os.path.join(self.folder, "rgb.png"), path)
        self.browser.run("document.getElementById('files').value = ''")
        self.browser.element("#files").send_keys(path)
        os.remove(path)
        result = self.browser.run_async(
            "return (await ask({file: document.getElementById('files').files[0], fileName: 'gone.png',"
            " jobs: arguments[0]})).results[0];", [{"options": OPTION_SETS[0][1], "maps": []}])
        self.assertEqual((result["outcome"], result["line"]), ("cannot-open", "× 開けない -> gone.png"))

    def test_the_stem_given_names_the_database(self):
        results = self.engine(["rgb.png"], [{"options": OPTION_SETS[1][1],
                                             "maps": [{"dither": False, "stem": "rgb 2"}, {"dither": False,
                                                                                          "stem": None}]}])
        named, plain = results["rgb.png"][0]["maps"]
        self.assertEqual((named["downloadName"], plain["downloadName"]), ("rgb 2.pdb", "rgb.pdb"))
        named, plain = base64.b64decode(named["database"]), base64.b64decode(plain["database"])
        self.assertEqual(named[:32], b"rgb 2".ljust(32, b"\0"))
        self.assertEqual(named[32:], plain[32:])


if __name__ == "__main__":
    if len(sys.argv) < 5:
        sys.exit("usage: databases_test.py QUORVEL PICTURE_DUMP PICTURE_DUMP_JS WASM_FOLDER [unittest arguments]")
    TOOL, PICTURE_DUMP, PICTURE_DUMP_JS, WASM_FOLDER = (os.path.abspath(argument) for argument in sys.argv[1:5])
    for needed in (TOOL, PICTURE_DUMP, PICTURE_DUMP_JS, WASM_FOLDER):
        if not os.path.exists(needed):
            sys.exit("databases_test.py: %s is missing (make native web makes it)" % needed)
    unittest.main(argv=[sys.argv[0]] + sys.argv[5:], verbosity=2)
