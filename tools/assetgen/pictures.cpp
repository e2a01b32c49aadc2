/*
 * Renders tile sheets from a line-based picture script and draws text with a bitmap font read from
 * its own script. ReadFont builds a Font from glyph blocks, which Font::TextWidth and Font::Draw
 * lay out left to right with a one-column gap. RenderPictureScript runs a Painter over one script:
 * a sheet line sizes the image, pal lines fill the palette, and a tile line picks the cell that
 * every drawing command then writes through Put, which clips or wraps to that tile. The finished
 * sheet goes into the shared map by name only when the script ends, so sprite can use only sheets
 * from scripts run earlier.
 */
#include "pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

#include "text_source.h"

namespace ag {

// Sums (glyph width + 1 gap) * scale for each character, with unknown or empty glyphs counted as 3
// wide, then drops the trailing gap. Example: "ab" with 3-wide glyphs at scale 2 gives 8 + 8 - 2 =
// 14; an empty string gives 0.
int Font::TextWidth(const std::string& s, int scale) const {
  int w = 0;
  for (char ch : s) {
    auto it = glyphs.find(ch);
    int gw = it == glyphs.end() || it->second.empty() ? 3 : int(it->second[0].size());
    w += (gw + 1) * scale;
  }
  return w > 0 ? w - scale : 0;
}

void Font::Draw(Image& img, int x, int y, int scale, Rgb c, const std::string& s) const {
  for (char ch : s) {
    auto it = glyphs.find(ch);
    // An unknown character advances 4 * scale, the same as a 3-wide glyph plus its gap, so the
    // result matches TextWidth.
    if (it == glyphs.end()) {
      x += 4 * scale;
      continue;
    }
    const auto& rows = it->second;
    int gw = rows.empty() ? 3 : int(rows[0].size());
    // Each 'x' cell becomes a scale-by-scale block in colour c; any other cell character leaves
    // the image as it was.
    for (int r = 0; r < int(rows.size()); ++r)
      for (int k = 0; k < int(rows[r].size()); ++k)
        if (rows[r][k] == 'x')
          for (int dy = 0; dy < scale; ++dy)
            for (int dx = 0; dx < scale; ++dx) img.set(x + k * scale + dx, y + r * scale + dy, c);
    x += (gw + 1) * scale;
  }
}

// Each "glyph NAME" line starts a glyph, and the lines after it become its rows until the next
// glyph line.
Font ReadFont(const std::string& path) {
  Font f;
  auto lines = ReadSource(path);
  char current = 0;
  bool have = false;
  for (const auto& l : lines) {
    if (l.tokens[0] == "glyph") {
      if (l.tokens.size() != 2) throw SourceError(path, l.number, "glyph takes one name");
      const std::string& n = l.tokens[1];
      // The names "space" and "hash" stand for ' ' and '#'; any other name uses its first
      // character.
      current = n == "space" ? ' ' : n == "hash" ? '#' : n[0];
      // A second glyph line with the same name starts that glyph over with no rows.
      f.glyphs[current] = {};
      have = true;
    } else if (have) {
      std::string row = l.tokens[0];
      auto& g = f.glyphs[current];
      // Every row must be as wide as the glyph's first row, since Draw and TextWidth take the
      // width from row 0.
      if (!g.empty() && row.size() != g[0].size()) throw SourceError(path, l.number, "ragged glyph row");
      g.push_back(row);
    } else {
      throw SourceError(path, l.number, "art before the first glyph");
    }
  }
  // Each glyph must have f.height rows, or f.height + f.descent rows when it has a descender.
  for (auto& [ch, rows] : f.glyphs)
    if (rows.size() != size_t(f.height) && rows.size() != size_t(f.height + f.descent))
      throw std::runtime_error(path + ": glyph '" + ch + "' is not 7 rows tall, nor 9 with a descender");
  // Set after the check, so any space glyph from the file is replaced by a blank 3-wide, 7-row
  // one.
  f.glyphs[' '] = std::vector<std::string>(7, "...");
  return f;
}

namespace {

// A xorshift64 generator; the seed is mixed by a multiply-add first, so neighbouring seeds start
// from different states.
struct Rng {
  uint64_t s;
  explicit Rng(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
  uint32_t Next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    // Returns bits 11 to 42 of the state.
    return uint32_t(s >> 11);
  }
  // Takes the low 24 bits of Next over 2^24, giving a value in [0, 1).
  double Unit() { return (Next() & 0xFFFFFF) / double(0x1000000); }
};

using Vars = std::map<std::string, double>;

// Holds the state of one picture script: the sheet being built, the palette, the current tile and
// its wrap mode, macros and let values.
class Painter {
  public:
  Painter(const std::string& path, const Font& font, std::map<std::string, Sheet>& sheets)
      : path_(path), font_(font), sheets_(sheets) {}

