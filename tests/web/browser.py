"""Debian's Chromium, headless, driven through chromedriver and the DevTools
protocol, for the page's tests and its benchmark.

Each Browser starts Chromium with a new, empty profile and without the
background requests it makes by itself (updates, sync, safe browsing), so
that every request it makes is the page's. Drops are real, trusted drags
with files (Input.dispatchDragEvent); downloads are saved into a folder of
the caller's (Browser.setDownloadBehavior).
"""

import base64
import json
import os
import shutil
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.options import Options
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"


class Timeout(Exception):
    pass


def wait_until(condition, timeout, what):
    deadline = time.monotonic() + timeout
    while True:
        result = condition()
        if result:
            return result
        if time.monotonic() > deadline:
            raise Timeout("gave up after %g s waiting for %s" % (timeout, what))
        time.sleep(0.05)


class Browser:
    def __init__(self, language="en-US", width=1200, height=1000, extra_arguments=(), binary=CHROMIUM):
        self.profile = tempfile.mkdtemp(prefix="quorvel-chromium-")
        options = Options()
        options.binary_location = binary
        arguments = [
            "--headless=new",
            "--user-data-dir=" + self.profile,
            "--disable-background-networking",
            "--disable-component-update",
            "--disable-sync",
            "--no-first-run",
            "--no-default-browser-check",
            "--disable-dev-shm-usage",  # containers' /dev/shm is often too small for it
            "--disable-features=Translate,OptimizationHints,MediaRouter",
            "--lang=" + language,
            "--window-size=%d,%d" % (width, height),
            # WebGL in software where there is no GPU, as on a test machine;
            # Chromium no longer falls back to it by itself.
            "--enable-unsafe-swiftshader",
        ] + list(extra_arguments)
        # Chromium's sandbox refuses to run as root; anyone else keeps it.
        if os.geteuid() == 0:
            arguments.append("--no-sandbox")
        for argument in arguments:
            options.add_argument(argument)
        # Many downloads from one page are let through without asking, as a
        # user would answer the question once.
        options.add_experimental_option("prefs", {"intl.accept_languages": language,
                                                  "profile.default_content_setting_values.automatic_downloads": 1})
        options.set_capability("goog:loggingPrefs", {"performance": "ALL", "browser": "ALL"})
        self.driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
        self.driver.set_script_timeout(120)

    def close(self):
        try:
            self.driver.quit()
        finally:
            shutil.rmtree(self.profile, ignore_errors=True)

    # ---- the page ----

    def open(self, url):
        self.requests()  # what came before, the new tab page's own
        self.driver.get(url)
        wait_until(lambda: self.run("return typeof page === 'object' && document.readyState === 'complete'"), 30,
                   "the page to start")
        # Every Content-Security-Policy violation from here on, for the tests.
        self.run("window.violations = []; document.addEventListener('securitypolicyviolation',"
                 " (event) => violations.push(event.violatedDirective + ' ' + event.blockedURI));")

    def run(self, script, *arguments):
        return self.driver.execute_script(script, *arguments)

    def run_async(self, script, *arguments):
        """Runs `script` as the body of an async function and returns its result."""
        return self.driver.execute_script("return (async () => {" + script + "})();", *arguments)

    def element(self, selector):
        return self.driver.find_element(By.CSS_SELECTOR, selector)

    def elements(self, selector):
        return self.driver.find_elements(By.CSS_SELECTOR, selector)

    def lines(self):
        return self.run("return Array.from(document.querySelectorAll('#log li'), (line) => line.textContent)")

    def wait_for_lines(self, count, timeout=60):
        return wait_until(lambda: (lambda lines: lines if len(lines) >= count else None)(self.lines()), timeout,
                          "%d outcome lines" % count)

    def wait_until_finished(self, count, timeout=60):
        """The page has shown `count` outcomes and converts nothing more."""
        wait_until(lambda: self.run("return isIdle()") and len(self.lines()) == count, timeout, "%d outcomes" % count)
        return self.lines()

    # ---- files in ----

    def choose(self, paths):
        """Picks files with the page's file input, as a user does."""
        self.element("#files").send_keys("\n".join(paths))

    def drop(self, paths, x=600, y=400):
        """A real, trusted drop of files onto the page at (x, y)."""
        data = {"items": [], "files": list(paths), "dragOperationsMask": 1}
        for kind in ("dragEnter", "dragOver", "drop"):
            self.driver.execute_cdp_cmd("Input.dispatchDragEvent", {"type": kind, "x": x, "y": y, "data": data})

    # ---- downloads ----

    def save_downloads_in(self, folder):
        self.driver.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": folder})

    def wait_for_downloads(self, folder, names, timeout=30):
        """Waits until every name is in `folder`, whole; returns their bytes by name."""
        def finished():
            present = set(os.listdir(folder))
            if any(name.endswith(".crdownload") for name in present):
                return None
            return all(name in present for name in names)
        wait_until(finished, timeout, "downloads of %s" % ", ".join(names))
        found = {}
        for name in names:
            with open(os.path.join(folder, name), "rb") as download:
                found[name] = download.read()
        return found

    # ---- what the browser saw ----

    def requests(self):
        """Every URL the page asked for since the last call (DevTools Network events)."""
        urls = []
        for entry in self.driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            if message["method"] == "Network.requestWillBeSent":
                urls.append(message["params"]["request"]["url"])
        return urls

    def violations(self):
        return self.run("return window.violations")

    def screenshot(self, path):
        """The whole page, however long, as a PNG."""
        os.makedirs(os.path.dirname(path), exist_ok=True)
        width, height = self.run("return [document.documentElement.scrollWidth, document.documentElement.scrollHeight]")
        shot = self.driver.execute_cdp_cmd("Page.captureScreenshot", {
            "format": "png", "captureBeyondViewport": True,
            "clip": {"x": 0, "y": 0, "width": width, "height": height, "scale": 1}})
        with open(path, "wb") as out:
            out.write(base64.b64decode(shot["data"]))
