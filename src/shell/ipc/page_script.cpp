#include "shell/ipc/page_script.h"

#include <string_view>

#include "base/json.h"
#include "shell/ipc/request.h"

namespace orvanel::shell {
namespace {

// The page may replace fetch, JSON or TextEncoder later; the script keeps the originals it found
// before any of the page's own scripts ran.
constexpr std::string_view kScript = R"js((() => {
  "use strict";
  const send = window.fetch.bind(window);
  const toJson = JSON.stringify;
  const fromJson = JSON.parse;
  const encode = encodeURIComponent;
  const Bytes = Uint8Array;
  const isView = ArrayBuffer.isView;
  const utf8 = new TextEncoder();
  const endpoint = "@ENDPOINT@";
  const carryingBytes = [@CARRYING_BYTES@];

  function payloadOf(command, args) {
    if (command === "fs:write_text_file") {
      if (typeof args.text !== "string") {
        throw new Error('the argument "text" must be a string');
      }
      return utf8.encode(args.text);
    }
    const data = args.data;
    if (data instanceof ArrayBuffer) return new Bytes(data);
    if (isView(data)) return new Bytes(data.buffer, data.byteOffset, data.byteLength);
    if (Array.isArray(data)) return Bytes.from(data);
    throw new Error('the argument "data" must be a Uint8Array, an ArrayBuffer or an array of bytes');
  }

  async function invoke(command, args) {
    command = String(command);
    args = args === undefined || args === null ? {} : args;
    let url = endpoint + encode(command);
    const init = {method: "POST"};
    if (carryingBytes.includes(command) && typeof args === "object") {
      init.body = payloadOf(command, args);
      const rest = Object.assign({}, args);
      delete rest.data;
      delete rest.text;
      url += "?args=" + encode(toJson(rest));
    } else {
      init.body = toJson(args);
    }
    let reply;
    try {
      reply = await send(url, init);
    } catch (error) {
      throw new Error("the call did not reach the program (" + error.message + ")");
    }
    if (!reply.ok) {
      throw new Error(await reply.text());
    }
    const type = reply.headers.get("Content-Type") || "";
    if (type.startsWith("application/octet-stream")) return new Bytes(await reply.arrayBuffer());
    if (type.startsWith("application/json")) return fromJson(await reply.text());
    return reply.text();
  }

  Object.defineProperty(window, "__ovIpc", {
    value: Object.freeze({invoke: invoke}),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
)js";

void replace(std::string& text, std::string_view placeholder, std::string_view value) {
    text.replace(text.find(placeholder), placeholder.size(), value);
}

}  // namespace

std::string ipc_page_script(const std::vector<std::string>& carrying_bytes) {
    std::string carrying;
    for (const std::string& command : carrying_bytes) {
        carrying += (carrying.empty() ? "" : ", ") + to_json_text(command);
    }
    std::string script(kScript);
    replace(script, "@ENDPOINT@", std::string(kIpcScheme) + "://localhost/");
    replace(script, "@CARRYING_BYTES@", carrying);
    return script;
}

}  // namespace orvanel::shell
