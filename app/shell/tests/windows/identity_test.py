#!/usr/bin/python3
"""Checks the Windows identity that the built tessellor.exe carries: a 64-bit
GUI program with one version block, the common-controls manifest and the
application icon.

    identity_test.py <tessellor.exe>
"""

import struct
import sys
import unittest
import xml.etree.ElementTree as ElementTree

import pefile

EXECUTABLE = None

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
LANGUAGE_EN_US = 0x0409
LANGUAGE_NEUTRAL = 0


class Identity(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pe = pefile.PE(EXECUTABLE)

    def resources(self, type_id):
        """{(name or id, language): bytes} of one resource type."""
        found = {}
        for kind in self.pe.DIRECTORY_ENTRY_RESOURCE.entries:
            if kind.id != type_id:
                continue
            for name in kind.directory.entries:
                for language in name.directory.entries:
                    data = language.data.struct
                    found[(name.id, language.id)] = self.pe.get_data(data.OffsetToData, data.Size)
        return found

    def test_a_64_bit_gui_program(self):
        self.assertEqual(self.pe.FILE_HEADER.Machine, pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_AMD64"])
        self.assertEqual(self.pe.OPTIONAL_HEADER.Magic, pefile.OPTIONAL_HEADER_MAGIC_PE_PLUS)
        self.assertEqual(self.pe.OPTIONAL_HEADER.Subsystem, pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_GUI"])

    def test_one_version_block(self):
        self.assertEqual(list(self.resources(RT_VERSION)), [(1, LANGUAGE_NEUTRAL)])
        fixed = self.pe.VS_FIXEDFILEINFO[0]
        self.assertEqual((fixed.FileVersionMS, fixed.FileVersionLS), (0x00020000, 0))
        self.assertEqual((fixed.ProductVersionMS, fixed.ProductVersionLS), (0x00020000, 0))
        self.assertEqual(fixed.FileFlags, 0)
        self.assertEqual(fixed.FileOS, 0x00040004)  # VOS_NT_WINDOWS32
        self.assertEqual(fixed.FileType, 1)  # VFT_APP

        string_tables, translations = [], []
        for info in self.pe.FileInfo[0]:
            if info.Key == b"StringFileInfo":
                string_tables += info.StringTable
            elif info.Key == b"VarFileInfo":
                translations += [var.entry for var in info.Var]
        self.assertEqual(len(string_tables), 1)
        self.assertEqual(string_tables[0].LangID, b"000004b0")
        strings = list(string_tables[0].entries.items())
        self.assertEqual(strings[:2], [(b"CompanyName", strings[0][1]), (b"FileDescription", b"Tessellor")])
        self.assertTrue(strings[0][1])
        self.assertEqual(strings[2], (b"FileVersion", b"2.0.0-alpha.1"))
        self.assertEqual(strings[3][0], b"LegalCopyright")
        self.assertIn(b"Copyright", strings[3][1])
        self.assertEqual(strings[4:], [(b"ProductName", b"Tessellor"), (b"ProductVersion", b"2.0.0-alpha.1")])
        self.assertEqual(translations, [{b"Translation": "0x0000 0x04b0"}])

    def test_the_manifest_asks_only_for_common_controls_6(self):
        manifests = self.resources(RT_MANIFEST)
        self.assertEqual(list(manifests), [(1, LANGUAGE_NEUTRAL)])
        root = ElementTree.fromstring(manifests[(1, LANGUAGE_NEUTRAL)])
        ns = "{urn:schemas-microsoft-com:asm.v1}"
        self.assertEqual(root.tag, ns + "assembly")
        # Nothing but the one dependency: no DPI awareness, no execution
        # level, no list of supported systems.
        self.assertEqual([child.tag for child in root], [ns + "dependency"])
        [dependent] = list(root[0])
        self.assertEqual(dependent.tag, ns + "dependentAssembly")
        [identity] = list(dependent)
        self.assertEqual(identity.tag, ns + "assemblyIdentity")
        self.assertEqual(
            identity.attrib,
            {
                "type": "win32",
                "name": "Microsoft.Windows.Common-Controls",
                "version": "6.0.0.0",
                "processorArchitecture": "*",
                "publicKeyToken": "6595b64144ccf1df",
                "language": "*",
            },
        )

    def test_one_icon_group_of_six_png_images(self):
        groups = self.resources(RT_GROUP_ICON)
        self.assertEqual(list(groups), [(32512, LANGUAGE_EN_US)])
        group = groups[(32512, LANGUAGE_EN_US)]
        reserved, kind, count = struct.unpack_from("<HHH", group)
        self.assertEqual((reserved, kind, count), (0, 1, 6))
        icons = self.resources(RT_ICON)
        sizes = []
        for index in range(count):
            width, height, _, _, planes, bit_count, size, icon_id = struct.unpack_from(
                "<BBBBHHIH", group, 6 + 14 * index
            )
            self.assertEqual(bit_count, 32)
            [image] = [data for (name, _), data in icons.items() if name == icon_id]
            self.assertEqual(len(image), size)
            self.assertEqual(image[:8], b"\x89PNG\r\n\x1a\n")
            png_width, png_height, depth, colour_type = struct.unpack_from(">IIBB", image, 16)
            self.assertEqual((depth, colour_type), (8, 6))  # 8-bit RGBA
            self.assertEqual((width or 256, height or 256), (png_width, png_height))
            sizes.append(png_width)
        self.assertEqual(sorted(sizes), [16, 24, 32, 48, 64, 256])


if __name__ == "__main__":
    EXECUTABLE = sys.argv.pop(1)
    unittest.main()