  void Run() {
    lines_ = ReadSource(path_);
    // pixels and macro consume the lines after them and move i past their end line; every other
    // line is run by Exec with no local variables.
    for (size_t i = 0; i < lines_.size(); ++i) {
      line_ = lines_[i].number;
      const std::string& op = lines_[i].tokens[0];
      if (op == "pixels") {
        i = Pixels(i);
      } else if (op == "macro") {  // macro NAME ... endmacro; call NAME a b c binds $1 $2 $3
        if (lines_[i].tokens.size() != 2) Fail("macro takes one name");
        auto& body = macros_[lines_[i].tokens[1]];
        body.clear();
        // The body is stored as raw lines and run only at call time; redefining a macro replaces
        // its body.
        for (++i; i < lines_.size() && lines_[i].tokens[0] != "endmacro"; ++i) body.push_back(lines_[i]);
        // On success i rests on endmacro, and the loop's ++i skips it.
        if (i == lines_.size()) Fail("macro without endmacro");
      } else {
        Exec(lines_[i].tokens, {});
      }
    }
    // Only the sheet's state at the end of the script is stored, under the name from the last
    // sheet line.
    if (sheet_.name.empty()) Fail("no sheet line");
    sheets_[sheet_.name] = sheet_;
  }

  private:
  const std::string& path_;
  const Font& font_;
  std::map<std::string, Sheet>& sheets_;
  std::vector<SourceLine> lines_;
  int line_ = 0;
  Sheet sheet_;
  std::map<char, Rgb> pal_;
  // tile_ stays -1 until the first tile line; ox_ and oy_ are the current tile's top-left pixel
  // within the sheet image.
  int tile_ = -1, ox_ = 0, oy_ = 0;
  bool wrap_ = false, wrapY_ = false;
  std::map<std::string, std::vector<SourceLine>> macros_;
  Vars globals_;

  [[noreturn]] void Fail(const std::string& why) const { throw SourceError(path_, line_, why); }

  void Need(const std::vector<std::string>& t, size_t n) const {
    if (t.size() < n) Fail("'" + t[0] + "' needs " + std::to_string(n - 1) + " arguments");
  }
  // Local variables override globals of the same name; any evaluation error becomes a SourceError
  // at the current line.
  double Num(const std::string& s, const Vars& v) const {
    try {
      if (v.empty()) return EvalExpr(s, globals_);
      Vars all = globals_;
      for (const auto& [k, x] : v) all[k] = x;
      return EvalExpr(s, all);
    } catch (const std::exception& e) {
      Fail(e.what());
    }
  }
  // Rounds half away from zero, so 2.5 gives 3 and -2.5 gives -3.
  int Int(const std::string& s, const Vars& v) const { return int(std::lround(Num(s, v))); }

  // A colour argument: a palette key, '_' for transparent, or #rrggbb.
  Rgb Col(const std::string& s) const {
    if (s == "_") return kClear;
    // #rrggbb is read as three hexadecimal pairs.
    if (s.size() == 7 && s[0] == '#')
      return {uint8_t(std::stoi(s.substr(1, 2), nullptr, 16)), uint8_t(std::stoi(s.substr(3, 2), nullptr, 16)),
              uint8_t(std::stoi(s.substr(5, 2), nullptr, 16))};
    if (s.size() != 1) Fail("bad colour '" + s + "'");
    auto it = pal_.find(s[0]);
    if (it == pal_.end()) Fail("colour '" + s + "' is not in the palette");
    return it->second;
  }

