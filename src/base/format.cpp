// Placeholder formatter: %s %d %v %w only, until the full Go-compatible one lands.
#include "base/format.h"

namespace quorvelin::base {
namespace {
std::string plain(const FmtArg& a) {
  switch (a.kind) {
    case FmtArg::Kind::Bool: return a.b ? "true" : "false";
    case FmtArg::Kind::Int: return std::to_string(a.i);
    case FmtArg::Kind::Uint: return std::to_string(a.u);
    case FmtArg::Kind::Float: return std::to_string(a.f);
    case FmtArg::Kind::String: return std::string(a.s);
    case FmtArg::Kind::Err: return a.err->Message();
    case FmtArg::Kind::Stringer: return a.str(a.obj);
    default: return "<nil>";
  }
}
}  // namespace

std::string SprintfArgs(std::string_view format, std::span<const FmtArg> args) {
  std::string out;
  size_t k = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%' || i + 1 == format.size()) { out += format[i]; continue; }
    char v = format[++i];
    if (v == '%') { out += '%'; continue; }
    out += k < args.size() ? plain(args[k++]) : "%!s(MISSING)";
  }
  return out;
}

Error ErrorfArgs(std::string_view format, std::span<const FmtArg> args) {
  std::vector<Error> causes;
  for (const auto& a : args) if (a.kind == FmtArg::Kind::Err) causes.push_back(*a.err);
  return Wrapped(SprintfArgs(format, args), std::move(causes));
}
}  // namespace quorvelin::base
