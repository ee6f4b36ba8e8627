#include "base/path.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/format.h"
#include "base/strings.h"

namespace quorvelin::base::filepath {
namespace {

// Go's lazybuf: the output of Clean, copied only when it starts to differ
// from the input.
class lazybuf {
 public:
  explicit lazybuf(std::string_view path) : path_(path) {}
  char index(size_t i) const { return copied_ ? buf_[i] : path_[i]; }
  void append(char c) {
    if (!copied_) {
      if (w < path_.size() && path_[w] == c) {
        ++w;
        return;
      }
      buf_.assign(path_.substr(0, w));
      copied_ = true;
    }
    buf_.resize(w);
    buf_ += c;
    ++w;
  }
  std::string string() const { return copied_ ? buf_.substr(0, w) : std::string(path_.substr(0, w)); }
  size_t w = 0;

 private:
  std::string_view path_;
  std::string buf_;
  bool copied_ = false;
};

struct chunkResult {
  std::string_view rest;
  bool ok = false;
  Error err;
};

std::tuple<bool, std::string_view, std::string_view> scanChunk(std::string_view pattern) {
  bool star = false;
  while (!pattern.empty() && pattern[0] == '*') {
    pattern.remove_prefix(1);
    star = true;
  }
  bool inrange = false;
  size_t i = 0;
  for (; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c == '\\') {
      if (i + 1 < pattern.size()) ++i;  // a bad trailing escape is reported by matchChunk
    } else if (c == '[') {
      inrange = true;
    } else if (c == ']') {
      inrange = false;
    } else if (c == '*' && !inrange) {
      break;
    }
  }
  return {star, pattern.substr(0, i), pattern.substr(i)};
}

// Reads one possibly escaped character of a class.
Error getEsc(std::string_view& chunk, char32_t& r) {
  if (chunk.empty() || chunk[0] == '-' || chunk[0] == ']') return ErrBadPattern();
  if (chunk[0] == '\\') {
    chunk.remove_prefix(1);
    if (chunk.empty()) return ErrBadPattern();
  }
  auto [rr, n] = DecodeRune(chunk);
  r = rr;
  chunk.remove_prefix(static_cast<size_t>(n));
  if ((rr == RuneError && n == 1) || chunk.empty()) return ErrBadPattern();
  return Error();
}

// Matches the chunk against the start of s. After a mismatch it still reads
// the rest of the chunk to report a malformed pattern.
chunkResult matchChunk(std::string_view chunk, std::string_view s) {
  bool failed = false;
  while (!chunk.empty()) {
    if (!failed && s.empty()) failed = true;
    switch (chunk[0]) {
      case '[': {
        char32_t r = 0;
        if (!failed) {
          auto [rr, n] = DecodeRune(s);
          r = rr;
          s.remove_prefix(static_cast<size_t>(n));
        }
        chunk.remove_prefix(1);
        bool negated = false;
        if (!chunk.empty() && chunk[0] == '^') {
          negated = true;
          chunk.remove_prefix(1);
        }
        bool match = false;
        int nrange = 0;
        for (;;) {
          if (!chunk.empty() && chunk[0] == ']' && nrange > 0) {
            chunk.remove_prefix(1);
            break;
          }
          char32_t lo = 0, hi = 0;
          if (Error err = getEsc(chunk, lo)) return {{}, false, err};
          hi = lo;
          if (chunk[0] == '-') {
            chunk.remove_prefix(1);
            if (Error err = getEsc(chunk, hi)) return {{}, false, err};
          }
          if (lo <= r && r <= hi) match = true;
          ++nrange;
        }
        if (match == negated) failed = true;
        break;
      }
      case '?':
        if (!failed) {
          if (s[0] == '/') failed = true;
          s.remove_prefix(static_cast<size_t>(DecodeRune(s).second));
        }
        chunk.remove_prefix(1);
        break;
      case '\\':
        chunk.remove_prefix(1);
        if (chunk.empty()) return {{}, false, ErrBadPattern()};
        [[fallthrough]];
      default:
        if (!failed) {
          if (chunk[0] != s[0]) failed = true;
          s.remove_prefix(1);
        }
        chunk.remove_prefix(1);
        break;
    }
  }
  if (failed) return {};
  return {s, true, Error()};
}

bool sameWord(std::string_view a, std::string_view b) { return a == b; }

std::string joinClean(const std::string_view* elems, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (elems[i].empty()) continue;
    std::string joined;
    for (size_t j = i; j < n; ++j) {
      if (j > i) joined += '/';
      joined += elems[j];
    }
    return Clean(joined);
  }
  return "";
}

}  // namespace

const Error& ErrBadPattern() {
  static const Error err = New("syntax error in pattern");
  return err;
}

std::string Clean(std::string_view path) {
  if (path.empty()) return ".";
  const bool rooted = path[0] == '/';
  const size_t n = path.size();
  lazybuf out(path);
  size_t r = 0, dotdot = 0;
  if (rooted) {
    out.append('/');
    r = dotdot = 1;
  }
  while (r < n) {
    if (path[r] == '/') {
      ++r;
    } else if (path[r] == '.' && (r + 1 == n || path[r + 1] == '/')) {
      ++r;
    } else if (path[r] == '.' && path[r + 1] == '.' && (r + 2 == n || path[r + 2] == '/')) {
      r += 2;
      if (out.w > dotdot) {
        --out.w;
        while (out.w > dotdot && out.index(out.w) != '/') --out.w;
      } else if (!rooted) {
        if (out.w > 0) out.append('/');
        out.append('.');
        out.append('.');
        dotdot = out.w;
      }
    } else {
      if ((rooted && out.w != 1) || (!rooted && out.w != 0)) out.append('/');
      for (; r < n && path[r] != '/'; ++r) out.append(path[r]);
    }
  }
  if (out.w == 0) return ".";
  return out.string();
}