  void NeedTile() const {
    if (tile_ < 0) Fail("drawing before any tile line");
  }
  // Coordinates are relative to the tile; with wrap on, ((x % w) + w) % w also folds negatives, so
  // x = -1 with w = 16 becomes 15. Points still outside the tile are dropped, so drawing never
  // spills into a neighbouring tile.
  void Put(int x, int y, Rgb c) {
    if (wrap_) x = ((x % sheet_.tileW) + sheet_.tileW) % sheet_.tileW;
    if (wrapY_) y = ((y % sheet_.tileH) + sheet_.tileH) % sheet_.tileH;
    if (x < 0 || y < 0 || x >= sheet_.tileW || y >= sheet_.tileH) return;
    sheet_.img.set(ox_ + x, oy_ + y, c);
  }
  // Outside the tile reads as transparent and never wraps, so outline and noise treat the border
  // as empty.
  Rgb Get(int x, int y) const {
    if (x < 0 || y < 0 || x >= sheet_.tileW || y >= sheet_.tileH) return kClear;
    return sheet_.img.get(ox_ + x, oy_ + y);
  }
  void Rect(int x, int y, int w, int h, Rgb c) {
    for (int j = y; j < y + h; ++j)
      for (int i = x; i < x + w; ++i) Put(i, j, c);
  }
  // Fills the pixels whose centres (x + 0.5, y + 0.5) lie within radius r of the centre.
  void Disc(double cx, double cy, double r, Rgb c) {
    for (int y = int(std::floor(cy - r)); y <= int(std::ceil(cy + r)); ++y)
      for (int x = int(std::floor(cx - r)); x <= int(std::ceil(cx + r)); ++x) {
        double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
        if (dx * dx + dy * dy <= r * r) Put(x, y, c);
      }
  }
  // Samples the segment about twice per pixel of length: a 3-4-5 line takes 10 steps and 11
  // points. Thin lines plot rounded points; thicker ones stamp discs of radius thick / 2, shifted
  // by 0.5 into Disc's pixel-centre frame.
  void Line(double x0, double y0, double x1, double y1, double thick, Rgb c) {
    double len = std::hypot(x1 - x0, y1 - y0);
    int steps = std::max(1, int(std::ceil(len * 2)));
    for (int i = 0; i <= steps; ++i) {
      double t = double(i) / steps;
      double x = x0 + (x1 - x0) * t, y = y0 + (y1 - y0) * t;
      if (thick <= 1) Put(int(std::floor(x + 0.5)), int(std::floor(y + 0.5)), c);
      else Disc(x + 0.5, y + 0.5, thick / 2, c);
    }
  }
  // Scanline fill by the even-odd rule, crossing each edge at the row's centre y + 0.5. The
  // half-open test counts a vertex shared by two edges once and skips horizontal edges. Pixels are
  // filled when their centre lies between a pair of crossings.
  void Poly(const std::vector<double>& p, Rgb c) {
    size_t n = p.size() / 2;
    double minY = 1e9, maxY = -1e9;
    for (size_t i = 0; i < n; ++i) minY = std::min(minY, p[2 * i + 1]), maxY = std::max(maxY, p[2 * i + 1]);
    for (int y = int(std::floor(minY)); y <= int(std::ceil(maxY)); ++y) {
      double sy = y + 0.5;
      std::vector<double> xs;
      for (size_t i = 0; i < n; ++i) {
        double ax = p[2 * i], ay = p[2 * i + 1], bx = p[2 * ((i + 1) % n)], by = p[2 * ((i + 1) % n) + 1];
        if ((ay <= sy && by > sy) || (by <= sy && ay > sy)) xs.push_back(ax + (sy - ay) / (by - ay) * (bx - ax));
      }
      std::sort(xs.begin(), xs.end());
      for (size_t k = 0; k + 1 < xs.size(); k += 2)
        for (int x = int(std::ceil(xs[k] - 0.5)); x < int(std::ceil(xs[k + 1] - 0.5)); ++x) Put(x, y, c);
    }
  }

  // Tiles are numbered row by row: with across = 4 and 16x16 tiles, tile 5 starts at (16, 16).
  // Choosing a tile turns wrap off.
  void SelectTile(int t) {
    if (sheet_.name.empty()) Fail("tile before sheet");
    if (t < 0 || t >= sheet_.tiles()) Fail("tile index out of the sheet");
    tile_ = t;
    ox_ = (t % sheet_.across) * sheet_.tileW;
    oy_ = (t / sheet_.across) * sheet_.tileH;
    wrap_ = wrapY_ = false;
  }

