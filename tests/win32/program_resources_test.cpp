// The built waktoria.exe's own resources, read back as Windows reads them (the program is never
// run): its version block as the build set it, and each icon with every image its .ico file holds.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "form1/form1.h"
#include "win32/artwork.h"
#include "win32/text.h"

namespace {

using win32::Widen;

// A host path as Wine names it, drive Z: being the host's root; a Windows path as it is.
std::wstring WindowsPath(std::string_view path) {
  std::wstring out = Widen(path);
  // Only a leading slash marks a host path: "/build/waktoria.exe" becomes "Z:\build\waktoria.exe",
  // while a path that starts with a drive letter is returned with its slashes untouched.
  if (!out.empty() && out.front() == L'/') {
    for (wchar_t& c : out) {
      if (c == L'/') c = L'\\';
    }
    out.insert(0, L"Z:");
  }
  return out;
}

// Both fixtures below open the program by this path.
const std::wstring kExe = WindowsPath(WAKTORIA_EXE);

// A path with no backslash comes back whole: find_last_of then gives npos, and npos + 1 wraps
// round to 0.
std::wstring FileNameOf(const std::wstring& path) {
  return path.substr(path.find_last_of(L'\\') + 1);
}

// The version block's texts, in its one language.
class VersionBlock : public testing::Test {
 protected:
  // Reads the whole block into block_ before each test. A failed ASSERT here makes GoogleTest skip
  // the test's body, so the tests can rely on a filled block.
  void SetUp() override {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(kExe.c_str(), &ignored);
    ASSERT_NE(size, 0u) << "no version block in " << std::string(WAKTORIA_EXE);
    block_.resize(size);
    ASSERT_TRUE(GetFileVersionInfoW(kExe.c_str(), 0, size, block_.data()));
  }

  // Takes the first language and code page pair the block lists and builds the value's path from
  // it, for example \StringFileInfo\040904b0\ProductName for language 0x0409 and code page 0x04b0.
  // A fatal ASSERT cannot be used in a function that returns a value, so a missing entry is
  // recorded with ADD_FAILURE and an empty text is returned.
  std::wstring Text(const wchar_t* name) {
    struct Translation {
      WORD language, codePage;
    }* translation = nullptr;
    UINT size = 0;
    // For this entry the size is in bytes, so one full pair needs at least 4.
    if (!VerQueryValueW(block_.data(), L"\\VarFileInfo\\Translation",
                        reinterpret_cast<void**>(&translation), &size) ||
        size < sizeof *translation) {
      ADD_FAILURE() << "no translation";
      return {};
    }
    wchar_t path[128];
    swprintf(path, 128, L"\\StringFileInfo\\%04x%04x\\%ls", translation->language,
             translation->codePage, name);
    wchar_t* text = nullptr;
    if (!VerQueryValueW(block_.data(), path, reinterpret_cast<void**>(&text), &size)) {
      ADD_FAILURE() << "no value of that name";
      return {};
    }
    // For a text value the size counts characters, closing null included; the test for 0 keeps the
    // subtraction from wrapping.
    return std::wstring(text, size > 0 ? size - 1 : 0);  // without its closing null
  }

  // VerQueryValueW hands out pointers into this buffer, so it must stay alive and unresized while
  // they are in use.
  std::vector<std::uint8_t> block_;
};

TEST_F(VersionBlock, TheFileVersionIsTheProjectsVersion) {
  // "1.00" is file version 1,0,0,0: the minor number as a number, not as the digits after the
  // point.
  const std::string version = WAKTORIA_VERSION;
  const std::size_t point = version.find('.');
  ASSERT_NE(point, std::string::npos) << version;
  const WORD major = static_cast<WORD>(std::stoi(version.substr(0, point)));
  const WORD minor = static_cast<WORD>(std::stoi(version.substr(point + 1)));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT size = 0;
  ASSERT_TRUE(VerQueryValueW(block_.data(), L"\\", reinterpret_cast<void**>(&fixed), &size));
  ASSERT_GE(size, sizeof *fixed);
  EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDu);
  // MAKELONG takes the low word first, hence minor before major: version "1.05" would give
  // 0x00010005.
  EXPECT_EQ(fixed->dwFileVersionMS, static_cast<DWORD>(MAKELONG(minor, major)));
  EXPECT_EQ(fixed->dwFileVersionLS, 0u);
  EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
  EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
  EXPECT_EQ(fixed->dwFileOS, static_cast<DWORD>(VOS_NT_WINDOWS32));
  // Only the flag bits that the mask marks as valid count.
  EXPECT_EQ(fixed->dwFileFlags & fixed->dwFileFlagsMask, 0u) << "no debug or pre-release build";
}

TEST_F(VersionBlock, TheTextsAreTheBuildsAndNameTheProgramFile) {
  const std::wstring fileName = FileNameOf(kExe);
  // The internal name is expected to be the file's name without its extension: "waktoria" for
  // waktoria.exe.
  const struct {
    const char* name;
    std::wstring value;
  } cases[] = {
      {"CompanyName", Widen(WAKTORIA_COMPANYNAME)},
      {"FileDescription", Widen(WAKTORIA_FILEDESCRIPTION)},
      {"FileVersion", Widen(WAKTORIA_VERSION)},
      {"InternalName", fileName.substr(0, fileName.rfind(L'.'))},
      {"LegalCopyright", Widen(WAKTORIA_LEGALCOPYRIGHT)},
      {"OriginalFilename", fileName},
      {"ProductName", Widen(WAKTORIA_PRODUCTNAME)},
      {"ProductVersion", Widen(WAKTORIA_VERSION)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Text(Widen(c.name).c_str()), c.value);
  }
}

