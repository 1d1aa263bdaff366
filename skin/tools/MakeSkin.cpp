// Packs the skin: the layouts and the pictures listed in images.txt (drawn here, simply) go into
// skin.zip; the six colour skins' pictures also go to replace_skin/<n>/ beside the program.
//   MakeSkin <layouts folder> <images list> <skin.zip to write> <program folder>
#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <minizip/zip.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Title colours of the six skins, in skin order.
const uint32_t kSkinColors[6] = {0xFF5CAB1A, 0xFFCED78C, 0xFFF2D174,
                                 0xFFC4C4C4, 0xFFDAD9BA, 0xFFC9AF94};

void SetArgb(cairo_t* cr, uint32_t c, double scale = 1.0) {
  cairo_set_source_rgba(cr, std::min(1.0, ((c >> 16) & 0xFF) / 255.0 * scale),
                        std::min(1.0, ((c >> 8) & 0xFF) / 255.0 * scale),
                        std::min(1.0, (c & 0xFF) / 255.0 * scale), ((c >> 24) & 0xFF) / 255.0);
}

cairo_surface_t* Draw(const std::string& kind, int w, int h, uint32_t color) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  if (kind == "solid") {
    SetArgb(cr, color);
    cairo_paint(cr);
  } else if (kind == "frame") {
    SetArgb(cr, color);
    cairo_paint(cr);
    SetArgb(cr, color, 0.7);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, 0.5, 0.5, w - 1, h - 1);
    cairo_stroke(cr);
  } else if (kind == "gradient") {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, h);
    const double r = ((color >> 16) & 0xFF) / 255.0, g = ((color >> 8) & 0xFF) / 255.0,
                 b = (color & 0xFF) / 255.0;
    cairo_pattern_add_color_stop_rgb(p, 0, r, g, b);
    cairo_pattern_add_color_stop_rgb(p, 1, r + (1 - r) * 0.6, g + (1 - g) * 0.6, b + (1 - b) * 0.6);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    cairo_pattern_destroy(p);
  } else if (kind == "strip3") {
    // Three states: normal, hot (lighter), pushed (darker), each with a cross.
    const double shades[3] = {1.0, 1.15, 0.75};
    const int part = w / 3;
    for (int i = 0; i < 3; ++i) {
      SetArgb(cr, color, shades[i]);
      cairo_set_line_width(cr, std::max(1.0, h / 8.0));
      const double x0 = i * part + part * 0.2, x1 = i * part + part * 0.8;
      cairo_move_to(cr, x0, h * 0.2);
      cairo_line_to(cr, x1, h * 0.8);
      cairo_move_to(cr, x1, h * 0.2);
      cairo_line_to(cr, x0, h * 0.8);
      cairo_stroke(cr);
    }
  } else if (kind == "vstrip3") {
    // The same three states stacked from top to bottom, each a rounded box with a dot.
    const double shades[3] = {1.0, 1.15, 0.75};
    const int part = h / 3;
    for (int i = 0; i < 3; ++i) {
      SetArgb(cr, color, shades[i]);
      cairo_rectangle(cr, 1, i * part + 1, w - 2, part - 2);
      cairo_fill(cr);
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_arc(cr, w / 2.0, i * part + part / 2.0, std::min(w, part) / 5.0, 0, 2 * M_PI);
      cairo_fill(cr);
    }
  } else if (kind == "icon") {
    SetArgb(cr, color);
    cairo_arc(cr, w / 2.0, h / 2.0, std::min(w, h) / 2.0 - 1, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_rectangle(cr, w / 2.0 - w / 16.0, h * 0.22, w / 8.0, h * 0.38);
    cairo_rectangle(cr, w / 2.0 - w / 16.0, h * 0.66, w / 8.0, h / 8.0);
    cairo_fill(cr);
  } else if (kind == "matte") {
    // Opaque in the middle, fading to transparent at the edges (a beautify mask).
    cairo_pattern_t* p =
        cairo_pattern_create_radial(w / 2.0, h / 2.0, 0, w / 2.0, h / 2.0, std::max(w, h) / 2.0);
    const double r = ((color >> 16) & 0xFF) / 255.0, g = ((color >> 8) & 0xFF) / 255.0,
                 b = (color & 0xFF) / 255.0;
    cairo_pattern_add_color_stop_rgba(p, 0, r, g, b, 1);
    cairo_pattern_add_color_stop_rgba(p, 1, r, g, b, 0);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    cairo_pattern_destroy(p);
  } else if (kind == "check") {
    SetArgb(cr, color);
    cairo_set_line_width(cr, std::max(1.5, w / 6.0));
    cairo_move_to(cr, w * 0.15, h * 0.5);
    cairo_line_to(cr, w * 0.4, h * 0.8);
    cairo_line_to(cr, w * 0.85, h * 0.2);
    cairo_stroke(cr);
  }
  cairo_destroy(cr);
  cairo_surface_flush(s);
  return s;
}

