#include "quorl_engine/src/uigen/text_i4.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace quorl_engine::uigen {
namespace {

// The named faces' stand-ins: a serif bold for the outlined style, a sans
// bold for the plain one.
constexpr const char* serif_bold = "/usr/share/fonts/truetype/liberation/LiberationSerif-Bold.ttf";
constexpr const char* sans_bold = "/usr/share/fonts/truetype/liberation/LiberationSans-Bold.ttf";
constexpr std::uint8_t outline_grey = 110;

struct Library {
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  ~Library() {
    if (face) FT_Done_Face(face);
    if (lib) FT_Done_FreeType(lib);
  }
};

struct Font {
  FT_Face face;
  std::int32_t extra = 0;  // pixels added after every character

  std::int32_t advance(unsigned char c) const {
    if (FT_Load_Char(face, c, FT_LOAD_DEFAULT) != 0) return extra;
    return static_cast<std::int32_t>((face->glyph->advance.x + 32) >> 6) + extra;
  }
  std::int32_t measure(std::string_view text) const {
    std::int32_t w = 0;
    for (char c : text) w += advance(static_cast<unsigned char>(c));
    return w;
  }
  std::int32_t ascent() const { return static_cast<std::int32_t>((face->size->metrics.ascender + 32) >> 6); }
  std::int32_t height() const {
    return static_cast<std::int32_t>((face->size->metrics.ascender - face->size->metrics.descender + 32) >> 6);
  }
  // The average character width at the current size.
  std::int32_t average_width() const {
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 && os2->xAvgCharWidth > 0) {
      return static_cast<std::int32_t>((FT_MulFix(os2->xAvgCharWidth, face->size->metrics.x_scale) + 32) >> 6);
    }
    return std::max<std::int32_t>(1, static_cast<std::int32_t>(face->size->metrics.x_ppem / 2));
  }
};

// Draws the text in grey level `colour` over the picture, antialiased.
void draw(const Font& f, std::string_view text, std::int32_t x, std::int32_t y, std::uint8_t colour,
          std::vector<std::uint8_t>& picture, std::int32_t width, std::int32_t rows) {
  const std::int32_t baseline = y + f.ascent();
  std::int32_t pen = x;
  for (char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (FT_Load_Char(f.face, c, FT_LOAD_RENDER) != 0) {
      pen += f.extra;
      continue;
    }
    const FT_GlyphSlot g = f.face->glyph;
    const FT_Bitmap& bm = g->bitmap;
    for (unsigned r = 0; r < bm.rows; ++r) {
      const std::int32_t py = baseline - g->bitmap_top + static_cast<std::int32_t>(r);
      if (py < 0 || py >= rows) continue;
      for (unsigned col = 0; col < bm.width; ++col) {
        const std::int32_t px = pen + g->bitmap_left + static_cast<std::int32_t>(col);
        if (px < 0 || px >= width) continue;
        const unsigned cover = bm.buffer[r * static_cast<unsigned>(bm.pitch) + col];
        std::uint8_t& v = picture[static_cast<std::size_t>(py) * width + px];
        v = static_cast<std::uint8_t>((v * (255 - cover) + colour * cover + 127) / 255);
      }
    }
    pen += static_cast<std::int32_t>((g->advance.x + 32) >> 6) + f.extra;
  }
}

}  // namespace

void pack_i4(std::int32_t width, std::int32_t height, const std::uint8_t* texels, std::uint8_t* out) {
  if (width <= 0 || height <= 0 || width % 8 != 0 || height % 8 != 0) return;
  auto intensity = [&](std::int32_t x, std::int32_t y) -> unsigned {
    const std::uint8_t* t = texels + (static_cast<std::size_t>(y) * width + x) * 4;
    if (t[3] != 255) return t[3];
    return (299u * t[0] + 587u * t[1] + 114u * t[2]) / 1000u;
  };
  auto nibble = [](unsigned i) { return (i * 15 + 127) / 255; };
  std::size_t at = 0;
  for (std::int32_t ty = 0; ty < height; ty += 8) {
    for (std::int32_t tx = 0; tx < width; tx += 8) {
      for (std::int32_t r = 0; r < 8; ++r) {
        for (std::int32_t c = 0; c < 8; c += 2) {
          out[at++] =
              static_cast<std::uint8_t>(nibble(intensity(tx + c, ty + r)) << 4 | nibble(intensity(tx + c + 1, ty + r)));
        }
      }
    }
  }
}

bool UI_TextI4(const char* text, std::int32_t width, std::int32_t height, std::int32_t style, std::uint8_t* out) {
  if (width <= 0 || width % 8 != 0 || height < 1 || !text || !out || width > max_width || height > max_height) {
    return false;
  }
  std::memset(out, 0, i4_bytes(width, height));
  const std::string_view name(text);
  if (name.empty()) return false;
  const std::int32_t rows = (height + 7) / 8 * 8;

  Library ft;
  if (FT_Init_FreeType(&ft.lib) != 0) return false;
  if (FT_New_Face(ft.lib, style == 1 ? serif_bold : sans_bold, 0, &ft.face) != 0) return false;
  const FT_UInt char_height = static_cast<FT_UInt>(std::max(1, height - (style == 1 ? 2 : 3)));
  if (FT_Set_Pixel_Sizes(ft.face, char_height, char_height) != 0) return false;
  Font font{ft.face, style == 1 ? 3 : 0};
  std::int32_t text_width = font.measure(name);
  if (text_width > width - 4) {
    font.extra = 0;
    const std::int64_t a = font.average_width();
    const std::int64_t w0 = std::max<std::int32_t>(1, font.measure(name));
    const std::int64_t target = std::max<std::int64_t>(1, a * (width - 4) / w0);
    // A narrower face: the horizontal size scaled so the average character
    // becomes `target` pixels wide.
    const FT_UInt x_size =
        static_cast<FT_UInt>(std::max<std::int64_t>(1, char_height * target / std::max<std::int64_t>(1, a)));
    if (FT_Set_Pixel_Sizes(ft.face, x_size, char_height) != 0) return false;
    text_width = font.measure(name);
  }
  const std::int32_t x = (font.extra + width - text_width) / 2;
  const std::int32_t y = (height - font.height()) / 2;

  std::vector<std::uint8_t> grey(static_cast<std::size_t>(width) * rows, 0);
  if (style == 1) {
    for (auto [dx, dy] : {std::pair{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {1, 0}, {-1, 1}, {0, 1}, {1, 1}}) {
      draw(font, name, x + dx, y + dy, outline_grey, grey, width, rows);
    }
  }
  draw(font, name, x, y, 255, grey, width, rows);

  std::vector<std::uint8_t> texels(static_cast<std::size_t>(width) * rows * 4, 0);
  for (std::int32_t r = 0; r < height; ++r) {
    for (std::int32_t c = 0; c < width; ++c) {
      const std::uint8_t v = grey[static_cast<std::size_t>(r) * width + c];
      std::uint8_t* t = &texels[(static_cast<std::size_t>(r) * width + c) * 4];
      t[0] = t[1] = t[2] = v;
      t[3] = 255;
    }
  }
  // Rows below the height stay zero (their texels are all 0, alpha 0).
  pack_i4(width, rows, texels.data(), out);
  return true;
}

}  // namespace quorl_engine::uigen
