// Run when the program is built: decodes the artwork's PNG files and writes them out as C++ data
// the program takes as it is, so that starting it decodes no PNG. A picture of at most 256 colours,
// each opaque or fully transparent (the window's picture has a GIF's), is kept as a colour table
// and runs of one index; anything else as its 0xAARRGGBB words.
//
//   artwork_compiler OUTPUT.inc NAME=FILE.png...
#include <png.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Picture {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint32_t> argb;  // 0xAARRGGBB a pixel, not premultiplied
};

std::optional<Picture> Read(const std::string& path) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) return std::nullopt;
  png.format = PNG_FORMAT_BGRA;  // B, G, R, A in memory: one little-endian 0xAARRGGBB word
  Picture picture;
  picture.width = png.width;
  picture.height = png.height;
  std::vector<png_byte> bytes(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, bytes.data(), 0, nullptr)) {
    png_image_free(&png);
    return std::nullopt;
  }
  picture.argb.reserve(bytes.size() / 4);
  for (std::size_t i = 0; i + 3 < bytes.size(); i += 4) {
    picture.argb.push_back(static_cast<std::uint32_t>(bytes[i]) |
                           static_cast<std::uint32_t>(bytes[i + 1]) << 8 |
                           static_cast<std::uint32_t>(bytes[i + 2]) << 16 |
                           static_cast<std::uint32_t>(bytes[i + 3]) << 24);
  }
  return picture;
}

// The colour table and each pixel's index in it, when there can be one.
std::optional<std::pair<std::vector<std::uint32_t>, std::vector<std::uint8_t>>> Indexed(
    const Picture& picture) {
  std::map<std::uint32_t, std::uint8_t> seen;
  std::vector<std::uint32_t> table;
  std::vector<std::uint8_t> indices;
  indices.reserve(picture.argb.size());
  for (std::uint32_t pixel : picture.argb) {
    const std::uint32_t alpha = pixel >> 24;
    if (alpha != 0 && alpha != 0xFF) return std::nullopt;
    auto found = seen.find(pixel);
    if (found == seen.end()) {
      if (table.size() == 256) return std::nullopt;
      found = seen.emplace(pixel, static_cast<std::uint8_t>(table.size())).first;
      table.push_back(pixel);
    }
    indices.push_back(found->second);
  }
  return std::make_pair(table, indices);
}

void Words(std::ostream& out, const std::vector<std::uint32_t>& words) {
  char hex[16];
  for (std::size_t i = 0; i < words.size(); ++i) {
    std::snprintf(hex, sizeof hex, "0x%08XU,", static_cast<unsigned>(words[i]));
    out << (i % 8 == 0 ? "\n    " : " ") << hex;
  }
}

void Bytes(std::ostream& out, const std::vector<std::uint8_t>& bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out << (i % 16 == 0 ? "\n    " : " ") << static_cast<unsigned>(bytes[i]) << ',';
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUTPUT.inc NAME=FILE.png...\n", argv[0]);
    return 2;
  }
  std::ostringstream out;
  out << "// Made by artwork_compiler from the artwork's PNG files when the program is built.\n";
  std::ostringstream table;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    const std::size_t equals = arg.find('=');
    if (equals == std::string::npos) {
      std::fprintf(stderr, "%s: not NAME=FILE\n", arg.c_str());
      return 2;
    }
    const std::string name = arg.substr(0, equals);
    const std::string path = arg.substr(equals + 1);
    const std::optional<Picture> picture = Read(path);
    if (!picture) {
      std::fprintf(stderr, "%s: not a PNG that decodes\n", path.c_str());
      return 1;
    }
    const std::string id = "kArt" + std::to_string(i - 2);
    if (auto indexed = Indexed(*picture)) {
      // Runs of one index along the rows, each as its length less one and the index.
      std::vector<std::uint8_t> runs;
      const std::vector<std::uint8_t>& indices = indexed->second;
      for (std::size_t at = 0; at < indices.size();) {
        std::size_t length = 1;
        while (length < 256 && at + length < indices.size() &&
               indices[at + length] == indices[at]) {
          ++length;
        }
        runs.push_back(static_cast<std::uint8_t>(length - 1));
        runs.push_back(indices[at]);
        at += length;
      }
      out << "constexpr std::uint32_t " << id << "Colours[] = {";
      Words(out, indexed->first);
      out << "\n};\nconstexpr std::uint8_t " << id << "Runs[] = {";
      Bytes(out, runs);
      out << "\n};\n";
      table << "    {\"" << name << "\", " << picture->width << ", " << picture->height << ", "
            << id << "Colours, std::size(" << id << "Colours), " << id << "Runs, std::size(" << id
            << "Runs)},\n";
    } else {
      out << "constexpr std::uint32_t " << id << "Pixels[] = {";
      Words(out, picture->argb);
      out << "\n};\n";
      table << "    {\"" << name << "\", " << picture->width << ", " << picture->height << ", "
            << id << "Pixels, std::size(" << id << "Pixels), nullptr, 0},\n";
    }
  }
  out << "constexpr CompiledPicture kCompiledArtwork[] = {\n" << table.str() << "};\n";
  std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
  file << out.str();
  file.close();
  if (!file) {
    std::fprintf(stderr, "%s: cannot be written\n", argv[1]);
    return 1;
  }
  return 0;
}