#pragma pack(push, 2)
// An image's entry in an .ico file's directory and, with the resource's number for the offset, in
// the program's icon group.
struct IconEntry {
  // In the icon format a width or height of 0 stands for 256 pixels.
  BYTE width, height, colours, reserved;
  WORD planes, bitCount;
  DWORD bytes;
};
struct IconFileEntry {
  IconEntry image;
  DWORD offset;
};
struct IconGroupEntry {
  IconEntry image;
  WORD id;
};
#pragma pack(pop)
// The packing matters for the group entry: with default alignment its 12 + 2 bytes would be padded
// to 16, and every entry after the first would be read from the wrong place.
static_assert(sizeof(IconFileEntry) == 16 && sizeof(IconGroupEntry) == 14);

// The header shared by both: reserved 0, type 1 (icons), then the number of images.
constexpr std::size_t kIconHeader = 6;

// Comparing raw bytes works because the fields fill the struct's 12 bytes without padding.
bool operator==(const IconEntry& a, const IconEntry& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Lets GoogleTest print an entry readably. BYTE is a character type, so int{} is needed to show
// numbers.
std::ostream& operator<<(std::ostream& out, const IconEntry& e) {
  return out << int{e.width} << "x" << int{e.height} << ", " << int{e.colours} << " colours, "
             << e.planes << " planes, " << e.bitCount << " bits, " << e.bytes << " bytes";
}

// Gives an empty vector when the file cannot be opened or read, which the caller's check of the
// header size then reports.
std::vector<std::uint8_t> FileBytes(const std::string& path) {
  HANDLE file = CreateFileW(WindowsPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::vector<std::uint8_t> bytes(GetFileSize(file, nullptr));
  DWORD read = 0;
  if (!ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr)) read = 0;
  CloseHandle(file);
  bytes.resize(read);
  return bytes;
}

// Copies the value out because entries need not be aligned: the first group entry starts at offset
// 6, so its DWORD lies at 14. The bounds are not checked here; callers compare the sizes first.
template <class T>
T At(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  T value{};
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

class ProgramIcons : public testing::Test {
 protected:
  void SetUp() override {
    // As data alone: nothing of the program runs.
    module_ = LoadLibraryExW(kExe.c_str(), nullptr,
                             LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module_, nullptr) << "cannot read " << std::string(WAKTORIA_EXE);
  }
  void TearDown() override {
    // TearDown also runs after a failed SetUp, when there is no module to free.
    if (module_) FreeLibrary(module_);
  }

  // Returns a copy of the resource's bytes, or an empty vector when the module has none of that
  // type and number.
  std::vector<std::uint8_t> Resource(int id, const wchar_t* type) {
    HRSRC found = FindResourceW(module_, MAKEINTRESOURCEW(id), type);
    if (!found) return {};
    const auto* data = static_cast<const std::uint8_t*>(LockResource(LoadResource(module_, found)));
    return {data, data + SizeofResource(module_, found)};
  }

  HMODULE module_ = nullptr;
};

TEST_F(ProgramIcons, EachIconGroupHoldsEveryImageOfItsIcoFile) {
  // The window's icon and the buttons' pictures, by the files the control table names, where the
  // program looks for them.
  const std::string_view files[] = {form1::kForm1Spec.icon,
                                    form1::Spec(form1::ControlId::StartButton).picture,
                                    form1::Spec(form1::ControlId::AbortButton).picture};
  for (const std::string_view name : files) {
    SCOPED_TRACE(std::string(name));
    const struct {
      int id;
      std::string_view file;
    } c{win32::ArtworkResource(name), name};
    ASSERT_NE(c.id, 0) << "no resource for the file";
    const std::vector<std::uint8_t> ico =
        FileBytes(std::string(WAKTORIA_RESOURCES) + "/" + std::string(c.file));
    ASSERT_GE(ico.size(), kIconHeader) << "cannot read the .ico file";
    const std::vector<std::uint8_t> group = Resource(c.id, RT_GROUP_ICON);
    ASSERT_GE(group.size(), kIconHeader) << "no icon group " << c.id;
    const WORD count = At<WORD>(ico, 4);
    ASSERT_GT(count, 0);
    EXPECT_EQ(At<WORD>(group, 2), 1) << "a group of icons";
    // Fatal, since the loop below uses this one count to index both directories.
    ASSERT_EQ(At<WORD>(group, 4), count);
    // With three images the group needs 6 + 3 * 14 = 48 bytes and the file 6 + 3 * 16 = 54.
    ASSERT_GE(group.size(), kIconHeader + count * sizeof(IconGroupEntry));
    ASSERT_GE(ico.size(), kIconHeader + count * sizeof(IconFileEntry));
    for (WORD i = 0; i < count; ++i) {
      const auto file = At<IconFileEntry>(ico, kIconHeader + i * sizeof(IconFileEntry));
      // Entries are paired by position, so the group must list the images in the file's order.
      const auto held = At<IconGroupEntry>(group, kIconHeader + i * sizeof(IconGroupEntry));
      SCOPED_TRACE(testing::Message() << "image " << i << ": " << file.image);
      EXPECT_EQ(held.image, file.image);
      const std::vector<std::uint8_t> image = Resource(held.id, RT_ICON);
      // Must come before the iterators below, which would otherwise point past the end of the
      // file's bytes.
      ASSERT_LE(static_cast<std::size_t>(file.offset) + file.image.bytes, ico.size());
      const auto from = ico.begin() + static_cast<std::ptrdiff_t>(file.offset);
      // Given both ends of both ranges, std::equal also compares the lengths, so a missing or
      // shortened image resource fails here.
      EXPECT_TRUE(std::equal(image.begin(), image.end(), from,
                             from + static_cast<std::ptrdiff_t>(file.image.bytes)))
          << "the image differs from the file's";
    }
  }
}

}  // namespace
