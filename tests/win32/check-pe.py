#!/usr/bin/python3
# The unpacked Windows release read with a PE reader: no program or library carries debugging
# sections, and the program's manifest, compiled into its resources, asks for what Windows 10
# and 11 need: their compatibility, per-monitor DPI awareness (version 2), the user's rights.
#   check-pe.py FOLDER
import struct
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

import pefile

RT_MANIFEST = 24
WINDOWS_10_AND_11 = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"


def fail(message):
    print(f"check-pe: {message}", file=sys.stderr)
    sys.exit(1)


def section_names(pe):
    """The sections' names; a long name ("/4") is an offset into the COFF string table."""
    header = pe.FILE_HEADER
    strings = header.PointerToSymbolTable + header.NumberOfSymbols * 18
    names = []
    for section in pe.sections:
        name = section.Name.rstrip(b"\0").decode()
        if name.startswith("/") and header.PointerToSymbolTable:
            start = strings + int(name[1:])
            name = pe.__data__[start : pe.__data__.find(b"\0", start)].decode()
        names.append(name)
    return names


def manifest(pe):
    resources = getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None)
    for kind in resources.entries if resources else []:
        if kind.id == RT_MANIFEST:
            for entry in kind.directory.entries:
                if entry.id == 1:  # the one a process is created with
                    data = entry.directory.entries[0].data.struct
                    return pe.get_data(data.OffsetToData, data.Size)
    return None


folder = Path(sys.argv[1])
binaries = sorted(p for p in folder.rglob("*") if p.suffix.lower() in (".exe", ".dll"))
if not binaries:
    fail(f"no programs or libraries in {folder}")
for path in binaries:
    pe = pefile.PE(str(path), fast_load=True)
    debug = [name for name in section_names(pe) if name.startswith(".debug")]
    if debug:
        fail(f"{path.relative_to(folder)} is not stripped: {' '.join(debug)}")

pe = pefile.PE(str(folder / "VT-ZARN-ON.exe"))
text = manifest(pe)
if text is None:
    fail("VT-ZARN-ON.exe has no application manifest")
root = ET.fromstring(text)
ns = {
    "v1": "urn:schemas-microsoft-com:asm.v1",
    "v3": "urn:schemas-microsoft-com:asm.v3",
    "c": "urn:schemas-microsoft-com:compatibility.v1",
    "ws": "http://schemas.microsoft.com/SMI/2016/WindowsSettings",
}
found = {
    "execution level": [
        e.get("level") for e in root.findall(".//v3:requestedExecutionLevel", ns)
    ],
    "supported systems": [e.get("Id") for e in root.findall(".//c:supportedOS", ns)],
    "DPI awareness": [e.text for e in root.findall(".//v3:windowsSettings/ws:dpiAwareness", ns)],
}
wanted = {
    "execution level": ["asInvoker"],
    "supported systems": [WINDOWS_10_AND_11],
    "DPI awareness": ["PerMonitorV2"],
}
for what, values in wanted.items():
    if found[what] != values:
        fail(f"the manifest's {what}: {found[what]}, not {values}")
print(f"check-pe: {len(binaries)} files stripped; the manifest asks for {found}")
