// Fonts on fontconfig and FreeType.
#include "platform/gdi32/linux/text_engine.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <tuple>

#include "platform/core/text.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SKYRAMP_LEAK_CHECKS 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define SKYRAMP_LEAK_CHECKS 1
#endif
#if defined(SKYRAMP_LEAK_CHECKS)
#include <sanitizer/lsan_interface.h>
#endif

namespace platform::gdi {
namespace {

// Wine's fonts (package fonts-wine) hold a Tahoma; fontconfig does not search there itself.
constexpr const char* kExtraFontFolders[] = {"/usr/share/wine/fonts"};
constexpr const char* kLastResortFamily = "DejaVu Sans";
constexpr std::size_t kMaxCachedFonts = 64;

// The process's FreeType library and fontconfig configuration, made once and kept.
struct Engine {
  std::mutex mutex;  // FreeType's library object is not thread-safe
  FT_Library library = nullptr;
  FcConfig* config = nullptr;

  Engine() {
    if (FT_Init_FreeType(&library) != 0) {
      library = nullptr;
    }
    {
#if defined(SKYRAMP_LEAK_CHECKS)
      // fontconfig's configuration parser loses a few bytes of its own; not ours to report.
      __lsan::ScopedDisabler leaks_of_fontconfig;
#endif
      config = FcInitLoadConfigAndFonts();
    }
    if (config) {
      for (const char* folder : kExtraFontFolders) {
        std::error_code error;
        if (std::filesystem::is_directory(folder, error)) {
          FcConfigAppFontAddDir(config, reinterpret_cast<const FcChar8*>(folder));
        }
      }
    }
  }
};

Engine& TheEngine() {
  static Engine* const engine = new Engine();  // used until the process ends
  return *engine;
}

// The thread that makes the engine ahead of its first use; joined when the process ends, so
// that it never runs on while the process takes its libraries down.
struct Preparation {
  std::once_flag started;
  std::atomic<bool> begun{false};
  std::thread thread;
  ~Preparation() {
    if (thread.joinable()) {
      thread.join();
    }
  }
};

Preparation& ThePreparation() {
  static Preparation preparation;
  return preparation;
}

std::string FaceName(const LOGFONTW& logfont) {
  const wchar_t* end = std::find(logfont.lfFaceName, logfont.lfFaceName + LF_FACESIZE, L'\0');
  return WideToUtf8(
      std::wstring_view(logfont.lfFaceName, static_cast<std::size_t>(end - logfont.lfFaceName)));
}

struct Match {
  std::string file;
  int index = 0;
  std::string family;
};

struct PatternDeleter {
  void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
struct CharSetDeleter {
  void operator()(FcCharSet* chars) const { FcCharSetDestroy(chars); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;
using CharSet = std::unique_ptr<FcCharSet, CharSetDeleter>;

// fontconfig's best face for a pattern of families (and what else the caller put in), with the
// weight and slant asked for and a scalable outline; null when nothing matches.
Pattern BestFace(Engine& engine, Pattern pattern, bool bold, bool italic) {
  FcPatternAddInteger(pattern.get(), FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue);
  FcConfigSubstitute(engine.config, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  return Pattern(FcFontMatch(engine.config, pattern.get(), &result));
}

// The file, face index and family of a matched face; nullopt without a file.
std::optional<Match> MatchOf(const FcPattern* found) {
  Match match;
  FcChar8* file = nullptr;
  FcChar8* family = nullptr;
  if (FcPatternGetString(found, FC_FILE, 0, &file) != FcResultMatch || !file) {
    return std::nullopt;
  }
  match.file = reinterpret_cast<const char*>(file);
  if (FcPatternGetString(found, FC_FAMILY, 0, &family) == FcResultMatch && family) {
    match.family = reinterpret_cast<const char*>(family);
  }
  FcPatternGetInteger(found, FC_INDEX, 0, &match.index);
  return match;
}

// The face of a name, else the default user-interface face, else the last resort.
std::optional<Match> FindFace(Engine& engine, const std::string& name, bool bold, bool italic) {
  Pattern pattern(engine.config ? FcPatternCreate() : nullptr);
  if (!pattern) {
    return std::nullopt;
  }
  const std::string default_face = WideToUtf8(kDefaultUiFace);
  for (const std::string& family : {name, default_face, std::string(kLastResortFamily)}) {
    if (!family.empty()) {
      FcPatternAddString(pattern.get(), FC_FAMILY,
                         reinterpret_cast<const FcChar8*>(family.c_str()));
    }
  }
  const Pattern found = BestFace(engine, std::move(pattern), bold, italic);
  return found ? MatchOf(found.get()) : std::nullopt;
}

// A face that has the character, for a font whose face lacks it: fontconfig's choice for the
// font's family, weight and slant with the character in its character set. Nullopt when no
// installed face has it. (Only the file and index are taken: the family stays the font's.)
std::optional<Match> FindFallback(Engine& engine, const std::string& family, bool bold, bool italic,
                                  wchar_t character) {
  Pattern pattern(engine.config ? FcPatternCreate() : nullptr);
  const CharSet wanted(FcCharSetCreate());
  if (!pattern || !wanted) {
    return std::nullopt;
  }
  const auto code = static_cast<FcChar32>(character);
  FcCharSetAddChar(wanted.get(), code);
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddCharSet(pattern.get(), FC_CHARSET, wanted.get());
  const Pattern found = BestFace(engine, std::move(pattern), bold, italic);
  FcCharSet* chars = nullptr;
  if (!found || FcPatternGetCharSet(found.get(), FC_CHARSET, 0, &chars) != FcResultMatch ||
      !chars || !FcCharSetHasChar(chars, code)) {
    return std::nullopt;
  }
  std::optional<Match> match = MatchOf(found.get());
  if (match) {
    match->family.clear();
  }
  return match;
}

int ScaleUnits(long units, int pixel_size, int units_per_em) {
  if (units_per_em <= 0) {
    return 0;
  }
  return static_cast<int>((static_cast<long long>(units) * pixel_size + units_per_em / 2) /
                          units_per_em);
}

}  // namespace

// A caller of TheEngine meanwhile waits at the static's initialisation until the thread has
// made it.
void PrepareEngine() {
  Preparation& preparation = ThePreparation();
  std::call_once(preparation.started, [&preparation] {
    preparation.begun = true;
    preparation.thread = std::thread([] { TheEngine(); });
  });
}

// TheEngine waits at its static's initialisation while the preparing thread makes it.
void WaitForPreparedEngine() {
  if (ThePreparation().begun) {
    TheEngine();
  }
}

struct Font::Face {
  FT_Face face = nullptr;
  std::string file;
  int index = 0;
  ~Face() {
    if (face) {
      std::lock_guard lock(TheEngine().mutex);
      FT_Done_Face(face);
    }
  }
};

Font::~Font() = default;

std::shared_ptr<Font> Font::Resolve(const LOGFONTW& logfont) {
  Engine& engine = TheEngine();
  const std::string name = FaceName(logfont);
  const bool bold = logfont.lfWeight >= 600;
  const bool italic = logfont.lfItalic != 0;
  using Key = std::tuple<std::string, LONG, bool, bool, bool, bool>;
  static std::mutex cache_mutex;
  static auto* const cache = new std::map<Key, std::shared_ptr<Font>>();
  const Key key{name,   logfont.lfHeight,         bold,
                italic, logfont.lfUnderline != 0, logfont.lfStrikeOut != 0};
  std::lock_guard cache_lock(cache_mutex);
  if (const auto it = cache->find(key); it != cache->end()) {
    return it->second;
  }

  std::shared_ptr<Font> font(new Font());
  font->underline_ = logfont.lfUnderline != 0;
  font->strike_out_ = logfont.lfStrikeOut != 0;
  font->bold_ = bold;
  font->italic_ = italic;
  const LONG height =
      logfont.lfHeight == 0 ? PointsToHeight(kDefaultUiPointSize) : logfont.lfHeight;
  // Character heights beyond any screen are cut down; they would only waste memory.
  const int requested = static_cast<int>(std::clamp<long long>(
      height < 0 ? -static_cast<long long>(height) : static_cast<long long>(height), 1, 2048));
  font->pixel_size_ = requested;
  if (const std::optional<Match> match = FindFace(engine, name, bold, italic);
      match && engine.library) {
    // Declared before the lock: a face that is not kept closes under the lock it takes.
    auto face = std::make_unique<Face>();
    std::lock_guard lock(engine.mutex);
    face->file = match->file;
    face->index = match->index;
    if (FT_New_Face(engine.library, match->file.c_str(), match->index, &face->face) == 0) {
      const FT_Face f = face->face;
      const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(f, FT_SFNT_OS2));
      const long win_ascent = os2 ? os2->usWinAscent : f->ascender;
      const long win_descent = os2 ? os2->usWinDescent : -f->descender;
      int em = requested;
      if (height > 0 && FT_IS_SCALABLE(f) && win_ascent + win_descent > 0) {
        // A positive height is the cell height: ascent plus descent.
        em = static_cast<int>(std::max<long long>(
            1, (static_cast<long long>(requested) * f->units_per_EM) / (win_ascent + win_descent)));
      }
      if (FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(em)) == 0) {
        font->pixel_size_ = em;
        if (FT_IS_SCALABLE(f)) {
          font->ascent_ = ScaleUnits(win_ascent, em, f->units_per_EM);
          font->descent_ = ScaleUnits(win_descent, em, f->units_per_EM);
        } else {
          font->ascent_ = static_cast<int>((f->size->metrics.ascender + 32) >> 6);
          font->descent_ = static_cast<int>((-f->size->metrics.descender + 32) >> 6);
        }
        font->family_ = Utf8ToWide(match->family);
        font->face_ = std::move(face);
      }
    }
  }
  if (!font->face_) {
    // No face at all: the text takes room by a plain estimate and draws nothing.
    font->ascent_ = (requested * 4 + 2) / 5;
    font->descent_ = requested - font->ascent_;
  }
  if (cache->size() >= kMaxCachedFonts) {
    cache->clear();
  }
  cache->emplace(key, font);
  return font;
}

namespace {

// Renders a glyph of a face at its set size as coverage, rows from the top. Call with the
// engine's lock held.
Glyph Render(FT_Face f, wchar_t character) {
  Glyph glyph;
  const FT_UInt index = FT_Get_Char_Index(f, static_cast<FT_ULong>(character));
  if (FT_Load_Glyph(f, index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL) != 0 ||
      FT_Render_Glyph(f->glyph, FT_RENDER_MODE_NORMAL) != 0) {
    return glyph;
  }
  const FT_GlyphSlot slot = f->glyph;
  const FT_Bitmap& bitmap = slot->bitmap;
  glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6);
  glyph.left = slot->bitmap_left;
  glyph.top = slot->bitmap_top;
  const unsigned pitch = static_cast<unsigned>(std::abs(bitmap.pitch));
  const bool gray = bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && pitch >= bitmap.width;
  const bool mono = bitmap.pixel_mode == FT_PIXEL_MODE_MONO && pitch * 8 >= bitmap.width;
  if ((gray || mono) && bitmap.buffer && bitmap.width > 0 && bitmap.rows > 0) {
    glyph.width = static_cast<int>(bitmap.width);
    glyph.rows = static_cast<int>(bitmap.rows);
    glyph.coverage.resize(static_cast<std::size_t>(glyph.width) * glyph.rows);
    for (unsigned r = 0; r < bitmap.rows; ++r) {
      // A negative pitch stores the rows from the bottom up.
      const unsigned memory_row = bitmap.pitch >= 0 ? r : bitmap.rows - 1 - r;
      const unsigned char* src = bitmap.buffer + static_cast<std::size_t>(memory_row) * pitch;
      std::uint8_t* dst = glyph.coverage.data() + static_cast<std::size_t>(r) * bitmap.width;
      for (unsigned c = 0; c < bitmap.width; ++c) {
        dst[c] = gray ? src[c] : ((src[c / 8] >> (7 - c % 8)) & 1 ? 255 : 0);
      }
    }
  }
  return glyph;
}

bool HasCharacter(FT_Face f, wchar_t character) {
  return FT_Get_Char_Index(f, static_cast<FT_ULong>(character)) != 0;
}

}  // namespace

Font::Face& Font::FaceFor(wchar_t character) {
  Engine& engine = TheEngine();
  {
    std::lock_guard engine_lock(engine.mutex);
    if (HasCharacter(face_->face, character)) {
      return *face_;
    }
    for (const auto& fallback : fallbacks_) {
      if (HasCharacter(fallback->face, character)) {
        return *fallback;
      }
    }
  }
  const std::optional<Match> match =
      FindFallback(engine, WideToUtf8(family_), bold_, italic_, character);
  if (!match || (match->file == face_->file && match->index == face_->index)) {
    return *face_;
  }
  auto fallback = std::make_unique<Face>();
  fallback->file = match->file;
  fallback->index = match->index;
  bool usable = false;
  {
    std::lock_guard engine_lock(engine.mutex);
    if (FT_New_Face(engine.library, match->file.c_str(), match->index, &fallback->face) != 0) {
      fallback->face = nullptr;
    } else {
      usable = FT_Set_Pixel_Sizes(fallback->face, 0, static_cast<FT_UInt>(pixel_size_)) == 0 &&
               HasCharacter(fallback->face, character);
    }
  }
  if (!usable) {
    return *face_;  // the face closes as it goes, outside the engine's lock it takes
  }
  fallbacks_.push_back(std::move(fallback));
  return *fallbacks_.back();
}

const Glyph& Font::GlyphOf(wchar_t character) {
  std::lock_guard lock(mutex_);
  if (const auto it = glyphs_.find(character); it != glyphs_.end()) {
    return it->second;
  }
  Glyph glyph;
  // Control characters take no room and draw nothing.
  const bool control = static_cast<std::uint32_t>(character) < 0x20;
  if (face_ && !control) {
    Face& face = FaceFor(character);
    std::lock_guard engine_lock(TheEngine().mutex);
    glyph = Render(face.face, character);
  }
  return glyphs_.emplace(character, std::move(glyph)).first->second;
}

int Font::Advance(wchar_t character) {
  return GlyphOf(character).advance;
}

}  // namespace platform::gdi
