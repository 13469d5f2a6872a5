#!/usr/bin/python3
"""The Windows program file as Explorer and Windows see it, read from the file
itself: a 32-bit GUI program that imports only Windows' own DLLs, and
resources in Japanese: the menu "QUORVEL" with &File > Exit (100), and the
icon groups 200, "IDI_SICON" and "IDI_ICON", each one 32 x 32 image with 256
colours, all the same picture.

    program_file_test.py path/to/Quorvel.exe
"""

import struct
import subprocess
import sys

EXE = sys.argv[1]
JAPANESE = "1041"
failures = []


def check(condition, what):
    print(("ok      " if condition else "FAILED  ") + what)
    if not condition:
        failures.append(what)


def output(*command):
    return subprocess.run(command, check=True, capture_output=True).stdout


headers = output("i686-w64-mingw32-objdump", "-p", EXE).decode()
check("Magic\t\t\t010b\t(PE32)" in headers, "a PE32 (32-bit) program")
check("(Windows GUI)" in headers, "the Windows GUI subsystem: no console window")
dlls = sorted(line.split()[-1].lower() for line in headers.splitlines() if "DLL Name:" in line)
check(dlls == ["kernel32.dll", "msvcrt.dll", "shell32.dll", "user32.dll"], "imports only Windows' own DLLs: %s" % dlls)

listing = output("wrestool", "-l", EXE).decode().splitlines()
entries = [(line.split("--type=")[1].split()[0], line.split("--name=")[1].split()[0].strip("'"),
            line.split("--language=")[1].split()[0]) for line in listing]
groups = [name for kind, name, _ in entries if kind == "14"]
check(sorted(groups) == ["200", "IDI_ICON", "IDI_SICON"], "icon groups 200, IDI_SICON and IDI_ICON: %s" % groups)
check([name for kind, name, _ in entries if kind == "4"] == ["QUORVEL"], "one menu, QUORVEL")
check(all(language == JAPANESE for _, _, language in entries), "every resource in Japanese (1041)")


def raw(kind, name):
    return output("wrestool", "-x", "--raw", "--type=" + kind, "--name=" + name, EXE)


# A menu template: a header, then the popup (MF_POPUP | MF_END) and its one
# item (MF_END, ID 100), each with its UTF-16 text.
menu = raw("4", "QUORVEL")
expected = (struct.pack("<HH", 0, 0) + struct.pack("<H", 0x90) + "&File\0".encode("utf-16-le") +
            struct.pack("<HH", 0x80, 100) + "Exit\0".encode("utf-16-le"))
check(menu == expected, "the menu is &File > Exit with the command ID 100")

images = set()
for group in groups:
    data = raw("14", group)
    reserved, kind, count = struct.unpack_from("<HHH", data)
    width, height, colours, _, planes, bits, size, image_id = struct.unpack_from("<BBBBHHIH", data, 6)
    check(kind == 1 and count == 1, "group %s holds one icon image" % group)
    check((width, height, colours, bits) == (32, 32, 0, 8), "group %s: 32 x 32 with 256 colours" % group)
    images.add(raw("3", str(image_id)))
check(len(images) == 1, "every group shows the same picture")

sys.exit(1 if failures else 0)
