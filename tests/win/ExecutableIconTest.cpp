// The launcher's icon as the system finds it in the built exe: one icon group,
// the first, which Explorer and the elevation prompt show, naming a 16x16 and a
// 32x32 image of 16 colours that are the committed icon file's own images; the
// shell takes each size from its own image. And its manifest's DPI awareness.
#include "tests/win/harness/Harness.h"

#include <gtest/gtest.h>

#include <shellapi.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

using namespace harness;

namespace {

// The icon group resource and the icon file, as the system's resource compiler
// and loader read them: the same entries, the group giving an image's resource
// id where the file gives its offset.
#pragma pack(push, 2)
struct IconDirectoryHeader {
    WORD reserved;
    WORD type;
    WORD count;
};
struct GroupIconEntry {
    BYTE width;
    BYTE height;
    BYTE colourCount;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytesInResource;
    WORD id;
};
struct IconFileEntry {
    BYTE width;
    BYTE height;
    BYTE colourCount;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytesInResource;
    DWORD imageOffset;
};
#pragma pack(pop)

constexpr int ImageSizes[] = {16, 32};

// The exe's resources, loaded as data: nothing of the launcher runs.
class ResourceFile {
public:
    explicit ResourceFile(const std::string& path) : module_(LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE)) {}
    ~ResourceFile() {
        if (module_ != nullptr) FreeLibrary(module_);
    }
    ResourceFile(const ResourceFile&) = delete;
    ResourceFile& operator=(const ResourceFile&) = delete;

    bool IsLoaded() const { return module_ != nullptr; }

    // Names as "#<id>" for numbered resources, in the order the system enumerates them.
    std::vector<std::string> Names(LPCSTR type) const {
        std::vector<std::string> names;
        EnumResourceNamesA(module_, type, NoteName, reinterpret_cast<LONG_PTR>(&names));
        return names;
    }

    std::optional<std::string> Bytes(LPCSTR name, LPCSTR type) const {
        HRSRC resource = FindResourceA(module_, name, type);
        if (resource == nullptr) return std::nullopt;
        HGLOBAL loaded = LoadResource(module_, resource);
        const void* data = loaded == nullptr ? nullptr : LockResource(loaded);
        if (data == nullptr) return std::nullopt;
        return std::string(static_cast<const char*>(data), SizeofResource(module_, resource));
    }

private:
    static BOOL CALLBACK NoteName(HMODULE, LPCSTR, LPSTR name, LONG_PTR names) {
        reinterpret_cast<std::vector<std::string>*>(names)->push_back(
            IS_INTRESOURCE(name) ? "#" + std::to_string(reinterpret_cast<ULONG_PTR>(name)) : std::string(name));
        return TRUE;
    }

    HMODULE module_;
};

template <typename Record>
Record RecordAt(const std::string& bytes, size_t offset) {
    Record record = {};
    if (offset + sizeof record <= bytes.size()) std::memcpy(&record, bytes.data() + offset, sizeof record);
    return record;
}

std::vector<GroupIconEntry> GroupEntries(const std::string& group) {
    std::vector<GroupIconEntry> entries;
    const IconDirectoryHeader header = RecordAt<IconDirectoryHeader>(group, 0);
    for (WORD index = 0; index < header.count; ++index) {
        entries.push_back(RecordAt<GroupIconEntry>(group, sizeof header + index * sizeof(GroupIconEntry)));
    }
    return entries;
}

std::optional<GroupIconEntry> EntryOfSize(const std::vector<GroupIconEntry>& entries, int size) {
    for (const GroupIconEntry& entry : entries) {
        if (entry.width == size) return entry;
    }
    return std::nullopt;
}

// Bitmap rows are whole 32-bit words.
size_t RowBytes(int pixels, int bitsPerPixel) { return (static_cast<size_t>(pixels) * bitsPerPixel + 31) / 32 * 4; }

std::string IconFilePath() {
    const char* path = std::getenv("ORVANTA_ICON_FILE");
    return path == nullptr ? "" : WindowsPathOf(path);
}

}  // namespace

