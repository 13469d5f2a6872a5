#!/usr/bin/python3
"""Makes quorvel.html: page.html with everything inlined, so that the one
file works opened from disk, offline, with no server.

  make_page.py --module quorvel_page.js --fflate fflate/umd/index.js
               --sources web/ --output quorvel.html

The module's glue (quorvel_page.js) and WORKER_PARTS make the Worker's
script, which the page starts from a blob: URL; the WebAssembly
(quorvel_page.wasm beside the glue) goes in as base64, for the page to
compile once and hand to each Worker. fflate and PAGE_PARTS make the page's
script, page.css its style. The Content-Security-Policy allows
exactly these two inline blocks (by their SHA-256), WebAssembly, Workers
from blob: URLs and nothing else: no connection, no fetch, no other script.
"""

import argparse
import base64
import hashlib
import pathlib
import re
import sys


# The Worker's script after the module's glue and bytes, and the page's
# after fflate, in this order: each uses only what comes before it.
WORKER_PARTS = ['engine.js', 'worker.js']
PAGE_PARTS = ['texts.js', 'names.js', 'pool.js', 'square.js', 'cards.js', 'page.js']


def read(path):
    return pathlib.Path(path).read_text(encoding='utf-8')


def inline_safe(text, what):
    """Text to sit inside a <script> or <style> element: nothing in it may
    end the element early."""
    if re.search(r'</(script|style)', text, re.IGNORECASE):
        text = re.sub(r'</(script|style)', r'<\\/\1', text, flags=re.IGNORECASE)
    if '<!--' in text:
        sys.exit(f'make_page.py: {what} holds "<!--", which would change how the browser reads its element')
    return text


def sha256_source(text):
    digest = hashlib.sha256(text.encode('utf-8')).digest()
    return "'sha256-" + base64.b64encode(digest).decode('ascii') + "'"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--module', required=True, help="emscripten's glue script; the .wasm lies beside it")
    parser.add_argument('--fflate', required=True, help="fflate's browser build (umd/index.js)")
    parser.add_argument('--sources', required=True, help='the web/ folder')
    parser.add_argument('--output', required=True)
    arguments = parser.parse_args()

    sources = pathlib.Path(arguments.sources)
    module = pathlib.Path(arguments.module)
    wasm = module.with_suffix('.wasm').read_bytes()

    worker = '\n'.join([read(module)] + [read(sources / part) for part in WORKER_PARTS])
    module_bytes = base64.b64encode(wasm).decode('ascii')
    script = '\n'.join([read(arguments.fflate)] + [read(sources / part) for part in PAGE_PARTS])
    style = read(sources / 'page.css')

    worker = inline_safe(worker, "the Worker's script")
    script = inline_safe(script, "the page's script")
    style = inline_safe(style, 'the style')

    policy = '; '.join([
        "default-src 'none'",
        f"script-src {sha256_source(script)} 'wasm-unsafe-eval'",
        f"style-src {sha256_source(style)}",
        'worker-src blob:',
        "connect-src 'none'",
        "img-src 'none'",
        "base-uri 'none'",
        "form-action 'none'",
    ])

    html = read(sources / 'page.html')
    parts = {'CONTENT_SECURITY_POLICY': policy, 'PAGE_CSS': style, 'WORKER_SOURCE': worker, 'MODULE_BYTES': module_bytes,
             'PAGE_SCRIPT': script}
    for name in parts:
        if html.count(f'@{name}@') != 1:
            sys.exit(f'make_page.py: page.html must hold @{name}@ once')
    # One pass, so that nothing inlined is taken for a placeholder.
    html = re.sub(r'@([A-Z_]+)@', lambda match: parts.get(match.group(1), match.group(0)), html)

    output = pathlib.Path(arguments.output)
    temporary = output.with_name(output.name + '.part')
    temporary.write_text(html, encoding='utf-8')
    temporary.replace(output)


if __name__ == '__main__':
    main()