  // Draws the art rows after the line as scale-sized blocks and returns the index of the end line,
  // so Run resumes after it. '.' leaves a pixel alone and '_' writes transparency. Position and
  // scale see only globals.
  size_t Pixels(size_t i) {
    NeedTile();
    const auto& t = lines_[i].tokens;
    Need(t, 3);
    int x0 = Int(t[1], {}), y0 = Int(t[2], {});
    int scale = t.size() > 3 ? Int(t[3], {}) : 1;
    size_t j = i + 1;
    int row = 0;
    for (; j < lines_.size(); ++j) {
      // Errors in a row report that row's line, and a missing end reports the script's last line.
      line_ = lines_[j].number;
      if (lines_[j].tokens[0] == "end") return j;
      const std::string& r = lines_[j].tokens[0];
      for (int k = 0; k < int(r.size()); ++k) {
        if (r[k] == '.') continue;
        Rgb c = r[k] == '_' ? kClear : Col(std::string(1, r[k]));
        Rect(x0 + k * scale, y0 + row * scale, scale, scale, c);
      }
      ++row;
    }
    Fail("pixels without end");
  }

  // Runs one command; v holds the local variables bound by call, repeat or scatter.
  void Exec(const std::vector<std::string>& t, const Vars& v) {
    const std::string& op = t[0];
    if (op == "sheet") {
      Need(t, 6);
      sheet_.name = t[1];
      sheet_.across = Int(t[2], v);
      sheet_.down = Int(t[3], v);
      sheet_.tileW = Int(t[4], v);
      sheet_.tileH = Int(t[5], v);
      sheet_.img = Image(sheet_.across * sheet_.tileW, sheet_.down * sheet_.tileH);
    } else if (op == "pal") {
      Need(t, 5);
      // '.' and '_' are reserved because pixels rows use them for "skip" and "transparent".
      if (t[1].size() != 1 || t[1] == "." || t[1] == "_") Fail("palette keys are single characters other than . and _");
      pal_[t[1][0]] = {uint8_t(Int(t[2], v)), uint8_t(Int(t[3], v)), uint8_t(Int(t[4], v))};
    } else if (op == "tile") {
      Need(t, 2);
      SelectTile(Int(t[1], v));
    } else if (op == "wrap") {  // wrap [N]: shapes leaving the tile come back at the other side; 2 wraps down too
      NeedTile();
      // No argument means 1, which wraps horizontally; 0 turns wrap off and 2 wraps both ways.
      const int n = t.size() < 2 ? 1 : Int(t[1], v);
      wrap_ = n != 0;
      wrapY_ = n == 2;
    } else if (op == "fill") {
      NeedTile();
      Need(t, 2);
      Rect(0, 0, sheet_.tileW, sheet_.tileH, Col(t[1]));
    } else if (op == "rect") {
      NeedTile();
      Need(t, 6);
      Rect(Int(t[1], v), Int(t[2], v), Int(t[3], v), Int(t[4], v), Col(t[5]));
    } else if (op == "frame") {
      NeedTile();
      Need(t, 6);
      int x = Int(t[1], v), y = Int(t[2], v), w = Int(t[3], v), h = Int(t[4], v);
      Rgb c = Col(t[5]);
      Rect(x, y, w, 1, c);
      Rect(x, y + h - 1, w, 1, c);
      Rect(x, y, 1, h, c);
      Rect(x + w - 1, y, 1, h, c);
    } else if (op == "line") {
      NeedTile();
      Need(t, 6);
      // The line thickness is an optional seventh argument and defaults to 1.
      Line(Num(t[1], v), Num(t[2], v), Num(t[3], v), Num(t[4], v), t.size() > 6 ? Num(t[6], v) : 1, Col(t[5]));
    } else if (op == "disc") {
      NeedTile();
      Need(t, 5);
      Disc(Num(t[1], v), Num(t[2], v), Num(t[3], v), Col(t[4]));
    } else if (op == "ring") {
      NeedTile();
      Need(t, 6);
      double cx = Num(t[1], v), cy = Num(t[2], v), r = Num(t[3], v), th = Num(t[4], v);
      Rgb c = Col(t[5]);
      // Paints pixels whose centre distance d from the centre satisfies r - th < d <= r.
      for (int y = int(cy - r - 1); y <= int(cy + r + 1); ++y)
        for (int x = int(cx - r - 1); x <= int(cx + r + 1); ++x) {
          double d = std::hypot(x + 0.5 - cx, y + 0.5 - cy);
          if (d <= r && d > r - th) Put(x, y, c);
        }
    } else if (op == "ellipse") {
      NeedTile();
      Need(t, 6);
      double cx = Num(t[1], v), cy = Num(t[2], v), rx = Num(t[3], v), ry = Num(t[4], v);
      Rgb c = Col(t[5]);
      for (int y = int(std::floor(cy - ry)); y <= int(std::ceil(cy + ry)); ++y)
        for (int x = int(std::floor(cx - rx)); x <= int(std::ceil(cx + rx)); ++x) {
          // Uses the distance scaled by each radius, so pixel centres inside the unit circle of
          // the scaled space are filled.
          double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
          if (dx * dx + dy * dy <= 1) Put(x, y, c);
        }
    } else if (op == "poly") {
      NeedTile();
      // At least a colour and three x y pairs.
      Need(t, 8);
      std::vector<double> p;
      for (size_t k = 2; k < t.size(); ++k) p.push_back(Num(t[k], v));
      if (p.size() % 2) Fail("poly needs x y pairs");
      Poly(p, Col(t[1]));
    } else if (op == "grad") {  // grad x y w h C1 C2 bands: vertical bands from C1 to C2
      NeedTile();
      Need(t, 8);
      // Row j falls in band j * bands / h, and f runs from 0 to 1 across the bands. Example: h = 8
      // and bands = 4 give rows 0-1 pure C1 and rows 6-7 pure C2.
      int x = Int(t[1], v), y = Int(t[2], v), w = Int(t[3], v), h = Int(t[4], v), bands = std::max(1, Int(t[7], v));
      Rgb a = Col(t[5]), b = Col(t[6]);
      for (int j = 0; j < h; ++j) {
        int band = std::min(bands - 1, j * bands / std::max(1, h));
        double f = bands == 1 ? 0 : double(band) / (bands - 1);
        Rgb c{uint8_t(std::lround(a.r + (b.r - a.r) * f)), uint8_t(std::lround(a.g + (b.g - a.g) * f)),
              uint8_t(std::lround(a.b + (b.b - a.b) * f))};
        // A blend that lands exactly on kClear gets green 1, so the band is still drawn instead of
        // reading as transparent.
        if (c == kClear) c.g = 1;
        Rect(x, y + j, w, 1, c);
      }
    } else if (op == "dither") {  // checkerboard of C over the rectangle
      NeedTile();
      Need(t, 6);
      int x = Int(t[1], v), y = Int(t[2], v), w = Int(t[3], v), h = Int(t[4], v);
      Rgb c = Col(t[5]);
      for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i)
          if (((i + j) & 1) == 0) Put(i, j, c);
    } else if (op == "noise") {  // noise x y w h C density seed: speckles on what is already drawn
      NeedTile();
      Need(t, 8);
      int x = Int(t[1], v), y = Int(t[2], v), w = Int(t[3], v), h = Int(t[4], v);
      Rgb c = Col(t[5]);
      double d = Num(t[6], v);
      Rng rng(uint64_t(Int(t[7], v)));
      for (int j = y; j < y + h; ++j)
        for (int i = x; i < x + w; ++i)
          if (rng.Unit() < d && !(Get(i, j) == kClear)) Put(i, j, c);
    } else if (op == "hills" || op == "mountains") {  // hills base amp cycles seed C: a ridge filled downward
      NeedTile();
      Need(t, 6);
      double base = Num(t[1], v), amp = Num(t[2], v);
      int cycles = std::max(1, Int(t[3], v));
      Rng rng(uint64_t(Int(t[4], v)));
      Rgb c = Col(t[5]);
      int W = sheet_.tileW;
      std::vector<double> top(W);
      // Three sines, each with a whole number of cycles across the tile width, so the ridge meets
      // itself at the edges and the tile repeats sideways. Their weights sum to 1, keeping the
      // ridge within base ± amp.
      if (op == "hills") {
        double p1 = rng.Unit() * 6.283, p2 = rng.Unit() * 6.283, p3 = rng.Unit() * 6.283;
        for (int x = 0; x < W; ++x) {
          double a = 6.283185307 * x / W;
          top[x] = base - amp * (0.6 * std::sin(cycles * a + p1) + 0.3 * std::sin((2 * cycles + 1) * a + p2) +
                                 0.1 * std::sin((4 * cycles + 3) * a + p3));
        }
      } else {
        // 2 * cycles key points alternate peaks (0.55 to 1 of amp above base) and valleys (up to
        // 0.15 of amp above it); key[n] repeats key[0] so the last slope returns to the start.
        int n = cycles * 2;
        std::vector<double> key(n + 1);
        for (int k = 0; k < n; ++k)
          key[k] = k % 2 == 0 ? base - amp * (0.55 + 0.45 * rng.Unit()) : base - amp * 0.15 * rng.Unit();
        key[n] = key[0];
        // Rugged slopes: a few seamless ripples over the straight lines between peaks and valleys.
        double q1 = rng.Unit() * 6.283, q2 = rng.Unit() * 6.283, q3 = rng.Unit() * 6.283;
        for (int x = 0; x < W; ++x) {
          // pos stays below n, so k + 1 never passes key[n].
          double pos = double(x) * n / W;
          int k = int(pos);
          double f = pos - k;
          double a = 6.283185307 * x / W;
          top[x] = key[k] + (key[k + 1] - key[k]) * f +
                   amp * (0.035 * std::sin(7 * cycles * a + q1) + 0.018 * std::sin(13 * cycles * a + q2) +
                          0.008 * std::sin(29 * cycles * a + q3));
        }
      }
      // Fills each column from the rounded ridge height down to the tile's bottom edge.
      for (int x = 0; x < W; ++x)
        for (int y = int(std::lround(top[x])); y < sheet_.tileH; ++y) Put(x, y, c);
    } else if (op == "spiral") {  // spiral cx cy r0 r1 turns phase thick C: one tapering arm
      NeedTile();
      Need(t, 9);
      double cx = Num(t[1], v), cy = Num(t[2], v), r0 = Num(t[3], v), r1 = Num(t[4], v), turns = Num(t[5], v),
             ph = Num(t[6], v), th = Num(t[7], v);
      Rgb c = Col(t[8]);
      // Samples 400 points per turn while the radius moves from r0 to r1; the arm's thickness
      // tapers from th to 0.2 th, but never below 0.6.
      int steps = int(turns * 400);
      for (int i = 0; i <= steps; ++i) {
        double f = double(i) / steps;
        double r = r0 + (r1 - r0) * f, a = ph + turns * 6.283185307 * f;
        Disc(cx + r * std::cos(a), cy + r * std::sin(a), std::max(0.6, th * (1 - f * 0.8)), c);
      }
    } else if (op == "text" || op == "textc" || op == "textoc") {
      // text x y scale C words...; textc centres on x; textoc cx y scale C K thickness words: outlined in K
      NeedTile();
      bool outlined = op == "textoc";
      // The words start at token 5, or token 7 for textoc, and are joined with single spaces; '~'
      // also becomes a space.
      size_t first = outlined ? 7 : 5;
      Need(t, first + 1);
      std::string s;
      for (size_t k = first; k < t.size(); ++k) s += (k > first ? " " : "") + t[k];
      std::replace(s.begin(), s.end(), '~', ' ');
      int scale = Int(t[3], v), x = Int(t[1], v);
      // textc and textoc move x left by half of TextWidth to centre the text.
      if (op != "text") x -= font_.TextWidth(s, scale) / 2;
      // The text is drawn into a tile-sized scratch image first, so the outline passes grow only
      // the text.
      Image tmp(sheet_.tileW, sheet_.tileH);
      font_.Draw(tmp, x, Int(t[2], v), scale, Col(t[4]), s);
      if (outlined) {
        Rgb k = Col(t[5]);
        // Each pass paints K into every empty pixel with a non-empty 4-neighbour, so n passes make
        // an n-pixel outline.
        for (int pass = 0, n = Int(t[6], v); pass < n; ++pass) {
          Image grown = tmp;
          for (int y = 0; y < tmp.h; ++y)
            for (int xx = 0; xx < tmp.w; ++xx)
              if (tmp.get(xx, y) == kClear && (!(tmp.get(xx + 1, y) == kClear) || !(tmp.get(xx - 1, y) == kClear) ||
                                               !(tmp.get(xx, y + 1) == kClear) || !(tmp.get(xx, y - 1) == kClear)))
                grown.set(xx, y, k);
          tmp = grown;
        }
      }
      // Only non-empty scratch pixels reach the tile, going through Put so clipping and wrap
      // apply.
      for (int y = 0; y < tmp.h; ++y)
        for (int xx = 0; xx < tmp.w; ++xx)
          if (!(tmp.get(xx, y) == kClear)) Put(xx, y, tmp.get(xx, y));
    } else if (op == "outline") {  // outline C: rings every drawn shape of the tile with C
      NeedTile();
      Need(t, 2);
      Rgb c = Col(t[1]);
      // Pixels are gathered before any are painted, so new outline pixels do not seed more outline
      // in the same command; neighbours already in colour c do not count, so a second outline in c
      // adds nothing.
      std::vector<std::pair<int, int>> add;
      for (int y = 0; y < sheet_.tileH; ++y)
        for (int x = 0; x < sheet_.tileW; ++x) {
          if (!(Get(x, y) == kClear)) continue;
          bool near = false;
          for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
            Rgb n = Get(x + dx, y + dy);
            if (!(n == kClear) && !(n == c)) near = true;
          }
          if (near) add.push_back({x, y});
        }
      for (auto [x, y] : add) Put(x, y, c);
    } else if (op == "recolor") {  // recolor A B [x y w h]: every A pixel of the tile (or the box) becomes B
      NeedTile();
      Need(t, 3);
      Rgb a = Col(t[1]), b = Col(t[2]);
      int x0 = 0, y0 = 0, w = sheet_.tileW, h = sheet_.tileH;
      // The box is used only when all four numbers are given; otherwise the whole tile.
      if (t.size() >= 7) x0 = Int(t[3], v), y0 = Int(t[4], v), w = Int(t[5], v), h = Int(t[6], v);
      for (int y = y0; y < y0 + h; ++y)
        for (int x = x0; x < x0 + w; ++x)
          if (Get(x, y) == a) Put(x, y, b);
    } else if (op == "flipx") {
      NeedTile();
      for (int y = 0; y < sheet_.tileH; ++y)
        for (int x = 0; x < sheet_.tileW / 2; ++x) {
          // Both mirrored pixels are read before either is written; with an odd width the middle
          // column stays put.
          Rgb a = Get(x, y), b = Get(sheet_.tileW - 1 - x, y);
          Put(x, y, b);
          Put(sheet_.tileW - 1 - x, y, a);
        }
    } else if (op == "shift") {  // shift dx dy: moves the tile's content, leaving transparency behind
      NeedTile();
      Need(t, 3);
      int dx = Int(t[1], v), dy = Int(t[2], v);
      // Reads come from a copy of the unshifted sheet; the tile is cleared first, so uncovered
      // pixels end transparent.
      Image copy = sheet_.img;
      Rect(0, 0, sheet_.tileW, sheet_.tileH, kClear);
      for (int y = 0; y < sheet_.tileH; ++y)
        for (int x = 0; x < sheet_.tileW; ++x) {
          int sx = x - dx, sy = y - dy;
          if (sx >= 0 && sy >= 0 && sx < sheet_.tileW && sy < sheet_.tileH) Put(x, y, copy.get(ox_ + sx, oy_ + sy));
        }
    } else if (op == "copy") {  // copy N: the whole of tile N of this sheet
      NeedTile();
      Need(t, 2);
      int n = Int(t[1], v);
      if (n < 0 || n >= sheet_.tiles()) Fail("copy of a tile outside the sheet");
      // Source coordinates follow the same row-by-row numbering as SelectTile; copying the current
      // tile onto itself changes nothing.
      int sx = (n % sheet_.across) * sheet_.tileW, sy = (n / sheet_.across) * sheet_.tileH;
      for (int y = 0; y < sheet_.tileH; ++y)
        for (int x = 0; x < sheet_.tileW; ++x) Put(x, y, sheet_.img.get(sx + x, sy + y));
    } else if (op == "sprite") {  // sprite SHEET N x y scale [flip]: a tile of an earlier sheet, top-left at x y
      NeedTile();
      Need(t, 6);
      auto it = sheets_.find(t[1]);
      if (it == sheets_.end()) Fail("sheet " + t[1] + " is not made yet");
      const Sheet& s = it->second;
      int n = Int(t[2], v), x = Int(t[3], v), y = Int(t[4], v), sc = Int(t[5], v);
      bool flip = t.size() > 6 && t[6] == "flip";
      // Each source pixel becomes an sc-by-sc block, flip mirrors it left to right, and
      // transparent pixels are skipped so the art below shows through.
      if (n < 0 || n >= s.tiles()) Fail("sprite tile outside its sheet");
      int sx = (n % s.across) * s.tileW, sy = (n / s.across) * s.tileH;
      for (int j = 0; j < s.tileH; ++j)
        for (int i = 0; i < s.tileW; ++i) {
          Rgb c = s.img.get(sx + (flip ? s.tileW - 1 - i : i), sy + j);
          if (c == kClear) continue;
          Rect(x + i * sc, y + j * sc, sc, sc, c);
        }
    } else if (op == "let") {  // let name expr: a number the later lines can use by name
      Need(t, 3);
      // The value is computed with the current locals but stored as a global, visible to every
      // later line and macro body.
      globals_[t[1]] = Num(t[2], v);
    } else if (op == "call") {
      Need(t, 2);
      auto it = macros_.find(t[1]);
      if (it == macros_.end()) Fail("no macro " + t[1]);
      Vars w = v;
      // Arguments are evaluated in the caller's scope and bound as $1, $2 ...; the caller's own
      // locals stay visible in the body.
      for (size_t k = 2; k < t.size(); ++k) w["$" + std::to_string(k - 1)] = Num(t[k], v);
      // line_ follows each body line so errors point inside the macro, then returns to the call
      // line.
      int saved = line_;
      for (const auto& l : it->second) {
        line_ = l.number;
        Exec(l.tokens, w);
      }
      line_ = saved;
    } else if (op == "repeat" || op == "scatter") {
      // repeat N : command with $i          scatter N seed x y w h : command with $i $x $y $r
      size_t colon = std::find(t.begin(), t.end(), ":") - t.begin();
      // At least one token must follow the ':'.
      if (colon >= t.size() - 1) Fail(op + " needs ': command'");
      std::vector<std::string> body(t.begin() + long(colon) + 1, t.end());
      int n = Int(t[1], v);
      if (op == "repeat") {
        for (int i = 0; i < n; ++i) {
          Vars w = v;
          w["$i"] = i;
          Exec(body, w);
        }
      } else {
        // The ':' must be token 7, after N, seed, x, y, w and h.
        if (colon != 7) Fail("scatter N seed x y w h : command");
        Rng rng(uint64_t(Int(t[2], v)));
        double x = Num(t[3], v), y = Num(t[4], v), ww = Num(t[5], v), hh = Num(t[6], v);
        for (int i = 0; i < n; ++i) {
          Vars w = v;
          w["$i"] = i;
          // Each iteration draws three numbers in a fixed order: $x and $y are floored into the
          // box, $r lies in [0, 1).
          w["$x"] = std::floor(x + rng.Unit() * ww);
          w["$y"] = std::floor(y + rng.Unit() * hh);
          w["$r"] = rng.Unit();
          Exec(body, w);
        }
      }
    } else {
      Fail("unknown command '" + op + "'");
    }
  }
};

}  // namespace

// Renders one picture script and adds its finished sheet to sheets, which later scripts can draw
// from with sprite.
void RenderPictureScript(const std::string& path, const Font& font, std::map<std::string, Sheet>& sheets) {
  Painter(path, font, sheets).Run();
}

}  // namespace ag