TEST(ExecutableIcon, TheOnlyIconGroupNamesA16And32PixelImageOf16Colours) {
    ResourceFile exe(LauncherPath());
    ASSERT_TRUE(exe.IsLoaded()) << LauncherPath() << ": error " << GetLastError();
    ASSERT_EQ(exe.Names(RT_GROUP_ICON), std::vector<std::string>{"#1"});
    EXPECT_EQ(exe.Names(RT_ICON).size(), 2u) << "an image that no group names";

    const std::optional<std::string> group = exe.Bytes(MAKEINTRESOURCEA(1), RT_GROUP_ICON);
    ASSERT_TRUE(group.has_value());
    const IconDirectoryHeader header = RecordAt<IconDirectoryHeader>(*group, 0);
    EXPECT_EQ(header.reserved, 0);
    EXPECT_EQ(header.type, 1) << "1 is an icon, 2 a cursor";
    ASSERT_EQ(header.count, 2);
    ASSERT_EQ(group->size(), sizeof header + 2 * sizeof(GroupIconEntry));
    const std::vector<GroupIconEntry> entries = GroupEntries(*group);

    for (int size : ImageSizes) {
        SCOPED_TRACE(std::to_string(size) + "x" + std::to_string(size));
        const std::optional<GroupIconEntry> entry = EntryOfSize(entries, size);
        ASSERT_TRUE(entry.has_value());
        EXPECT_EQ(entry->height, size);
        EXPECT_EQ(entry->colourCount, 16);
        EXPECT_EQ(entry->planes, 1);
        EXPECT_EQ(entry->bitCount, 4);

        const std::optional<std::string> image = exe.Bytes(MAKEINTRESOURCEA(entry->id), RT_ICON);
        ASSERT_TRUE(image.has_value()) << "image " << entry->id;
        EXPECT_EQ(image->size(), entry->bytesInResource);
        // A plain bitmap, never a PNG image: its header, 16 palette entries, the
        // colour bits and the mask, the height counting both.
        const BITMAPINFOHEADER bitmap = RecordAt<BITMAPINFOHEADER>(*image, 0);
        EXPECT_EQ(bitmap.biSize, sizeof(BITMAPINFOHEADER));
        EXPECT_EQ(bitmap.biWidth, size);
        EXPECT_EQ(bitmap.biHeight, 2 * size);
        EXPECT_EQ(bitmap.biPlanes, 1);
        EXPECT_EQ(bitmap.biBitCount, 4);
        EXPECT_EQ(bitmap.biCompression, static_cast<DWORD>(BI_RGB));
        const size_t paletteBytes = 16 * sizeof(RGBQUAD);
        const size_t colourBytes = RowBytes(size, 4) * size;
        const size_t maskBytes = RowBytes(size, 1) * size;
        ASSERT_EQ(image->size(), sizeof(BITMAPINFOHEADER) + paletteBytes + colourBytes + maskBytes);

        // Something is drawn, and something is left transparent around it.
        const size_t maskStart = sizeof(BITMAPINFOHEADER) + paletteBytes + colourBytes;
        int opaque = 0, transparent = 0;
        std::set<int> opaqueColours;
        for (int row = 0; row < size; ++row) {
            for (int column = 0; column < size; ++column) {
                const auto maskByte = static_cast<unsigned char>((*image)[maskStart + row * RowBytes(size, 1) + column / 8]);
                const bool isTransparent = (maskByte >> (7 - column % 8)) & 1;
                const auto colourByte = static_cast<unsigned char>(
                    (*image)[sizeof(BITMAPINFOHEADER) + paletteBytes + row * RowBytes(size, 4) + column / 2]);
                const int colour = column % 2 == 0 ? colourByte >> 4 : colourByte & 0xF;
                if (isTransparent) {
                    ++transparent;
                    // Black under a set mask bit leaves the background as it is.
                    EXPECT_EQ(colour, 0) << "row " << row << " column " << column;
                } else {
                    ++opaque;
                    opaqueColours.insert(colour);
                }
            }
        }
        EXPECT_GT(opaque, size * size / 2);
        EXPECT_GT(transparent, 0);
        EXPECT_GE(opaqueColours.size(), 4u);
    }
}

