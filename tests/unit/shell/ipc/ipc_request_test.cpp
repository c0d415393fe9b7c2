/*
 * Checks how the text of a page's call becomes usable values, and how the two built-in scripts are
 * put together. The parsing functions give back either a value or an error text, so the tests
 * compare the exact wording of a refusal and not just the fact of it. The limits are probed on
 * both sides: the last depth or size that passes and the first that does not. The tests share no
 * state; each hands in plain text and reads the result.
 */
#include "shell/ipc/request.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

#include "shell/ipc/page_script.h"

namespace orvanel::shell {
namespace {

// Empty text counts as a call without arguments and gives an empty object. Valid JSON of another
// kind, broken JSON and form text are refused with one and the same message.
TEST(IpcRequest, ArgumentsAreAJsonObject) {
    auto call = read_call("atelier_detect", R"({"request":"{}"})");
    ASSERT_TRUE(call);
    EXPECT_EQ(call->args, Json({{"request", "{}"}}));
    EXPECT_FALSE(call->body);
    auto empty = read_call("x", "");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->args, Json::object());
    for (const char* body : {"[]", "\"text\"", "7", "null", "{", "request=x"}) {
        auto refused = read_call("x", body);
        ASSERT_FALSE(refused) << body;
        EXPECT_EQ(refused.error(), "the arguments must be a JSON object");
    }
}

// Nesting is refused before the text is parsed, as a bad request; the depth the program itself
// reads still passes.
TEST(IpcRequest, ArgumentsNestedTooDeeplyAreABadRequest) {
    // The outer object is itself one level, so depth - 1 brackets follow it: nested(128) is an
    // object around 127 arrays, which is exactly the limit.
    auto nested = [](int depth) {
        return std::string("{\"a\":") + std::string(depth - 1, '[') + std::string(depth - 1, ']') +
               "}";
    };
    const std::string refusal = "bad request: the arguments nest deeper than 128 levels";
    // 129 is the first depth refused. At 60000 the answer must be the same text.
    for (int depth : {129, 60000}) {
        auto body = read_call("fs:exists", nested(depth));
        ASSERT_FALSE(body) << depth;
        EXPECT_EQ(body.error(), refusal);
    }
    EXPECT_TRUE(read_call("fs:exists", nested(128)));
    // Brackets inside strings are text, not nesting.
    EXPECT_TRUE(read_call("fs:exists", R"({"path":")" + std::string(60000, '[') + R"("})"));
}

TEST(IpcRequest, TheArgumentsStopAtTheirCap) {
    const std::string refusal =
        "the call's arguments are larger than 4 MiB; send file contents with the commands that "
        "carry bytes";
    EXPECT_TRUE(arguments_within(""));
    EXPECT_TRUE(arguments_within(std::string(kMaxArguments, 'x')));  // exactly the cap
    auto over = arguments_within(std::string(kMaxArguments + 1, 'x'));
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), refusal);
    // The second argument replaces the default cap: with 4, four characters pass and five do not.
    EXPECT_TRUE(arguments_within("abcd", 4));
    EXPECT_FALSE(arguments_within("abcde", 4));
}

// An empty string is still a string and passes, and further arguments beside "request" do not
// matter.
TEST(IpcRequest, AtelierRequestMustBeAString) {
    EXPECT_EQ(atelier_request({.command = "atelier_detect", .args = {{"request", ""}}}), "");
    EXPECT_EQ(atelier_request({"atelier_detect", {{"request", "x"}, {"other", 1}}, {}}), "x");
    // A missing key, null, a number, an object and a key in other letter case are refused alike;
    // the message names the command that was called.
    for (const Json& args :
         {Json::object(), Json({{"request", nullptr}}), Json({{"request", 7}}),
          Json({{"request", {{"ids", Json::array()}}}}), Json({{"Request", "x"}})}) {
        auto request = atelier_request({"atelier_relay", args, {}});
        ASSERT_FALSE(request) << args;
        EXPECT_EQ(request.error(),
                  "the command \"atelier_relay\" needs the argument \"request\" as a string");
    }
}

// The scripts' behaviour is checked in node (contract/page_script.test.mjs); here, that the
// built-in files are found (in the GResource bundle, or the byte arrays on Windows) and called
// with the program's values as JSON.
TEST(IpcScript, CallsTheBuiltInScriptsWithTheProgramsValues) {
    const std::string page = ipc_page_script(
        {{"fs:write_file", CarriedBody::bytes}, {"fs:write_text_file", CarriedBody::text}});
    EXPECT_NE(page.find("(function definePageIpc(program, callChecks) {"), std::string::npos);
    EXPECT_NE(page.find("Object.defineProperty(window, \"__ovIpc\""), std::string::npos);
    // The text command stands in both lists: "carrying" holds the commands with either kind of
    // body, "carryingText" just those whose body is text.
    EXPECT_NE(page.find("\"carrying\":[\"fs:write_file\",\"fs:write_text_file\"]"),
              std::string::npos);
    EXPECT_NE(page.find("\"carryingText\":[\"fs:write_text_file\"]"), std::string::npos);
    EXPECT_NE(page.find("\"eventsCommand\":\"ipc:events\""), std::string::npos);
    // The checks module, run as a function: its export became the function's return.
    EXPECT_NE(page.find("function callChecks(commands) {"), std::string::npos);
    EXPECT_NE(page.find("return callChecks;\n})()"), std::string::npos);
    EXPECT_EQ(page.find("export"), std::string::npos);

    const std::string bridge = ipc_bridge_script("ipc", 27);
    EXPECT_NE(bridge.find("(function defineBridge(program) {"), std::string::npos);
    EXPECT_NE(bridge.find("\"handler\":\"ipc\""), std::string::npos);
    EXPECT_NE(bridge.find("\"longestCommand\":27"), std::string::npos);
    for (const std::string& script : {page, bridge}) {
        EXPECT_EQ(script.find("is not built into this program"), std::string::npos);
        // This ending shows that the function expression is closed and called with its arguments,
        // not merely defined.
        EXPECT_TRUE(script.ends_with(");\n"));
    }
}

}  // namespace
}  // namespace orvanel::shell
