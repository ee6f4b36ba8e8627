#include "yamlx/events.h"

#include <yaml.h>

#include "base/format.h"
#include "base/strings.h"

namespace quorvelin::yamlx {

namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

// A text that starts with a UTF-16 or UTF-32 byte-order mark.
base::Error wideEncoding(std::string_view text) {
  const char* name = nullptr;
  if (text.starts_with(std::string_view("\xFF\xFE\0\0", 4)) || text.starts_with(std::string_view("\0\0\xFE\xFF", 4)))
    name = "UTF-32";
  else if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF"))
    name = "UTF-16";
  if (name == nullptr) return {};
  return base::Errorf("the file is %s: save it as UTF-8", name);
}

}  // namespace

LineMarks MarksAtLineStart(std::string_view line, bool textStart) {
  LineMarks m;
  if (textStart && line.starts_with(byteOrderMark)) m.bytes = byteOrderMark.size();
  if (line.substr(m.bytes).starts_with(byteOrderMark)) {
    m.bytes += byteOrderMark.size();
    m.columns = 1;
  }
  return m;
}

struct EventReader::Impl {
  std::string_view text;
  yaml_parser_t parser{};
  bool initialised = false;
  bool done = false;
  base::Error err;
  Event ev;
  // libyaml counts characters; offsets are bytes. A forward-moving cursor
  // maps one to the other in linear time over the whole stream.
  int64_t base = 0;  // bytes skipped before character 0 (a byte-order mark)
  size_t curChar = 0;
  int64_t curByte = 0;

  int64_t byteOffset(size_t charIndex) {
    if (charIndex < curChar) {
      curChar = 0;
      curByte = base;
    }
    const auto n = static_cast<int64_t>(text.size());
    while (curChar < charIndex && curByte < n) {
      auto c = static_cast<unsigned char>(text[curByte]);
      int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
      curByte += len;
      ++curChar;
    }
    return curByte < n ? curByte : n;
  }

  Mark mark(const yaml_mark_t& m) {
    return Mark{static_cast<int>(m.line) + 1, static_cast<int>(m.column) + 1, byteOffset(m.index)};
  }

  base::Error syntaxError() {
    int line = 0, col = 0;
    if (parser.error == YAML_READER_ERROR) {
      // The reader reports a byte offset only.
      line = 1;
      col = 1;
      size_t end = std::min(parser.problem_offset, text.size());
      for (size_t i = 0; i < end;) {
        if (size_t n = base::LineBreakAt(text, i)) {
          ++line;
          col = 1;
          i += n;
          continue;
        }
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) ++col;
        ++i;
      }
    } else {
      line = static_cast<int>(parser.problem_mark.line) + 1;
      col = static_cast<int>(parser.problem_mark.column) + 1;
    }
    std::string problem = parser.problem ? parser.problem : "cannot parse the text";
    if (parser.error == YAML_READER_ERROR && parser.problem_value != -1)
      problem += base::Sprintf(" (#%X)", parser.problem_value);
    if (parser.context) problem += base::Sprintf(" (%s)", parser.context);
    return base::New(base::Sprintf("[%d:%d] %s", line, col, problem));
  }
};

EventReader::EventReader(std::string_view text) : impl_(std::make_unique<Impl>()) {
  impl_->text = text;
  // Model files are UTF-8. libyaml would read a text with a UTF-16 byte-order
  // mark as UTF-16, and every mark would count in a text the rest of the
  // program does not hold: refuse it instead (see Next).
  if (wideEncoding(text)) return;
  if (!yaml_parser_initialize(&impl_->parser)) throw std::bad_alloc();
  impl_->initialised = true;
  yaml_parser_set_input_string(&impl_->parser, reinterpret_cast<const unsigned char*>(text.data()),
                               text.size());
  // The encoding mark is no character to libyaml; a second mark is one.
  if (text.starts_with(byteOrderMark)) impl_->base = static_cast<int64_t>(byteOrderMark.size());
  impl_->curByte = impl_->base;
}

