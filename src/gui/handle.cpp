#include "gui/handle.h"

#include "base/format.h"
#include "gui/errors.h"
#include "platform/json_writer.h"

namespace quorvelin::gui {

void writeJSON(Response& res, const Reply& reply) {
  if (reply.err) {
    writeErr(res, reply.err, 500);
    return;
  }
  res.SetHeader("Content-Type", "application/json");
  res.body = reply.body;
}

void writeErr(Response& res, const base::Error& err, int status) {
  res.status = status;
  res.SetHeader("Content-Type", "application/json");
  const std::string text = err ? uiMessage(err).text : std::string();
  res.body = "{\"error\":" + platform::JSONString(text) + "}\n";
}

platform::HTTPHandler handle(HandlerFunc fn) {
  return [fn = std::move(fn)](Request& req, Response& res) {
    base::Result<Reply> r = fn(req);
    if (!r) {
      const httpError* he = base::As<httpError>(r.error());
      writeErr(res, r.error(), he != nullptr ? he->code : 400);
      return;
    }
    writeJSON(res, *r);
  };
}

base::Error readJSONBody(const Request& req, const base::TypeDesc& type, void* target) {
  if (base::Error err = platform::DecodeJSON(req.body, type, target))
    return base::Errorf("bad request: %s", err.Message());
  return {};
}

}  // namespace quorvelin::gui