std::string Join(std::initializer_list<std::string_view> elems) { return joinClean(elems.begin(), elems.size()); }

std::string Join(const std::vector<std::string>& elems) {
  std::vector<std::string_view> views(elems.begin(), elems.end());
  return joinClean(views.data(), views.size());
}

Result<std::string> Rel(std::string_view basepath, std::string_view targpath) {
  std::string base = Clean(basepath);
  const std::string targ = Clean(targpath);
  if (sameWord(targ, base)) return std::string(".");
  if (base == ".") base.clear();
  const bool baseSlashed = !base.empty() && base[0] == '/';
  const bool targSlashed = !targ.empty() && targ[0] == '/';
  if (baseSlashed != targSlashed) return Errorf("Rel: can't make %s relative to %s", targpath, basepath);
  // Put base[b0:bi] and targ[t0:ti] on the first elements that differ.
  const size_t bl = base.size(), tl = targ.size();
  size_t b0 = 0, bi = 0, t0 = 0, ti = 0;
  for (;;) {
    while (bi < bl && base[bi] != '/') ++bi;
    while (ti < tl && targ[ti] != '/') ++ti;
    if (!sameWord(std::string_view(targ).substr(t0, ti - t0), std::string_view(base).substr(b0, bi - b0))) break;
    if (bi < bl) ++bi;
    if (ti < tl) ++ti;
    b0 = bi;
    t0 = ti;
  }
  if (std::string_view(base).substr(b0, bi - b0) == "..") {
    return Errorf("Rel: can't make %s relative to %s", targpath, basepath);
  }
  if (b0 != bl) {
    // Elements of base are left: go up past them before going down.
    const int64_t seps = Count(std::string_view(base).substr(b0), "/");
    std::string out = "..";
    for (int64_t i = 0; i < seps; ++i) out += "/..";
    if (t0 != tl) {
      out += '/';
      out += std::string_view(targ).substr(t0);
    }
    return out;
  }
  return targ.substr(t0);
}

std::string Dir(std::string_view path) {
  size_t i = path.size();
  while (i > 0 && path[i - 1] != '/') --i;
  return Clean(path.substr(0, i));
}

std::string Base(std::string_view path) {
  if (path.empty()) return ".";
  while (!path.empty() && path.back() == '/') path.remove_suffix(1);
  if (const size_t i = path.rfind('/'); i != std::string_view::npos) path.remove_prefix(i + 1);
  if (path.empty()) return "/";
  return std::string(path);
}

std::string Ext(std::string_view path) {
  for (size_t i = path.size(); i > 0 && path[i - 1] != '/'; --i) {
    if (path[i - 1] == '.') return std::string(path.substr(i - 1));
  }
  return "";
}

bool IsAbs(std::string_view path) { return path.starts_with('/'); }

bool IsElement(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string_view("/\0", 2)) ==
                                                              std::string_view::npos;
}

std::pair<std::string, std::string> Split(std::string_view path) {
  size_t i = path.size();
  while (i > 0 && path[i - 1] != '/') --i;
  return {std::string(path.substr(0, i)), std::string(path.substr(i))};
}

Result<std::string> Abs(std::string_view path) {
  if (IsAbs(path)) return Clean(path);
  std::string wd(256, '\0');
  while (getcwd(wd.data(), wd.size()) == nullptr) {
    if (errno != ERANGE) return Errorf("getwd: %s", std::strerror(errno));
    wd.resize(wd.size() * 2);
  }
  wd.resize(std::strlen(wd.c_str()));
  return Join({wd, path});
}

Result<bool> Match(std::string_view pattern, std::string_view name) {
  while (!pattern.empty()) {
    auto [star, chunk, rest] = scanChunk(pattern);
    pattern = rest;
    if (star && chunk.empty()) {
      // A trailing * matches the rest of the name unless it holds a slash.
      return name.find('/') == std::string_view::npos;
    }
    // A match at the current position.
    chunkResult m = matchChunk(chunk, name);
    // The last chunk must use up the name; otherwise a later start may still match.
    if (m.ok && (m.rest.empty() || !pattern.empty())) {
      name = m.rest;
      continue;
    }
    if (m.err) return m.err;
    bool advanced = false;
    if (star) {
      // Matches after skipping i+1 bytes; the star cannot skip a slash.
      for (size_t i = 0; i < name.size() && name[i] != '/'; ++i) {
        chunkResult t = matchChunk(chunk, name.substr(i + 1));
        if (t.ok) {
          if (pattern.empty() && !t.rest.empty()) continue;
          name = t.rest;
          advanced = true;
          break;
        }
        if (t.err) return t.err;
      }
    }
    if (advanced) continue;
    // No match; the rest of the pattern must still be well formed.
    while (!pattern.empty()) {
      auto [s2, c2, r2] = scanChunk(pattern);
      pattern = r2;
      if (chunkResult t = matchChunk(c2, ""); t.err) return t.err;
    }
    return false;
  }
  return name.empty();
}

}  // namespace quorvelin::base::filepath
