// The handler frame: a route handler returns a JSON reply or an error, and
// the frame turns that into the HTTP answer.
//
//   router.Handle("POST /api/thing", handle([](Request& req) -> base::Result<Reply> {
//     thingReq body;
//     QV_TRY(readJSON(req, body));            // 400 "bad request: ..." on a bad body
//     if (body.name.empty()) return notFound(base::New("no such thing"));  // 404
//     return JSON(thingResp{...});            // 200, the record as JSON
//   }));
//
// An error answers {"error": text} with the status of the first httpError
// in its chain, else 400; the text is uiMessage's. A value that has no JSON
// form (a NaN) answers 500 with its encoder's error rather than an empty
// 200, so the page sees that something went wrong.
#pragma once

#include <string>

#include "base/error.h"
#include "platform/http.h"
#include "platform/json.h"

namespace quorvelin::gui {

using Request = platform::HTTPRequest;
using Response = platform::HTTPResponse;

// An encoded JSON answer (or the encoder's refusal).
struct Reply {
  std::string body;
  base::Error err;
};

template <class T>
Reply JSON(const T& value) {
  base::Result<std::string> r = platform::EncodeJSON(value);
  if (!r) return Reply{{}, r.error()};
  return Reply{std::move(*r), {}};
}

using HandlerFunc = std::function<base::Result<Reply>(Request&)>;

platform::HTTPHandler handle(HandlerFunc fn);

// The reply with "application/json"; the status stays as set (200).
void writeJSON(Response& res, const Reply& reply);
// {"error": text} with the status.
void writeErr(Response& res, const base::Error& err, int status);

base::Error readJSONBody(const Request& req, const base::TypeDesc& type, void* target);

// The body decoded into `target`; "bad request: " and the decoder's message.
template <class T>
base::Error readJSON(const Request& req, T& target) {
  return readJSONBody(req, base::typeDesc<T>(), &target);
}

}  // namespace quorvelin::gui
