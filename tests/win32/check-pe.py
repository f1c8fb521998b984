#!/usr/bin/python3
# The unpacked Windows release read with a PE reader: no program or library carries debugging
# sections; the program says it is ready for Remote Desktop sessions, carries each image of the
# icon file, and its manifest, compiled into its resources, asks for what Windows 10 and 11
# need: their compatibility, per-monitor DPI awareness (version 2), the user's rights.
#   check-pe.py FOLDER ICON.ico
# Or only the icons, of the setup and the uninstaller it writes:
#   check-pe.py --icons ICON.ico PROGRAM.exe...
import struct
import sys
import xml.etree.ElementTree as ET
from pathlib import Path

import pefile

RT_ICON = 3
RT_GROUP_ICON = 14
RT_MANIFEST = 24
IMAGE_DLLCHARACTERISTICS_TERMINAL_SERVER_AWARE = 0x8000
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


def resources(pe, kind_id):
    """The data of each resource of that type, by id, in its first language."""
    found = {}
    directory = getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None)
    for kind in directory.entries if directory else []:
        if kind.id == kind_id:
            for entry in kind.directory.entries:
                data = entry.directory.entries[0].data.struct
                found[entry.id] = pe.get_data(data.OffsetToData, data.Size)
    return found


def manifest(pe):
    return resources(pe, RT_MANIFEST).get(1)  # the one a process is created with


def icon_file_images(path):
    """The images of an .ico file: (width, height, bits a pixel) to the image's bytes."""
    data = path.read_bytes()
    _, kind, count = struct.unpack_from("<HHH", data)
    if kind != 1:
        fail(f"{path} is not an icon file")
    images = {}
    for i in range(count):
        w, h, _, _, _, bits, size, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        images[(w or 256, h or 256, bits)] = data[offset : offset + size]
    return images


def check_icon(path, wanted):
    """The program's icon, the first icon group as Explorer takes it, is the icon file's, image
    for image."""
    pe = pefile.PE(str(path))
    groups = resources(pe, RT_GROUP_ICON)
    if not groups:
        fail(f"{path.name} has no icon")
    group = next(iter(groups.values()))
    icons = resources(pe, RT_ICON)
    _, _, count = struct.unpack_from("<HHH", group)
    images = {}
    for i in range(count):
        w, h, _, _, _, bits, _, number = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
        images[(w or 256, h or 256, bits)] = icons.get(number)
    if sorted(images) != sorted(wanted):
        fail(f"{path.name}'s icon has the sizes {sorted(images)}, not {sorted(wanted)}")
    for size, image in images.items():
        if image != wanted[size]:
            fail(f"{path.name}'s {size[0]} x {size[1]} icon is not the icon file's")
    return sorted({w for w, _, _ in images})


if sys.argv[1] == "--icons":
    wanted = icon_file_images(Path(sys.argv[2]))
    sizes = sorted({w for w, _, _ in wanted})
    if sizes[0] > 16 or sizes[-1] < 256:
        fail(f"{sys.argv[2]} holds the sizes {sizes}, not 16 to 256")
    for program in sys.argv[3:]:
        check_icon(Path(program), wanted)
    print(f"check-pe: the icon at {sizes} in {' '.join(Path(p).name for p in sys.argv[3:])}")
    sys.exit(0)

folder = Path(sys.argv[1])
binaries = sorted(p for p in folder.rglob("*") if p.suffix.lower() in (".exe", ".dll"))
if not binaries:
    fail(f"no programs or libraries in {folder}")
for path in binaries:
    pe = pefile.PE(str(path), fast_load=True)
    debug = [name for name in section_names(pe) if name.startswith(".debug")]
    if debug:
        fail(f"{path.relative_to(folder)} is not stripped: {' '.join(debug)}")

program = folder / "VT-ZARN-ON.exe"
pe = pefile.PE(str(program))
if not pe.OPTIONAL_HEADER.DllCharacteristics & IMAGE_DLLCHARACTERISTICS_TERMINAL_SERVER_AWARE:
    fail("VT-ZARN-ON.exe is not marked as ready for Remote Desktop sessions (--tsaware)")
icon_sizes = check_icon(program, icon_file_images(Path(sys.argv[2])))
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
print(f"check-pe: {len(binaries)} files stripped; terminal-server aware; the icon at "
      f"{icon_sizes}; the manifest asks for {found}")