TEST(ExecutableIcon, ImagesAreTheCommittedIconFilesOwn) {
    ResourceFile exe(LauncherPath());
    ASSERT_TRUE(exe.IsLoaded()) << LauncherPath() << ": error " << GetLastError();
    const std::optional<std::string> file = ReadTextFile(IconFilePath());
    ASSERT_TRUE(file.has_value()) << "ORVANTA_ICON_FILE names no file: " << IconFilePath();
    const std::optional<std::string> group = exe.Bytes(MAKEINTRESOURCEA(1), RT_GROUP_ICON);
    ASSERT_TRUE(group.has_value());
    const std::vector<GroupIconEntry> entries = GroupEntries(*group);

    const IconDirectoryHeader header = RecordAt<IconDirectoryHeader>(*file, 0);
    ASSERT_EQ(header.type, 1);
    ASSERT_EQ(header.count, entries.size());
    for (WORD index = 0; index < header.count; ++index) {
        const IconFileEntry fileEntry = RecordAt<IconFileEntry>(*file, sizeof header + index * sizeof(IconFileEntry));
        SCOPED_TRACE("the file's image " + std::to_string(index) + ", " + std::to_string(fileEntry.width) + " pixels");
        const std::optional<GroupIconEntry> entry = EntryOfSize(entries, fileEntry.width);
        ASSERT_TRUE(entry.has_value());
        EXPECT_EQ(entry->height, fileEntry.height);
        EXPECT_EQ(entry->colourCount, fileEntry.colourCount);
        EXPECT_EQ(entry->bitCount, fileEntry.bitCount);
        ASSERT_LE(static_cast<size_t>(fileEntry.imageOffset) + fileEntry.bytesInResource, file->size());
        const std::optional<std::string> image = exe.Bytes(MAKEINTRESOURCEA(entry->id), RT_ICON);
        ASSERT_TRUE(image.has_value());
        EXPECT_TRUE(*image == file->substr(fileEntry.imageOffset, fileEntry.bytesInResource));
    }
}

TEST(ExecutableIcon, TheShellTakesEachSizeFromItsOwnImage) {
    const std::string path = LauncherPath();
    EXPECT_EQ(ExtractIconExA(path.c_str(), -1, nullptr, nullptr, 0), 1u) << "icon groups";

    ResourceFile exe(path);
    ASSERT_TRUE(exe.IsLoaded()) << path << ": error " << GetLastError();
    std::optional<std::string> group = exe.Bytes(MAKEINTRESOURCEA(1), RT_GROUP_ICON);
    ASSERT_TRUE(group.has_value());
    const std::vector<GroupIconEntry> entries = GroupEntries(*group);
    for (int size : ImageSizes) {
        SCOPED_TRACE(std::to_string(size) + "x" + std::to_string(size));
        const std::optional<GroupIconEntry> entry = EntryOfSize(entries, size);
        ASSERT_TRUE(entry.has_value());
        // The system's choice of an image for a size: this size's own, not another scaled.
        EXPECT_EQ(LookupIconIdFromDirectoryEx(reinterpret_cast<BYTE*>(&(*group)[0]), TRUE, size, size, LR_DEFAULTCOLOR),
                  entry->id);
    }

    HICON large = nullptr, small = nullptr;
    EXPECT_GT(ExtractIconExA(path.c_str(), 0, &large, &small, 1), 0u);
    const struct {
        const char* name;
        HICON icon;
        int size;
    } icons[] = {{"large", large, GetSystemMetrics(SM_CXICON)}, {"small", small, GetSystemMetrics(SM_CXSMICON)}};
    for (const auto& icon : icons) {
        SCOPED_TRACE(icon.name);
        ASSERT_NE(icon.icon, nullptr);
        ICONINFO info = {};
        ASSERT_TRUE(GetIconInfo(icon.icon, &info));
        EXPECT_TRUE(info.fIcon);
        ASSERT_NE(info.hbmColor, nullptr) << "a colour icon, not a monochrome one";
        BITMAP colour = {};
        ASSERT_NE(GetObjectA(info.hbmColor, sizeof colour, &colour), 0);
        EXPECT_EQ(colour.bmWidth, icon.size);
        EXPECT_EQ(colour.bmHeight, icon.size);
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        DestroyIcon(icon.icon);
    }
}

// The manifest declares per-monitor awareness, version 2 first, then version 1
// for Windows 10 before 1703, and the older per-monitor form (system-aware
// before Windows 8.1) that systems without the newer element read; the
// system then draws the window and the boxes sharp at every DPI. The elevation
// it asks for stays.
TEST(ExecutableManifest, DeclaresPerMonitorDpiAwarenessWithItsOlderForms) {
    ResourceFile exe(LauncherPath());
    ASSERT_TRUE(exe.IsLoaded());
    const std::optional<std::string> manifest = exe.Bytes(MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
    ASSERT_TRUE(manifest.has_value());
    const char* const declared[] = {
        "<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true/pm</dpiAware>",
        "<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">PerMonitorV2, "
        "PerMonitor</dpiAwareness>",
        "<requestedExecutionLevel level=\"requireAdministrator\" uiAccess=\"false\"/>",
    };
    for (const char* element : declared) EXPECT_NE(manifest->find(element), std::string::npos) << element;
    EXPECT_LT(manifest->find("<windowsSettings>"), manifest->find("<dpiAware "));
}