bool Encode(cairo_surface_t* s, const std::string& name, std::string& out) {
  const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  GdkPixbuf* pb = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, w, h);
  const unsigned char* src = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  guchar* dst = gdk_pixbuf_get_pixels(pb);
  const int dstStride = gdk_pixbuf_get_rowstride(pb);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t p = reinterpret_cast<const uint32_t*>(src + y * stride)[x];
      const uint32_t a = p >> 24;
      guchar* d = dst + y * dstStride + x * 4;
      for (int c = 0; c < 3; ++c) {
        const uint32_t v = (p >> (16 - 8 * c)) & 0xFF;
        d[c] = static_cast<guchar>(a == 0 ? 0 : std::min<uint32_t>(255, v * 255 / a));
      }
      d[3] = static_cast<guchar>(a);
    }
  const bool jpeg = name.size() > 4 && name.substr(name.size() - 4) == ".jpg";
  gchar* buffer = nullptr;
  gsize size = 0;
  GError* error = nullptr;
  GdkPixbuf* saved = pb;
  if (jpeg)
    saved =
        gdk_pixbuf_composite_color_simple(pb, w, h, GDK_INTERP_NEAREST, 255, 8, 0xFFFFFF, 0xFFFFFF);
  GdkPixbuf* rgb = jpeg ? gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, w, h) : nullptr;
  if (jpeg) {
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        std::copy_n(gdk_pixbuf_get_pixels(saved) + y * gdk_pixbuf_get_rowstride(saved) + x * 4, 3,
                    gdk_pixbuf_get_pixels(rgb) + y * gdk_pixbuf_get_rowstride(rgb) + x * 3);
  }
  const gboolean ok = jpeg ? gdk_pixbuf_save_to_buffer(rgb, &buffer, &size, "jpeg", &error,
                                                       "quality", "95", nullptr)
                           : gdk_pixbuf_save_to_buffer(pb, &buffer, &size, "png", &error, nullptr);
  if (ok) out.assign(buffer, size);
  if (error != nullptr) {
    std::cerr << name << ": " << error->message << "\n";
    g_error_free(error);
  }
  g_free(buffer);
  if (rgb != nullptr) g_object_unref(rgb);
  if (saved != pb) g_object_unref(saved);
  g_object_unref(pb);
  return ok;
}

bool AddEntry(zipFile zip, const std::string& name, const std::string& bytes) {
  zip_fileinfo info{};
  // A fixed date keeps the archive the same from build to build.
  info.tmz_date.tm_year = 2020;
  info.tmz_date.tm_mday = 1;
  if (zipOpenNewFileInZip64(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                            Z_BEST_COMPRESSION, 0) != ZIP_OK)
    return false;
  zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size()));
  return zipCloseFileInZip(zip) == ZIP_OK;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: MakeSkin <layouts> <images.txt> <skin.zip> <program folder>\n";
    return 2;
  }
  const fs::path layouts = argv[1], list = argv[2], out = argv[3], program = argv[4];
  fs::create_directories(out.parent_path());
  const fs::path temp = out.string() + ".part";
  zipFile zip = zipOpen64(temp.string().c_str(), APPEND_STATUS_CREATE);
  if (zip == nullptr) return 1;
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(layouts))
    if (e.is_regular_file()) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    if (!AddEntry(zip, fs::relative(f, layouts).generic_string(), bytes.str())) return 1;
  }
  std::ifstream in(list);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name, kind, color;
    int w = 0, h = 0;
    fields >> name >> w >> h >> kind >> color;
    const bool perSkin = name.find("%d") != std::string::npos;
    for (int skin = 0; skin < (perSkin ? 6 : 1); ++skin) {
      std::string entry = name;
      if (perSkin) entry.replace(entry.find("%d"), 2, std::to_string(skin));
      const uint32_t c = color == "skin" ? kSkinColors[skin]
                                         : static_cast<uint32_t>(std::stoul(color, nullptr, 16));
      cairo_surface_t* s = Draw(kind, w, h, c);
      std::string bytes;
      const bool ok = Encode(s, entry, bytes);
      cairo_surface_destroy(s);
      if (!ok) return 1;
      // "program/" pictures belong beside the program, not in the archive.
      const std::string programPrefix = "program/";
      if (entry.rfind(programPrefix, 0) == 0) {
        const fs::path file = program / entry.substr(programPrefix.size());
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
        continue;
      }
      if (!AddEntry(zip, entry, bytes)) return 1;
      if (perSkin) {
        const fs::path file = program / entry;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << bytes;
      }
    }
  }
  if (zipClose(zip, nullptr) != ZIP_OK) return 1;
  fs::rename(temp, out);
  // The program tells a damaged archive from a bad layout by this checksum.
  std::ifstream packed(out, std::ios::binary);
  std::stringstream zipBytes;
  zipBytes << packed.rdbuf();
  const std::string data = zipBytes.str();
  gchar* md5 = g_compute_checksum_for_data(
      G_CHECKSUM_MD5, reinterpret_cast<const guchar*>(data.data()), data.size());
  std::ofstream(out.parent_path() / "config.ini") << "[info]\nmd5=" << md5 << "\n";
  g_free(md5);
  return 0;
}