EventReader::~EventReader() {
  if (impl_ && impl_->initialised) yaml_parser_delete(&impl_->parser);
}

base::Result<const Event*> EventReader::Next() {
  Impl& im = *impl_;
  if (im.err) return im.err;
  if (!im.initialised) {
    im.err = wideEncoding(im.text);
    return im.err;
  }
  if (im.done) return &im.ev;
  yaml_event_t e;
  if (!yaml_parser_parse(&im.parser, &e)) {
    if (im.parser.error == YAML_MEMORY_ERROR) throw std::bad_alloc();
    im.err = im.syntaxError();
    return im.err;
  }
  Event& ev = im.ev;
  ev.value.clear();
  ev.anchor.clear();
  ev.tag.clear();
  ev.style = ScalarStyle::Plain;
  ev.flow = false;
  ev.implicitDocument = true;
  ev.start = im.mark(e.start_mark);
  ev.end = im.mark(e.end_mark);
  auto str = [](const yaml_char_t* s) { return s ? std::string(reinterpret_cast<const char*>(s)) : std::string(); };
  switch (e.type) {
    case YAML_STREAM_START_EVENT: ev.type = EventType::StreamStart; break;
    case YAML_STREAM_END_EVENT:
      ev.type = EventType::StreamEnd;
      im.done = true;
      break;
    case YAML_DOCUMENT_START_EVENT:
      ev.type = EventType::DocumentStart;
      ev.implicitDocument = e.data.document_start.implicit != 0;
      break;
    case YAML_DOCUMENT_END_EVENT:
      ev.type = EventType::DocumentEnd;
      ev.implicitDocument = e.data.document_end.implicit != 0;
      break;
    case YAML_ALIAS_EVENT:
      ev.type = EventType::Alias;
      ev.anchor = str(e.data.alias.anchor);
      break;
    case YAML_SCALAR_EVENT:
      ev.type = EventType::Scalar;
      ev.anchor = str(e.data.scalar.anchor);
      ev.tag = str(e.data.scalar.tag);
      ev.value.assign(reinterpret_cast<const char*>(e.data.scalar.value), e.data.scalar.length);
      switch (e.data.scalar.style) {
        case YAML_SINGLE_QUOTED_SCALAR_STYLE: ev.style = ScalarStyle::SingleQuoted; break;
        case YAML_DOUBLE_QUOTED_SCALAR_STYLE: ev.style = ScalarStyle::DoubleQuoted; break;
        case YAML_LITERAL_SCALAR_STYLE: ev.style = ScalarStyle::Literal; break;
        case YAML_FOLDED_SCALAR_STYLE: ev.style = ScalarStyle::Folded; break;
        default: ev.style = ScalarStyle::Plain; break;
      }
      break;
    case YAML_SEQUENCE_START_EVENT:
      ev.type = EventType::SequenceStart;
      ev.anchor = str(e.data.sequence_start.anchor);
      ev.tag = str(e.data.sequence_start.tag);
      ev.flow = e.data.sequence_start.style == YAML_FLOW_SEQUENCE_STYLE;
      break;
    case YAML_SEQUENCE_END_EVENT: ev.type = EventType::SequenceEnd; break;
    case YAML_MAPPING_START_EVENT:
      ev.type = EventType::MappingStart;
      ev.anchor = str(e.data.mapping_start.anchor);
      ev.tag = str(e.data.mapping_start.tag);
      ev.flow = e.data.mapping_start.style == YAML_FLOW_MAPPING_STYLE;
      break;
    case YAML_MAPPING_END_EVENT: ev.type = EventType::MappingEnd; break;
    default: ev.type = EventType::StreamEnd; break;
  }
  yaml_event_delete(&e);
  return &ev;
}

}  // namespace quorvelin::yamlx
